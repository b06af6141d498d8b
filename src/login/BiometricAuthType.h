#pragma once

#include <QObject>

// The kinds of biometric check; only Fingerprint is served and stands for whatever sensor there is.
namespace BiometricAuthTypes {
Q_NAMESPACE
enum class Type {
    Fingerprint = 0,
    Face = 1,
    Retina = 2,
    Voice = 3,
};
Q_ENUM_NS(Type)
} // namespace BiometricAuthTypes

using BiometricAuthType = BiometricAuthTypes::Type;
