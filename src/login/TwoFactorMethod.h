#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

// The second factors, with the values that travel in signals.
enum TwoFactorMethod {
    TWO_FACTOR_NONE = 0,
    TWO_FACTOR_MTAN = 1,
    TWO_FACTOR_PHOTOTAN = 2,
    TWO_FACTOR_ITAN = 3,
    TWO_FACTOR_SMS = 4,
    TWO_FACTOR_TANDREL = 5,
};

// The state the server gives an offered method.
enum TwoFactorMethodState {
    TWO_FACTOR_STATE_ACTIVE = 0,
    TWO_FACTOR_STATE_INACTIVE = 1,
    TWO_FACTOR_STATE_INITIAL = 2,
    TWO_FACTOR_STATE_PERMANENTLY_LOCKED = 3,
    TWO_FACTOR_STATE_TEMPORARILY_LOCKED = 4,
    TWO_FACTOR_STATE_UNKNOWN = 5,
};

using TwoFactorMethods = QMap<TwoFactorMethod, TwoFactorMethodState>;

Q_DECLARE_METATYPE(TwoFactorMethod)
Q_DECLARE_METATYPE(TwoFactorMethodState)

// The method's name as the server spells it; empty for a value outside the table.
QString twoFactorMethodToString(TwoFactorMethod method);
// The method whose name equals the text without regard to case; TWO_FACTOR_NONE when none does.
TwoFactorMethod twoFactorMethodFromString(const QString &text);
QString twoFactorMethodStateToString(TwoFactorMethodState state);
// The state whose name equals the text without regard to case; TWO_FACTOR_STATE_UNKNOWN when none does.
TwoFactorMethodState twoFactorMethodStateFromString(const QString &text);
// Registers the two enumerations and the method map for queued connections and QVariant.
void registerTwoFactorMetaTypes();
