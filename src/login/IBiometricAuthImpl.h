#pragma once

#include <QObject>
#include <QString>

#include "BiometricAuthResult.h"
#include "BiometricAuthType.h"

// The platform side of a biometric authentication; reports each finished one on the main thread.
class IBiometricAuthImpl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IBiometricAuthImpl() override = default;

    // Starts the platform authentication and returns at once.
    virtual void authenticate(BiometricAuthType type, const QString &reason) = 0;
    // Blocks until the platform has answered.
    virtual bool isAvailable(BiometricAuthType type) = 0;
    // Ends the platform side of a pending authentication.
    virtual void close() = 0;

signals:
    void authenticationCompleted(BiometricAuthResult result);
};
