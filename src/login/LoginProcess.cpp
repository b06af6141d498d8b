/*
 * Drives the login, the logout and the requests that follow a login, and keeps the state that the
 * rest of the program asks for. LoginRI does the exchange with the server; its signals are relayed
 * unchanged, and its outcome arrives in a callback that moves the state. A successful login leads
 * straight to the inheritance request, whose signal is the first one this class emits after the
 * success. Features and the German dictionary are requested separately, and a failure there ends
 * the login as well.
 */
#include "LoginProcess.h"

#include <QDebug>

#include "ApiTarvekRI.h"
#include "DataInheritanceRI.h"
#include "DeviceInfo.h"
#include "DravoSession.h"
#include "GermanDictionaryRI.h"
#include "LoginRI.h"
#include "Request.h"
#include "StringUtil.h"

namespace {
const char *yesNo(bool value)
{
    return value ? "yes" : "no";
}
} // namespace

LoginProcess::LoginProcess(FileSafeDao *fileSafes, UserDao *users, UserCredUtil *credentials)
    : LoginProcess(fileSafes, users, credentials, DravoSession::instance())
{
}

LoginProcess::LoginProcess(FileSafeDao *fileSafes, UserDao *users, UserCredUtil *credentials, ISession *session,
                           SrpController::SecretSource secretSource)
    : m_fileSafes(fileSafes), m_users(users), m_session(session)
{
    // The relayed signals carry these types, also over queued connections.
    registerTwoFactorMetaTypes();
    qRegisterMetaType<ILoginRI::Step>("ILoginRI::Step");
    qRegisterMetaType<ErrorCode>("ErrorCode");
    // The helpers share the one session given here, so the session key and token set by LoginRI
    // are in the same object that the later requests use.
    m_login = new LoginRI(credentials, users, session, DeviceInfo::current(), this, std::move(secretSource));
    m_dataInheritance = new DataInheritanceRI(session, this);
    m_features = new ApiTarvekRI(QStringLiteral("/features"), session, this);
    m_germanDictionary = new GermanDictionaryRI(session, this);
    connect(m_login, &LoginRI::tanRequired, this, &ILoginProcess::tanRequired);
    connect(m_login, &LoginRI::twoFactorMethodsChanged, this, &ILoginProcess::twoFactorMethodsChanged);
    connect(m_login, &LoginRI::mobileNumberChanged, this, &ILoginProcess::mobileNumberChanged);
    connect(m_login, &LoginRI::challenge2FAChanged, this, &ILoginProcess::challenge2FAChanged);
    connect(m_login, &LoginRI::progress, this, &ILoginProcess::progress);
}

// The helpers are also children of this object. Deleting them here is allowed, because a deleted
// child leaves its parent's list, and it ends them before the base class is torn down.
LoginProcess::~LoginProcess()
{
    delete m_germanDictionary;
    delete m_features;
    delete m_dataInheritance;
    delete m_login;
}

bool LoginProcess::isLoginInProgress()
{
    return m_state == LOGIN_IN_PROGRESS;
}

bool LoginProcess::isLogoutInProgress()
{
    return m_state == LOGOUT_IN_PROGRESS;
}

bool LoginProcess::isLoggedIn()
{
    return m_state == LOGGED_IN;
}

void LoginProcess::setLoggedOut()
{
    m_state = LOGGED_OUT;
}

// Accepted only in the state LOGGED_IN. A call during a login or a second call during a logout is
// logged and dropped, and it causes no loggedOut signal.
void LoginProcess::logout()
{
    if (!isLoggedIn()) {
        qWarning() << "Not logged in!";
        return;
    }
    // The state changes before the request is sent, so a repeated call is already refused while
    // the answer is awaited.
    m_state = LOGOUT_IN_PROGRESS;
    static_cast<ILoginRI *>(m_login)->logout(Callback<LogoutTO>(this, &LoginProcess::on_logoutFinished));
}

// Sets the state without looking at the earlier one; callers that must not interrupt a login ask
// isLoginInProgress() first.
void LoginProcess::doLogin(const User &user, const QString &password)
{
    m_state = LOGIN_IN_PROGRESS;
    qInfo() << "LoginProcess::doLogin:";
    qDebug().noquote() << "LoginProcess::doLogin: username:" << user.accountName();
    static_cast<ILoginRI *>(m_login)->doLogin(user, password, Callback<Nothing>(this, &LoginProcess::on_loginFinished));
}

void LoginProcess::select2FAMethod(TwoFactorMethod method)
{
    m_login->select2FAMethod(method);
}

void LoginProcess::setTanCode(const QString &code)
{
    m_login->setTanCode(code);
}

void LoginProcess::loadInheritanceInfo()
{
    m_dataInheritance->loadInheritanceInfo(
        Callback<DataInheritanceInfoTO>(this, &LoginProcess::on_dataInheritanceInfo));
}

void LoginProcess::cancelInheritance()
{
    m_dataInheritance->cancelInheritance(
        Callback<DataInheritanceInfoTO>(this, &LoginProcess::on_dataInheritanceStopped));
}

void LoginProcess::requestFeatures()
{
    Request::get(m_features->basePath())->execute(m_session, Callback<FeaturesTO>(this, &LoginProcess::on_features));
}

void LoginProcess::requestGermanDictionary()
{
    m_germanDictionary->getGermanDictionary(Callback<GermanDictionaryTO>(this, &LoginProcess::on_germanDictionary));
}

// The state is set before the signal, so a receiver that asks for it, or starts a new login at
// once, already finds the process logged out.
void LoginProcess::failLogin(ErrorCode code, const QString &message)
{
    m_state = LOGGED_OUT;
    emit loginFailed(code, message);
}

void LoginProcess::on_loginFinished(const EmptyResult &result)
{
    qInfo() << "LoginProcess::on_loginFinished: ok:" << yesNo(result.isSuccess());
    if (!result.isSuccess()) {
        failLogin(result.errorCode(), result.message());
        return;
    }
    m_state = LOGGED_IN;
    // No signal announces the success itself. Listeners learn of it through dataInheritanceInfo,
    // which on_dataInheritanceInfo() emits whether or not that request succeeds.
    loadInheritanceInfo();
}

void LoginProcess::on_logoutFinished(const Result<LogoutTO> &result)
{
    qInfo() << "LoginProcess::on_logoutFinished: ok:" << yesNo(result.isSuccess());
    // The local logout completes whatever the service answered.
    m_state = LOGGED_OUT;
    emit loggedOut();
}

void LoginProcess::on_features(const Result<FeaturesTO> &result)
{
    qInfo() << "LoginProcess::on_features: ok:" << yesNo(result.isSuccess());
    if (!result.isSuccess()) {
        // Without the feature flags the login does not count as complete: the state falls back
        // from LOGGED_IN to LOGGED_OUT and loginFailed is emitted.
        failLogin(result.errorCode(), result.message());
        return;
    }
    emit features(true, result.value().privateSafeUsesTarvekFlag());
}

void LoginProcess::on_germanDictionary(const Result<GermanDictionaryTO> &result)
{
    qInfo() << "LoginProcess::on_germanDictionary: ok:" << yesNo(result.isSuccess());
    if (!result.isSuccess()) {
        // Handled like missing features: a failed dictionary request also takes the login back.
        failLogin(result.errorCode(), result.message());
        return;
    }
    emit germanDictionary(true, result.value().bytes());
}

qlonglong LoginProcess::executionTimeOf(const QString &text)
{
    const QDateTime time = StringUtil::parseDateTime(text);
    return time.isValid() ? time.toSecsSinceEpoch() : -1;
}

// A failed request is reported as (false, false, 0) and leaves the login state alone. On success
// the time can be -1 if its text does not read, so receivers must look at the first flag before
// using the time.
void LoginProcess::on_dataInheritanceInfo(const Result<DataInheritanceInfoTO> &result)
{
    if (!result.isSuccess()) {
        emit dataInheritanceInfo(false, false, 0);
        return;
    }
    const int state = DataInheritanceRI::activationStateFromString(result.value().activationStatus());
    emit dataInheritanceInfo(true, state == int(DataInheritanceRI::ActivationState::TRIGGERED),
                             executionTimeOf(result.value().executionTime()));
}

// The signal carries true only if the server answers with the state READY; a request that succeeds
// but returns another state counts as not stopped.
void LoginProcess::on_dataInheritanceStopped(const Result<DataInheritanceInfoTO> &result)
{
    if (!result.isSuccess()) {
        emit dataInheritanceStopped(false);
        return;
    }
    const int state = DataInheritanceRI::activationStateFromString(result.value().activationStatus());
    emit dataInheritanceStopped(state == int(DataInheritanceRI::ActivationState::READY));
}
