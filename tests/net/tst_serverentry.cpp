/*
 * Checks how a ServerEntry is read from and written to JSON, both as an object and as bytes. The
 * rule behind the tests is that loading takes over a whole element or nothing: on failure
 * errorString tells why and the earlier values stay. The helpers supply a valid element and a
 * filled entry to start from.
 */
#include <QtTest>

#include <QJsonObject>

#include "ServerEntry.h"

namespace {
QJsonObject completeElement()
{
    return QJsonObject{{"prefix", "PROD"},
                       {"group", "PROD"},
                       {"name", "Kelvara"},
                       {"url", "https://sync.example.test:443"},
                       {"deeplinks_hostname", "https://app.example.test"},
                       {"ssl", true}};
}

// The texts differ from those in completeElement, so a field overwritten by a failed load would
// show up.
ServerEntry previousEntry()
{
    return ServerEntry(QStringLiteral("OLD"), QStringLiteral("OLDG"), QStringLiteral("Old"),
                       QStringLiteral("https://old.test"), QStringLiteral("deep.old.test"), true);
}
} // namespace

class TestServerEntry : public QObject
{
    Q_OBJECT
private slots:
    void readsCompleteElement()
    {
        ServerEntry entry;
        QVERIFY(entry.loadFromJsonObject(completeElement()));
        QCOMPARE(entry.prefix(), QStringLiteral("PROD"));
        QCOMPARE(entry.group(), QStringLiteral("PROD"));
        QCOMPARE(entry.name(), QStringLiteral("Kelvara"));
        QCOMPARE(entry.url(), QStringLiteral("https://sync.example.test:443"));
        QCOMPARE(entry.deeplinks_hostname(), QStringLiteral("https://app.example.test"));
        QVERIFY(entry.ssl());
        QVERIFY(entry.errorString().isEmpty());
        QCOMPARE(entry.toJsonObject(), completeElement());
    }

    // An absent host is read as empty and left out when writing, so the element comes back equal
    // instead of gaining an empty key.
    void optionalDeepLinkHostStaysOutOfJson()
    {
        QJsonObject element = completeElement();
        element.remove("deeplinks_hostname");
        ServerEntry entry;
        QVERIFY(entry.loadFromJsonObject(element));
        QVERIFY(entry.deeplinks_hostname().isEmpty());
        QVERIFY(!entry.toJsonObject().contains("deeplinks_hostname"));
        QCOMPARE(entry.toJsonObject(), element);
    }

    void failureLeavesFieldsUnchanged_data()
    {
        QTest::addColumn<QJsonObject>("element");
        QTest::addColumn<QString>("error");

        // Everything but ssl is valid here, so a loader that stored fields while reading would
        // already have replaced the prefix, group and url before failing.
        QJsonObject noSsl = completeElement();
        noSsl.remove("ssl");
        QTest::newRow("ssl missing") << noSsl << "json object: missing key: 'ssl'";

        QJsonObject numericGroup = completeElement();
        numericGroup["group"] = 7;
        QTest::newRow("group a number") << numericGroup << "json object: key 'group': value is not a string";

        QJsonObject noUrl = completeElement();
        noUrl.remove("url");
        QTest::newRow("url missing") << noUrl << "json object: missing key: 'url'";

        QTest::newRow("empty object") << QJsonObject() << "json object is empty";
    }

    void failureLeavesFieldsUnchanged()
    {
        QFETCH(QJsonObject, element);
        QFETCH(QString, error);

        ServerEntry entry = previousEntry();
        QVERIFY(!entry.loadFromJsonObject(element));
        QCOMPARE(entry.errorString(), error);
        QCOMPARE(entry.prefix(), QStringLiteral("OLD"));
        QCOMPARE(entry.group(), QStringLiteral("OLDG"));
        QCOMPARE(entry.url(), QStringLiteral("https://old.test"));
        QCOMPARE(entry.deeplinks_hostname(), QStringLiteral("deep.old.test"));
    }

    void bytesRoundTrip()
    {
        const ServerEntry source(QStringLiteral("LOCALDEV"), QStringLiteral("LDEV"), QStringLiteral("LocalDev"),
                                 QStringLiteral("https://host:8443"), QString(), false);
        const QJsonObject json = source.toJsonObject();
        // A false flag has to be written out, because loading an element without ssl fails. A
        // missing key would give an undefined value, which is not equal to false.
        QCOMPARE(json.value("ssl"), QJsonValue(false));
        QVERIFY(!json.contains("deeplinks_hostname"));

        ServerEntry copy;
        QVERIFY(copy.fromBytes(source.toBytes(QJsonDocument::Compact)));
        QCOMPARE(copy.toJsonObject(), json);
    }

    void unparsableBytesReportParseError()
    {
        ServerEntry entry = previousEntry();
        QVERIFY(!entry.fromBytes("{ not json"));
        // Only the start is compared; the detail after the prefix is left open. The old prefix
        // checked next shows that a syntax error changes no more than a bad element does.
        QVERIFY(entry.errorString().startsWith("json document parse error: "));
        QCOMPARE(entry.prefix(), QStringLiteral("OLD"));
    }
};

QTEST_GUILESS_MAIN(TestServerEntry)
#include "tst_serverentry.moc"
