#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <memory>

#include "BiometricAuthResult.h"
#include "BiometricAuthType.h"

class IBiometricAuthImpl;

// Starts and ends biometric authentications and answers whether one can be used at all. While the
// platform asks the user, an invisible modal window keeps the client's own windows inactive.
class BiometricAuth : public QObject
{
    Q_OBJECT
public:
    using Type = BiometricAuthType;

    // Without an implementation the platform's own is created.
    explicit BiometricAuth(IBiometricAuthImpl *impl = nullptr);
    ~BiometricAuth() override;

    void startAuthentication(Type type);
    bool isAvailable(Type type);
    // Ends a pending authentication; starts nothing.
    void authenticate();

    static QString ResultToString(BiometricAuthResult result);

signals:
    void biometricAuthCompleted(BiometricAuthResult result);

private:
    std::unique_ptr<IBiometricAuthImpl> m_impl;
    QPointer<QDialog> m_dialog;
};
