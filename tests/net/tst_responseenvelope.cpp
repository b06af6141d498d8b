/*
 * Feeds response bodies to ResponseEnvelope::parse and checks how they are sorted into status
 * envelopes, error envelopes, raw content and failures. The rows of parse_data give the body and
 * the expected fields; parse runs them on a fresh envelope, so nothing carries over between rows.
 * A true result means that the body was understood, not that the server reported success.
 */
#include <QtTest>

#include "ResponseEnvelope.h"

class TestResponseEnvelope : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errorString");

        // Status 200 is normalised to 0, whereas 201 below is kept. Code stays at -1 as long as
        // the body has no error key.
        QTest::newRow("status 200 stored as 0")
            << QByteArray(R"({"status":200,"message":"ok","data":{"a":1}})") << true << 0 << "ok"
            << QByteArray(R"({"a":1})") << -1 << "";
        QTest::newRow("only status") << QByteArray(R"({"status":200})") << true << 0 << "" << QByteArray("{}") << -1
                                     << "";
        QTest::newRow("other status kept") << QByteArray(R"({"status":201,"message":"Created"})") << true << 201
                                           << "Created" << QByteArray("{}") << -1 << "";
        QTest::newRow("data null") << QByteArray(R"({"status":0,"data":null})") << true << 0 << ""
                                   << QByteArray("{}") << -1 << "";
        QTest::newRow("data empty string") << QByteArray(R"({"status":0,"data":""})") << true << 0 << ""
                                           << QByteArray("{}") << -1 << "";
        // A body that is no envelope is wrapped as an object with its bytes in Base64: the two
        // bytes of {} become e30=. Plain text and arrays take the same route.
        QTest::newRow("empty object is raw") << QByteArray("{}") << true << 0 << ""
                                             << QByteArray(R"({"bytes":"e30="})") << -1 << "";
        QTest::newRow("plain text is raw") << QByteArray("word1\nword2") << true << 0 << ""
                                           << QByteArray(R"({"bytes":"d29yZDEKd29yZDI="})") << -1 << "";
        QTest::newRow("array is raw") << QByteArray("[1]") << true << 0 << "" << QByteArray(R"({"bytes":"WzFd"})")
                                      << -1 << "";
        // Parsing succeeds here, so a caller has to look at the code to notice the error. When the
        // code is left out it becomes 0, not -1.
        QTest::newRow("error envelope") << QByteArray(R"({"error":"NotFound","code":10904})") << true << 0
                                        << "NotFound" << QByteArray("{}") << 10904 << "";
        QTest::newRow("error envelope without code")
            << QByteArray(R"({"error":"Oops"})") << true << 0 << "Oops" << QByteArray("{}") << 0 << "";
        // A status that is not a number does not make a status envelope, so the complaint is about
        // the missing error key instead.
        QTest::newRow("status as string") << QByteArray(R"({"status":"200"})") << false << 0 << ""
                                          << QByteArray("{}") << -1 << "json object: missing key: 'error'";
        QTest::newRow("message null") << QByteArray(R"({"status":200,"message":null})") << false << 0 << ""
                                      << QByteArray("{}") << -1 << "json object: key 'message': value is not a string";
        QTest::newRow("data not an object") << QByteArray(R"({"status":200,"data":[1]})") << false << 0 << ""
                                            << QByteArray("{}") << -1
                                            << "json object: key 'data': value is not a json object";
        QTest::newRow("code not a number") << QByteArray(R"({"error":"x","code":"1"})") << false << 0 << "x"
                                           << QByteArray("{}") << 0
                                           << "json object: key 'code': value is not a number";
        QTest::newRow("error not a string") << QByteArray(R"({"error":5})") << false << 0 << ""
                                            << QByteArray("{}") << -1
                                            << "json object: key 'error': value is not a string";
    }

    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QByteArray, data);
        QFETCH(int, code);
        QFETCH(QString, errorString);

        ResponseEnvelope envelope;
        QCOMPARE(envelope.parse(body), ok);
        QCOMPARE(envelope.errorString(), errorString);
        // For rows that fail, the other columns are not compared; only the result and the error
        // text are binding.
        if (!ok)
            return;
        QCOMPARE(envelope.status(), status);
        QCOMPARE(envelope.message(), message);
        // Comparing objects instead of text keeps key order and white space out of the result.
        QCOMPARE(envelope.data(), QJsonDocument::fromJson(data).object());
        QCOMPARE(envelope.code(), code);
    }

    // Empty input is a failure and is not wrapped as raw content, unlike other bytes that are not
    // JSON.
    void emptyBodyFails()
    {
        ResponseEnvelope envelope;
        QVERIFY(!envelope.parse(QByteArray()));
    }
};

QTEST_GUILESS_MAIN(TestResponseEnvelope)
#include "tst_responseenvelope.moc"
