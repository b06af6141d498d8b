/*
 * Translates second-factor methods and their states to and from the server's names. Each
 * enumeration has one table of value and name pairs, and both directions search it from the top
 * through the two templates, so a new value needs just one new row. Text that matches no row
 * becomes the caller's fallback value.
 */
#include "TwoFactorMethod.h"

#include <QList>
#include <QPair>

namespace {
const QList<QPair<TwoFactorMethod, QString>> &methodNames()
{
    // Rows are found by their value, not by position, so their order need not follow the
    // enumeration: tandrel (5) stands before SMS (4) here.
    static const QList<QPair<TwoFactorMethod, QString>> names{
        {TWO_FACTOR_NONE, QString()},
        {TWO_FACTOR_MTAN, QStringLiteral("MTAN")},
        {TWO_FACTOR_PHOTOTAN, QStringLiteral("PHOTOTAN")},
        {TWO_FACTOR_ITAN, QStringLiteral("ITAN")},
        {TWO_FACTOR_TANDREL, QStringLiteral("tandrel")},
        {TWO_FACTOR_SMS, QStringLiteral("SMS")},
    };
    return names;
}

const QList<QPair<TwoFactorMethodState, QString>> &stateNames()
{
    static const QList<QPair<TwoFactorMethodState, QString>> names{
        {TWO_FACTOR_STATE_ACTIVE, QStringLiteral("active")},
        {TWO_FACTOR_STATE_INACTIVE, QStringLiteral("inactive")},
        {TWO_FACTOR_STATE_INITIAL, QStringLiteral("initial")},
        {TWO_FACTOR_STATE_PERMANENTLY_LOCKED, QStringLiteral("permanently.locked")},
        {TWO_FACTOR_STATE_TEMPORARILY_LOCKED, QStringLiteral("temporarily.locked")},
        {TWO_FACTOR_STATE_UNKNOWN, QStringLiteral("unknown")},
    };
    return names;
}
} // namespace

namespace {
template <typename Value> QString nameIn(const QList<QPair<Value, QString>> &table, Value value)
{
    for (const auto &entry : table) {
        if (entry.first == value)
            return entry.second;
    }
    return QString();
}

// Names compare upper-cased on both sides.
template <typename Value> Value valueIn(const QList<QPair<Value, QString>> &table, const QString &text, Value missing)
{
    // Upper-casing both sides lets "Tandrel" find "tandrel" and "mtan" find "MTAN".
    const QString wanted = text.toUpper();
    for (const auto &entry : table) {
        if (entry.second.toUpper() == wanted)
            return entry.first;
    }
    return missing;
}
} // namespace

QString twoFactorMethodToString(TwoFactorMethod method)
{
    return nameIn(methodNames(), method);
}

TwoFactorMethod twoFactorMethodFromString(const QString &text)
{
    // Empty text matches the row of TWO_FACTOR_NONE, and an unknown name falls back to the same
    // value, so callers cannot tell the two apart.
    return valueIn(methodNames(), text, TWO_FACTOR_NONE);
}

QString twoFactorMethodStateToString(TwoFactorMethodState state)
{
    return nameIn(stateNames(), state);
}

TwoFactorMethodState twoFactorMethodStateFromString(const QString &text)
{
    return valueIn(stateNames(), text, TWO_FACTOR_STATE_UNKNOWN);
}

void registerTwoFactorMetaTypes()
{
    qRegisterMetaType<TwoFactorMethod>("TwoFactorMethod");
    qRegisterMetaType<TwoFactorMethodState>("TwoFactorMethodState");
    // Registered under the written-out map type, not the alias TwoFactorMethods, so a lookup by
    // name has to use this spelling.
    qRegisterMetaType<TwoFactorMethods>("QMap<TwoFactorMethod,TwoFactorMethodState>");
}
