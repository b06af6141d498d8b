/*
 * Plays the server side of an SRP login with an optional second factor, and keeps the accounts and
 * sessions behind it. Each POST to the login path carries one step; step() lets it through only at
 * the fitting stage of the session, from creating the session through identifying the user and
 * checking the proof to concluding with the user keys and perhaps a TAN. The exchange and the
 * client's value A are stored in the session, and the later steps derive their keys and IVs from
 * them. Once logged in, a client must fetch an XSRF token before its other requests are let
 * through. Failed tries are counted by name and slow down later answers.
 */
#include "FakeLogin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include "LocalService.h"
#include "PhotoTanGraphic.h"
#include "ServiceStore.h"

namespace {
const QString TandrelName = QStringLiteral("tandrel");
// The secret the salts of unknown account names are derived from, kept in the store.
const QString saltSecretName = QStringLiteral("unknown_account_salts");
// Also the test persistTo() applies to a stored secret: one of another length is replaced.
constexpr int saltSecretLength = 32;
// As long as the salts the service gives its accounts.
constexpr int unknownSaltLength = 16;

// The client takes the code of the SMS, mobile and indexed TAN as four letters or digits.
constexpr int smsTanLength = 4;

QString randomCode(int length)
{
    // 24 letters and 8 digits, without I, O, 0 and 1, which are easily mistaken for each other.
    // The codes are upper case, the form in which conclude() compares a TAN.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString code;
    for (int i = 0; i < length; ++i)
        code += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return code;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// The client sends every number and cipher text in lower-case hex.
bool readLowerHex(const QJsonValue &value, QByteArray &out)
{
    // Two digits a byte: "0a1f" passes, "0A" and "abc" do not. An empty string passes and gives no
    // bytes, so callers that need content must check for it. On false, out is left as it was.
    static const QRegularExpression lowerHex(QStringLiteral("^([0-9a-f]{2})*$"));
    if (!value.isString() || !lowerHex.match(value.toString()).hasMatch())
        return false;
    out = QByteArray::fromHex(value.toString().toLatin1());
    return true;
}

// Strikes each key of the body off the required set; a key in neither set fails at once, and a
// required key left over at the end fails too. The set is taken by value because it is used up.
bool hasExactly(const QJsonObject &body, QSet<QString> required, const QSet<QString> &optional = {})
{
    for (const QString &key : body.keys()) {
        if (!required.remove(key) && !optional.contains(key))
            return false;
    }
    return required.isEmpty();
}

FakeReply data(const QJsonObject &object)
{
    return FakeReply::success(object);
}
} // namespace

QString FakeLogin::loginPath()
{
    return LocalService::syncApiPath(QStringLiteral("/auth/login"));
}

QString FakeLogin::xsrfTokenPath()
{
    return LocalService::syncApiPath(QStringLiteral("/account/xsrfToken"));
}

QString FakeLogin::logoutPath()
{
    return LocalService::syncApiPath(QStringLiteral("/account/logout"));
}

QStringList FakeLogin::secondFactorMethods()
{
    return {QStringLiteral("SMS"), QStringLiteral("MTAN"), QStringLiteral("PHOTOTAN"), QStringLiteral("ITAN"),
            TandrelName};
}

QString FakeLogin::deviceBoundMethod()
{
    return TandrelName;
}

// This random secret serves until persistTo() finds a stored one, so without a store the salts of
// unknown names change with every start.
FakeLogin::FakeLogin() : m_saltSecret(randomBytes(saltSecretLength)) {}

// Stored accounts replace those of the same name in memory; others in memory stay, but are not
// written to the store here.
void FakeLogin::persistTo(ServiceStore *store)
{
    m_store = store;
    for (const FakeLoginAccount &stored : store->accounts())
        m_accounts.insert(stored.name, stored);
    // The salts of unknown names stay what they were across starts.
    const QByteArray secret = store->secret(saltSecretName);
    if (secret.size() == saltSecretLength)
        m_saltSecret = secret;
    else
        store->saveSecret(saltSecretName, m_saltSecret);
}

// Unlike persistTo(), this forgets accounts the store does not hold. Sessions stay, as they refer
// to their account by name and look it up again at each step.
void FakeLogin::readBack(ServiceStore *store)
{
    m_accounts.clear();
    for (const FakeLoginAccount &stored : store->accounts())
        m_accounts.insert(stored.name, stored);
}

QByteArray FakeLogin::unknownAccountSalt(const QString &name) const
{
    // The same name gives the same salt each time, as a real account would, so asking twice does
    // not show that the name is unknown. The 32 bytes of the HMAC are cut to 16.
    return FakeSrpServer::hmacSha256(m_saltSecret, name.toUtf8()).left(unknownSaltLength);
}

FakeReply FakeLogin::afterTry(const QString &name, bool succeeded, FakeReply answer)
{
    // The count from before this try: a failure slows the next answer, not its own. Successful
    // answers are delayed as well, so the wait does not give away the result.
    const int failures = m_failuresInARow.value(name);
    if (m_firstFailureDelayMs > 0 && failures >= failuresWithoutDelay) {
        // Each failure past the free ones doubles the delay: with a first delay of 100 ms, three
        // more failures make 800 ms, if the longest delay allows it. At most 16 doublings in 64
        // bits keep the shift from overflowing.
        const int doublings = qMin(failures - failuresWithoutDelay, 16);
        answer.delayedBy(int(qMin<qint64>(qint64(m_firstFailureDelayMs) << doublings, longestFailureDelayMs)));
    }
    if (succeeded)
        return answer;
    // Every name is counted, known or not, so that the delays tell nothing either.
    if (m_failuresInARow.size() > 100000)
        m_failuresInARow.clear();
    // Uses the count read at the start, so this name keeps its failures even when the map has just
    // been cleared to bound its size.
    m_failuresInARow.insert(name, failures + 1);
    return answer;
}

FakeLoginAccount &FakeLogin::addAccount(const QString &name, const QString &password, const QByteArray &salt,
                                        const QStringList &iterations)
{
    FakeLoginAccount account;
    // account() looks names up in lower case, and the verifier is computed from the name, so both
    // must use this one form.
    account.name = name.toLower();
    account.salt = salt;
    account.verifier = FakeSrpServer::verifier(account.name, password, salt);
    account.iterations = iterations;
    // One derived key for each iteration count, filed under the count's text; userKeysMatch()
    // compares the client's keys with them.
    for (const QString &count : iterations)
        account.derivedKeys.insert(count, FakeSrpServer::pbkdf2(password, salt, count.toInt()));
    if (m_store)
        m_store->saveAccount(account);
    // Replaces an account of the same name. The account was saved before this, so changes made
    // through the returned reference do not reach the store here.
    return m_accounts[account.name] = account;
}

// Null for an unknown name. The pointer leads into m_accounts, which readBack() empties, so it
// must not be held across that call.
FakeLoginAccount *FakeLogin::account(const QString &name)
{
    const auto it = m_accounts.find(name.toLower());
    return it == m_accounts.end() ? nullptr : &*it;
}

FakeReply FakeLogin::refused(const QString &message)
{
    // The 401 is written into the status member of the JSON envelope, beside the message and an
    // empty data object.
    return FakeReply::json(QJsonObject{{"status", 401}, {"message", message}, {"data", QJsonObject()}});
}

QString FakeLogin::hex(const QByteArray &bytes) const
{
    const QString text = QString::fromLatin1(bytes.toHex());
    return m_upperCaseHex ? text.toUpper() : text;
}

bool FakeLogin::isLoggedIn(const QByteArray &sessionId) const
{
    const auto it = m_sessions.constFind(sessionId);
    return it != m_sessions.cend() && it->stage == Stage::LoggedIn;
}

QByteArray FakeLogin::sessionKey(const QByteArray &sessionId) const
{
    if (!isLoggedIn(sessionId))
        return QByteArray();
    QByteArray key = m_sessions.value(sessionId).exchange.K;
    // Filled up with zero bytes to 32: a K of 20 bytes gets 12 of them. conclude() fills up
    // m_loggedInKey the same way, and the two must agree.
    key.append(QByteArray(32 - key.size(), '\0'));
    return key;
}

FakeCaller FakeLogin::caller(const QByteArray &sessionId) const
{
    if (!isLoggedIn(sessionId))
        return FakeCaller();
    return FakeCaller{true, m_sessions.value(sessionId).accountName, sessionKey(sessionId)};
}

// Puts a session straight into the logged-in stage, discarding whatever login was under way in it.
// The returned token is the one refusesWithoutToken() then expects in the header.
QByteArray FakeLogin::logInDirectly(const QByteArray &sessionId, const QByteArray &key, const QString &account)
{
    Session &session = m_sessions[sessionId];
    session = Session();
    session.accountName = account.toLower();
    session.exchange.K = key;
    session.stage = Stage::LoggedIn;
    session.xsrfToken = randomBytes(16).toHex();
    return session.xsrfToken;
}

bool FakeLogin::refusesWithoutToken(const ReceivedRequest &request, const QByteArray &sessionId) const
{
    // The token path is exempt because the token is fetched there, and the login path because a
    // new login may start at any time. Requests without a login are not judged here.
    if (!isLoggedIn(sessionId) || request.path == loginPath() || request.path == xsrfTokenPath())
        return false;
    const QByteArray token = m_sessions.value(sessionId).xsrfToken;
    // conclude() sets no token, so after a login by steps the token is empty and other requests,
    // logout included, are refused until one is fetched.
    return token.isEmpty() || request.header("X-XSRF-TOKEN") != token;
}

std::optional<FakeReply> FakeLogin::replyFor(const ReceivedRequest &request, const QByteArray &sessionId)
{
    if (request.path == xsrfTokenPath() && request.method == "GET") {
        if (!isLoggedIn(sessionId))
            return refused(QStringLiteral("Not logged in"));
        Session &session = m_sessions[sessionId];
        // Each fetch replaces the token, so one handed out earlier no longer matches. The client
        // finds it in the message member.
        session.xsrfToken = randomBytes(16).toHex();
        return FakeReply::json(
            QJsonObject{{"status", 200}, {"message", QString::fromLatin1(session.xsrfToken)}, {"data", QJsonObject()}});
    }
    if (request.path == logoutPath() && request.method == "GET") {
        m_sessions.remove(sessionId);
        return FakeReply::success(QJsonObject{{"success", true}});
    }
    if (request.path != loginPath() || request.method != "POST")
        return std::nullopt;

    // A body that is not a JSON object turns into an empty one, has no step name and ends in the
    // ValidationException of step().
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString stepName = body.value(QStringLiteral("step")).toString();
    // Creates the session on its first login request. The reference is held through the whole
    // step, so nothing called from there may remove the session.
    Session &session = m_sessions[sessionId];
    FakeReply reply = step(body, session, stepName);
    // The real step has run by now, so the session moves on as usual and just its answer is
    // exchanged. A replacement serves once.
    const auto replacement = m_replacements.find(stepName);
    if (replacement != m_replacements.end()) {
        reply = *replacement;
        m_replacements.erase(replacement);
    }
    return reply;
}

// CREATE_SESSION is taken at any stage and starts over. Any other step at the wrong stage falls
// through to the error at the end and leaves the session untouched.
FakeReply FakeLogin::step(const QJsonObject &body, Session &session, const QString &stepName)
{
    if (stepName == QLatin1String("CREATE_SESSION"))
        return createSession(body, session);
    if (stepName == QLatin1String("IDENTIFY_USER") && session.stage == Stage::Created)
        return identifyUser(body, session);
    if (stepName == QLatin1String("VERIFY_M1") && session.stage == Stage::Identified)
        return verifyM1(body, session);
    // Also open while a TAN is awaited, so the client can change the method or ask for a new TAN.
    if (stepName == QLatin1String("SELECT_2FA_METHOD") &&
        (session.stage == Stage::SelectMethod || session.stage == Stage::AwaitingTan))
        return select2FAMethod(body, session);
    if (stepName == QLatin1String("CONCLUDE_WITH_KEY") && session.stage == Stage::PreAuthenticated)
        return conclude(body, session, false);
    if (stepName == QLatin1String("CONCLUDE_WITH_KEY_AND_TAN") && session.stage == Stage::AwaitingTan)
        return conclude(body, session, true);
    return FakeReply::errorEnvelope(QStringLiteral("ValidationException"), 0, 400);
}

FakeReply FakeLogin::createSession(const QJsonObject &body, Session &session)
{
    // deviceInformation is a string that itself contains JSON, so it is parsed separately; it must
    // hold exactly these four string members.
    const QJsonObject device =
        QJsonDocument::fromJson(body.value(QStringLiteral("deviceInformation")).toString().toUtf8()).object();
    const bool deviceOk = device.value(QStringLiteral("appName")).isString() &&
                          device.value(QStringLiteral("OS")).isString() &&
                          device.value(QStringLiteral("model")).isString() &&
                          device.value(QStringLiteral("device")).isString() && device.size() == 4;
    if (!hasExactly(body, {"step", "deviceIdentifier", "client", "version", "deviceInformation"}) || !deviceOk ||
        body.value(QStringLiteral("client")).toString() != QLatin1String("SYNC") ||
        body.value(QStringLiteral("deviceIdentifier")).toString().isEmpty() ||
        !body.value(QStringLiteral("version")).isString())
        return FakeReply::errorEnvelope(QStringLiteral("ValidationException"), 0, 400);
    // Reset after the checks, so a malformed request does not destroy a login under way.
    session = Session();
    session.deviceId = body.value(QStringLiteral("deviceIdentifier")).toString();
    return data(QJsonObject{{"loginState", "INITIAL"}});
}

FakeReply FakeLogin::identifyUser(const QJsonObject &body, Session &session)
{
    QByteArray A;
    const QString name = body.value(QStringLiteral("username")).toString();
    // The name must arrive in lower case already. A must have no leading zero byte: "00ff" is
    // refused, "ff" passes. An empty A passes here and is left to FakeSrpServer::answer().
    if (!hasExactly(body, {"step", "username", "a"}) || name.isEmpty() || name != name.toLower() ||
        !readLowerHex(body.value(QStringLiteral("a")), A) || (!A.isEmpty() && A.at(0) == '\0'))
        return FakeReply::errorEnvelope(QStringLiteral("ValidationException"), 0, 400);
    const FakeLoginAccount *known = account(name);
    // An unknown name gets a salt that stays and a made-up verifier, so its proof simply never matches.
    const QByteArray salt = known ? known->salt : unknownAccountSalt(name);
    const QByteArray verifier = known ? known->verifier : FakeSrpServer::verifier(name, randomBytes(16).toHex(), salt);
    const FakeSrpServer::Demand demand = m_demand;
    // A demand holds for one exchange and is used up even if that exchange fails.
    m_demand = FakeSrpServer::Demand::Any;
    if (!FakeSrpServer::answer(A, verifier, demand, session.exchange))
        return refused(QStringLiteral("Bad client value"));
    // Kept beyond the proof: later steps cut their IVs out of A.
    session.A = A;
    session.accountName = name;
    session.stage = Stage::Identified;
    m_lastExchange = session.exchange;
    return data(QJsonObject{{"loginState", "IDENTIFIED"}, {"salt", hex(salt)}, {"b", hex(session.exchange.B)}});
}

QStringList FakeLogin::offeredMethods(const Session &session, const FakeLoginAccount &account) const
{
    QStringList methods = account.secondFactors;
    // The device-bound method is offered just to a device that already has a chain stored in the
    // account.
    if (account.offerTandrel && account.tandrel.contains(session.deviceId))
        methods.append(TandrelName);
    return methods;
}

FakeReply FakeLogin::verifyM1(const QJsonObject &body, Session &session)
{
    QByteArray m1;
    if (!hasExactly(body, {"step", "m1"}) || !readLowerHex(body.value(QStringLiteral("m1")), m1))
        return FakeReply::errorEnvelope(QStringLiteral("ValidationException"), 0, 400);
    const FakeLoginAccount *known = account(session.accountName);
    // For an unknown name an empty account stands in, so the proof is computed either way; the
    // test of known below then refuses whatever was sent.
    const FakeLoginAccount &salted = known ? *known : FakeLoginAccount();
    const QByteArray expected =
        FakeSrpServer::clientProof(session.accountName, salted.salt, session.A, session.exchange.B, session.exchange.K);
    if (!known || m1 != expected) {
        // Back to Created: the next guess needs a new IDENTIFY_USER with a fresh exchange.
        session.stage = Stage::Created;
        return afterTry(session.accountName, false, refused(QStringLiteral("Bad credentials")));
    }
    session.M1 = m1;
    const QString m2 = hex(FakeSrpServer::serverProof(session.A, m1, session.exchange.K));
    const QJsonArray iterations = QJsonArray::fromStringList(known->iterations);
    // Comes after the proof, so the inherited state is shown only to someone with the right
    // password. The login ends here, without concluding.
    if (known->inherited) {
        session.stage = Stage::Created;
        return data(QJsonObject{{"loginState", "INHERITANCE_EXECUTED"}, {"iterations", iterations}});
    }
    const QStringList methods = offeredMethods(session, *known);
    // Without a second factor the client goes on with CONCLUDE_WITH_KEY; otherwise it must select
    // a method and conclude with a TAN.
    if (methods.isEmpty()) {
        session.stage = Stage::PreAuthenticated;
        return afterTry(session.accountName, true,
                        data(QJsonObject{{"loginState", "PRE_AUTHENTICATED"}, {"m2", m2}, {"iterations", iterations}}));
    }
    session.stage = Stage::SelectMethod;
    // The count of failures goes on: the password alone does not end it while a TAN is still to come.
    return afterTry(session.accountName, true,
                    data(QJsonObject{{"loginState", "PRE_AUTHENTICATED_SELECT_2FA_METHOD"},
                                     {"m2", m2},
                                     {"iterations", iterations},
                                     {"supported2faMethods", QJsonArray::fromStringList(methods)},
                                     {"thirdParty", known->thirdParty}}));
}

FakeReply FakeLogin::select2FAMethod(const QJsonObject &body, Session &session)
{
    const QString method = body.value(QStringLiteral("used2faMethod")).toString();
    const FakeLoginAccount *known = account(session.accountName);
    if (!hasExactly(body, {"step", "used2faMethod"}) || !known || !offeredMethods(session, *known).contains(method))
        return FakeReply::errorEnvelope(QStringLiteral("ValidationException"), 0, 400);
    session.method = method;
    session.stage = Stage::AwaitingTan;
    // No TAN is issued for this method, as conclude() works out the expected value from the stored
    // chain. A preset m_nextTan or m_nextChallenge is not used up here.
    if (method == TandrelName) {
        session.tan.clear();
        return data(QJsonObject{{"loginState", "PRE_AUTHENTICATED_2FA"}, {"code", ""}});
    }
    const bool photoTan = method == QLatin1String("PHOTOTAN");
    // A preset TAN goes first and serves once. Otherwise PHOTOTAN gets seven digits, 1000000 to
    // 9999999 since the upper bound is excluded, and the other methods get four characters.
    if (!m_nextTan.isEmpty())
        session.tan = m_nextTan;
    else if (photoTan)
        session.tan = QString::number(QRandomGenerator::system()->bounded(1000000, 10000000));
    else
        session.tan = randomCode(smsTanLength);
    m_nextTan.clear();
    m_issuedTan = session.tan;
    QString code;
    // A preset challenge wins, even an empty one. ITAN gets an index from 1 to 99; for SMS and
    // MTAN the code stays empty.
    if (m_nextChallenge)
        code = *m_nextChallenge;
    else if (photoTan)
        code = photoTanChallenge(PhotoTanGraphic::png(session.tan));
    else if (method == QLatin1String("ITAN"))
        code = QString::number(QRandomGenerator::global()->bounded(1, 100));
    m_nextChallenge.reset();
    if (m_tanListener)
        m_tanListener(session.accountName, method, session.tan, photoTan ? QString() : code);
    return data(QJsonObject{{"loginState", "PRE_AUTHENTICATED_2FA"}, {"code", code}});
}

bool FakeLogin::userKeysMatch(const QJsonObject &body, const Session &session, const FakeLoginAccount &account) const
{
    // A is cut into three IVs: bytes 0 to 15 for the TAN, 16 to 31 for the user keys, and 32 to 47
    // for the device name.
    const QByteArray iv = session.A.mid(16, 16);
    const QJsonObject keys =
        QJsonDocument::fromJson(body.value(QStringLiteral("userKeys")).toString().toUtf8()).object();
    // Equal sizes, together with the lookup of every count below, leave no room for a missing or
    // an additional key.
    if (keys.size() != account.iterations.size())
        return false;
    int largest = -1;
    QString largestText;
    for (const QString &count : account.iterations) {
        QByteArray encrypted;
        if (!readLowerHex(keys.value(count), encrypted) || encrypted.size() != 48 ||
            FakeSrpServer::decrypt(session.exchange.K, iv, encrypted) != account.derivedKeys.value(count))
            return false;
        // Compared as numbers, since as text "9000" would come after "20000".
        if (count.toInt() > largest) {
            largest = count.toInt();
            largestText = count;
        }
    }
    // userKey must repeat the cipher text sent for the largest count: with "9000" and "20000", the
    // one under "20000".
    return body.value(QStringLiteral("userKey")).toString() == keys.value(largestText).toString();
}

FakeReply FakeLogin::conclude(const QJsonObject &body, Session &session, bool withTan)
{
    const bool shapeOk = withTan ? hasExactly(body, {"step", "userKeys", "userKey", "deviceName", "tan"},
                                              {QStringLiteral("initTandrel")})
                                 : hasExactly(body, {"step", "userKeys", "userKey"});
    FakeLoginAccount *known = account(session.accountName);
    if (!shapeOk || !known)
        return FakeReply::errorEnvelope(QStringLiteral("ValidationException"), 0, 400);
    // The stage stays as it is, so the client may try again in the same session; the try counts as
    // a failure.
    if (!userKeysMatch(body, session, *known))
        return afterTry(session.accountName, false, refused(QStringLiteral("Bad user key")));

    // Stays empty when there is no chain to store; otherwise it is written to the account once
    // everything has been accepted.
    QByteArray newChain;
    QString deviceName;
    if (withTan) {
        QByteArray tanCipher, nameCipher;
        if (!readLowerHex(body.value(QStringLiteral("tan")), tanCipher) ||
            !readLowerHex(body.value(QStringLiteral("deviceName")), nameCipher))
            return FakeReply::errorEnvelope(QStringLiteral("ValidationException"), 0, 400);
        const QByteArray tan = FakeSrpServer::decrypt(session.exchange.K, session.A.mid(0, 16), tanCipher);
        deviceName = QString::fromUtf8(FakeSrpServer::decrypt(session.exchange.K, session.A.mid(32, 16), nameCipher));
        bool accepted = false;
        if (session.method == TandrelName) {
            const auto chain = known->tandrel.constFind(session.deviceId);
            // The next link is the HMAC of the stored one under this session's K. The client must
            // send it in hex as the TAN, together with the device name stored beside it, and it
            // replaces the old link after the login.
            newChain = chain == known->tandrel.cend() ? QByteArray()
                                                      : FakeSrpServer::hmacSha256(session.exchange.K, chain->first);
            accepted = !newChain.isEmpty() && tan == newChain.toHex() && deviceName == chain->second;
        } else {
            // The issued TAN is compared in upper case, so a preset "ab12" has to arrive as
            // "AB12".
            accepted = !session.tan.isEmpty() && tan == session.tan.toUpper().toLatin1() && !deviceName.isEmpty();
            // On request the accepted TAN becomes the seed of this device's chain, which makes the
            // device-bound method available at its next login.
            if (body.value(QStringLiteral("initTandrel")).toBool())
                newChain = FakeSrpServer::hmacSha256(session.exchange.K, tan);
        }
        // The answer names the state the session is still in: the stage and the issued TAN stay,
        // so another try is possible without selecting a method again.
        if (!accepted)
            return afterTry(session.accountName, false, data(QJsonObject{{"loginState", "PRE_AUTHENTICATED_2FA"}}));
    }
    // Checked after keys and TAN, and before the chain is stored, so an expired account's chain
    // does not advance.
    if (known->expired) {
        session.stage = Stage::Created;
        return data(QJsonObject{{"loginState", "EXPIRED"}});
    }
    if (!newChain.isEmpty()) {
        known->tandrel.insert(session.deviceId, {newChain, deviceName});
        if (m_store)
            m_store->saveAccount(*known);
    }
    session.stage = Stage::LoggedIn;
    m_loggedInKey = session.exchange.K;
    m_loggedInKey.append(QByteArray(32 - m_loggedInKey.size(), '\0'));
    // afterTry() must run before the count is removed, or earlier failures would no longer delay
    // this answer.
    const FakeReply answer = afterTry(session.accountName, true, data(QJsonObject{{"loginState", "LOGGED_IN"}}));
    m_failuresInARow.remove(session.accountName);
    return answer;
}
