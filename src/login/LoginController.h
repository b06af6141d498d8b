#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

#include "BiometricAuthResult.h"
#include "ErrorCode.h"
#include "ILoginContextHost.h"
#include "ILoginController.h"
#include "ILoginRI.h"
#include "ISession.h"
#include "LoginContext.h"
#include "TwoFactorMethod.h"
#include "User.h"

class IAppConfig;
class IApplicationController;
class IApplicationServices;
class IBiometricConfig;
class IClock;
class IGermanWordList;
class ILoginDialogs;
class ILoginProcess;
#include "ILoginView.h"
class ISensitiveValueFilter;
class ISyncSettingsDao;
class IUserDao;
class ServerList;
class UserCredUtil;

// The parts of the application the login controller calls besides the login itself: none is owned.
struct LoginControllerServices
{
    IApplicationServices *application = nullptr;
    IGermanWordList *germanWordList = nullptr;
    ILoginDialogs *dialogs = nullptr;
    // The clock of the biometric lock; the system clock when null.
    const IClock *clock = nullptr;
    // The application-wide settings; those of the running configuration when null.
    IAppConfig *settings = nullptr;
};

// The front door of the login: takes the view's actions and the login process's results, prepares each
// login (user row, database key, password hash), runs the requests after it and turns everything into
// events of the login state machine.
class LoginController : public ILoginController, public ILoginContextHost
{
    Q_OBJECT
public:
    LoginController(ILoginProcess *process, ServerList *serverList, IUserDao *userStore,
                    ISyncSettingsDao *syncSettingsStore, UserCredUtil *credentialStore, ISession *session,
                    IApplicationController *applicationController, IBiometricConfig *biometricConfig,
                    ISensitiveValueFilter *keyFilter, const LoginControllerServices &services);
    ~LoginController() override;

    bool isLoggedIn() override;
    bool isLoggedOut() override;
    void setAutologin(bool on) override;
    virtual void select2FAMethod(TwoFactorMethod method);
    virtual void setTwoFactorMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods);

    // The view's side.
    void setLoginView(ILoginView *view);
    void loginButtonClicked();
    void userNameChanged(const QString &text);
    void passwordChanged(const QString &text);
    void twoFACodeChanged(const QString &text);
    void textEdited();
    void cancelLogin();
    void dataInheritanceConfirmed(bool stopped);

    void resetLogin();
    void quitStarted();
    bool debugDialogAllowed();

    // Settings, remembered credentials and the biometric lock.
    void loadFromSettings();
    void loadCredentialsFromSettings(QString &userName, QString &password);
    bool loadExpirationFromSettings();
    void initAutologin();
    void tryAutoLogin();

    // ILoginContextHost: what the states ask for.
    void startLogin() override;
    void tryBiometricLogin() override;
    void saveToSettings() override;
    void send2FACode() override;
    void emitEnableLoginMenu(bool enable) override;
    void allowDebugDialog(bool allow) override;
    bool isVersionCheckRunning() override;
    void updateBiometricLockout() override;
    ILoginView *loginView() override { return m_view; }
    IAppConfig *settings() override;
    const IClock &clock() override;
    bool askUnlockPassword(QString &password) override;

    LoginContext &context() { return m_context; }
    const User &user() const { return m_user; }

signals:
    void loggedIn();
    void sessionTimeout();
    void enableLoginMenu(bool enable);
    // The method whose challenge arrived, chosen by the user or without asking; the screens show its code page.
    void twoFactorMethodInUse(TwoFactorMethod method);

public slots:
    void on_loginFailed(ErrorCode errcode, QString errmsg);
    void on_connectionStarted();
    void on_connectionFailed(ErrorCode code);
    void forceLogout() override;
    void on_logoutRequested() override;
    void startBiometricLogin();
    void on2FASelected(TwoFactorMethod method);
    void on_readyForLogin();
    void on_logout();
    void on_loggedIn();
    void selectTanMethod(bool userError);
    void on_loginProgress(ILoginRI::Step loginStep);
    void on_setTwoFactorMethods(QMap<TwoFactorMethod, TwoFactorMethodState> supported2fa);
    void on_set2FARef(TwoFactorMethod method, QString reference);
    void on_sessionError(ISession::SessionState errCode, ErrorCode netErrCode);
    void on_biometricAuthTimeout();
    void on_unlockWithPassword();
    void on_biometricAuthCompleted(BiometricAuthResult result);
    void on_screenAdded();
    void on_screenRemoved();
    void on_dataInheritanceInfo(bool infoValid, bool inheritanceTriggered, qlonglong executionTime);
    void on_dataInheritanceStopped(bool success);
    void on_features(bool success, bool privateSafeUsesTarvekFlag);
    void on_germanDictionary(bool success, QString base64dict);

protected:
    ILoginProcess &process() { return *m_process; }
    // The text shown for an error code; known is false for the codes without a text of their own.
    static QString errorText(ErrorCode code, bool statusEnabled, bool &known);

    // Ends the running login on the client side without a request: the process logged out and the
    // session reset.
    void endLoginLocally(bool deleteCookies);

private:
    QString serverPrefix() const;
    void resetUserData();

    LoginContext m_context;
    // The view belongs to the main window, which a repeated start replaces while the controller lives on.
    QPointer<ILoginView> m_view;
    std::unique_ptr<ILoginProcess> m_process;
    ISession *m_session;
    ServerList *m_serverList;
    UserCredUtil *m_credentialStore;
    QTimer *m_autologinTimer;
    IApplicationController *m_applicationController;
    ISensitiveValueFilter *m_keyFilter;
    IBiometricConfig *m_biometricConfig;
    ISyncSettingsDao *m_syncSettingsStore;
    IUserDao *m_userStore;
    LoginControllerServices m_services;
    bool m_userCreated = false;
    User m_user;
};
