/*
 * Numbers the outcomes of a biometric check from 0 to 13 without gaps, because
 * BiometricAuth::ResultToString uses the value as an index into its name table.
 */
#pragma once

#include <QMetaType>

// The outcome of one biometric authentication.
enum BiometricAuthResult {
    Success = 0,
    UnsupportedType = 1,
    AuthenticationFailed = 2,
    UserCancel = 3,
    UserFallback = 4,
    SystemCancel = 5,
    PasscodeNotSet = 6,
    AppCancel = 7,
    InvalidContext = 8,
    BiometryNotAvailable = 9,
    BiometryNotEnrolled = 10,
    BiometryLockout = 11,
    NotInteractive = 12,
    Other = 13,
};

Q_DECLARE_METATYPE(BiometricAuthResult)
