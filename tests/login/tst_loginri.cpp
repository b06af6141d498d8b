/*
 * Runs LoginRI through whole logins against a fake service and checks both ends: the steps, TAN
 * requests and results a recorder hears, and the bodies and keys the service saw. A login creates
 * a session, identifies the user, exchanges proofs, may select a second factor, concludes and then
 * fetches a token. With a fixed client secret, an independent computation can repeat the values of
 * the last exchange. Failures are set up by replacing the answer to one step or scripting one
 * path. The fixture keeps account and credentials between logins, which lets the tandrel chain be
 * followed from one to the next.
 */
#include <QtTest>

#include "FilesafeRI.h"
#include "LogCapture.h"
#include "LoginFixture.h"
#include "OracleRun.h"
#include "SrpMath.h"

// Makes FakeReply usable as a data column with addColumn() and QFETCH. The macro has to stand
// outside any namespace and ahead of the first such use.
Q_DECLARE_METATYPE(FakeReply)

namespace {
// With the client's secret fixed, its public value, proof and keys depend only on the account and
// on what the service sends, so they can be computed a second time and compared.
const QString SecretA = QStringLiteral("ff872aaab1c7ccbe0cfe8ce18eecdfeaf2b251e5cd9515badc09e20a4c16b509");

// The text is captured by value, so the returned source stays usable after the argument is gone.
// It gives the same secret at each call; its true result reports success, where
// failedRandomSourceFailsTheLogin() returns false.
SrpController::SecretSource fixedSecret(const QString &hex)
{
    return [hex](BigNum &secret) {
        secret = BigNum(hex);
        return true;
    };
}

// A body that is not a JSON object gives an empty object, so a malformed request shows up as a
// failed comparison of keys or values.
QJsonObject bodyOf(const ReceivedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The order is by character code, with capitals before small letters. That is why an expected list
// has "OS" ahead of "appName".
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Accepts whole bytes only: "0a" matches, while "a" has an odd number of digits and "0A" a
// capital.
bool isLowerHex(const QString &text)
{
    static const QRegularExpression lowerHex(QStringLiteral("^([0-9a-f]{2})+$"));
    return lowerHex.match(text).hasMatch();
}

// Sets status, message and data independently, so a test can pair an error status with data, such
// as status 400 with a login state.
FakeReply statusEnvelope(int status, const QString &message, const QJsonObject &data = QJsonObject())
{
    return FakeReply::json(QJsonObject{{"status", status}, {"message", message}, {"data", data}});
}
} // namespace

// Each test function and each data row starts with a new fixture from init(), so a demand or
// scripted answer that was not used up cannot reach the next one.
class TestLoginRI : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<LoginFixture> fixture;

    FakeService &service() { return fixture->fake(); }
    LoopbackSession &session() { return fixture->service.session(); }

    // Keeps the order of the service's list. For a single login, indexes 0 to 2 are the session,
    // the user and the proof; index 3 is the conclusion, or the choice of method if a second
    // factor is asked for. Token and logout requests use other paths and are left out. After
    // several logins the first indexes still belong to the earliest one, unless the list was
    // cleared in between.
    QList<ReceivedRequest> loginRequests() const
    {
        QList<ReceivedRequest> steps;
        for (const ReceivedRequest &request : fixture->fake().receivedRequests()) {
            if (request.path == FakeLogin::loginPath())
                steps.append(request);
        }
        return steps;
    }

    // Runs a login that chooses the method and types the TANs in turn (the fake's TAN where one is empty).
    EmptyResult loginWith(LoginRI &loginRI, LoginRecorder &recorder, TwoFactorMethod method,
                          const QStringList &typed = {QString()})
    {
        loginRI.doLogin(fixture->user(), LoginFixture::password, recorder.callback());
        // If the login ends before it asks for a TAN, its own result is passed on, so the caller's
        // check prints the real cause. The substitute error covers the case that no result came
        // either.
        if (!recorder.waitForTanRequest())
            return recorder.results.results.isEmpty() ? EmptyResult(ERR_INTERNAL_ERROR, "no TAN request")
                                                      : recorder.results.last();
        loginRI.select2FAMethod(method);
        // A tandrel login has no challenge and nothing to type: choosing the method is enough for
        // the client to conclude, so only the result is left to wait for.
        if (method != TWO_FACTOR_TANDREL) {
            if (!recorder.waitForChallenge())
                return EmptyResult(ERR_INTERNAL_ERROR, "no challenge");
            for (int i = 0; i < typed.size(); ++i) {
                loginRI.setTanCode(typed.at(i).isEmpty() ? fixture->login().issuedTan() : typed.at(i));
                // One TAN request came before the method was chosen, so a refusal of entry i is
                // request number i + 2. For two entries, i = 0 waits for the second request and i
                // = 1 goes on to the result.
                if (i + 1 < typed.size() && !recorder.waitForTanRequest(i + 2))
                    return EmptyResult(ERR_INTERNAL_ERROR, "TAN not refused");
            }
        }
        if (!recorder.waitForResult())
            return EmptyResult(ERR_INTERNAL_ERROR, "no result");
        return recorder.results.last();
    }

    // The independent computation for the last login's salt and B, with the secret SecretA.
    QJsonObject oracleOfLastLogin(QJsonObject given = QJsonObject())
    {
        // The argument is a copy, so a caller's extra inputs, such as the TAN, stay and the common
        // ones are added. The user name is given with capitals although the client sends it in
        // lower case.
        given.insert("user", "Alice@Example.org");
        given.insert("password", LoginFixture::password);
        given.insert("a", SecretA);
        // Salt and B are read from the fake after the login, so the call belongs before any
        // further login. The outcome can match only if that login was made with
        // fixedSecret(SecretA).
        given.insert("salt", QString::fromLatin1(fixture->account().salt.toHex()));
        given.insert("B", QString::fromLatin1(fixture->login().lastExchange().B.toHex()));
        given.insert("iterations", QJsonArray{"1000", "2000"});
        return runSrpOracle(given);
    }

    // The client's copy of the chain, kept under the server id and the user name.
    QString storedChain()
    {
        return fixture->credentials->retrieveTandrelValue(LoginFixture::serverId, "Alice@Example.org");
    }
    // The service's copy, kept under the device identifier. The pair holds the chain value first
    // and the device name second; for a device without an entry the result is an empty text.
    QString fakeChain() { return QString::fromLatin1(fixture->account().tandrel.value("device-0001").first.toHex()); }

private slots:
    void init()
    {
        fixture = std::make_unique<LoginFixture>();
        QVERIFY2(fixture->service.isReady(), qPrintable(fixture->service.errorString()));
        // Both timers are reached through static functions and so are not part of the fixture;
        // they are stopped here so that each test begins with them at rest.
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
    }

    void loginWithoutSecondFactorSendsTheExactBodies()
    {
        auto loginRI = fixture->makeLoginRI(fixedSecret(SecretA));
        LoginRecorder recorder(*loginRI);
        loginRI->doLogin(fixture->user(), LoginFixture::password, recorder.callback());
        QVERIFY(recorder.waitForResult());
        QVERIFY2(recorder.results.last().isSuccess(), qPrintable(recorder.results.last().message()));
        QCOMPARE(recorder.results.results.size(), 1);
        // Compares the repeats and the order as well as the values. The first six steps return in
        // the SMS test; the two lists part at the seventh, which is 8 here and 11 there.
        QCOMPARE(recorder.steps, (QList<int>{0, 1, 1, 2, 14, 2, 8}));
        QVERIFY(recorder.tanRequests.isEmpty());

        // The session holds the key the service derived and the token it issued.
        QCOMPARE(session().sessionKey(), fixture->login().loggedInKey());
        // The session key has a fixed size of 32 bytes; shortKeyIsFilledUpForTheSession() shows
        // what happens to a shorter K.
        QCOMPARE(session().sessionKey().size(), 32);
        QVERIFY(!session().xsrfToken().isEmpty());

        const QList<ReceivedRequest> steps = loginRequests();
        QCOMPARE(steps.size(), 4);
        const QJsonObject create = bodyOf(steps.at(0));
        QCOMPARE(sortedKeys(create),
                 (QStringList{"client", "deviceIdentifier", "deviceInformation", "step", "version"}));
        QCOMPARE(create.value("step").toString(), QString("CREATE_SESSION"));
        QCOMPARE(create.value("client").toString(), QString("SYNC"));
        QCOMPARE(create.value("deviceIdentifier").toString(), QString("device-0001"));
        // The device information travels as a text that itself contains JSON, not as a nested
        // object, so it has to be parsed a second time.
        QVERIFY(create.value("deviceInformation").isString());
        const QJsonObject device =
            QJsonDocument::fromJson(create.value("deviceInformation").toString().toUtf8()).object();
        QCOMPARE(sortedKeys(device), (QStringList{"OS", "appName", "device", "model"}));
        QCOMPARE(device.value("device").toString(), QSysInfo::currentCpuArchitecture());

        const QJsonObject identify = bodyOf(steps.at(1));
        QCOMPARE(sortedKeys(identify), (QStringList{"a", "step", "username"}));
        // The name goes out in lower case, whatever capitals the user typed.
        QCOMPARE(identify.value("username").toString(), QString("alice@example.org"));
        const QJsonObject verify = bodyOf(steps.at(2));
        QCOMPARE(sortedKeys(verify), (QStringList{"m1", "step"}));
        const QJsonObject conclude = bodyOf(steps.at(3));
        QCOMPARE(sortedKeys(conclude), (QStringList{"step", "userKey", "userKeys"}));
        QCOMPARE(conclude.value("step").toString(), QString("CONCLUDE_WITH_KEY"));
        // Like the device information, the keys are JSON inside a text. The object has one entry
        // for each iteration count, named by the count.
        QVERIFY(conclude.value("userKeys").isString());
        const QJsonObject userKeys = QJsonDocument::fromJson(conclude.value("userKeys").toString().toUtf8()).object();
        QCOMPARE(sortedKeys(userKeys), (QStringList{"1000", "2000"}));
        // Of the two counts, 1000 and 2000, the key sent on its own is the one for 2000.
        QCOMPARE(conclude.value("userKey").toString(), userKeys.value("2000").toString());
        for (const QString &hex : {identify.value("a").toString(), verify.value("m1").toString(),
                                   userKeys.value("1000").toString(), conclude.value("userKey").toString()})
            QVERIFY2(isLowerHex(hex), qPrintable(hex));

        // What both sides sent agrees with the independent computation.
        const QJsonObject oracle = oracleOfLastLogin();
        // Checked first, because a failed oracle run has no values and the comparisons below would
        // then report misleading differences.
        QVERIFY2(!oracle.contains("error"), qPrintable(oracle.value("error").toString()));
        QCOMPARE(identify.value("a").toString(), oracle.value("A").toString());
        QCOMPARE(verify.value("m1").toString(), oracle.value("M1").toString());
        // K is not sent by either side, so the service's own copy is compared. Together with the
        // matching m1 this ties both ends to the same exchange.
        QCOMPARE(QString::fromLatin1(fixture->login().lastExchange().K.toHex()), oracle.value("K").toString());
        QCOMPARE(userKeys.value("1000").toString(), oracle.value("userKeys").toObject().value("1000").toString());
        QCOMPARE(userKeys.value("2000").toString(), oracle.value("userKeys").toObject().value("2000").toString());

        // The token opens the logged-in session's other requests; without it they are refused.
        const QByteArray token = session().xsrfToken();
        const auto withToken =
            deliver<Nothing>(Request::get(FakeService::syncApiPath("/account/getPrivateSpaceLocked")), session());
        QVERIFY2(withToken.isSuccess(), qPrintable(withToken.message()));
        session().setXsrfToken(QByteArray());
        const auto without =
            deliver<Nothing>(Request::get(FakeService::syncApiPath("/account/getPrivateSpaceLocked")), session());
        QVERIFY(!without.isSuccess());
        // The logout below is meant to run as a request of the logged-in session, so it needs the
        // token again.
        session().setXsrfToken(token);

        // The logout ends the server session.
        const auto logout = awaitOneResult<LogoutTO>([&](Callback<LogoutTO> callback) { loginRI->logout(callback); });
        QVERIFY2(logout.isSuccess(), qPrintable(logout.message()));
        QCOMPARE(service().receivedRequests().last().path, FakeLogin::logoutPath());
        // The token request is part of every successful login here; its failure now shows that the
        // service itself has ended the session, not just the client.
        const auto afterLogout = deliver<Nothing>(Request::get(FakeLogin::xsrfTokenPath()), session());
        QVERIFY(!afterLogout.isSuccess());
    }

    void shortKeyIsFilledUpForTheSession()
    {
        // Demands on the fake hold for one exchange and must be made before the login starts.
        fixture->login().demandOnce(FakeSrpServer::Demand::ShortKey);
        auto loginRI = fixture->makeLoginRI();
        const EmptyResult result = fixture->logIn(*loginRI);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(fixture->login().lastExchange().K.size(), 31);
        // The missing byte is added at the end: 31 bytes of K followed by one zero byte make the
        // 32-byte session key. A zero in front would give a different key, and the service could
        // no longer read what the client encrypts.
        QCOMPARE(session().sessionKey(), fixture->login().lastExchange().K + QByteArray(1, '\0'));
    }

    // Combines two ways in which the service's numbers can look unusual: a B with fewer bytes than
    // the group prime, and hex digits in capitals. The proofs must still match, since the login
    // succeeds only if both sides derive the same values.
    void shortServerValueAndUpperCaseHex()
    {
        fixture->login().demandOnce(FakeSrpServer::Demand::ShortB);
        fixture->login().setUpperCaseHex(true);
        auto loginRI = fixture->makeLoginRI();
        const EmptyResult result = fixture->logIn(*loginRI);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        // Confirms that the demand took effect; with a full-length B the test would pass without
        // having tried the short case.
        QVERIFY(fixture->login().lastExchange().B.size() < 128);
    }

    void smsWrongTanThenRightUnderTheSameKey()
    {
        // The third name is one the client does not know. It has to be dropped without failing the
        // login, so only two methods appear in the offer checked below.
        fixture->account().secondFactors = QStringList{"SMS", "MTAN", "WHATEVER"};
        // The state of a method is read from the field named after it: "temporarily.locked" for
        // MTAN becomes TWO_FACTOR_STATE_TEMPORARILY_LOCKED in the offer.
        fixture->account().thirdParty = QJsonObject{{"SMS_status", "active"},
                                                    {"MTAN_status", "temporarily.locked"},
                                                    {"MTAN_mobilePhoneNumber", "+49 170 0000000"}};
        auto loginRI = fixture->makeLoginRI(fixedSecret(SecretA));
        LoginRecorder recorder(*loginRI);
        // The first entry is wrong and brings a second TAN request; the empty second entry then
        // stands for the TAN the fake issued.
        const EmptyResult result = loginWith(*loginRI, recorder, TWO_FACTOR_SMS, {"000000x", QString()});
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        // The refused TAN is no result of the login: the callback runs once, after the accepted
        // one.
        QCOMPARE(recorder.results.results.size(), 1);
        QCOMPARE(recorder.mobileNumbers, QStringList{"+49 170 0000000"});
        QCOMPARE(recorder.offered.size(), 1);
        QCOMPARE(recorder.offered.first(), (TwoFactorMethods{{TWO_FACTOR_SMS, TWO_FACTOR_STATE_ACTIVE},
                                                             {TWO_FACTOR_MTAN, TWO_FACTOR_STATE_TEMPORARILY_LOCKED}}));
        // The flag tells a repeated request from a first one: false when the TAN is first asked
        // for, true after a refusal.
        QCOMPARE(recorder.tanRequests, (QList<bool>{false, true}));
        QCOMPARE(recorder.steps, (QList<int>{0, 1, 1, 2, 14, 2, 11, 26, 2, 11}));

        const QList<ReceivedRequest> steps = loginRequests();
        // With a second factor the fourth login request is the choice of method, and the
        // conclusion moves behind it.
        const QJsonObject select = bodyOf(steps.at(3));
        QCOMPARE(select, (QJsonObject{{"step", "SELECT_2FA_METHOD"}, {"used2faMethod", "SMS"}}));
        const QJsonObject conclude = bodyOf(steps.last());
        QCOMPARE(sortedKeys(conclude),
                 (QStringList{"deviceName", "initTandrel", "step", "tan", "userKey", "userKeys"}));
        // Asks the service to start a chain for this device. The later conclusions in
        // tandrelChainOverThreeLogins() go out without this key, since a chain exists by then.
        QCOMPARE(conclude.value("initTandrel"), QJsonValue(true));
        QCOMPARE(conclude.value("step").toString(), QString("CONCLUDE_WITH_KEY_AND_TAN"));
        QVERIFY(isLowerHex(conclude.value("tan").toString()));
        QVERIFY(isLowerHex(conclude.value("deviceName").toString()));
        // Both conclusions went out under one key: the second was accepted by the same server session.
        QCOMPARE(session().sessionKey(), fixture->login().loggedInKey());
        // The chain starts from the accepted TAN and is kept on both sides.
        QCOMPARE(storedChain().size(), 64);
        QCOMPARE(storedChain(), fakeChain());

        // The encrypted TAN, the device name and the chain agree with the independent computation.
        const QString tan = fixture->login().issuedTan();
        // For the first link the accepted TAN stands in for the previous chain value, as the hex
        // of its characters: a TAN "123456" would be given as "313233343536".
        const QJsonObject oracle = oracleOfLastLogin(QJsonObject{
            {"tan", tan},
            {"deviceName", "Kelvara on desk"},
            {"tandrelPrevious", QString::fromLatin1(tan.toLatin1().toHex())},
        });
        QVERIFY2(!oracle.contains("error"), qPrintable(oracle.value("error").toString()));
        QCOMPARE(conclude.value("tan").toString(), oracle.value("tan").toString());
        QCOMPARE(conclude.value("deviceName").toString(), oracle.value("deviceName").toString());
        QCOMPARE(conclude.value("userKey").toString(), oracle.value("userKeys").toObject().value("2000").toString());
        QCOMPARE(storedChain(), oracle.value("tandrel").toString());
    }

    void interfaceIsReachableThroughQObject()
    {
        auto loginRI = fixture->makeLoginRI();
        QObject *object = loginRI.get();
        // The cast on the right may move the pointer to the interface's place inside the object;
        // the check makes sure that the meta-object route arrives at the same address.
        QCOMPARE(qobject_cast<ILoginRI *>(object), static_cast<ILoginRI *>(loginRI.get()));
        QCOMPARE(loginRI->basePath(), FakeService::syncApiPath(QString()));
        // State names are matched without regard to case. A name that is not known gives -1, which
        // is no value of the enum and explains why the function returns an int.
        QCOMPARE(LoginRI::stateFromString("pre_Authenticated_2fa"), int(LoginRI::State::PRE_AUTHENTICATED_2FA));
        QCOMPARE(LoginRI::stateFromString(""), int(LoginRI::State::INVALID));
        QCOMPARE(LoginRI::stateFromString("ELSEWHERE"), -1);
    }

    // The method travels as an int, so the enum needs no meta type of its own; the test casts it
    // back.
    void everyTanMethodLogsIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("method");
        QTest::newRow("MTAN") << "MTAN" << int(TWO_FACTOR_MTAN);
        QTest::newRow("PHOTOTAN") << "PHOTOTAN" << int(TWO_FACTOR_PHOTOTAN);
        QTest::newRow("ITAN") << "ITAN" << int(TWO_FACTOR_ITAN);
        QTest::newRow("SMS") << "SMS" << int(TWO_FACTOR_SMS);
    }

    void everyTanMethodLogsIn()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        // Only one method is offered, so the login cannot succeed by way of another one.
        fixture->account().secondFactors = QStringList{name};
        auto loginRI = fixture->makeLoginRI();
        LoginRecorder recorder(*loginRI);
        const EmptyResult result = loginWith(*loginRI, recorder, TwoFactorMethod(method));
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(recorder.challenges.size(), 1);
        QCOMPARE(int(recorder.challenges.first().first), method);
        // The photoTAN challenge is a picture sent as base64 text, so it must decode to at least
        // one byte.
        if (method == TWO_FACTOR_PHOTOTAN)
            QVERIFY(!QByteArray::fromBase64(recorder.challenges.first().second.toLatin1()).isEmpty());
        // Checks the name sent to the service, which the client has to derive from the enum value
        // it was given.
        QCOMPARE(bodyOf(loginRequests().at(3)).value("used2faMethod").toString(), name);
    }

    void tanSelectionAnswersWithTheGivenChallenge_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<QString>("tanForm");
        // The last column is a pattern for the TAN the fake issues. It is anchored at both ends,
        // so the whole TAN must have the form, seven digits here and four characters for SMS.
        QTest::newRow("photoTAN graphic")
            << "PHOTOTAN" << int(TWO_FACTOR_PHOTOTAN)
            << FakeLogin::photoTanChallenge(QByteArray("\x89PNG\r\n\x1a\n", 8)) << "^\\d{7}$";
        QTest::newRow("photoTAN empty") << "PHOTOTAN" << int(TWO_FACTOR_PHOTOTAN) << QString() << "^\\d{7}$";
        // The markup must arrive as it was sent, neither escaped nor stripped; how to show it is
        // left to the receiver.
        QTest::newRow("SMS reference with markup") << "SMS" << int(TWO_FACTOR_SMS) << "<b>x</b>"
                                                   << "^[A-Z0-9]{4}$";
    }

    // The challenge a test gives reaches the client unchanged; a photoTAN asks for seven digits, an SMS for
    // four letters or digits, as the login window takes them.
    void tanSelectionAnswersWithTheGivenChallenge()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        QFETCH(QString, challenge);
        QFETCH(QString, tanForm);
        fixture->account().secondFactors = QStringList{name};
        // Set before the login, because the fake uses it when the method is chosen in the middle
        // of loginWith().
        fixture->login().setNextChallenge(challenge);
        auto loginRI = fixture->makeLoginRI();
        LoginRecorder recorder(*loginRI);
        const EmptyResult result = loginWith(*loginRI, recorder, TwoFactorMethod(method));
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(recorder.challenges.size(), 1);
        QCOMPARE(recorder.challenges.first().second, challenge);
        const QString tan = fixture->login().issuedTan();
        QVERIFY2(QRegularExpression(tanForm).match(tan).hasMatch(), qPrintable(tan));
    }

    void tandrelChainOverThreeLogins()
    {
        fixture->account().secondFactors = QStringList{"SMS"};
        // A TAN with letters, typed in lower case: the chain must follow what the server saw.
        fixture->login().setNextTan("ab12cd");
        {
            auto loginRI = fixture->makeLoginRI();
            LoginRecorder recorder(*loginRI);
            QVERIFY(loginWith(*loginRI, recorder, TWO_FACTOR_SMS, {"ab12cd"}).isSuccess());
            // Nothing is stored for this user before the first login, so there is no chain to
            // offer yet.
            QVERIFY(!recorder.offered.first().contains(TWO_FACTOR_TANDREL));
        }
        QString previous = storedChain();
        QCOMPARE(previous, fakeChain());
        for (int login = 0; login < 2; ++login) {
            // Drops the requests of the login before, so that what is read below belongs to this
            // round.
            service().clearReceivedRequests();
            auto loginRI = fixture->makeLoginRI();
            LoginRecorder recorder(*loginRI);
            const EmptyResult result = loginWith(*loginRI, recorder, TWO_FACTOR_TANDREL);
            QVERIFY2(result.isSuccess(), qPrintable(result.message()));
            QVERIFY(recorder.offered.first().contains(TWO_FACTOR_TANDREL));
            QVERIFY(recorder.challenges.isEmpty());
            QVERIFY(recorder.steps.contains(12));
            const QJsonObject conclude = bodyOf(loginRequests().last());
            QCOMPARE(sortedKeys(conclude), (QStringList{"deviceName", "step", "tan", "userKey", "userKeys"}));
            // Each login must replace the value on both sides with the next one. An unchanged
            // value would mean the chain stood still; a difference from the fake's copy would make
            // the next tandrel login fail.
            QVERIFY(storedChain() != previous);
            QCOMPARE(storedChain(), fakeChain());
            previous = storedChain();
        }
    }

    // The two rows stop a tandrel login at different points: at the conclusion itself, and at the
    // token request after an accepted conclusion.
    void refusedOrFailedTandrelLoginKeepsTheStoredValue_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused by the service") << true;
        QTest::newRow("token request fails") << false;
    }

    void refusedOrFailedTandrelLoginKeepsTheStoredValue()
    {
        QFETCH(bool, refused);
        fixture->account().secondFactors = QStringList{"SMS"};
        {
            // An ordinary SMS login comes first, to start the chain that the second login uses.
            auto loginRI = fixture->makeLoginRI();
            LoginRecorder recorder(*loginRI);
            QVERIFY(loginWith(*loginRI, recorder, TWO_FACTOR_SMS).isSuccess());
        }
        const QString before = storedChain();
        // Set up only now, after the first login; otherwise that login would use up the scripted
        // answer.
        if (refused)
            fixture->login().replaceNextAnswer(
                "CONCLUDE_WITH_KEY_AND_TAN", FakeReply::success(QJsonObject{{"loginState", "PRE_AUTHENTICATED_2FA"}}));
        else
            service().scriptOnce(FakeLogin::xsrfTokenPath(), statusEnvelope(500, "broken"));
        auto loginRI = fixture->makeLoginRI();
        LoginRecorder recorder(*loginRI);
        loginRI->doLogin(fixture->user(), LoginFixture::password, recorder.callback());
        QVERIFY(recorder.waitForTanRequest());
        loginRI->select2FAMethod(TWO_FACTOR_TANDREL);
        if (refused) {
            // A refusal keeps the login open: the client asks for a TAN a second time, with the
            // flag for a repeated request, and the callback has not run.
            QVERIFY(recorder.waitForTanRequest(2));
            QCOMPARE(recorder.tanRequests.last(), true);
            QCOMPARE(recorder.steps.last(), 27);
            QVERIFY(recorder.results.results.isEmpty());
        } else {
            QVERIFY(recorder.waitForResult());
            QCOMPARE(recorder.results.last().errorCode(), ERR_SERVER_ERROR);
        }
        // The new chain value is stored once the token has arrived, so a login that stops earlier
        // must leave the old one untouched. Storing it sooner would lose the value while the
        // outcome was still open.
        QCOMPARE(storedChain(), before);
    }

    void tandrelWithoutStoredValueIsNotOffered()
    {
        fixture->account().secondFactors = QStringList{"SMS"};
        // Gives the service a chain for this device while the client has none stored, as after a
        // loss of the local data. The client cannot continue such a chain and must leave the
        // method out of its offer.
        fixture->account().tandrel.insert("device-0001", {QByteArray(32, '\x11'), "Kelvara on desk"});
        auto loginRI = fixture->makeLoginRI();
        LoginRecorder recorder(*loginRI);
        LogCapture log;
        loginRI->doLogin(fixture->user(), LoginFixture::password, recorder.callback());
        QVERIFY(recorder.waitForTanRequest());
        QCOMPARE(recorder.offered.first(), (TwoFactorMethods{{TWO_FACTOR_SMS, TWO_FACTOR_STATE_ACTIVE}}));
        QVERIFY(log.contains("LoginRI::onVerifyM1Response: Failed to retrieve previous tandrel value"));
        // Choosing the method all the same has to end the login with an error, although the
        // service itself would have supported it.
        loginRI->select2FAMethod(TWO_FACTOR_TANDREL);
        QVERIFY(recorder.waitForResult());
        QCOMPARE(recorder.results.last().errorCode(), ERR_INTERNAL_ERROR);
        QCOMPARE(recorder.results.last().message(), QString("Selected 2FA method is not supported"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        // SRP tells the client to stop if B modulo N is 0. Sending N itself tests the remainder,
        // which a plain comparison with zero would miss.
        const QString N = SrpMath::groupPrime().toHex();
        QTest::newRow("B is N") << "IDENTIFY_USER"
                                << FakeReply::success({{"loginState", "IDENTIFIED"}, {"salt", "00ab"}, {"b", N}}) << 19
                                << "Server value B is a multiple of N";
        QTest::newRow("B is zero") << "IDENTIFY_USER"
                                   << FakeReply::success({{"loginState", "IDENTIFIED"}, {"salt", "00ab"}, {"b", ""}})
                                   << 19 << "Server value B is a multiple of N";
        // "zz" has the right length for one byte but no hex digits. The error names the field,
        // here the salt.
        QTest::newRow("bad hex") << "IDENTIFY_USER"
                                 << FakeReply::success({{"loginState", "IDENTIFIED"}, {"salt", "zz"}, {"b", "12"}})
                                 << 19 << "Server value is not hexadecimal: salt";
        QTest::newRow("identify: unknown state")
            << "IDENTIFY_USER" << FakeReply::success({{"loginState", "Elsewhere"}, {"salt", "00"}, {"b", "12"}}) << 19
            << "Incorrect login state Elsewhere";
        QTest::newRow("identify: missing salt") << "IDENTIFY_USER" << FakeReply::success({{"loginState", "IDENTIFIED"}})
                                                << 19 << "Response data: json object: missing key: 'salt'";
        QTest::newRow("identify: mistyped b")
            << "IDENTIFY_USER" << FakeReply::success({{"loginState", "IDENTIFIED"}, {"salt", "00"}, {"b", 12}}) << 19
            << "Response data: json object: key 'b': value is not a string";
        // The service's not-found code must not come through as a code of its own; the login ends
        // with the same code 19 as for a wrong password. The message still carries the detail.
        QTest::newRow("masked not-found code") << "IDENTIFY_USER" << FakeReply::errorEnvelope("NotFound", 10904) << 19
                                               << "Response status: code:10904 message: NotFound";
        // A dropped connection keeps a code of its own, 30. The expected message is empty, which
        // makes failures() leave the text uncompared.
        QTest::newRow("reportable code passes unmasked") << "IDENTIFY_USER" << FakeReply::drop() << 30 << "";
        QTest::newRow("verify: bad M2") << "VERIFY_M1"
                                        << FakeReply::success({{"loginState", "PRE_AUTHENTICATED"},
                                                               {"m2", "0badbeef"},
                                                               {"iterations", QJsonArray{"1000"}}})
                                        << 19 << "Server proof does not match";
        // The state is a valid one written in small letters, so the login gets past the state
        // check and fails at the absent proof.
        QTest::newRow("verify: no M2") << "VERIFY_M1" << FakeReply::success({{"loginState", "pre_authenticated"}}) << 19
                                       << "Server proof does not match";
        QTest::newRow("verify: unknown state") << "VERIFY_M1" << FakeReply::success({{"loginState", "SIDEWAYS"}}) << 19
                                               << "Incorrect login state SIDEWAYS";
        // Positions count from zero: "SMS" is value 0 and the number 4 is value 1. The reply also
        // has an unknown state, but reading the fields fails before the state is looked at.
        QTest::newRow("verify: method not a text")
            << "VERIFY_M1" << FakeReply::success({{"loginState", "X"}, {"supported2faMethods", QJsonArray{"SMS", 4}}})
            << 19 << "Response data: json array: value 1 is not a string";
        QTest::newRow("conclude: unknown state")
            << "CONCLUDE_WITH_KEY" << FakeReply::success({{"loginState", "Nowhere"}}) << 19
            << "Unexpected login state Nowhere";
        QTest::newRow("conclude: empty state")
            << "CONCLUDE_WITH_KEY" << FakeReply::success({{"loginState", ""}}) << 19 << "Incorrect login state";
        // Replies that lie about their framing, point elsewhere or are built to exhaust the reader.
        const QByteArray identified = "{\"status\":200,\"message\":\"\",\"data\":{\"loginState\":\"IDENTIFIED\","
                                      "\"salt\":\"00ab\",\"b\":\"12\"}}";
        // The header promises ten bytes more than the body has. The client must report the closed
        // connection, not accept the JSON, although the part that arrived is complete.
        QTest::newRow("identify: a length longer than the reply")
            << "IDENTIFY_USER"
            << FakeReply::onTheWire("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                        QByteArray::number(identified.size() + 10) + "\r\n\r\n" + identified,
                                    true)
            << 4 << "Connection closed";
        // A 307 makes a client repeat the request, body included, at the new address. Following it
        // would hand the login data to another host, so it has to be refused.
        QTest::newRow("identify: a redirect to another server")
            << "IDENTIFY_USER" << FakeReply::raw("", 307).withHeader("Location", "https://elsewhere.invalid/login") << 4
            << "Redirect to another server refused";
        // Expects the error of an object without keys, as does the invalid UTF-8 row below: a
        // document the parser gives up on is handled like an empty one and must not exhaust the
        // stack.
        QTest::newRow("identify: nesting 10,000 deep")
            << "IDENTIFY_USER"
            << FakeReply::raw("{\"status\":200,\"data\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}", 200,
                              "application/json")
            << 19 << "Response data: json object: missing key: 'loginState'";
        QTest::newRow("identify: salt of invalid UTF-8")
            << "IDENTIFY_USER"
            << FakeReply::raw(
                   "{\"status\":200,\"data\":{\"loginState\":\"IDENTIFIED\",\"salt\":\"\xff\xfe\",\"b\":\"12\"}}", 200,
                   "application/json")
            << 19 << "Response data: json object: missing key: 'loginState'";
        // The salt alone has 65 * 1024 * 1024 = 68157440 characters, about one MiB more than the
        // limit of 67108864 bytes that the message names.
        QTest::newRow("identify: a reply larger than the client takes")
            << "IDENTIFY_USER"
            << FakeReply::raw("{\"status\":200,\"data\":{\"loginState\":\"IDENTIFIED\",\"salt\":\"" +
                                  QByteArray(65 * 1024 * 1024, 'a') + "\",\"b\":\"12\"}}",
                              200, "application/json")
            << 19 << "Bad response: reply larger than 67108864 bytes";
        // Where an error status comes together with a login state, the state decides: code 20 for
        // the expired account and not a general error for status 400.
        QTest::newRow("conclude: error status with state")
            << "CONCLUDE_WITH_KEY" << statusEnvelope(400, "odd", {{"loginState", "EXPIRED"}}) << 20
            << "Account expired";
    }

    void failures()
    {
        QFETCH(QString, step);
        QFETCH(FakeReply, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        // The replacement is bound to one step, so the steps before it run normally and the login
        // reaches the point under test.
        fixture->login().replaceNextAnswer(step, reply);
        auto loginRI = fixture->makeLoginRI();
        LoginRecorder recorder(*loginRI);
        loginRI->doLogin(fixture->user(), LoginFixture::password, recorder.callback());
        QVERIFY(recorder.waitForResult());
        // Gives a second result time to arrive, since a failure must be reported exactly once.
        QTest::qWait(20);
        QCOMPARE(recorder.results.results.size(), 1);
        QCOMPARE(int(recorder.results.last().errorCode()), code);
        if (!message.isEmpty())
            QCOMPARE(recorder.results.last().message(), message);
        // Whatever step failed, no key may stay in the session, or later requests would take it
        // for a logged-in one.
        QVERIFY(session().sessionKey().isEmpty());
        // For the rows about a B that is a multiple of N, the last step must be 21, the step that
        // reports the stop.
        if (message.contains("multiple of N"))
            QCOMPARE(recorder.steps.last(), 21);
    }

    void accountStates_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("inherited");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The password is correct in this row and the next, so the codes 20 and 21 come from the
        // state of the account. The third row has a sound account and a wrong password.
        QTest::newRow("expired") << true << false << LoginFixture::password << 20 << "Account expired";
        QTest::newRow("inherited") << false << true << LoginFixture::password << 21 << "Account inherited";
        QTest::newRow("wrong password") << false << false << "wrong horse" << 19
                                        << "Response status: code:401 message: Bad credentials";
    }

    void accountStates()
    {
        QFETCH(bool, expired);
        QFETCH(bool, inherited);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, message);
        fixture->account().expired = expired;
        fixture->account().inherited = inherited;
        auto loginRI = fixture->makeLoginRI();
        const EmptyResult result = fixture->logIn(*loginRI, password);
        QCOMPARE(int(result.errorCode()), code);
        QCOMPARE(result.message(), message);
        QVERIFY(session().sessionKey().isEmpty());
    }

    void tokenFailures_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // An entirely empty reply has a code of its own, 27. A reply with content but no usable
        // token gets 28, whether it is not JSON at all or an envelope with an empty message.
        QTest::newRow("empty") << FakeReply::raw(QByteArray()) << 27 << "Received empty XSRF response";
        QTest::newRow("not JSON") << FakeReply::raw("token?") << 28 << "Bad response: no XSRF token in the reply";
        QTest::newRow("empty message") << statusEnvelope(200, "") << 28 << "Bad response: no XSRF token in the reply";
        // Two shapes of error, a status in the envelope and the service's error envelope, lead to
        // the same code 11 and the same form of message.
        QTest::newRow("status") << statusEnvelope(403, "forbidden") << 11
                                << "Response status: code:403 message: forbidden";
        QTest::newRow("error envelope") << FakeReply::errorEnvelope("Nope", 77) << 11
                                        << "Response status: code:77 message: Nope";
    }

    void tokenFailures()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        // The token is fetched after the conclusion, so all the login steps succeed before this
        // reply is met.
        service().scriptOnce(FakeLogin::xsrfTokenPath(), reply);
        auto loginRI = fixture->makeLoginRI();
        const EmptyResult result = fixture->logIn(*loginRI);
        QCOMPARE(int(result.errorCode()), code);
        QCOMPARE(result.message(), message);
        // The key exchange had already succeeded at this point. The failed token request must
        // still leave neither key nor token, or the session would be half open.
        QVERIFY(session().sessionKey().isEmpty());
        QVERIFY(session().xsrfToken().isEmpty());
    }

    void iterationCounts_data()
    {
        QTest::addColumn<QJsonArray>("iterations");
        QTest::addColumn<QString>("message");
        // An empty array makes the test leave the field out of the answer altogether.
        QTest::newRow("missing") << QJsonArray()
                                 << "Internal Error: Unable to get userkey because of iterations number missing.";
        // One bad entry is enough to fail the login, even next to a valid "1000".
        QTest::newRow("not decimal")
            << QJsonArray{"1000", "1e3"}
            << "Internal Error: Unable to get userkey because of an iterations number that is not decimal.";
        // The counts are expected as texts; a JSON number is refused although its value would be
        // fine.
        QTest::newRow("a number")
            << QJsonArray{1000}
            << "Internal Error: Unable to get userkey because of an iterations number that is not decimal.";
        // A count the derivation would take hours for, or none at all: the key would be the same for
        // every password.
        const QString outOfRange =
            "Internal Error: Unable to get userkey because of an iterations number out of range.";
        QTest::newRow("zero") << QJsonArray{"1000", "0"} << outOfRange;
        // This is 2^32 - 1, which still fits into 32 bits, so the refusal has to come from the
        // range check and not from the conversion.
        QTest::newRow("the largest 32-bit count") << QJsonArray{"4294967295"} << outOfRange;
        QTest::newRow("just above the bound") << QJsonArray{"10000001"} << outOfRange;
        // Cut to 32 bits, 9999999999 would turn into 1410065407; it has to be refused as out of
        // range and not converted to another number.
        QTest::newRow("beyond 32 bits") << QJsonArray{"9999999999"} << outOfRange;
        QJsonArray thousand;
        // The counts run from 1000 to 1999, so they are all decimal, moderate and different. Only
        // their number can be the reason for the refusal.
        for (int i = 0; i < 1000; ++i)
            thousand.append(QString::number(1000 + i));
        QTest::newRow("a thousand counts")
            << thousand << "Internal Error: Unable to get userkey because of too many iterations numbers.";
        QTest::newRow("five counts") << QJsonArray{"1000", "1001", "1002", "1003", "1004"}
                                     << "Internal Error: Unable to get userkey because of too many iterations numbers.";
    }

    void iterationCounts()
    {
        QFETCH(QJsonArray, iterations);
        QFETCH(QString, message);
        // The proof must still match, so the answer is built from a real one with the counts replaced.
        auto loginRI = fixture->makeLoginRI();
        LoginRecorder recorder(*loginRI);
        // M2 depends on the client's M1, so the answer cannot be prepared before the login. It is
        // put in place when the proof request is received, which has to happen before the fake
        // chooses its reply.
        connect(&service(), &FakeService::requestReceived, this, [&](const QString &) {
            const QList<ReceivedRequest> steps = loginRequests();
            // The signal comes for every request, so all but the proof step are passed over.
            if (steps.isEmpty() || bodyOf(steps.last()).value("step") != QLatin1String("VERIFY_M1"))
                return;
            // The fake keeps the M2 it would send; recompute it here from what the client sent.
            const FakeSrpServer::Exchange &exchange = fixture->login().lastExchange();
            const QByteArray A = QByteArray::fromHex(bodyOf(loginRequests().at(1)).value("a").toString().toLatin1());
            const QByteArray M1 = QByteArray::fromHex(bodyOf(steps.last()).value("m1").toString().toLatin1());
            // The proof covers A, M1 and K. A and M1 are taken from the request bodies and K from
            // the fake's exchange, so the client accepts it and goes on to the iteration counts.
            const QString m2 = QString::fromLatin1(FakeSrpServer::serverProof(A, M1, exchange.K).toHex());
            QJsonObject answer{{"loginState", "PRE_AUTHENTICATED"}, {"m2", m2}};
            if (!iterations.isEmpty())
                answer.insert("iterations", iterations);
            fixture->login().replaceNextAnswer("VERIFY_M1", FakeReply::success(answer));
        });
        loginRI->doLogin(fixture->user(), LoginFixture::password, recorder.callback());
        QVERIFY(recorder.waitForResult());
        QCOMPARE(recorder.results.last().errorCode(), ERR_LOGIN_FAILED);
        QCOMPARE(recorder.results.last().message(), message);
        QCOMPARE(recorder.steps.last(), 24);
        // The lambda holds references to locals of this function, so the connection must not
        // outlive them.
        disconnect(&service(), nullptr, this, nullptr);
    }

    void failedRandomSourceFailsTheLogin()
    {
        auto loginRI = fixture->makeLoginRI([](BigNum &) { return false; });
        LoginRecorder recorder(*loginRI);
        loginRI->doLogin(fixture->user(), LoginFixture::password, recorder.callback());
        QVERIFY(recorder.waitForResult());
        QCOMPARE(recorder.results.last().errorCode(), ERR_LOGIN_FAILED);
        QCOMPARE(recorder.steps.last(), 23);
        // Only the session was created. Without a secret there is no public value to send, so the
        // client stops before it identifies the user.
        QCOMPARE(loginRequests().size(), 1);
    }

    void tanWithoutLoginIsRefused()
    {
        auto loginRI = fixture->makeLoginRI();
        LoginRecorder recorder(*loginRI);
        loginRI->doLogin(fixture->user(), LoginFixture::password, recorder.callback());
        // Called before the service has answered anything, so no second factor has been asked for
        // and there is nothing the TAN could belong to.
        loginRI->setTanCode("123456");
        QVERIFY(recorder.waitForResult());
        // Looks at the first result, since the refusal of the TAN is expected ahead of anything
        // else the login may report.
        QCOMPARE(recorder.results.results.first().errorCode(), ERR_INTERNAL_ERROR);
        QCOMPARE(recorder.results.results.first().message(),
                 QString("Supplied TAN code while no authentication is in progress"));
    }

    void secondLoginAbandonsTheFirst()
    {
        auto loginRI = fixture->makeLoginRI();
        LoginRecorder first(*loginRI);
        LoginRecorder second(*loginRI);
        loginRI->doLogin(fixture->user(), LoginFixture::password, first.callback());
        // Starts while the first login is still under way on the same object. The new login takes
        // over, and the first callback is dropped without a result or an error.
        loginRI->doLogin(fixture->user(), LoginFixture::password, second.callback());
        QVERIFY(second.waitForResult());
        // Waits on after the second login has finished, so that a late answer to the first one
        // would still be noticed.
        QTest::qWait(200);
        QVERIFY(first.results.results.isEmpty());
    }

    void transfersAfterARealLogin_data()
    {
        QTest::addColumn<bool>("shortKey");
        QTest::newRow("32-byte K") << false;
        QTest::newRow("31-byte K") << true;
    }

    // Uploads and downloads run under the key both sides derived, with no key handed over by the test.
    void transfersAfterARealLogin()
    {
        QFETCH(bool, shortKey);
        if (shortKey)
            fixture->login().demandOnce(FakeSrpServer::Demand::ShortKey);
        auto loginRI = fixture->makeLoginRI();
        const EmptyResult login = fixture->logIn(*loginRI);
        QVERIFY2(login.isSuccess(), qPrintable(login.message()));
        // Makes sure the row really tests the key length it is named after.
        QCOMPARE(fixture->login().lastExchange().K.size(), shortKey ? 31 : 32);

        FakeFileSafes &store = service().fileSafes();
        const QString safeId = store.addSafe("PRIVATE", "Mine");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QByteArray content(70000, Qt::Uninitialized);
        // The pattern starts 7, 138, 18 and repeats after 251 bytes. That length does not divide
        // block sizes that are powers of two, so swapped or repeated blocks would change the
        // content.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((i * 131 + 7) % 251);
        const QString source = folder.filePath("report.bin");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closed before the upload, so that the whole content is on disk when the client reads the
        // file.
        file.close();

        // Works on the session the login has just filled, so the transfer uses the key from the
        // exchange.
        FilesafeRI files(&session(), nullptr);
        ResultRecorder<FilesafeObjectsTO> uploaded;
        QVERIFY(files.uploadFile(QString(), source, store.rootFolderId(safeId),
                                 Callback<FilesafeObjectsTO>(&uploaded, &ResultRecorder<FilesafeObjectsTO>::onResult),
                                 nullptr));
        QVERIFY(uploaded.waitForResult(60000));
        QVERIFY2(uploaded.last().isSuccess(), qPrintable(uploaded.last().message()));
        const QString id = uploaded.last().value().objects.first().objectId;
        // The service holds the plain content only if it could decrypt the upload, which proves
        // that both sides have the same key. With a 31-byte K it also proves that they fill it up
        // alike.
        QCOMPARE(store.content(id), content);

        // A second file name, so that the comparison reads what came back and not the source.
        const QString target = folder.filePath("back.bin");
        const auto downloaded = awaitOneResult<qint64>(
            [&](Callback<qint64> callback) { files.downloadFile(id, target, content.size(), callback, nullptr); },
            60000);
        QVERIFY2(downloaded.isSuccess(), qPrintable(downloaded.message()));
        QFile back(target);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), content);
    }

    void debugLogHoldsNoSecrets()
    {
        fixture->account().secondFactors = QStringList{"SMS"};
        // Fixes the TAN in advance, so the log can be searched for a known text.
        fixture->login().setNextTan("493817");
        LogCapture log;
        {
            auto loginRI = fixture->makeLoginRI();
            LoginRecorder recorder(*loginRI);
            QVERIFY(loginWith(*loginRI, recorder, TWO_FACTOR_SMS, {"493817"}).isSuccess());
        }
        // Chain and key are saved here because the second login replaces both; the values of both
        // logins are searched for.
        const QString firstChain = storedChain();
        const QByteArray firstKey = session().sessionKey();
        auto loginRI = fixture->makeLoginRI();
        LoginRecorder recorder(*loginRI);
        // The second login goes through the tandrel, so the log covers that path as well as the
        // typed TAN.
        QVERIFY(loginWith(*loginRI, recorder, TWO_FACTOR_TANDREL).isSuccess());
        // Searches for the first digits only, so that a value printed in shortened form is found
        // too.
        QStringList secrets{LoginFixture::password,
                            "493817",
                            firstChain.left(8),
                            storedChain().left(8),
                            QString::fromLatin1(firstKey.toHex().left(8)),
                            QString::fromLatin1(session().sessionKey().toHex().left(8))};
        const QJsonObject conclude = bodyOf(loginRequests().last());
        secrets << conclude.value("userKey").toString().left(16) << conclude.value("tan").toString().left(16);
        // The log may show the first two digits of the chain. Finding this line also proves that
        // the capture saw the place where the chain is stored.
        QVERIFY(log.contains("LoginRI::onXsrfTokenRetrieved: stored 2TDL: " + storedChain().left(2)));
        for (const QString &secret : secrets)
            QVERIFY2(!log.mentions(secret), qPrintable(secret));
        // An empty log would pass the search above without proving anything.
        QVERIFY(!log.lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLoginRI)
#include "tst_loginri.moc"
