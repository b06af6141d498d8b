#pragma once

#include <QMap>
#include <QString>

// Replaces placeholders such as "${APP_NAME}" in texts from a map of names to values.
// Values may hold placeholders themselves; they are resolved once, when the map is given.
class VariableExpander
{
public:
    // A value that refers to itself, directly or through other entries, is left as it was given
    // (and logged) instead of growing on every resolution pass.
    explicit VariableExpander(QMap<QString, QString> values = {});

    // Adds or replaces the given entries, then resolves the values again.
    void merge(const QMap<QString, QString> &values);

    // ok, when given, turns false for a name without a value or a "${" without its "}".
    QString expand(const QString &text, bool *ok = nullptr) const;
    // An unknown name is logged and comes back as its placeholder.
    QString lookup(const QString &name, bool *ok = nullptr) const;

private:
    void resolveValues();

    QMap<QString, QString> m_values;
};
