/*
 * Carries out the login as a chain of requests, where each answer handler checks its result and
 * sends the next step. The chain creates a session, identifies the user, exchanges the SRP proofs,
 * optionally waits for a second factor, sends the derived user keys and finally fetches the XSRF
 * token. The SRP controller in m_srp holds the secrets of the attempt and also marks that one is
 * running. Failures meet in loginError(), which drops the session key and informs the callback;
 * success passes through loginSuccess(), which clears the attempt first.
 */
#include "LoginRI.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSysInfo>

#include <exception>

#include "ClientConfig.h"
#include "JsonUtil.h"
#include "KeychainException.h"
#include "LoginErrors.h"
#include "Request.h"
#include "ResponseEnvelope.h"
#include "UserCredUtil.h"

namespace {
// Secrets and chain values appear in the log by their first two characters only.
QString firstTwo(const QString &value)
{
    return value.left(2);
}

// Far above the counts in use, far below a derivation that would hold the program for long; 0 would
// give the same key for every password.
constexpr unsigned largestIterationCount = 10000000;
// The service lists one or two counts; a long list would make as many derivations.
constexpr qsizetype mostIterationCounts = 4;

// The two refusals are kept apart because each is reported with a message of its own.
enum class CountReading { Read, NotDecimal, OutOfRange };

// The server's iteration counts are decimal texts; anything else never reaches the key derivation.
CountReading readIterationCount(const QJsonValue &element, unsigned &count)
{
    // Ten digits can still exceed an unsigned int, so the pattern limits the length and the form
    // but does not replace the range check below.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,10}$"));
    if (!element.isString() || !decimal.match(element.toString()).hasMatch())
        return CountReading::NotDecimal;
    bool ok = false;
    count = element.toString().toUInt(&ok);
    // "20000" is read. "0" and "10000001" convert but lie outside the limits, and "9999999999"
    // matches the pattern but overflows, so ok is false; these three give OutOfRange.
    return ok && count >= 1 && count <= largestIterationCount ? CountReading::Read : CountReading::OutOfRange;
}
} // namespace

LoginRI::LoginRI(UserCredUtil *credentials, UserDao *users, ISession *session, DeviceInfo device, QObject *parent)
    : LoginRI(credentials, users, session, std::move(device), parent, &SrpController::drawSecureSecret)
{
}

LoginRI::LoginRI(UserCredUtil *credentials, UserDao *users, ISession *session, DeviceInfo device, QObject *parent,
                 SrpController::SecretSource secretSource)
    : ApiDravoRI(QString(), session, parent), m_credentials(credentials), m_users(users), m_device(std::move(device)),
      m_secretSource(std::move(secretSource))
{
    reset();
}

LoginRI::~LoginRI() = default;

// Turns the server's state name into the enum value, ignoring case. An empty text gives INVALID
// and an unknown name gives -1, so callers can tell a missing state from an unexpected one.
int LoginRI::stateFromString(const QString &text)
{
    if (text.isEmpty())
        return int(State::INVALID);
    bool ok = false;
    const int value = QMetaEnum::fromType<State>().keyToValue(text.toUpper().toLatin1().constData(), &ok);
    return ok ? value : -1;
}

// Returns to the state before any login. Without m_srp, answers that still arrive for the old
// attempt are stopped by isInProgress().
void LoginRI::reset()
{
    m_srp.reset();
    m_callback = Callback<Nothing>();
    m_offeredMethods.clear();
    m_selectedMethod = TWO_FACTOR_NONE;
    // The characters are overwritten before the string is emptied, as clear() alone only releases
    // them.
    m_tan.fill(QChar(0));
    m_tan.clear();
    m_tandrelValue.clear();
    m_user = User();
}

// The existence of m_srp is the sign of a running attempt, and the handlers ask here before they
// use it. slotText only names the caller in the log.
bool LoginRI::isInProgress(const char *slotText)
{
    if (m_srp)
        return true;
    qWarning().noquote() << QStringLiteral("LoginRI::%1: srpController not initialised").arg(QLatin1String(slotText));
    return false;
}

// Builds the request and hands it back without sending it, because each step executes it with a
// callback for its own answer type. All steps share one address and are told apart by the "step"
// field in the body.
void LoginRI::postStep(const QJsonObject &body, Request *&request)
{
    request = Request::postJson(basePath() + QStringLiteral("/auth/login"), QJsonDocument(body));
    m_lastRequest = request;
}

// Starts a new attempt and drops whatever an earlier one left. Everything after this runs in the
// answer handlers, and the result arrives through the callback.
void LoginRI::doLogin(const User &user, QString password, Callback<Nothing> callback)
{
    qInfo() << "LoginRI::doLogin: started";
    // Has to come first, since it also empties the user and the callback that are set below.
    reset();
    // The name is lower-cased once here, and sendIdentifyUser() sends the controller's copy, so
    // the proof is computed with the same spelling the server receives.
    m_srp = std::make_unique<SrpController>(user.accountName().toLower(), password, m_secretSource);
    // password is passed by value, so overwriting it does not touch the caller's string. The
    // controller must have received it before this line.
    password.fill(QChar(0));
    m_user = user;
    m_callback = callback;
    sendCreateSession();
}

// Independent of a login attempt: it uses neither m_srp nor m_callback, and the answer goes
// straight to the given callback. The timeout of its own limits how long a silent server can delay
// the logout.
void LoginRI::logout(Callback<LogoutTO> callback)
{
    Request *request = Request::get(basePath() + QStringLiteral("/account/logout"));
    request->setTimeout(logoutTimeout);
    request->execute(session, callback);
}

void LoginRI::sendCreateSession()
{
    qInfo() << "LoginRI::sendCreateSession: SRP-0 Started";
    const ClientConfig *config = ClientConfig::instance();
    const QJsonObject deviceInformation{
        {"appName", config ? config->appNameInternal : QString()},
        {"OS", QSysInfo::kernelVersion()},
        {"model", QSysInfo::prettyProductName()},
        {"device", QSysInfo::currentCpuArchitecture()},
    };
    // The device data travels as a JSON text inside the JSON body, not as a nested object, so it
    // is serialized separately.
    const QString deviceText = JsonUtil::toCompactString(deviceInformation);
    qDebug().noquote() << "LoginRI::sendCreateSession: deviceInformation serialized json string:" << deviceText;
    const QJsonObject body{
        {"step", "CREATE_SESSION"},
        {"deviceIdentifier", m_device.deviceId()},
        {"client", "SYNC"},
        {"version", config ? config->appVersion : QString()},
        {"deviceInformation", deviceText},
    };
    qDebug().noquote() << "LoginRI::sendCreateSession: jsonObject:" << JsonUtil::toCompactString(body);
    Request *request = nullptr;
    postStep(body, request);
    request->execute(session, Callback<Nothing>(this, &LoginRI::onCreateSessionResponse));
}

// Runs one calculation and turns an exception into the progress signal for that step and a login
// error. After false the failure has been reported already, so the caller must simply return.
bool LoginRI::runSrpStep(const std::function<void()> &step, const char *logText, Step failedStep)
{
    try {
        step();
        return true;
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        // logText needs a %1, which takes the text of the exception.
        qCritical().noquote() << QString::fromLatin1(logText).arg(text);
        emit progress(failedStep);
        loginError(ERR_LOGIN_FAILED, text);
        return false;
    }
}

void LoginRI::onCreateSessionResponse(const EmptyResult &result)
{
    if (!isInProgress("onCreateSessionResponse"))
        return;
    if (!result.isSuccess()) {
        reportError(result);
        return;
    }
    emit progress(SESSION_CREATED);
    sendIdentifyUser();
}

void LoginRI::sendIdentifyUser()
{
    qInfo() << "LoginRI::sendIdentifyUser: SRP-1 Started";
    emit progress(USER_IDENTIFICATION);
    QString publicA;
    // The public value is computed before the request is built; if that fails, nothing is sent.
    if (!runSrpStep([&] { publicA = m_srp->calculatePubA(); },
                    "LoginRI::sendIdentifyUser: SRP-1 Internal Error: calculatePubA failed: %1", CALCULATE_A_FAILED))
        return;
    const QJsonObject body{{"step", "IDENTIFY_USER"}, {"username", m_srp->userName()}, {"a", publicA}};
    Request *request = nullptr;
    postStep(body, request);
    request->execute(session, Callback<IdentifyUserTO>(this, &LoginRI::onIdentifyUserResponse));
}

void LoginRI::onIdentifyUserResponse(const Result<IdentifyUserTO> &result)
{
    if (!isInProgress("onIdentifyUserResponse")) {
        // Unlike the other handlers, this one also reports the missing controller as an error and
        // does not only log it.
        loginError(ERR_LOGIN_FAILED, QStringLiteral("SRP initialization"));
        return;
    }
    if (!result.isSuccess()) {
        reportError(result);
        return;
    }
    const IdentifyUserTO &answer = result.value();
    // No other state is accepted here, since the proof needs the server's B and the salt that come
    // with IDENTIFIED.
    if (stateFromString(answer.loginState) != int(State::IDENTIFIED)) {
        loginError(ERR_LOGIN_FAILED, QStringLiteral("Incorrect login state ") + answer.loginState);
        return;
    }
    // Both setters can refuse their value by throwing; the login then ends before a proof is
    // computed from it.
    try {
        m_srp->setB(answer.b);
        m_srp->setSalt(answer.salt);
    } catch (const std::exception &error) {
        loginError(ERR_LOGIN_FAILED, QString::fromUtf8(error.what()));
        return;
    }
    emit progress(USER_IDENTIFICATION);
    sendVerifyM1();
}

// Computes the shared key and the client's proof, sets the session key and sends the proof. The
// key is in the session before the server's own proof is checked; if that check fails,
// loginError() takes it out again.
void LoginRI::sendVerifyM1()
{
    qInfo() << "LoginRI::sendVerifyM1: SRP-2 Started";
    emit progress(PROOF);
    QByteArray keyBytes;
    QString m1;
    // The order matters and is kept by the short circuit: M1 is computed only after K has
    // succeeded, and a failure in either leaves the method with its error reported.
    if (!runSrpStep([&] { keyBytes = m_srp->calculateK(); },
                    "LoginRI::sendVerifyM1: Internal Error: calculateK failed: %1", CALCULATE_K_FAILED) ||
        !runSrpStep([&] { m1 = m_srp->calculateM1(); }, "LoginRI::sendVerifyM1: Internal Error: calculateM1 failed: %1",
                    CALCULATE_M1_FAILED))
        return;
    // The transfer cipher needs a 32-byte key: a K whose digest began with zero bytes is filled up.
    session->setSessionKey(m_srp->cipherKey());
    // keyBytes only served to run the calculation; the session gets its key from cipherKey(), so
    // this copy is wiped at once.
    keyBytes.fill('\0');
    emit progress(SESSION_KEY_SET);
    Request *request = nullptr;
    postStep(QJsonObject{{"step", "VERIFY_M1"}, {"m1", m1}}, request);
    request->execute(session, Callback<VerifyM1TO>(this, &LoginRI::onVerifyM1Response));
}

void LoginRI::onVerifyM1Response(const Result<VerifyM1TO> &result)
{
    if (!isInProgress("onVerifyM1Response"))
        return;
    if (!result.isSuccess()) {
        reportError(result);
        return;
    }
    const VerifyM1TO &answer = result.value();
    // Stored here unchecked, because sendConcludeWithKey() needs the counts later, possibly only
    // after the user has typed a TAN. They are examined there.
    m_srp->setIterations(answer.iterations);
    const int state = stateFromString(answer.loginState);
    if (state == int(State::PRE_AUTHENTICATED_SELECT_2FA_METHOD) || state == int(State::PRE_AUTHENTICATED)) {
        bool proofMatches = false;
        // An M2 that cannot be read counts the same as one that does not match.
        try {
            m_srp->setM2(answer.m2);
            proofMatches = m_srp->verifyM2();
        } catch (const std::exception &) {
            proofMatches = false;
        }
        // The user keys are sent only after the server has proved that it knows the shared key.
        // Continuing without this would hand them to a party that has proved nothing.
        if (!proofMatches) {
            loginError(ERR_LOGIN_FAILED, QStringLiteral("Server proof does not match"));
            return;
        }
        if (state == int(State::PRE_AUTHENTICATED)) {
            // No second factor is asked for: m_selectedMethod is still TWO_FACTOR_NONE from
            // reset(), so the login is concluded without a TAN.
            sendConcludeWithKey();
            return;
        }
        // The stored value is read before the methods are announced, because reading it may
        // withdraw TWO_FACTOR_TANDREL from the set.
        m_offeredMethods = answer.supported2faMethods;
        if (m_offeredMethods.contains(TWO_FACTOR_TANDREL))
            readStoredTandrelValue();
        emit mobileNumberChanged(answer.mobileNumber);
        emit twoFactorMethodsChanged(m_offeredMethods);
        // false marks the first request for a TAN; onConcludeResponse() sends true after a
        // refusal. The chain now rests until select2FAMethod() is called.
        emit tanRequired(false);
        return;
    }
    if (state == int(State::INHERITANCE_EXECUTED)) {
        qInfo() << "LoginRI::onVerifyM1Response: Account inherited";
        loginError(ERR_INHERITANCE_EXECUTED, QStringLiteral("Account inherited"));
        return;
    }
    qInfo() << "LoginRI::onVerifyM1Response: Incorrect login state";
    loginError(ERR_LOGIN_FAILED, QStringLiteral("Incorrect login state ") + answer.loginState);
}

// Loads the value the last login left in the credential store. The method does not fail: all
// exceptions are logged, and the result shows in m_tandrelValue and in the offered methods.
void LoginRI::readStoredTandrelValue()
{
    try {
        m_tandrelValue =
            m_credentials ? m_credentials->retrieveTandrelValue(m_user.serverId(), m_user.accountName()) : QString();
        if (m_tandrelValue.size() >= 2) {
            qDebug().noquote() << "LoginRI::onVerifyM1Response: retrieved 2TDL:" << firstTwo(m_tandrelValue);
            return;
        }
        if (m_tandrelValue.isEmpty())
            qWarning() << "LoginRI::onVerifyM1Response: Failed to retrieve previous tandrel value";
    } catch (const KeychainException &error) {
        qWarning().noquote() << QStringLiteral(
                                    "LoginRI::onVerifyM1Response: keychain exception, error code: %1, message: %2")
                                    .arg(error.code)
                                    .arg(QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral(
                                    "LoginRI::onVerifyM1Response: Failed to retrieve previous tandrel value: %1")
                                    .arg(QString::fromUtf8(error.what()));
    } catch (...) {
        qWarning() << "LoginRI::onVerifyM1Response: Unknown exception";
    }
    // Without an earlier value there is nothing to derive the next one from, so the method is
    // withdrawn and the user has to choose another. A keychain error ends here too, as the value
    // is then still empty from reset().
    if (m_tandrelValue.isEmpty() || !m_credentials)
        m_offeredMethods.remove(TWO_FACTOR_TANDREL);
    if (!m_offeredMethods.contains(TWO_FACTOR_TANDREL))
        m_tandrelValue.clear();
}

void LoginRI::select2FAMethod(TwoFactorMethod method)
{
    // The set is empty until the server has listed its methods, so a choice made too early is
    // refused like an unsupported one.
    if (!m_offeredMethods.contains(method)) {
        loginError(ERR_INTERNAL_ERROR, QStringLiteral("Selected 2FA method is not supported"));
        return;
    }
    m_selectedMethod = method;
    Request *request = nullptr;
    postStep(QJsonObject{{"step", "SELECT_2FA_METHOD"}, {"used2faMethod", twoFactorMethodToString(method)}}, request);
    // The method is bound to the callback, so the answer is handled for the method it was
    // requested for.
    request->execute(session, Callback<TanMethodResponseTO>(this, &LoginRI::onSelect2FAMethodResponse, method));
}

void LoginRI::onSelect2FAMethodResponse(const Result<TanMethodResponseTO> &result, TwoFactorMethod method)
{
    if (!m_srp) {
        qWarning() << "LoginRI::onselect2FAMethodResponse: srpController not initialised";
        return;
    }
    if (!result.isSuccess()) {
        reportError(result);
        return;
    }
    const QString &code = result.value().code;
    qInfo().noquote()
        << QStringLiteral("LoginRI::onSelect2FAMethodResponse: Received TAN challenge of %1 bytes").arg(code.size());
    switch (method) {
    // These four need the user: the challenge goes to the screen, and the login continues when
    // setTanCode() is called.
    case TWO_FACTOR_MTAN:
    case TWO_FACTOR_PHOTOTAN:
    case TWO_FACTOR_ITAN:
    case TWO_FACTOR_SMS:
        emit challenge2FAChanged(method, code);
        return;
    case TWO_FACTOR_TANDREL:
        // Needs no input: the next value is derived from the stored one and serves as the TAN
        // itself. It replaces the stored value only after the login has succeeded, so an attempt
        // that breaks off leaves the old one in the store.
        m_tandrelValue = m_srp->nextTandrelValue(m_tandrelValue);
        qDebug().noquote() << "LoginRI::onselect2FAMethodResponse: new 2TDL:" << firstTwo(m_tandrelValue);
        m_tan = m_tandrelValue;
        sendConcludeWithKey();
        return;
    default:
        loginError(ERR_INTERNAL_ERROR, QStringLiteral("Unknown TAN method"));
    }
}

// Continues the login with the typed TAN and begins a new chain of values from it. It may be
// called again after a refused TAN, because controller and selected method are kept.
void LoginRI::setTanCode(const QString &tan)
{
    if (!m_srp || m_selectedMethod == TWO_FACTOR_NONE) {
        loginError(ERR_INTERNAL_ERROR, QStringLiteral("Supplied TAN code while no authentication is in progress"));
        return;
    }
    // Only ASCII letters change case; the text travels as Latin-1.
    QByteArray latin1 = tan.toLatin1();
    // "ab1ä" becomes "AB1ä". QString::toUpper() would also change letters outside ASCII and could
    // even alter the length, as "ß" becomes "SS".
    for (char &byte : latin1) {
        if (byte >= 'a' && byte <= 'z')
            byte = char(byte - 'a' + 'A');
    }
    m_tan = QString::fromLatin1(latin1);
    // The chain starts from the bytes the server decrypts as TAN, so both sides derive the same value.
    m_tandrelValue = m_srp->nextTandrelValue(QString::fromLatin1(m_tan.toUtf8().toHex()));
    latin1.fill('\0');
    qDebug().noquote() << "LoginRI::setTanCode: new 2TDL:" << firstTwo(m_tandrelValue);
    sendConcludeWithKey();
}

// Derives the user keys and sends the last step, with or without a TAN. It is reached from three
// places: directly after the proof when no second factor is needed, after a derived value, and
// after a typed TAN.
void LoginRI::sendConcludeWithKey()
{
    qInfo() << "LoginRI::sendConcludeWithKey: SRP-3 Started";
    emit progress(PROOF);
    const QJsonArray iterations = m_srp->iterations();
    // The counts come from the VERIFY_M1 answer; without one, no user key can be derived.
    if (iterations.isEmpty()) {
        qWarning() << "LoginRI::sendConcludeWithKey: Iterations number in JSON reply from server is empty";
        qCritical() << "LoginRI::sendConcludeWithKey: Internal Error: Unable to get userkey because of iterations "
                       "number missing.";
        emit progress(USER_KEY_FAILED);
        loginError(ERR_LOGIN_FAILED,
                   QStringLiteral("Internal Error: Unable to get userkey because of iterations number missing."));
        return;
    }
    // Every count is checked before the first derivation starts.
    const auto refuseCounts = [this](const char *problem, const char *because) {
        qCritical().noquote() << "LoginRI::sendConcludeWithKey: Internal Error:" << problem;
        emit progress(USER_KEY_FAILED);
        loginError(ERR_LOGIN_FAILED,
                   QStringLiteral("Internal Error: Unable to get userkey because of %1.").arg(QLatin1String(because)));
    };
    // Four counts are accepted, five are refused before any of them is parsed.
    if (iterations.size() > mostIterationCounts) {
        refuseCounts("Too many iterations numbers.", "too many iterations numbers");
        return;
    }
    QList<unsigned> counts;
    for (const QJsonValue &element : iterations) {
        unsigned count = 0;
        switch (readIterationCount(element, count)) {
        case CountReading::NotDecimal:
            refuseCounts("Iterations number is not decimal.", "an iterations number that is not decimal");
            return;
        case CountReading::OutOfRange:
            refuseCounts("Iterations number out of range.", "an iterations number out of range");
            return;
        // The break leaves only the switch, so the loop goes on to the next count; the refusals
        // above leave the whole method.
        case CountReading::Read:
            counts.append(count);
            break;
        }
    }
    QJsonObject userKeys;
    unsigned largest = 0;
    // One index serves both lists, as every element has been read into counts in the same order.
    for (int i = 0; i < counts.size(); ++i) {
        const QByteArray key = m_srp->userKey(counts.at(i));
        if (key.isNull()) {
            qCritical() << "LoginRI::sendConcludeWithKey: Internal Error: Unable to get userkey.";
            emit progress(USER_KEY_FAILED);
            loginError(ERR_LOGIN_FAILED, QStringLiteral("Internal Error: Unable to get userkey."));
            return;
        }
        // The key is filed under the server's own text and not under the parsed number, so the
        // server finds it by the spelling it sent. A repeated count replaces its entry with the
        // same key.
        userKeys.insert(iterations.at(i).toString(), QString::fromLatin1(key.toHex()));
        largest = qMax(largest, counts.at(i));
    }
    // With the counts "20000" and "100000" the body holds both keys under userKeys, as a JSON
    // text, and the key for 100000 once more under userKey.
    QJsonObject body{{"userKeys", JsonUtil::toCompactString(userKeys)}};
    if (!sendConcludeWithKey_Patch_KVRA_1985(largest, body))
        return;
    // The device name goes along only when a chain value exists, after a typed TAN or a derived
    // one. A login without a second factor leaves it out.
    if (!m_tandrelValue.isEmpty())
        body.insert(QStringLiteral("deviceName"),
                    QString::fromLatin1(m_srp->encryptDeviceName(m_device.deviceName()).toHex()));
    if (m_selectedMethod != TWO_FACTOR_NONE) {
        if (m_selectedMethod == TWO_FACTOR_TANDREL) {
            emit progress(CONCLUDE_WITH_TANDREL);
        } else {
            emit progress(CONCLUDE_WITH_TAN);
            // Set only with a typed TAN, where setTanCode() has just begun a new chain; a derived
            // value continues the existing one.
            body.insert(QStringLiteral("initTandrel"), true);
        }
        body.insert(QStringLiteral("step"), QStringLiteral("CONCLUDE_WITH_KEY_AND_TAN"));
        body.insert(QStringLiteral("tan"), QString::fromLatin1(m_srp->encryptTan(m_tan).toHex()));
        if (m_tandrelValue.size() >= 2)
            qDebug().noquote() << "LoginRI::sendConcludeWithKey 2TDL:" << firstTwo(m_tandrelValue);
    } else {
        body.insert(QStringLiteral("step"), QStringLiteral("CONCLUDE_WITH_KEY"));
        emit progress(CONCLUDE_WITHOUT_TAN);
    }
    Request *request = nullptr;
    postStep(body, request);
    request->execute(session, Callback<ConcludeWithKeyTO>(this, &LoginRI::onConcludeResponse));
}

// Adds the key for the largest count as a single field beside the map of all keys. On false the
// error has been reported and the request must not be sent.
bool LoginRI::sendConcludeWithKey_Patch_KVRA_1985(unsigned iterations, QJsonObject &body)
{
    const QByteArray key = m_srp->userKey(iterations);
    if (key.isNull()) {
        qCritical() << "LoginRI::sendConcludeWithKey_Patch_KVRA_1985: Internal Error: Unable to get userkey.";
        emit progress(USER_KEY_FAILED);
        loginError(ERR_LOGIN_FAILED, QStringLiteral("Internal Error: Unable to get userkey."));
        return false;
    }
    body.insert(QStringLiteral("userKey"), QString::fromLatin1(key.toHex()));
    return true;
}

// Reads the state after the last step; only LOGGED_IN leads on, and even then the login is not
// finished before the XSRF token has come.
void LoginRI::onConcludeResponse(const Result<ConcludeWithKeyTO> &result)
{
    if (!isInProgress("onConcludeResponse"))
        return;
    if (!result.isSuccess()) {
        reportError(result);
        return;
    }
    const QString &text = result.value().loginState;
    switch (stateFromString(text)) {
    case int(State::INVALID):
        loginError(ERR_LOGIN_FAILED, QStringLiteral("Incorrect login state"));
        return;
    // A refused TAN is not a failed login: neither the callback nor the session key is touched, so
    // the user can enter another TAN for the same attempt.
    case int(State::PRE_AUTHENTICATED_2FA):
        emit progress(m_selectedMethod == TWO_FACTOR_TANDREL ? TANDREL_REFUSED : TAN_REFUSED);
        emit tanRequired(true);
        return;
    case int(State::LOGGED_IN):
        requestXsrfToken();
        return;
    case int(State::EXPIRED):
        loginError(ERR_ACCOUNT_EXPIRED, QStringLiteral("Account expired"));
        return;
    default:
        qWarning().noquote() << QStringLiteral("LoginRI::onConcludeResponse: Unexpected login state %1").arg(text);
        loginError(ERR_LOGIN_FAILED, QStringLiteral("Unexpected login state ") + text);
    }
}

// Fetches the token as the last request of the login. It connects to the signals of the request
// and does not use a typed callback, since the handler reads the raw body itself.
void LoginRI::requestXsrfToken()
{
    qInfo() << "LoginRI::requestXsrfToken: XSRF token request started";
    // The token of an earlier session is removed first, so this request does not run with it.
    session->setXsrfToken(QByteArray());
    Request *request = Request::get(basePath() + QStringLiteral("/account/xsrfToken"));
    // onXsrfTokenRetrieved() gets no argument and finds the answer through this member.
    m_lastRequest = request;
    // Connected directly, so a transport error keeps its code here and does not pass through the
    // masking in reportError().
    connect(request, &Request::error, this, &LoginRI::loginError);
    connect(request, &Request::success, this, &LoginRI::onXsrfTokenRetrieved);
    request->executeInner(session);
}

void LoginRI::onXsrfTokenRetrieved()
{
    qInfo() << "LoginRI::onXsrfTokenRetrieved: XSRF token request finished";
    if (!isInProgress("onXsrfTokenRetrieved"))
        return;
    const QByteArray body = m_lastRequest ? m_lastRequest->readAll() : QByteArray();
    if (body.isEmpty()) {
        loginError(ERR_EMPTY_RESPONSE, QStringLiteral("Received empty XSRF response"));
        return;
    }
    ResponseEnvelope envelope;
    if (!envelope.parse(body)) {
        loginError(ERR_BAD_RESPONSE, QStringLiteral("Bad response: %1").arg(envelope.errorString()));
        return;
    }
    // Only code -1 together with status 0 counts as success. The message names the code if there
    // is one and the status otherwise: code 5 with status 0 reports 5, code -1 with status 3
    // reports 3.
    if (envelope.code() != -1 || envelope.status() != 0) {
        const int status = envelope.code() != -1 ? envelope.code() : envelope.status();
        loginError(
            ERR_SERVER_ERROR,
            QStringLiteral("Response status: code:%1 message: %2").arg(QString::number(status), envelope.message()));
        return;
    }
    // A body that is no envelope reads as raw data without a message: no token came.
    if (envelope.message().isEmpty()) {
        loginError(ERR_BAD_RESPONSE, QStringLiteral("Bad response: no XSRF token in the reply"));
        return;
    }
    // The token is carried in the message field of the envelope.
    session->setXsrfToken(envelope.message().toUtf8());
    // Has to precede loginSuccess(), whose reset() empties both the value and the user it is
    // stored under.
    storeTandrelValue();
    loginSuccess();
}

// Keeps the new value for the next login. A failure is only logged, since the login itself has
// already succeeded.
void LoginRI::storeTandrelValue()
{
    if (m_tandrelValue.isEmpty() || !m_credentials)
        return;
    try {
        m_credentials->storeTandrelValue(m_user.serverId(), m_user.accountName(), m_tandrelValue);
        if (m_tandrelValue.size() >= 2)
            qDebug().noquote() << "LoginRI::onXsrfTokenRetrieved: stored 2TDL:" << firstTwo(m_tandrelValue);
    } catch (const KeychainException &error) {
        qWarning().noquote() << QStringLiteral(
                                    "LoginRI::onXsrfTokenRetrieved: keychain exception, error code: %1, message: %2")
                                    .arg(error.code)
                                    .arg(QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("LoginRI::onXsrfTokenRetrieved: Failed to store next tandrel value: %1")
                                    .arg(QString::fromUtf8(error.what()));
    } catch (...) {
        qWarning() << "LoginRI::onXsrfTokenRetrieved: Unknown exception";
    }
}

// Ends the attempt: session key, then cleanup, then the caller. Name and key are read from m_srp
// before reset() destroys it.
void LoginRI::loginSuccess()
{
    qInfo() << "LoginRI::loginSuccess: Login successful";
    qDebug().noquote() << "LoginRI::loginSuccess: Login successful for user" << m_srp->userName();
    // A failed call during this login cleared the key; the login that succeeded under it hands it again.
    session->setSessionKey(m_srp->cipherKey());
    // Copied because reset() empties the member. Calling it last means that the receiver may start
    // a new login without having it wiped by this cleanup.
    const Callback<Nothing> callback = m_callback;
    reset();
    callback.invokeValue(Nothing());
}

// The common end of failed steps. It removes the session key and informs the callback but does not
// reset the attempt, so m_srp stays until the next doLogin() or a success.
void LoginRI::loginError(ErrorCode code, const QString &message)
{
    qWarning().noquote() << QStringLiteral("LoginRI::loginError: Login error: %1 (%2)").arg(int(code)).arg(message);
    session->setSessionKey(QByteArray());
    m_callback.invokeError(code, message);
}

// Passes on the codes accepted by isReportableLoginError() and turns the others into
// ERR_LOGIN_FAILED. The message is kept in both cases, so the log still shows the cause behind a
// masked code.
template <typename T> void LoginRI::reportError(const Result<T> &result)
{
    if (isReportableLoginError(result.errorCode())) {
        qDebug().noquote() << QStringLiteral("LoginRI::reportError - propagating error, code: %1, message: %2")
                                  .arg(int(result.errorCode()))
                                  .arg(result.message());
        loginError(result.errorCode(), result.message());
        return;
    }
    qDebug().noquote() << QStringLiteral("LoginRI::reportError - caught error: %1 - %2, masking as LOGIN FAILED (%3)")
                              .arg(int(result.errorCode()))
                              .arg(result.message())
                              .arg(int(ERR_LOGIN_FAILED));
    loginError(ERR_LOGIN_FAILED, result.message());
}
