#include "TwoFactorMethod.h"

#include <QList>
#include <QPair>

namespace {
const QList<QPair<TwoFactorMethod, QString>> &methodNames()
{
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

QString twoFactorMethodToString(TwoFactorMethod method)
{
    for (const auto &entry : methodNames()) {
        if (entry.first == method)
            return entry.second;
    }
    return QString();
}

TwoFactorMethod twoFactorMethodFromString(const QString &text)
{
    const QString wanted = text.toUpper();
    for (const auto &entry : methodNames()) {
        if (entry.second.toUpper() == wanted)
            return entry.first;
    }
    return TWO_FACTOR_NONE;
}

QString twoFactorMethodStateToString(TwoFactorMethodState state)
{
    for (const auto &entry : stateNames()) {
        if (entry.first == state)
            return entry.second;
    }
    return QString();
}

TwoFactorMethodState twoFactorMethodStateFromString(const QString &text)
{
    const QString wanted = text.toUpper();
    for (const auto &entry : stateNames()) {
        if (entry.second.toUpper() == wanted)
            return entry.first;
    }
    return TWO_FACTOR_STATE_UNKNOWN;
}

void registerTwoFactorMetaTypes()
{
    qRegisterMetaType<TwoFactorMethod>("TwoFactorMethod");
    qRegisterMetaType<TwoFactorMethodState>("TwoFactorMethodState");
    qRegisterMetaType<TwoFactorMethods>("QMap<TwoFactorMethod,TwoFactorMethodState>");
}
