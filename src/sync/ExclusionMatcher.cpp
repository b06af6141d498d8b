#include "ExclusionMatcher.h"

#include <QStringList>

namespace {

// Constructs whose meaning depends on the rest of the pattern or on the group numbering: in a joined
// pattern they could reach into a neighbour, so such a pattern is matched on its own.
bool isSafeToJoin(const QRegularExpression &pattern)
{
    if (pattern.patternOptions() != QRegularExpression::NoPatternOption)
        return false;
    const QString text = pattern.pattern();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QChar current = text.at(i);
        const QChar next = text.at(i + 1);
        if (current == QLatin1Char('\\')) {
            // Back references (\1, \g, \k) and quoting (\Q ... \E) look beyond the pattern itself.
            if ((next >= QLatin1Char('1') && next <= QLatin1Char('9')) || next == QLatin1Char('g') ||
                next == QLatin1Char('k') || next == QLatin1Char('Q') || next == QLatin1Char('E'))
                return false;
            ++i; // the escaped character is taken literally or as a class
        } else if (current == QLatin1Char('(') && (next == QLatin1Char('*') || next == QLatin1Char('?'))) {
            // Verbs, inline options, named groups, recursion and conditions; a plain "(?:" is harmless.
            if (next == QLatin1Char('*') || i + 2 >= text.size() || text.at(i + 2) != QLatin1Char(':'))
                return false;
        }
    }
    return true;
}

} // namespace

ExclusionMatcher::ExclusionMatcher(const QList<QRegularExpression> &patterns)
{
    QStringList joined;
    QList<QRegularExpression> separate;
    for (const QRegularExpression &pattern : patterns) {
        if (!pattern.isValid())
            continue;
        if (isSafeToJoin(pattern))
            joined << QStringLiteral("(?:") + pattern.pattern() + QLatin1Char(')');
        else
            separate << pattern;
    }
    if (!joined.isEmpty()) {
        QRegularExpression combined(joined.join(QLatin1Char('|')));
        if (combined.isValid()) {
            combined.optimize();
            m_combined = combined;
            m_hasCombined = true;
        } else {
            // Cannot happen for valid parts, but the answer must not change if it does.
            for (const QRegularExpression &pattern : patterns) {
                if (pattern.isValid() && isSafeToJoin(pattern))
                    separate << pattern;
            }
        }
    }
    m_separate = separate;
}

bool ExclusionMatcher::matchesName(QStringView name) const
{
    if (m_hasCombined && m_combined.match(name).hasMatch())
        return true;
    for (const QRegularExpression &pattern : m_separate) {
        if (pattern.match(name).hasMatch())
            return true;
    }
    return false;
}

bool ExclusionMatcher::isFolderValid(QStringView folder) const
{
    if (m_hasLastFolder && folder == m_lastFolder)
        return m_lastFolderValid;
    bool valid = true;
    for (const QStringView component : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (matchesName(component)) {
            valid = false;
            break;
        }
    }
    m_lastFolder = folder.toString();
    m_lastFolderValid = valid;
    m_hasLastFolder = true;
    return valid;
}

bool ExclusionMatcher::isPathValid(const QString &relativePath) const
{
    if (isEmpty())
        return true;
    const QStringView path(relativePath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && !isFolderValid(path.left(slash)))
        return false;
    const QStringView name = path.mid(slash + 1);
    return name.isEmpty() || !matchesName(name);
}
