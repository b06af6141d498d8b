#pragma once

#include <QObject>

#include <memory>

#include "BiometricAuthAPI.h"
#include "IBiometricAuthImpl.h"

// Receives the platform tasks' notifications on their pool thread.
class ObserverImpl : public QObject, public BiometricAuthAPI::Observer
{
    Q_OBJECT
public:
    void notify(BiometricAuthAPI::Event event, BiometricAuthResult result) override;
    BiometricAuthResult supportResult() const { return BiometricAuthResult(m_supportResult.load()); }

signals:
    // Emitted on the pool thread.
    void authenticationCompleted(BiometricAuthResult result);

private:
    std::atomic<int> m_supportResult{0};
};

// The key-credential authentication; hands the pool threads' outcomes to the main thread.
class BiometricAuthImpl : public IBiometricAuthImpl
{
    Q_OBJECT
public:
    BiometricAuthImpl();
    ~BiometricAuthImpl() override;

    void authenticate(BiometricAuthType type, const QString &reason) override;
    bool isAvailable(BiometricAuthType type) override;
    void close() override;

private:
    std::shared_ptr<ObserverImpl> m_observer;
};
