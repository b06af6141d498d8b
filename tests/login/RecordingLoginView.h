#pragma once

#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QValidator>

#include <functional>

#include "ILoginView.h"
#include "LoginModel.h"

// A login view that writes down every call, in order. Its loggedIn waits 500 ms in a local event loop,
// as the real view does while the login process reports being logged in.
class RecordingLoginView : public ILoginView
{
    Q_OBJECT
public:
    void requestLogin() override { calls << QStringLiteral("requestLogin"); }
    void showUsernamePassswordScreen(const LoginModel &model, bool inputEnabled,
                                     ILoginDualView::BIOMETRIC_BUTTON_STATE button) override
    {
        calls << QStringLiteral("showUsernamePassswordScreen(%1,%2,%3)")
                     .arg(model.userName)
                     .arg(int(inputEnabled))
                     .arg(int(button));
    }
    void showSelect2FAPage() override { calls << QStringLiteral("showSelect2FAPage"); }
    void show2FACodePage(const LoginModel &model) override
    {
        calls << QStringLiteral("show2FACodePage(%1)").arg(model.twoFactorReference);
    }
    void showUnsupported2FAPage() override { calls << QStringLiteral("showUnsupported2FAPage"); }
    void showBiometricPage(const LoginModel &, bool error, int seconds) override
    {
        calls << QStringLiteral("showBiometricPage(%1,%2)").arg(int(error)).arg(seconds);
    }
    void showSpinner(bool visible) override { calls << QStringLiteral("showSpinner(%1)").arg(int(visible)); }
    void setLoginButtonEnabled(bool enabled) override
    {
        calls << QStringLiteral("setLoginButtonEnabled(%1)").arg(int(enabled));
    }
    void loggedIn() override
    {
        calls << QStringLiteral("loggedIn");
        if (duringLoggedInWait)
            QTimer::singleShot(100, this, duringLoggedInWait);
        QEventLoop wait;
        QTimer::singleShot(500, &wait, &QEventLoop::quit);
        wait.exec();
    }
    void showBiometricLockoutMessage() override { calls << QStringLiteral("showBiometricLockoutMessage"); }
    void set2FACodeValidator(QValidator *v) override
    {
        validator = v;
        calls << QStringLiteral("set2FACodeValidator");
    }
    void set2FAMethods(QMap<TwoFactorMethod, TwoFactorMethodState> m) override
    {
        methods = m;
        calls << QStringLiteral("set2FAMethods(%1)").arg(m.size());
    }
    void setCheckStatus(ILoginChecklistView::CHECK_STEP step, ILoginChecklistView::CHECK_STATUS status) override
    {
        calls << QStringLiteral("setCheckStatus(%1,%2)").arg(int(step)).arg(int(status));
    }
    void startCheckStep(ILoginChecklistView::CHECK_STEP step) override
    {
        calls << QStringLiteral("startCheckStep(%1)").arg(int(step));
    }
    void failCheckStep(ILoginChecklistView::CHECK_STEP step, const QString &message) override
    {
        failMessages << message;
        calls << QStringLiteral("failCheckStep(%1)").arg(int(step));
    }
    void init() override { calls << QStringLiteral("init"); }
    void set2FALightVisible(bool visible) override
    {
        calls << QStringLiteral("set2FALightVisible(%1)").arg(int(visible));
    }
    void showDataInheritanceDialog(quint32 executionTime) override
    {
        calls << QStringLiteral("showDataInheritanceDialog(%1)").arg(executionTime);
    }

    void onLoginButtonClicked() override {}
    void onUserNameInputReturnPressed() override {}
    void onUserNameInputTextChanged(QString) override {}
    void onPasswordInputReturnPressed() override {}
    void onPasswordInputTextChanged(QString) override {}
    void on2FACodeInputReturnPressed() override {}
    void on2FACodeInputTextChanged(QString) override {}
    void textEdited() override {}

    bool saw(const QString &call) const { return calls.contains(call); }
    QStringList take()
    {
        const QStringList taken = calls;
        calls.clear();
        return taken;
    }

    QStringList calls;
    QStringList failMessages;
    QValidator *validator = nullptr;
    TwoFactorMethods methods;
    // Runs 100 ms into the 500 ms wait of loggedIn.
    std::function<void()> duringLoggedInWait;
};
