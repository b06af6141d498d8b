/*
 * Exercises the JsonUtil helpers that turn text into a QJsonObject, read typed members from it and
 * write it back as compact text. Results come back by value, while success and error text travel
 * through a bool and a QString passed by reference, so the tests preload those two with wrong
 * values to prove they are written. The member tests read from one fixed object that is parsed
 * anew for each call, so no state passes between them. Table-driven tests take their rows from the
 * slot of the same name ending in _data, which Qt Test runs first.
 */
#include "JsonUtil.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

class TestJsonUtil : public QObject
{
    Q_OBJECT

private:
    // The key "absent" must stay out of this object, because missingKey() relies on it not being
    // there; "nul" is present but holds null, which the getters treat differently from a missing
    // key.
    static QJsonObject sample()
    {
        // The i64 value is 2^53 + 1, the first whole number a double cannot hold, so a detour
        // through double would return 9007199254740992 and fail getInt64().
        return QJsonDocument::fromJson(R"({"int":7,"neg":-2.9,"frac":2.9,"big":1e12,"huge":1e30,"i64":9007199254740993,
            "bool":true,"str":"text","emptyStr":"","obj":{"a":1},"arr":[1,2],"nul":null})")
            .object();
    }

private slots:
    void parseObject_data()
    {
        // Column names and types have to match the QFETCH lines of parseObject(), since Qt Test
        // looks the values up by name at run time.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("members");
        QTest::newRow("object") << QByteArray(R"({"a":1,"b":"x"})") << true << QString() << 2;
        // Valid JSON, yet refused: an object without members counts as a failure with its own
        // error text, distinct from the one for a non-object.
        QTest::newRow("empty object") << QByteArray("{}") << false << "json document is an empty object" << 0;
        QTest::newRow("array") << QByteArray("[]") << false << "json document is not an object" << 0;
        QTest::newRow("array of object") << QByteArray(R"([{"a":1}])") << false << "json document is not an object"
                                         << 0;
    }
    void parseObject()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(int, members);
        // Starting from the opposite of the expected flag and a leftover text makes the test fail
        // if parseObject leaves either one untouched; on success the error must come back empty.
        bool gotOk = !ok;
        QString gotError = QStringLiteral("stale");
        const QJsonObject object = JsonUtil::parseObject(json, gotOk, gotError);
        QCOMPARE(gotOk, ok);
        QCOMPARE(gotError, error);
        QCOMPARE(object.size(), members);
    }

    void parseErrorNamesCodeAndPosition()
    {
        bool ok = true;
        QString error;
        const QByteArray broken = R"({"a":1,)";
        // Qt's own parser supplies the expected message, code and offset for the same broken
        // bytes, so the test does not depend on the wording or position a given Qt release
        // reports.
        QJsonParseError expected;
        QJsonDocument::fromJson(broken, &expected);
        const QJsonObject object = JsonUtil::parseObject(broken, ok, error);
        QVERIFY(!ok);
        QVERIFY(object.isEmpty());
        QCOMPARE(error, QStringLiteral("json document parse error: %1 (code=%2, pos=%3)")
                            .arg(expected.errorString())
                            .arg(int(expected.error))
                            .arg(expected.offset));
        QVERIFY(expected.error != QJsonParseError::NoError);
    }

    // The check mark does not exist in Latin-1 and takes three bytes in UTF-8, so the name
    // survives only if the string is converted to bytes as UTF-8.
    void parseObjectFromStringUsesUtf8()
    {
        bool ok = false;
        QString error;
        const QJsonObject object =
            JsonUtil::parseObjectFromString(QStringLiteral(u"{\"name\":\"Grüße ✓\"}"), ok, error);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(object.value("name").toString(), QStringLiteral(u"Grüße ✓"));
    }

    void getIntTruncatesTowardZero_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("whole") << "int" << 7;
        QTest::newRow("2.9") << "frac" << 2;
        // Separates truncation from rounding down: -2.9 becomes -2, where a floor would give -3.
        QTest::newRow("-2.9") << "neg" << -2;
        // 1e12 lies above the int maximum of 2147483647, so the result is clamped to that maximum
        // and the call still reports success.
        QTest::newRow("beyond int saturates") << "big" << std::numeric_limits<int>::max();
    }
    void getIntTruncatesTowardZero()
    {
        QFETCH(QString, key);
        QFETCH(int, expected);
        bool ok = false;
        QString error = "stale";
        QCOMPARE(JsonUtil::getInt(sample(), key, true, ok, error), expected);
        QVERIFY(ok);
        QVERIFY(error.isEmpty());
    }

    void getInt64()
    {
        bool ok = false;
        QString error;
        QCOMPARE(JsonUtil::getInt64(sample(), "big", true, ok, error), qint64(1000000000000));
        QVERIFY(ok);
        // An integer beyond double precision keeps every digit.
        QCOMPARE(JsonUtil::getInt64(sample(), "i64", true, ok, error), qint64(9007199254740993LL));
        QCOMPARE(JsonUtil::getInt64(sample(), "neg", true, ok, error), qint64(-2));
        // 1e30 exceeds the qint64 maximum of about 9.2e18 and is clamped to it; the check of ok
        // that follows shows that clamping is not an error.
        QCOMPARE(JsonUtil::getInt64(sample(), "huge", true, ok, error), std::numeric_limits<qint64>::max());
        QVERIFY(ok);
    }

    void gettersOfMatchingType()
    {
        bool ok = false;
        QString error;
        QCOMPARE(JsonUtil::getBool(sample(), "bool", true, ok, error), true);
        QVERIFY(ok);
        QCOMPARE(JsonUtil::getString(sample(), "str", true, ok, error), QStringLiteral("text"));
        QVERIFY(ok);
        QCOMPARE(JsonUtil::getObject(sample(), "obj", true, ok, error).value("a").toInt(), 1);
        QVERIFY(ok);
        QCOMPARE(JsonUtil::getArray(sample(), "arr", true, ok, error).size(), 2);
        QVERIFY(ok);
        QVERIFY(error.isEmpty());
    }

    // Every getter on every member type: which combinations are errors, with which text.
    void typeErrors_data()
    {
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("error");
        // Ends with an open quote that each row closes after its key, giving for example: json
        // object: key 'str': value is not a number.
        const QString prefix = "json object: key '";
        QTest::newRow("int of string") << "int"
                                       << "str" << true << prefix + "str': value is not a number";
        // Being optional excuses an absent key, not a null value: with required set to false this
        // row still expects an error.
        QTest::newRow("int of null") << "int"
                                     << "nul" << false << prefix + "nul': value is not a number";
        QTest::newRow("int64 of bool") << "int64"
                                       << "bool" << true << prefix + "bool': value is not a number";
        QTest::newRow("bool of number") << "bool"
                                        << "int" << true << prefix + "int': value is not a bool";
        QTest::newRow("bool of null") << "bool"
                                      << "nul" << false << prefix + "nul': value is not a bool";
        QTest::newRow("string of number") << "string"
                                          << "int" << true << prefix + "int': value is not a string";
        QTest::newRow("string of null") << "string"
                                        << "nul" << false << prefix + "nul': value is not a string";
        QTest::newRow("object of array") << "object"
                                         << "arr" << false << prefix + "arr': value is not a json object";
        QTest::newRow("object of null required") << "object"
                                                 << "nul" << true << prefix + "nul': value is not a json object";
        QTest::newRow("object of empty string required")
            << "object"
            << "emptyStr" << true << prefix + "emptyStr': value is not a json object";
        // Only the empty string can stand in for an optional object; "text" is refused even though
        // the member is not required.
        QTest::newRow("object of text") << "object"
                                        << "str" << false << prefix + "str': value is not a json object";
        QTest::newRow("array of object") << "array"
                                         << "obj" << true << prefix + "obj': value is not a json array";
        QTest::newRow("array of null") << "array"
                                       << "nul" << false << prefix + "nul': value is not a json array";
    }
    void typeErrors()
    {
        QFETCH(QString, getter);
        QFETCH(QString, key);
        QFETCH(bool, required);
        QFETCH(QString, error);
        bool ok = true;
        QString gotError;
        const QJsonObject object = sample();
        // Stays false when a row's getter name matches no branch below, so a misspelt name fails
        // the last check instead of passing unnoticed.
        bool emptyResult = false;
        if (getter == "int")
            emptyResult = JsonUtil::getInt(object, key, required, ok, gotError) == 0;
        else if (getter == "int64")
            emptyResult = JsonUtil::getInt64(object, key, required, ok, gotError) == 0;
        else if (getter == "bool")
            emptyResult = JsonUtil::getBool(object, key, required, ok, gotError) == false;
        else if (getter == "string")
            emptyResult = JsonUtil::getString(object, key, required, ok, gotError).isEmpty();
        else if (getter == "object")
            emptyResult = JsonUtil::getObject(object, key, required, ok, gotError).isEmpty();
        else if (getter == "array")
            emptyResult = JsonUtil::getArray(object, key, required, ok, gotError).isEmpty();
        QVERIFY(!ok);
        QCOMPARE(gotError, error);
        QVERIFY(emptyResult);
    }

    // The exception among the getters: for an optional object, null and "" both read as an empty
    // object with success, while the same two values are errors in typeErrors() when the object is
    // required.
    void optionalObjectAcceptsNullAndEmptyString_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("null") << "nul";
        QTest::newRow("empty string") << "emptyStr";
    }
    void optionalObjectAcceptsNullAndEmptyString()
    {
        QFETCH(QString, key);
        bool ok = false;
        QString error = "stale";
        QVERIFY(JsonUtil::getObject(sample(), key, false, ok, error).isEmpty());
        QVERIFY(ok);
        QVERIFY(error.isEmpty());
    }

    void missingKey()
    {
        bool ok = true;
        QString error;
        QCOMPARE(JsonUtil::getString(sample(), "absent", true, ok, error), QString());
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("json object: missing key: 'absent'"));

        // The same absent key, now optional, must yield 0 with success and also wipe the text left
        // in error.
        error = "stale";
        QCOMPARE(JsonUtil::getInt(sample(), "absent", false, ok, error), 0);
        QVERIFY(ok);
        QVERIFY(error.isEmpty());
    }

    // An empty object is reported before the key is considered: the text is "json object is empty"
    // rather than the one for a missing key, whether or not the member is required.
    void emptyObjectFailsEvenForOptionalMembers()
    {
        bool ok = true;
        QString error;
        QCOMPARE(JsonUtil::getBool(QJsonObject(), "any", false, ok, error), false);
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("json object is empty"));
        ok = true;
        JsonUtil::getArray(QJsonObject(), "any", true, ok, error);
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("json object is empty"));
    }

    void toObject()
    {
        bool ok = true;
        QString error;
        // Undefined is what QJsonObject::value() returns for an absent key, and it gets a
        // different error from a value of the wrong type, such as the 3 below.
        JsonUtil::toObject(QJsonValue(QJsonValue::Undefined), ok, error);
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("json value: undefinded"));
        JsonUtil::toObject(QJsonValue(3), ok, error);
        QVERIFY(!ok);
        QCOMPARE(error, QStringLiteral("json value: is not a json object"));
        const QJsonObject object = JsonUtil::toObject(QJsonValue(QJsonObject{{"k", "v"}}), ok, error);
        QVERIFY(ok);
        QVERIFY(error.isEmpty());
        QCOMPARE(object.value("k").toString(), QStringLiteral("v"));
    }

    void toCompactStringRoundTrips()
    {
        const QJsonObject object{{"op", "dl"}, {"fullPathName", QStringLiteral(u"/tmp/ä b")}, {"n", 3}};
        const QString text = JsonUtil::toCompactString(object);
        QVERIFY(!text.contains('\n'));
        QVERIFY(!text.contains(": "));
        // QJsonObject keeps its keys sorted, so the output order is fullPathName, n, op although
        // op was inserted first; this makes an exact text comparison possible.
        QCOMPARE(text, QStringLiteral(u"{\"fullPathName\":\"/tmp/ä b\",\"n\":3,\"op\":\"dl\"}"));
        bool ok = false;
        QString error;
        QCOMPARE(JsonUtil::parseObjectFromString(text, ok, error), object);
        QVERIFY(ok);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed; the moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestJsonUtil)
#include "tst_jsonutil.moc"
