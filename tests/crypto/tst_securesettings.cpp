/*
 * Converts credential documents to stored bytes and back, using handwritten JSON for the reading
 * side and reparsed output for the writing side. The flag passed to fromBytes() and toBytes()
 * decides where the local keys live: true means attributes beside the bytes, false means inside
 * the JSON. Captured log lines show which flaws reject a whole document and which are repaired
 * with a warning. The last test merges the local keys of two documents.
 */
#include <QtTest>

#include "LogCapture.h"
#include "SecureSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
KeychainData json(const QByteArray &text)
{
    return KeychainData{text, {}};
}

// QJsonDocument gives an empty object for text that does not parse, so broken output shows up as
// missing members.
QJsonObject parse(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}
} // namespace

class TestSecureSettings : public QObject
{
    Q_OBJECT
private slots:
    void emptyBytesGiveEmptyValidDocument()
    {
        const SecureSettings document = SecureSettings::fromBytes(KeychainData(), false);
        QVERIFY(document.isValid());
        QCOMPARE(document.ts, 0);
        QVERIFY(document.credentials.isEmpty());
    }

    void unreadableBytesGiveInvalidDocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // An empty object is refused although no bytes at all are accepted: missing content is a
        // fresh start, while this is content without any known member. A lone "ts" is already
        // enough, as onlyTsGivesVersionWarningOnce() shows.
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("not json") << QByteArray("hello");
        QTest::newRow("record without pw") << QByteArray(R"({"version":2,"uclist":[{"server":"P","name":"a"}]})");
        QTest::newRow("uclist not a list") << QByteArray(R"({"version":2,"uclist":"x"})");
        QTest::newRow("version not a number") << QByteArray(R"({"version":"2"})");
        QTest::newRow("key without id") << QByteArray(R"({"version":2,"localKeys":[{"key":"k"}]})");
    }
    void unreadableBytesGiveInvalidDocument()
    {
        QFETCH(QByteArray, bytes);
        LogCapture log;
        const SecureSettings document = SecureSettings::fromBytes(json(bytes), false);
        QVERIFY(!document.isValid());
        QCOMPARE(log.count("Failed to parse JSON: "), 1);
    }

    void roundTripKeepsEverything()
    {
        SecureSettings document;
        document.ts = 1700000000;
        UserCredential alice("PROD", "alice", "a1b2", "c3d4");
        alice.setBiometric(true);
        document.credentials.insert({"PROD", "alice"}, alice);
        // Password and last field are empty here, so the record has to survive with nothing in
        // them.
        document.credentials.insert({"PROD", "bob"}, UserCredential("PROD", "bob", "", ""));
        document.localKeys.insert(12, "k12");
        document.localKeys.insert(7, "k7");
        for (const bool attributeForm : {false, true}) {
            const KeychainData data = SecureSettings::toBytes(document, attributeForm);
            QCOMPARE(parse(data.bytes).contains("localKeys"), !attributeForm);
            // The two attributes are the local keys 7 and 12; in the JSON form the attributes stay
            // empty.
            QCOMPARE(data.attributes.size(), attributeForm ? 2 : 0);
            const SecureSettings back = SecureSettings::fromBytes(data, attributeForm);
            QVERIFY(back.isValid());
            QCOMPARE(back.ts, document.ts);
            QCOMPARE(back.localKeys, document.localKeys);
            QCOMPARE(back.credentials.size(), 2);
            QCOMPARE(back.credentials.value({"PROD", "alice"}).tnrl(), QStringLiteral("c3d4"));
            QVERIFY(back.credentials.value({"PROD", "alice"}).biometric());
            // The test never sets this on the original document, only the flag on alice's record,
            // so the user's name and server must be derived from that record.
            QVERIFY(back.hasBiometricUser);
            QCOMPARE(back.biometricName, QStringLiteral("alice"));
            QCOMPARE(back.biometricServer, QStringLiteral("PROD"));
        }
    }

    void jsonFormIsAsSpecifiedForOtherReaders()
    {
        SecureSettings document;
        document.ts = 5;
        document.credentials.insert({"S", "n"}, UserCredential("S", "n", "", ""));
        document.localKeys.insert(3, "x");
        const QJsonObject object = parse(SecureSettings::toBytes(document, false).bytes);
        QCOMPARE(object.value("version").toInt(), 2);
        QCOMPARE(object.value("ts").toInt(), 5);
        const QJsonObject record = object.value("uclist").toArray().at(0).toObject();
        QCOMPARE(record.value("pw").toString(), QString());
        // toString() above gives an empty text for a missing member too, so this line is what
        // proves that an empty password is written out. An empty tnrl, in contrast, is left out.
        QVERIFY(record.contains("pw"));
        QVERIFY(!record.contains("tnrl"));
        // The default of true would come back for a missing member, so this passes only if false
        // is written explicitly.
        QCOMPARE(record.value("biometric").toBool(true), false);
        QCOMPARE(object.value("localKeys").toArray().at(0).toObject(), (QJsonObject{{"id", 3}, {"key", "x"}}));
    }

    void onlyTsGivesVersionWarningOnce()
    {
        LogCapture log;
        const SecureSettings first = SecureSettings::fromBytes(json(R"({"ts":42})"), false);
        // A missing version is read as 0 and merely warned about; the document remains usable.
        QVERIFY(first.isValid());
        QCOMPARE(first.ts, 42);
        QVERIFY(log.contains("SecureSettings::loadJsonObject: loaded version = 0, expected = 2"));
        // The two loads share no document, so the warning is remembered outside of them. An
        // earlier test in this program that triggered it would use it up and make this one fail.
        SecureSettings::fromBytes(json(R"({"ts":43})"), false);
        QCOMPARE(log.count("loaded version"), 1);
    }

    void recordWithEmptyNameIsDropped()
    {
        LogCapture log;
        // An empty name costs only its own record, whereas a record without the "pw" member makes
        // the whole document invalid.
        const SecureSettings document = SecureSettings::fromBytes(
            json(R"({"version":2,"uclist":[{"server":"P","name":"","pw":""},{"server":"P","name":"b","pw":"x"}]})"),
            false);
        QVERIFY(document.isValid());
        QCOMPARE(document.credentials.keys(), (QList<SecureSettings::CredentialKey>{{"P", "b"}}));
        QVERIFY(log.contains("missing server ID or account name - dropping a record"));
    }

    void brokenBiometricRecordRecoversToTheOther()
    {
        LogCapture log;
        // The record carrying the flag is dropped for its empty name. Just one other record is
        // left, so the flag can move to carol without any doubt.
        const SecureSettings document = SecureSettings::fromBytes(
            json(R"({"version":2,"uclist":[{"server":"P","name":"","pw":"","biometric":true},)"
                 R"({"server":"P","name":"carol","pw":"x"}]})"),
            false);
        QVERIFY(document.isValid());
        QVERIFY(document.hasBiometricUser);
        QCOMPARE(document.biometricName, QStringLiteral("carol"));
        QCOMPARE(document.credentials.size(), 1);
        QVERIFY(document.credentials.value({"P", "carol"}).biometric());
        QVERIFY(log.contains("SecureSettings::loadJsonObject: loaded biometric user as the other user"));
    }

    void brokenBiometricRecordAmongThreeIsDisabled()
    {
        LogCapture log;
        // After the drop two candidates remain, c and d, and nothing tells which one was meant.
        // The flag is therefore given to neither, while both credentials are kept.
        const SecureSettings document = SecureSettings::fromBytes(
            json(R"({"version":2,"uclist":[{"server":"P","name":"","pw":"","biometric":true},)"
                 R"({"server":"P","name":"c","pw":"x"},{"server":"P","name":"d","pw":"y"}]})"),
            false);
        QVERIFY(document.isValid());
        QVERIFY(!document.hasBiometricUser);
        QCOMPARE(document.credentials.size(), 2);
        for (const UserCredential &record : document.credentials)
            QVERIFY(!record.biometric());
        QVERIFY(log.contains("irrecoverable, disabling"));
    }

    void twoBiometricUsersKeepTheirFlags()
    {
        LogCapture log;
        SecureSettings document = SecureSettings::fromBytes(
            json(R"({"version":2,"uclist":[{"server":"P","name":"a","pw":"","biometric":true},)"
                 R"({"server":"P","name":"b","pw":"","biometric":true}]})"),
            false);
        QVERIFY(log.contains("SecureSettings::loadJsonObject: multiple biometric users"));
        // Of the two flagged records the later one, b, supplies the name; the flag on a stays in
        // its record.
        QCOMPARE(document.biometricName, QStringLiteral("b"));
        QVERIFY(document.credentials.value({"P", "a"}).biometric());
        // Called only for its warning, so the result is dropped: both flags are still set when the
        // document is written.
        SecureSettings::toBytes(document, false);
        QVERIFY(log.contains("SecureSettings::toJsonObject: multiple biometric users"));
    }

    void localKeysThatAreNoListAreIgnored()
    {
        // Local keys of the wrong type are treated as none, unlike a "uclist" of the wrong type,
        // which makes the document invalid.
        const SecureSettings document = SecureSettings::fromBytes(json(R"({"version":2,"localKeys":"x"})"), false);
        QVERIFY(document.isValid());
        QVERIFY(document.localKeys.isEmpty());
    }

    void attributesBecomeLocalKeys()
    {
        // Key 7 is in the JSON as well, with another value; in attribute form the attribute must
        // win.
        KeychainData data = json(R"({"version":2,"localKeys":[{"id":7,"key":"from json"}]})");
        data.attributes.insert("7", "k7");
        data.attributes.insert("12", "k12");
        // The name is not a number and toInt() gives 0 for such text, so this value ends up under
        // id 0.
        data.attributes.insert("x", "kx");
        const SecureSettings document = SecureSettings::fromBytes(data, true);
        QCOMPARE(document.localKeys, (QMap<qint32, QString>{{0, "kx"}, {7, "k7"}, {12, "k12"}}));
    }

    void mergeLocalKeys_data()
    {
        QTest::addColumn<int>("otherTs");
        QTest::addColumn<QString>("key2");
        // Only key 2 is in both documents. With timestamps 10 and 20 the other document's "c"
        // wins; with 10 and 10 the own "b" stays.
        QTest::newRow("other newer") << 20 << "c";
        QTest::newRow("equal ts") << 10 << "b";
    }
    void mergeLocalKeys()
    {
        QFETCH(int, otherTs);
        QFETCH(QString, key2);
        SecureSettings mine;
        mine.ts = 10;
        mine.localKeys = {{1, "a"}, {2, "b"}};
        SecureSettings other;
        other.ts = otherTs;
        other.localKeys = {{2, "c"}, {3, "d"}};
        mine.mergeLocalKeys(other);
        const QMap<qint32, QString> expected{{1, "a"}, {2, key2}, {3, "d"}};
        QCOMPARE(mine.localKeys, expected);
        // The merge works in both directions: the argument is changed too and ends with the same
        // three keys.
        QCOMPARE(other.localKeys, expected);
        // The own timestamp stays at 10 even when the other is 20, so merging keys does not make
        // the document look newer.
        QCOMPARE(mine.ts, 10);
    }
};

QTEST_GUILESS_MAIN(TestSecureSettings)
#include "tst_securesettings.moc"
