// The share-link request and result objects: their JSON forms, what their readers accept and the texts they
// give for what they refuse.
#include <QJsonArray>
#include <QtTest>

#include "DeepLinkResultTO.h"
#include "SafeObjectRequestTO.h"

// Checks both transfer objects by passing JSON through them, with no server involved. The request
// tests write an object and read the result into a second one, so writer and reader must agree.
// The reader tests are table driven: a slot ending in _data fills rows, and Qt Test runs the slot
// of the matching name once per row. The reader tests start from an object that already holds
// values, which shows whether refused input leaves them alone. Each slot builds its own objects,
// so the tests do not depend on their order.
class TestDeepLinkTransferObjects : public QObject
{
    Q_OBJECT

private slots:
    void requestFormCarriesIdsAsIntegersAndActionsInOrder()
    {
        // The first id is 2^53 + 1, the smallest positive integer a double cannot hold; passed
        // through one it would come back as 9007199254740992. The other two ids differ as well, so
        // swapped fields would be noticed.
        const SafeObjectRequestTO request(9007199254740993LL, 12, 345, QStringLiteral("/Projects/a.txt"),
                                          {"open", "preview", "download"});
        // Compact form puts no space after the colon, which the text search below relies on.
        const QByteArray json = request.toJsonDocument().toJson(QJsonDocument::Compact);
        // Above 2^53 an id survives only as an integer.
        QVERIFY2(json.contains("\"safeId\":9007199254740993"), json.constData());
        const QJsonObject object = request.toJsonObject();
        QCOMPARE(object.value("actions").toArray(), (QJsonArray{"open", "preview", "download"}));
        const QJsonObject safeObject = object.value("safeObject").toObject();
        // QJsonObject returns its keys sorted, so this list is alphabetical, and one extra key
        // would also fail the comparison.
        QCOMPARE(safeObject.keys(), (QStringList{"id", "path", "rootFolderId", "safeId"}));
        QCOMPARE(safeObject.value("path").toString(), QStringLiteral("/Projects/a.txt"));

        SafeObjectRequestTO read;
        QVERIFY2(read.loadFromJsonObject(object), qPrintable(read.errorString()));
        QCOMPARE(read.safeId(), 9007199254740993LL);
        QCOMPARE(read.rootFolderId(), 12);
        QCOMPARE(read.id(), 345);
        QCOMPARE(read.path(), request.path());
        QCOMPARE(read.actions(), request.actions());
    }

    void requestWithoutActionsLeavesThemOut()
    {
        const SafeObjectRequestTO request(1, 2, 3, QStringLiteral("/"), {});
        // Looks for the key itself, since reading the value would give an empty array both for a
        // missing key and for an empty list.
        QVERIFY(!request.toJsonObject().contains("actions"));
    }

    void requestReaderRefuses_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("error");
        // A valid safeObject from which the rows are made. Each row has a single defect, so the
        // expected text can have only one cause.
        const QJsonObject whole{{"safeId", 1}, {"rootFolderId", 2}, {"id", 3}, {"path", "/a"}};
        QJsonObject noPath = whole;
        noPath.remove("path");
        QJsonObject textId = whole;
        textId.insert("id", "3");
        QTest::newRow("no safeObject") << QJsonObject{{"actions", QJsonArray{}}}
                                       << "json object: missing key: 'safeObject'";
        QTest::newRow("no path") << QJsonObject{{"safeObject", noPath}} << "json object: missing key: 'path'";
        QTest::newRow("id as text") << QJsonObject{{"safeObject", textId}}
                                    << "json object: key 'id': value is not a number";
        // The safeObject is complete here, so the reader gets past it and must still refuse the
        // whole request because of the actions.
        QTest::newRow("actions not an array") << QJsonObject{{"safeObject", whole}, {"actions", "open"}}
                                              << "json object: key 'actions': value is not a json array";
    }
    void requestReaderRefuses()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, error);
        SafeObjectRequestTO request(7, 8, 9, QStringLiteral("/kept"), {"open"});
        QVERIFY(!request.loadFromJsonObject(json));
        QCOMPARE(request.errorString(), error);
        // In the actions row the JSON holds a valid id 3, yet 9 must remain: nothing may be
        // assigned until everything has been checked.
        QCOMPARE(request.id(), 9);
        QCOMPARE(request.path(), QStringLiteral("/kept"));
    }

    void resultReader_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("preview");
        // An empty error column means that the reader must accept the data.
        QTest::newRow("id and url only") << QJsonObject{{"deepLinkId", "d1"}, {"url", "u"}} << "" << "";
        // Empty text counts as no action URLs, while other wrong types, such as the number 4
        // below, are refused.
        QTest::newRow("actionUrls empty text") << QJsonObject{{"deepLinkId", "d1"}, {"url", "u"}, {"actionUrls", ""}}
                                               << "" << "";
        QTest::newRow("actionUrls null")
            << QJsonObject{{"deepLinkId", "d1"}, {"url", "u"}, {"actionUrls", QJsonValue::Null}} << "" << "";
        QTest::newRow("preview only")
            << QJsonObject{{"deepLinkId", "d1"}, {"url", "u"}, {"actionUrls", QJsonObject{{"preview", "p"}}}} << ""
            << "p";
        // An empty object has its own message and is not reported as a missing deepLinkId.
        QTest::newRow("empty data") << QJsonObject() << "json object is empty" << "";
        QTest::newRow("no id") << QJsonObject{{"url", "u"}} << "json object: missing key: 'deepLinkId'" << "";
        QTest::newRow("url a number") << QJsonObject{{"deepLinkId", "d1"}, {"url", 3}}
                                      << "json object: key 'url': value is not a string" << "";
        QTest::newRow("actionUrls a number") << QJsonObject{{"deepLinkId", "d1"}, {"url", "u"}, {"actionUrls", 4}}
                                             << "json object: key 'actionUrls': value is not a json object" << "";
        // The fault sits one level down, after a valid id and url; the old id must survive this
        // too.
        QTest::newRow("open a number")
            << QJsonObject{{"deepLinkId", "d1"}, {"url", "u"}, {"actionUrls", QJsonObject{{"open", 5}}}}
            << "json object: key 'open': value is not a string" << "";
    }
    void resultReader()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, error);
        QFETCH(QString, preview);
        DeepLinkResultTO result(QStringLiteral("before"));
        // Covers both outcomes: true is expected exactly when the row names no error.
        QCOMPARE(result.loadFromJsonObject(data), error.isEmpty());
        QCOMPARE(result.errorString(), error);
        if (error.isEmpty()) {
            QCOMPARE(result.deepLinkId(), QStringLiteral("d1"));
            QCOMPARE(result.previewUrl(), preview);
        } else {
            QCOMPARE(result.deepLinkId(), QStringLiteral("before"));
        }
    }

    void resultFormHoldsOnlyTheActionsThatAreSet()
    {
        DeepLinkResultTO bare;
        QVERIFY(bare.loadFromJsonObject({{"deepLinkId", "d"}, {"url", "u"}}));
        // Compares the whole object, so an empty actionUrls entry would fail as well.
        QCOMPARE(bare.toJsonObject(), (QJsonObject{{"deepLinkId", "d"}, {"url", "u"}}));
        DeepLinkResultTO preview;
        QVERIFY(preview.loadFromJsonObject(
            {{"deepLinkId", "d"}, {"url", "u"}, {"actionUrls", QJsonObject{{"preview", "p"}, {"open", ""}}}}));
        // The open URL was read as empty text, and such an action is not written back.
        QCOMPARE(preview.toJsonObject().value("actionUrls").toObject(), (QJsonObject{{"preview", "p"}}));
    }
};

QTEST_GUILESS_MAIN(TestDeepLinkTransferObjects)
#include "tst_deeplinktransferobjects.moc"
