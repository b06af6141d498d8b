#include "VariableExpander.h"

#include <QStringList>
#include <QtDebug>

VariableExpander::VariableExpander(QMap<QString, QString> values) : m_values(std::move(values))
{
    resolveValues();
}

void VariableExpander::merge(const QMap<QString, QString> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_values.insert(it.key(), it.value());
    resolveValues();
}

QString VariableExpander::expand(const QString &text, bool *ok) const
{
    if (ok)
        *ok = true;
    if (!text.contains(QLatin1Char('$')))
        return text;

    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    for (qsizetype dollar = text.indexOf(QLatin1Char('$')); dollar >= 0;
         dollar = text.indexOf(QLatin1Char('$'), position)) {
        result += QStringView(text).mid(position, dollar - position);
        if (dollar + 1 < text.size() && text.at(dollar + 1) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), dollar + 2);
            if (close < 0) {
                if (ok)
                    *ok = false;
                result += QStringView(text).mid(dollar);
                return result;
            }
            result += lookup(text.mid(dollar + 2, close - dollar - 2), ok);
            position = close + 1;
        } else {
            result += QLatin1Char('$');
            position = dollar + 1;
        }
    }
    result += QStringView(text).mid(position);
    return result;
}

QString VariableExpander::lookup(const QString &name, bool *ok) const
{
    const auto it = m_values.constFind(name);
    if (it != m_values.cend())
        return it.value();
    if (ok)
        *ok = false;
    qWarning("Unable to find expansion for '%s'", qPrintable(name));
    return QStringLiteral("${") + name + QLatin1Char('}');
}

void VariableExpander::resolveValues()
{
    // Without a cycle, each pass resolves one level of a chain, so no value needs more passes than there are
    // entries. A value whose expansion holds its own placeholder is in a cycle and would grow on every pass.
    const int maxPasses = int(m_values.size()) + 1;
    // In name order and in place: a later entry sees the resolved values of earlier ones.
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        const QString given = it.value();
        const QString ownPlaceholder = QStringLiteral("${") + it.key() + QLatin1Char('}');
        for (int pass = 0; it.value().contains(QLatin1Char('$')); ++pass) {
            const QString expanded = expand(it.value());
            if (expanded == it.value())
                break;
            if (pass == maxPasses || expanded.contains(ownPlaceholder)) {
                qWarning("VariableExpander::resolveValues: '%s' refers to itself, kept as given", qPrintable(it.key()));
                it.value() = given;
                break;
            }
            it.value() = expanded;
        }
    }
}
