/*
 * Checks how the JSON answers of the login steps are turned into transfer objects. Most tests feed
 * a hand-built object to loadFromJsonObject and compare either the parsed fields or the exact
 * errorString, with a _data function supplying the rows for the test of the same name. The last
 * test sends requests through deliver against a scripted local service, so that the HTTP status
 * and the parsed data are judged together.
 */
#include <QtTest>

#include "LogCapture.h"
#include "LoginTransferObjects.h"
#include "ServiceFixture.h"

Q_DECLARE_METATYPE(FakeReply)

class TestLoginTransferObjects : public QObject
{
    Q_OBJECT
private slots:
    // Parsing ignores letter case, but the text produced for a method has one fixed spelling:
    // "tandrel" in lower case, "PHOTOTAN" in upper case. Code that compares these texts directly
    // must keep that difference.
    void methodNames()
    {
        QCOMPARE(twoFactorMethodToString(TWO_FACTOR_NONE), QString());
        QCOMPARE(twoFactorMethodToString(TwoFactorMethod(6)), QString());
        QCOMPARE(twoFactorMethodToString(TWO_FACTOR_TANDREL), QString("tandrel"));
        QCOMPARE(twoFactorMethodToString(TWO_FACTOR_PHOTOTAN), QString("PHOTOTAN"));
        QCOMPARE(twoFactorMethodFromString("TanDrel"), TWO_FACTOR_TANDREL);
        QCOMPARE(twoFactorMethodFromString("sms"), TWO_FACTOR_SMS);
        // Missing and unrecognised names both end as TWO_FACTOR_NONE, so the result alone does not
        // tell a caller which of the two it was.
        QCOMPARE(twoFactorMethodFromString(""), TWO_FACTOR_NONE);
        QCOMPARE(twoFactorMethodFromString("FAX"), TWO_FACTOR_NONE);
        QCOMPARE(twoFactorMethodStateFromString("Temporarily.Locked"), TWO_FACTOR_STATE_TEMPORARILY_LOCKED);
        QCOMPARE(twoFactorMethodStateFromString("asleep"), TWO_FACTOR_STATE_UNKNOWN);
    }

    // Loading stops at the first problem, so the expected text also pins the order in which keys
    // are read.
    void identifyUserReadsInOrder_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QJsonObject() << "json object is empty";
        // Both salt and b are absent here, yet only salt is reported, which proves it is read
        // first.
        QTest::newRow("salt before b") << QJsonObject{{"loginState", "IDENTIFIED"}}
                                       << "json object: missing key: 'salt'";
        // The other two keys are present, leaving the number 3 in place of a text as the only
        // reason to refuse.
        QTest::newRow("mistyped state") << QJsonObject{{"loginState", 3}, {"salt", ""}, {"b", ""}}
                                        << "json object: key 'loginState': value is not a string";
    }

    void identifyUserReadsInOrder()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, error);
        IdentifyUserTO answer;
        QVERIFY(!answer.loadFromJsonObject(data));
        QCOMPARE(answer.errorString(), error);
    }

    void verifyM1Methods_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<TwoFactorMethods>("methods");
        QTest::addColumn<QString>("mobile");
        // Without status information each recognised method counts as active. "sms" matches
        // despite its case, and "FAX" is dropped without failing the load, so three names give two
        // entries.
        QTest::newRow("no third party") << QJsonObject{{"loginState", "X"},
                                                       {"supported2faMethods", QJsonArray{"sms", "MTAN", "FAX"}}}
                                        << TwoFactorMethods{{TWO_FACTOR_SMS, TWO_FACTOR_STATE_ACTIVE},
                                                            {TWO_FACTOR_MTAN, TWO_FACTOR_STATE_ACTIVE}}
                                        << QString();
        // Each status is looked up under the method name plus "_status". SMS gets its locked
        // state, MTAN has no entry and stays active, and the unrecognised "sideways" becomes
        // unknown rather than active.
        QTest::newRow("states and number")
            << QJsonObject{{"loginState", "X"},
                           {"supported2faMethods", QJsonArray{"SMS", "MTAN", "tandrel"}},
                           {"thirdParty", QJsonObject{{"SMS_status", "temporarily.locked"},
                                                      {"tandrel_status", "sideways"},
                                                      {"MTAN_mobilePhoneNumber", "+49 1"}}}}
            << TwoFactorMethods{{TWO_FACTOR_SMS, TWO_FACTOR_STATE_TEMPORARILY_LOCKED},
                                {TWO_FACTOR_MTAN, TWO_FACTOR_STATE_ACTIVE},
                                {TWO_FACTOR_TANDREL, TWO_FACTOR_STATE_UNKNOWN}}
            << "+49 1";
        // A thirdParty of the wrong type is treated like a missing one, and the load still
        // succeeds.
        QTest::newRow("third party not an object")
            << QJsonObject{{"loginState", "X"}, {"supported2faMethods", QJsonArray{"ITAN"}}, {"thirdParty", 5}}
            << TwoFactorMethods{{TWO_FACTOR_ITAN, TWO_FACTOR_STATE_ACTIVE}} << QString();
    }

    void verifyM1Methods()
    {
        QFETCH(QJsonObject, data);
        QFETCH(TwoFactorMethods, methods);
        QFETCH(QString, mobile);
        // Must exist before the load, because the message counted below is logged while the
        // methods are parsed.
        LogCapture log;
        VerifyM1TO answer;
        QVERIFY2(answer.loadFromJsonObject(data), qPrintable(answer.errorString()));
        QCOMPARE(answer.supported2faMethods, methods);
        QCOMPARE(answer.mobileNumber, mobile);
        // The expected count comes from the row itself: 1 for the row that lists "FAX", 0 for the
        // others.
        QCOMPARE(log.count("Ignoring unknown 2FA method: 'FAX'"),
                 data.value("supported2faMethods").toArray().contains("FAX") ? 1 : 0);
    }

    void verifyM1Refusals_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("error");
        // Iterations may be left out, as the rows of verifyM1Methods show, but a value of the
        // wrong type is refused.
        QTest::newRow("iterations not an array") << QJsonObject{{"iterations", "1000"}, {"loginState", "X"}}
                                                 << "json object: key 'iterations': value is not a json array";
        // The position in the message counts from zero: "SMS" is value 0 and the number 4 is value
        // 1. An unknown name is skipped, whereas an entry that is not a text fails the whole
        // answer.
        QTest::newRow("method not a text")
            << QJsonObject{{"loginState", "X"}, {"supported2faMethods", QJsonArray{"SMS", 4}}}
            << "json array: value 1 is not a string";
    }

    void verifyM1Refusals()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, error);
        VerifyM1TO answer;
        QVERIFY(!answer.loadFromJsonObject(data));
        QCOMPARE(answer.errorString(), error);
    }

    // Over the request layer: the proof's and the conclusion's answers count whatever their status when
    // their data reads; the identification's do not.
    void answersWithAnotherStatus()
    {
        ServiceFixture fixture;
        QVERIFY2(fixture.isReady(), qPrintable(fixture.errorString()));
        const QString path = FakeService::syncApiPath("/auth/login");
        // The data holds all the keys IdentifyUserTO reads, so its failure below can come only
        // from the status 409.
        const FakeReply reply =
            FakeReply::json(QJsonObject{{"status", 409},
                                        {"message", "busy"},
                                        {"data", QJsonObject{{"loginState", "EXPIRED"}, {"salt", ""}, {"b", ""}}}});
        // Scripted once, this reply answers all three of the following requests to the path.
        fixture.service().script(path, reply);
        const auto verify =
            deliver<VerifyM1TO>(Request::postJson(path, QJsonDocument(QJsonObject())), fixture.session());
        QVERIFY2(verify.isSuccess(), qPrintable(verify.message()));
        QCOMPARE(verify.value().loginState, QString("EXPIRED"));
        const auto conclude =
            deliver<ConcludeWithKeyTO>(Request::postJson(path, QJsonDocument(QJsonObject())), fixture.session());
        QVERIFY(conclude.isSuccess());
        const auto identify =
            deliver<IdentifyUserTO>(Request::postJson(path, QJsonDocument(QJsonObject())), fixture.session());
        QCOMPARE(identify.errorCode(), ERR_SERVER_ERROR);
        QCOMPARE(identify.message(), QString("Response status: code:409 message: busy"));
        // Replaces the reply for the same path. With no loginState to read, VerifyM1TO falls back
        // to reporting the status instead of a parse error.
        fixture.service().script(
            path, FakeReply::json(QJsonObject{{"status", 409}, {"message", "busy"}, {"data", QJsonObject()}}));
        const auto unreadable =
            deliver<VerifyM1TO>(Request::postJson(path, QJsonDocument(QJsonObject())), fixture.session());
        QCOMPARE(unreadable.message(), QString("Response status: code:409 message: busy"));
        const auto logout = deliver<LogoutTO>(Request::get(path), fixture.session());
        QCOMPARE(logout.message(), QString("Response status: code:409 message: busy"));
    }
};

QTEST_GUILESS_MAIN(TestLoginTransferObjects)
#include "tst_logintransferobjects.moc"
