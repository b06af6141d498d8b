/*
 * Carries a login from the button press to a usable session and back out again. View actions
 * become events of the LoginContext, whose states call back into the host methods here. startLogin
 * prepares the user row and the database key, then hands over to the login process, whose signals
 * return through the on_ slots. The closing steps run from the inheritance answer through features
 * and dictionary to on_loggedIn. These steps share the model, m_user and m_userCreated, so
 * on_loggedIn relies on a startLogin that has filled the user row.
 */
#include "LoginController.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include "BigNumError.h"
#include "ClientConfig.h"
#include "DatabaseBackup.h"
#include "IAppConfig.h"
#include "IApplicationController.h"
#include "IApplicationServices.h"
#include "IBiometricConfig.h"
#include "IGermanWordList.h"
#include "ILoginDialogs.h"
#include "ILoginProcess.h"
#include "ILoginView.h"
#include "ISensitiveValueFilter.h"
#include "IUserDao.h"
#include "LoginStates.h"
#include "NetProxy.h"
#include "PasswordHasher.h"
#include "ResetController.h"
#include "ServerEntry.h"
#include "ServerList.h"
#include "SystemClock.h"

// m_context is declared first and therefore built first: it receives this as its host while the
// process, session and services are still unset. The controller takes ownership of the process;
// the other pointers stay with the caller.
LoginController::LoginController(ILoginProcess *process, ServerList *serverList, IUserDao *userStore,
                                 ISyncSettingsDao *syncSettingsStore, UserCredUtil *credentialStore, ISession *session,
                                 IApplicationController *applicationController, IBiometricConfig *biometricConfig,
                                 ISensitiveValueFilter *keyFilter, const LoginControllerServices &services)
    : m_context(new Initial<PasswordLoginFlow>, this), m_process(process), m_session(session), m_serverList(serverList),
      m_credentialStore(credentialStore), m_autologinTimer(new QTimer(this)),
      m_applicationController(applicationController), m_keyFilter(keyFilter), m_biometricConfig(biometricConfig),
      m_syncSettingsStore(syncSettingsStore), m_userStore(userStore), m_services(services)
{
    qRegisterMetaType<BiometricAuthResult>("BiometricAuthResult");
    // With a unique connection Qt refuses a second identical connect, so a slot runs once per
    // signal.
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(m_session, &ISession::serverConnectionConfirmed, this, &LoginController::on_readyForLogin, unique);
    connect(process, &ILoginProcess::loggedOut, this, &LoginController::on_logout, unique);
    connect(process, &ILoginProcess::progress, this, &LoginController::on_loginProgress, unique);
    connect(process, &ILoginProcess::tanRequired, this, &LoginController::selectTanMethod, unique);
    connect(process, &ILoginProcess::twoFactorMethodsChanged, this, &LoginController::on_setTwoFactorMethods, unique);
    connect(process, &ILoginProcess::loginFailed, this, &LoginController::on_loginFailed, unique);
    connect(process, &ILoginProcess::challenge2FAChanged, this, &LoginController::on_set2FARef, unique);
    connect(process, &ILoginProcess::features, this, &LoginController::on_features, unique);
    connect(process, &ILoginProcess::germanDictionary, this, &LoginController::on_germanDictionary, unique);
    connect(process, &ILoginProcess::dataInheritanceInfo, this, &LoginController::on_dataInheritanceInfo, unique);
    connect(process, &ILoginProcess::dataInheritanceStopped, this, &LoginController::on_dataInheritanceStopped, unique);
    // Through the virtual slot, so an override is reached.
    connect(m_session, &ISession::serverUnavailable, this, &ILoginController::forceLogout, unique);
    // The biometric configuration is optional, and each use in this file checks for null first.
    if (m_biometricConfig)
        connect(m_biometricConfig, &IBiometricConfig::biometricAuthCompleted, this,
                &LoginController::on_biometricAuthCompleted);
    // The cast gives null under a plain QCoreApplication, as in a console program, and the screen
    // events are then left out.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::screenAdded, this, &LoginController::on_screenAdded);
        connect(application, &QGuiApplication::screenRemoved, this, &LoginController::on_screenRemoved);
    }
}

LoginController::~LoginController()
{
    // Deleting the timer by hand also takes it off the parent's child list, so QObject does not
    // delete it a second time.
    delete m_autologinTimer;
    // Ends the process while all members still exist. Left to the implicit destruction, it would
    // go after m_user, because members are destroyed in reverse order of declaration.
    m_process.reset();
}

bool LoginController::isLoggedIn()
{
    return m_process->isLoggedIn();
}

// Not the opposite of isLoggedIn: while a login or a logout is running, both return false.
bool LoginController::isLoggedOut()
{
    return !m_process->isLoggedIn() && !m_process->isLoginInProgress() && !m_process->isLogoutInProgress();
}

void LoginController::setAutologin(bool on)
{
    m_context.model().setAutologin(on);
}

IAppConfig *LoginController::settings()
{
    return m_services.settings ? m_services.settings : ClientConfig::instance()->appConfig();
}

const IClock &LoginController::clock()
{
    return m_services.clock ? *m_services.clock : *SystemClock::instance();
}

bool LoginController::askUnlockPassword(QString &password)
{
    // Without a dialogs service the answer is false and the password stays untouched, so callers
    // need no check of their own.
    return m_services.dialogs && m_services.dialogs->askUnlockPassword(m_view, password);
}

QString LoginController::serverPrefix() const
{
    // A missing list and a missing selection both end in an empty prefix.
    ServerEntry *entry = m_serverList ? m_serverList->selectedServer() : nullptr;
    return entry ? entry->prefix() : QString();
}

// ---- the view's side

void LoginController::setLoginView(ILoginView *view)
{
    // Stored before loadFromSettings runs, so that anything asking for loginView() meanwhile gets
    // the new view. The view must not be null, as init() is called on it at the end.
    m_view = view;
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(view, &ILoginView::biometricAuthTimeout, this, &LoginController::on_biometricAuthTimeout, unique);
    connect(view, &ILoginView::unlockWithPassword, this, &LoginController::on_unlockWithPassword, unique);
    loadFromSettings();
    view->init();
}

void LoginController::loginButtonClicked()
{
    // What a click does is decided by the current state, which is why its name is logged.
    qInfo("LoginController::loginButtonClicked, current state = %s", qUtf8Printable(m_context.currentStateName()));
    m_context.loginButtonPressed();
}

void LoginController::userNameChanged(const QString &text)
{
    m_context.userNameChanged(text);
}

void LoginController::passwordChanged(const QString &text)
{
    m_context.passwordChanged(text);
}

void LoginController::twoFACodeChanged(const QString &text)
{
    m_context.twoFACodeChanged(text);
}

// Typing sets the same flag as a requested logout, so an automatic login does not cut in on
// someone entering other credentials.
void LoginController::textEdited()
{
    m_context.model().manualLogout = true;
}

// No logout request is sent from here. cancelLogin passes false to keep the cookies; forceLogout
// and a failed inheritance stop pass true.
void LoginController::endLoginLocally(bool deleteCookies)
{
    m_process->setLoggedOut();
    m_session->resetSession(deleteCookies);
}

void LoginController::cancelLogin()
{
    endLoginLocally(false);
    // Cleared before the context is reset, so the state that follows does not start on the entries
    // of the cancelled attempt.
    m_context.model().clearOnCancel();
    m_context.resetContext();
    m_applicationController->getClientVersion();
}

void LoginController::resetLogin()
{
    qDebug("LoginController::resetLogin");
    m_process->logout();
    // Clearing has to come before loading: the other way round it would wipe what loadFromSettings
    // has just put into the model.
    m_context.model().clear();
    loadFromSettings();
    m_applicationController->getClientVersion();
}

void LoginController::quitStarted()
{
    qInfo("LoginController::quitStarted: disable autologin and biometric login in the model");
    // Both changes are made in the model alone; this method writes nothing to the settings.
    m_context.model().setAutologin(false);
    m_context.model().biometricEnabled = false;
}

bool LoginController::debugDialogAllowed()
{
    return m_context.debugDialogAllowed();
}

// ---- what the states ask for

void LoginController::send2FACode()
{
    // The code is read from the model, not from the view, so it has to be stored there before a
    // state asks for sending.
    m_process->setTanCode(m_context.model().twoFactorCode);
}

void LoginController::emitEnableLoginMenu(bool enable)
{
    emit enableLoginMenu(enable);
}

void LoginController::allowDebugDialog(bool allow)
{
    if (allow)
        m_applicationController->enableDebugAccess();
    else
        m_applicationController->disableDebugAccess();
}

bool LoginController::isVersionCheckRunning()
{
    return m_applicationController->isVersionCheckRunning();
}

void LoginController::updateBiometricLockout()
{
    // Without a biometric configuration the lockout in the model keeps its present value.
    if (m_biometricConfig)
        m_context.model().updateBiometricLockout(*m_biometricConfig, serverPrefix());
}

// ---- a login

void LoginController::startLogin()
{
    // Runs in a fixed order: hash, checks, server, key, user row, then doLogin. A failed hash is
    // logged and does not stop the login.
    qInfo("LoginController::startLogin: start contacting server");
    LoginModel &model = m_context.model();
    // The locked password view later checks an unlock password against this hash.
    if (!PasswordHasher::instance().hash(model.password))
        qCritical("LoginController::startLogin: Unable to save password hash in memory");
    // This return and the next one raise no failure event, so a surplus start does not disturb the
    // login that is already there.
    if (m_process->isLoggedIn()) {
        qWarning("LoginController::startLogin: Already logged in!");
        return;
    }
    if (m_process->isLoginInProgress()) {
        qWarning("LoginController::startLogin: Login already in progress!");
        return;
    }
    if (m_process->isLogoutInProgress())
        qWarning("LoginController::startLogin: Logout in progress!");

    ServerEntry *entry = m_serverList->selectedServer();
    // Reported through on_loginFailed like a server error, so the state machine leaves its waiting
    // state by the usual path.
    if (!entry) {
        qCritical("LoginController::startLogin: no server selected");
        on_loginFailed(ERR_INTERNAL_ERROR, QStringLiteral("No server selected"));
        return;
    }
    NetProxy::checkNetworkProxy(QUrl(entry->url()));
    m_session->setServer(entry);
    // Generated before it is known whether the user exists. For a new user syncKey stores this key
    // under the new id; for a known user loadKey fetches the stored one.
    m_keyFilter->generateKey();
    // Lower case makes "User1" and "user1" lead to the same row instead of two users with separate
    // keys.
    const QString userName = model.userName.toLower();
    // The call also sets m_userCreated, which decides below between storing a key and loading one.
    // The prefix is passed along, so the row is looked up by name and server together.
    m_user = m_userStore->createOrUpdate(userName, entry->prefix(), m_userCreated);
    // Valid rows have ids from 1 upwards. With 0 or less there is nothing to attach a key to, so
    // the login ends before the server is contacted.
    if (m_user.id() <= 0) {
        qCritical("LoginController::startLogin: User from settings db is not valid (id:%lld, name:'%s', server:'%s')",
                  qlonglong(m_user.id()), qUtf8Printable(userName), qUtf8Printable(entry->prefix()));
        m_process->setLoggedOut();
        on_loginFailed(ErrorCode(19), QStringLiteral("Database error"));
        return;
    }
    if (m_userCreated) {
        qInfo().noquote() << "LoginController::startLogin: User not found:" << entry->url() << "(" << entry->prefix()
                          << ") created user, syncing a potentially dummy key now";
        // On this path the user name goes to the debug output only; the info line names just the
        // server.
        qDebug() << "LoginController::startLogin: User not found:" << entry->url() << "(" << entry->prefix() << ")"
                 << userName << "- created user, syncing a potentially dummy key now";
        // A new user whose key cannot be stored stops here, since a later login would have no key
        // to load.
        if (!m_keyFilter->syncKey(int(m_user.id()))) {
            qCritical("LoginController::startLogin: Failed to store the database key of user id: %lld",
                      qlonglong(m_user.id()));
            on_loginFailed(ErrorCode(33), QStringLiteral("Failed to store the database key"));
            return;
        }
    } else if (m_keyFilter->loadKey(int(m_user.id()))) {
        qInfo("LoginController::startLogin: Loaded the key from the keychain correctly");
    } else {
        qCritical("LoginController::startLogin: Abort login as we failed to load the key. User id: %lld",
                  qlonglong(m_user.id()));
        // A known user without a loadable key cannot go on. resetUserData either resets the user
        // and the login, or reports the failure itself, so nothing more is raised here.
        resetUserData();
        return;
    }
    try {
        // The outcome arrives later through the signals of the process. Only a BigNumError is
        // turned into a failed login here; other exceptions pass on to the caller.
        m_process->doLogin(m_user, model.password);
    } catch (const BigNumError &error) {
        qCritical("LoginController::startLogin: caught runtime exception: %s", error.what());
        on_loginFailed(ERR_INTERNAL_ERROR, QStringLiteral("Runtime error"));
    }
}

void LoginController::resetUserData()
{
    // The reset works on the session, so its user is remembered here and put back on both
    // outcomes.
    const User saved = m_session->user();
    QWidget *parent = m_applicationController->getMainWindow();
    std::unique_ptr<IResetDialog> dialog;
    if (parent && m_services.dialogs)
        dialog = m_services.dialogs->createResetDialog(parent);
    // The dialog moves into the ResetController and is destroyed with it. It is null when there is
    // no main window or no dialogs service.
    ResetController reset(m_syncSettingsStore, m_applicationController->getDBcleaner(), m_session, std::move(dialog));
    // After a successful reset the login returns to its start without an error message. Otherwise
    // the key failure that led here is reported.
    if (reset.resetUser(m_user)) {
        m_session->setUser(saved);
        resetLogin();
        return;
    }
    m_session->setUser(saved);
    on_loginFailed(ErrorCode(33), QStringLiteral("Failed to load the database key"));
}

// ---- after a successful login

void LoginController::on_dataInheritanceInfo(bool infoValid, bool inheritanceTriggered, qlonglong executionTime)
{
    qInfo() << "LoginController::on_dataInheritanceInfo valid:" << infoValid << "triggered:" << inheritanceTriggered
            << "execTime:" << executionTime;
    // Three ways on: valid, triggered and 3600 raises the event with 3600; valid but not
    // triggered, or triggered with -1, continues with the features; invalid information logs out.
    // The event takes an int, so the time has to fit into one.
    if (infoValid && inheritanceTriggered && executionTime >= 0)
        m_context.dataInheritanceTriggered(int(executionTime));
    else if (infoValid)
        m_process->requestFeatures();
    else
        m_process->logout();
}

void LoginController::dataInheritanceConfirmed(bool stopped)
{
    qInfo() << "LoginController::dataInheritanceConfirmed inheritance stopped:" << stopped;
    // The state hears the decision before the process acts on it. When stopped is true, the answer
    // to cancelInheritance comes back in on_dataInheritanceStopped.
    m_context.dataInheritanceConfirmed(stopped);
    if (stopped)
        m_process->cancelInheritance();
    else
        m_process->logout();
}

void LoginController::on_dataInheritanceStopped(bool success)
{
    qInfo() << "LoginController::on_dataInheritanceStopped success:" << success;
    if (success) {
        // Rejoins the ordinary path at the point where a login without a triggered inheritance
        // continues.
        m_process->requestFeatures();
        return;
    }
    // The server side of the login stays open otherwise, and the next attempt would stop at
    // "Already logged in!".
    endLoginLocally(true);
    // First closes the inheritance step in the state machine, then reports the failure, so that
    // loginFailed does not meet a state still waiting for the answer.
    m_context.dataInheritanceConfirmed(false);
    m_context.loginFailed(ErrorCode(21));
}

void LoginController::on_features(bool success, bool privateSafeUsesTarvekFlag)
{
    qInfo() << "LoginController::on_features success:" << success
            << "privateSafeUsesTarvekFlag:" << privateSafeUsesTarvekFlag;
    // A failed request does not end the login; the application just keeps the flag it had.
    if (success && m_services.application)
        m_services.application->setPrivateSafeUsesTarvekFlag(privateSafeUsesTarvekFlag);
    // A dictionary loaded by an earlier login is reused. Without a word list service the request
    // is still made, and on_germanDictionary then skips the loading and completes the login.
    if (m_services.germanWordList && m_services.germanWordList->isGermanDictionaryLoaded())
        on_loggedIn();
    else
        m_process->requestGermanDictionary();
}

void LoginController::on_germanDictionary(bool success, QString base64dict)
{
    qInfo() << "LoginController::on_germanDictionary success:" << success;
    // A failed or empty answer is passed over: the login completes without the dictionary.
    if (success && !base64dict.isEmpty() && m_services.germanWordList) {
        const int count = m_services.germanWordList->loadGermanDictionary(base64dict);
        qInfo() << "LoginController::on_germanDictionary dictionary processing finished, words count:" << count;
    }
    on_loggedIn();
}

void LoginController::on_loggedIn()
{
    qInfo("LoginController::on_loggedIn: syncing a potentially dummy key now");
    // The key has to be stored before the session gets its user. If that fails, the login is taken
    // back although the server had accepted it.
    if (!m_keyFilter->syncKey(int(m_user.id()))) {
        m_process->setLoggedOut();
        on_loginFailed(ErrorCode(33), QStringLiteral("Failed to sync key"));
        return;
    }
    // A failed backup only leaves a warning; the login goes on.
    if (DatabaseBackup::tryBackup(settings(), ClientConfig::instance()->databasePath()))
        qInfo("LoginController::on_loggedIn: Backed up database file");
    else
        qWarning("LoginController::on_loggedIn: Failed to back up database file after successful login");
    m_session->setUser(m_user);
    // The row now counts as known. The next startLogin sets the flag anew.
    m_userCreated = false;
    on_loginProgress(ILoginRI::Step(3));
    // Listened to only while logged in: forceLogout and on_logout disconnect it again, and the
    // unique type guards against a second on_loggedIn without a logout between.
    connect(m_session, &ISession::sessionError, this, &LoginController::on_sessionError, Qt::UniqueConnection);
    // The state machine is told before the outside world, so directly connected receivers of
    // loggedIn find the event already handled.
    m_context.loggedIn();
    emit loggedIn();
}

void LoginController::on_connectionFailed(ErrorCode code)
{
    qDebug() << "LoginController::on_connectionFailed err:" << int(code);
    on_loginFailed(code, QStringLiteral("Connection failed"));
}

// ---- second factor

void LoginController::on_setTwoFactorMethods(QMap<TwoFactorMethod, TwoFactorMethodState> supported2fa)
{
    qInfo("LoginController::on_setTwoFactorMethods");
    // Goes through the virtual method, so a subclass can replace the handling without touching the
    // connection.
    setTwoFactorMethods(supported2fa);
}

void LoginController::setTwoFactorMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods)
{
    qDebug("LoginController::setTwoFactorMethods");
    if (m_view)
        m_view->set2FAMethods(methods);
    // Stored before the check below, so a state handling unsupported2FA already sees the empty
    // map.
    m_context.model().twoFactorMethods = methods;
    if (methods.isEmpty())
        m_context.unsupported2FA();
}

void LoginController::selectTanMethod(bool userError)
{
    LoginModel &model = m_context.model();
    qInfo("LoginController::selectTanMethod: state: %s, reference: %s", qUtf8Printable(m_context.currentStateName()),
          qUtf8Printable(model.twoFactorReference));
    // The rejection is shown first; the code then goes on to choose a method for the next try.
    if (userError)
        m_context.input2FAIncorrect(tr("Invalid 2-factor code"));
    // Only the presence of the key counts here, not its state. With Tandrel and one active method,
    // the first request selects Tandrel and removes it; a second request after a rejection finds
    // one method left and selects that.
    if (model.twoFactorMethods.contains(TWO_FACTOR_TANDREL)) {
        qInfo("LoginController::selectTanMethod: Automatically selecting Tandrel as 2FA");
        select2FAMethod(TWO_FACTOR_TANDREL);
        // A further request in the same login (after a rejected value) counts the remaining methods.
        model.twoFactorMethods.remove(TWO_FACTOR_TANDREL);
        return;
    }
    QList<TwoFactorMethod> active;
    for (auto it = model.twoFactorMethods.cbegin(); it != model.twoFactorMethods.cend(); ++it) {
        if (it.value() == TWO_FACTOR_STATE_ACTIVE)
            active.append(it.key());
    }
    qInfo() << "LoginController::selectTanMethod: found" << active.size() << "active 2FA methods";
    // Counts active methods only: with two the user has to choose, with one it is taken without
    // asking.
    if (active.size() > 1)
        m_context.select2FARequired();
    else if (active.size() == 1)
        select2FAMethod(active.first());
    else
        // Nothing can be asked for; without this the login would wait for ever.
        m_context.unsupported2FA();
}

void LoginController::on2FASelected(TwoFactorMethod method)
{
    qInfo() << "LoginController::on2FASelected method:" << twoFactorMethodToString(method);
    select2FAMethod(method);
}

void LoginController::select2FAMethod(TwoFactorMethod method)
{
    qInfo() << "LoginController::select2FAMethod: selected" << twoFactorMethodToString(method);
    // The user's choice and the automatic one both pass through here. The challenge comes back
    // through on_set2FARef.
    m_process->select2FAMethod(method);
}

void LoginController::on_set2FARef(TwoFactorMethod method, QString reference)
{
    qInfo() << "LoginController::on_set2FARef: method=" << twoFactorMethodToString(method) << "ref=" << reference
            << "state=" << m_context.currentStateName();
    // Order matters: the reference is in the model and the screens know the method before the
    // state asks for the code.
    m_context.model().twoFactorReference = reference;
    emit twoFactorMethodInUse(method);
    m_context.input2FARequired();
}

void LoginController::on_loginProgress(ILoginRI::Step loginStep)
{
    // Only logs. on_loggedIn also calls it directly, to record the last step.
    qInfo() << "LoginController::on_loginProgress: loginStep:" << int(loginStep);
}

// ---- session errors and logouts

void LoginController::on_sessionError(ISession::SessionState errCode, ErrorCode netErrCode)
{
    qInfo("LoginController::on_sessionError: errCode=%d netErrCode=%d", int(errCode), int(netErrCode));
    if (m_services.application)
        m_services.application->closeAddSettingView();
    // An error without a login skips the logout and is only reported as a failed connection.
    if (isLoggedIn()) {
        qInfo("LoginController::on_sessionError: isLoggedIn (autoLogin:%d)", int(m_context.autologinAllowed()));
        forceLogout();
        // Asked again after the logout, which has cleared the model and reset the context. The
        // timeout is announced only if no automatic login may take over.
        if (!m_context.autologinAllowed())
            emit sessionTimeout();
    }
    // Reported last, so the message reaches the state set up by the reset instead of being wiped
    // by it.
    on_loginFailed(ErrorCode(15), QStringLiteral("Connection failed"));
}

void LoginController::forceLogout()
{
    qInfo("LoginController::forceLogout");
    // Disconnected first, so an error raised while the session is being reset does not lead back
    // into on_sessionError.
    disconnect(m_session, &ISession::sessionError, this, &LoginController::on_sessionError);
    endLoginLocally(true);
    m_context.model().clear();
    // Sent before the context is reset, so directly connected receivers still run under the old
    // state.
    emit loggedOut();
    m_context.resetContext();
}

void LoginController::on_logoutRequested()
{
    qDebug("LoginController::on_logoutRequested");
    // Blocks the automatic login until the next successful login.
    m_context.model().manualLogout = true;
    // The cleanup is not done here; it follows in on_logout once the process reports loggedOut.
    m_process->logout();
}

void LoginController::on_logout()
{
    qDebug("LoginController::on_logout: login process logged out, reset context and process logout");
    disconnect(m_session, &ISession::sessionError, this, &LoginController::on_sessionError);
    // Logged only; the cleanup below runs in either case.
    if (m_process->isLoggedIn())
        qCritical("LoginController::on_logout: login process still logged in");
    if (m_biometricConfig)
        m_biometricConfig->authenticate();
    resetLogin();
    emit loggedOut();
    // The window comes to the front only if the user has to act, not when an automatic login may
    // follow.
    if (!m_context.autologinAllowed() && m_services.application)
        m_services.application->raiseMainWindow();
    // Checked after resetLogin, so the decision rests on the freshly loaded settings and not on
    // the model of the ended session. A lockout suppresses the biometric start.
    if (m_context.model().biometricLoginEnabled() && !m_context.model().biometricLockout)
        m_context.startBiometricLogin();
}
