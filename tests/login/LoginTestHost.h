#pragma once

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "FakeClock.h"
#include "IAppConfig.h"
#include "ILoginContextHost.h"

// Settings in memory, application-wide and per user alike.
class MemorySettings : public IAppConfig
{
public:
    void remove(const QStringList &keys) override
    {
        for (const QString &key : keys)
            values.remove(key);
    }
    QVariant value(const QString &key, bool) override { return values.value(key); }
    void setValue(const QString &key, const QVariant &value, bool) override { values.insert(key, value); }

    QHash<QString, QVariant> values;
};

// What the states ask of the controller, written down; the password dialog is answered by a function.
class RecordingLoginHost : public ILoginContextHost
{
public:
    void startLogin() override { requests << QStringLiteral("startLogin"); }
    void tryBiometricLogin() override { requests << QStringLiteral("tryBiometricLogin"); }
    void saveToSettings() override { requests << QStringLiteral("saveToSettings"); }
    void send2FACode() override { requests << QStringLiteral("send2FACode"); }
    void emitEnableLoginMenu(bool enable) override { requests << QStringLiteral("enableLoginMenu(%1)").arg(enable); }
    void allowDebugDialog(bool allow) override { requests << QStringLiteral("allowDebugDialog(%1)").arg(allow); }
    bool isVersionCheckRunning() override { return versionCheckRunning; }
    void updateBiometricLockout() override { requests << QStringLiteral("updateBiometricLockout"); }
    ILoginView *loginView() override { return view; }
    IAppConfig *settings() override { return &memory; }
    const IClock &clock() override { return fakeClock; }
    bool askUnlockPassword(QString &password) override
    {
        requests << QStringLiteral("askUnlockPassword");
        return answerPassword ? answerPassword(password) : false;
    }

    ILoginView *view = nullptr;
    bool versionCheckRunning = false;
    QStringList requests;
    MemorySettings memory;
    FakeClock fakeClock;
    std::function<bool(QString &)> answerPassword;
};
