/*
 * Checks the JSON side of the password transfer objects without any network: reading a list,
 * reading a single password and writing a save body. Small helpers build valid JSON, and the
 * failure rows then spoil one detail each to pin the exact error text. A list reader joins entries
 * to folders by id, sorts them by title and also feeds the category model. The writer derives
 * folder id and category name from two flags on the transfer object.
 */
#include <QtTest>

#include "EmptyPasswordsTO.h"
#include "PasswordCategoryModel.h"

namespace {
// All values are strings here, the id and folder id included, because the reader refuses numbers
// for them.
QJsonObject entry(const QString &id, const QString &title, const QString &folderId)
{
    return QJsonObject{{"id", id},           {"title", title}, {"username", "alice"},
                       {"url", "https://x"}, {"comment", "c"}, {"folderId", folderId}};
}

// Unlike in an entry, the id of a folder is a JSON number, so the reader has to convert before it
// can match the two.
QJsonObject folder(int id, const QString &name)
{
    return QJsonObject{{"id", id}, {"name", name}, {"path", "/" + name}};
}

QJsonObject list(const QJsonArray &passwords, const QJsonArray &categories = {folder(7, "Mail"), folder(9, "Bank")})
{
    return QJsonObject{{"passwordsMax", 50}, {"categories", categories}, {"passwords", passwords}};
}
} // namespace

class TestSyncApiTransferObjects : public QObject
{
    Q_OBJECT
private slots:
    void entryFolderIds_data()
    {
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<QString>("categoryName");
        QTest::addColumn<QString>("keptFolderId");
        QTest::newRow("known") << "7"
                               << "Mail"
                               << "7";
        // The text is compared as a number, so "007" finds folder 7 and is stored as "7".
        QTest::newRow("leading zeros") << "007"
                                       << "Mail"
                                       << "7";
        QTest::newRow("unknown") << "8"
                                 << ""
                                 << "8";
        // An id that matches no folder is no error: the entry is kept with its folder id as it
        // came and an empty category name.
        QTest::newRow("not a number") << "x"
                                      << ""
                                      << "x";
    }
    void entryFolderIds()
    {
        QFETCH(QString, folderId);
        EmptyPasswordsTO passwords;
        QVERIFY2(passwords.loadFromJsonObject(list({entry("1", "A", folderId)})), qPrintable(passwords.errorString()));
        // value(0) returns a default object for an empty list, so a reader that lost the entry
        // fails the comparisons below and does not crash the test.
        const EmptyPasswordTO read = passwords.passwords().value(0);
        QTEST(read.getCategoryName(), "categoryName");
        QTEST(read.getFolderId(), "keptFolderId");
        QCOMPARE(read.getId(), QString("1"));
        QCOMPARE(read.getUsername(), QString("alice"));
    }

    void listFailures_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("error");
        QJsonObject numberFolderId = entry("1", "A", "7");
        numberFolderId.insert("folderId", 7);
        QJsonObject numberId = entry("1", "A", "7");
        numberId.insert("id", 1);
        QJsonObject noPath = folder(7, "Mail");
        noPath.remove("path");
        QJsonObject noMax = list({});
        noMax.remove("passwordsMax");
        QTest::newRow("folder id as number")
            << list({numberFolderId}) << "json object: key 'folderId': value is not a string";
        QTest::newRow("id as number") << list({numberId}) << "json object: key 'id': value is not a string";
        QTest::newRow("folder without path") << list({}, {noPath}) << "json object: missing key: 'path'";
        // A bad folder and a bad entry, both the number 5, give different messages, so the two are
        // not read the same way.
        QTest::newRow("folder not an object") << list({}, {5}) << "json object is empty";
        QTest::newRow("entry a number") << list({5}) << "json value: is not a json object";
        QTest::newRow("no passwordsMax") << noMax << "json object: missing key: 'passwordsMax'";
        QTest::newRow("no passwords") << QJsonObject{{"passwordsMax", 5}} << "json object: missing key: 'passwords'";
    }
    void listFailures()
    {
        QFETCH(QJsonObject, json);
        EmptyPasswordsTO passwords;
        QVERIFY(!passwords.loadFromJsonObject(json));
        QTEST(passwords.errorString(), "error");
        // A failed load leaves nothing half filled. Most rows carry a valid passwordsMax of 50,
        // and it still reads 0 afterwards.
        QVERIFY(passwords.passwords().isEmpty());
        QCOMPARE(passwords.passwordsMax(), 0);
    }

    // The category list may be missing. Entries then have no category name, and a lookup by name
    // returns 0 for an unknown folder.
    void listWithoutCategoriesReads()
    {
        EmptyPasswordsTO passwords;
        QVERIFY(passwords.loadFromJsonObject(
            QJsonObject{{"passwordsMax", 5}, {"passwords", QJsonArray{entry("1", "A", "7")}}}));
        QCOMPARE(passwords.passwordsMax(), 5);
        QCOMPARE(passwords.passwords().value(0).getCategoryName(), QString());
        QCOMPARE(passwords.categoryIdForName("Mail"), 0);
    }

    void sortsByCodeUnits()
    {
        EmptyPasswordsTO passwords;
        QVERIFY(passwords.loadFromJsonObject(list({entry("1", "apple", "7"), entry("2", "Zebra", "7"),
                                                   entry("3", "banana", "9"), entry("4", "Apple", "9")})));
        QStringList titles;
        for (const EmptyPasswordTO &read : passwords.passwords())
            titles.append(read.getTitle());
        // The order follows character codes, not the alphabet of a locale: A is 65, Z is 90, a is
        // 97 and b is 98, so "Zebra" comes before "apple".
        QCOMPARE(titles, QStringList({"Apple", "Zebra", "apple", "banana"}));
        QCOMPARE(passwords.passwordCountPerCategory(), (QMap<QString, int>{{"Mail", 2}, {"Bank", 2}}));
        QCOMPARE(passwords.categoryIdForName("Bank"), 9);
        // Category names are matched with their case, so "bank" counts as unknown.
        QCOMPARE(passwords.categoryIdForName("bank"), 0);
    }

    void categoryModelTakesThePrivateFolders()
    {
        EmptyPasswordsTO passwords;
        QVERIFY(passwords.loadFromJsonObject(list({entry("1", "a", "7"), entry("2", "b", "7"), entry("3", "c", "9")})));
        PasswordCategoryModel model;
        // The private safe has to be in the model before its categories are loaded; it then sits
        // at index 0, which the lookups below use.
        model.addSafe("Private", "Private", 0, true, 1);
        model.loadPrivateCategories(passwords);
        QCOMPARE(model.getIdForCategoryName(0, "Mail"), 7);
        QCOMPARE(model.getIdForCategoryName(0, "Bank"), 9);
        // "Mail" starts with two entries. The first call leaves one and returns false; the second
        // takes the last one and returns true.
        QVERIFY(!model.decreaseCategorySize(0, "Mail"));
        QVERIFY(model.decreaseCategorySize(0, "Mail"));
    }

    void singlePassword_data()
    {
        QTest::addColumn<QString>("ivText");
        QTest::newRow("lower") << "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
        QTest::newRow("upper") << "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";
    }
    void singlePassword()
    {
        QFETCH(QString, ivText);
        SinglePasswordTO single;
        QVERIFY(single.loadFromJsonObject(QJsonObject{{"id", "42"}, {"password", "beef"}, {"transportIv", ivText}}));
        QCOMPARE(single.id(), QString("42"));
        QCOMPARE(single.password(), QString("beef"));
        // Both rows must give the same 16 bytes, so upper and lower case hex digits are read
        // alike.
        QCOMPARE(single.transportIv(), QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
        SinglePasswordTO incomplete;
        // The IV is required: without it the password could not be decrypted, so the load fails as
        // a whole.
        QVERIFY(!incomplete.loadFromJsonObject(QJsonObject{{"id", "42"}, {"password", "beef"}}));
        QCOMPARE(incomplete.errorString(), QString("json object: missing key: 'transportIv'"));
    }

    void saveBody_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("categoryChanged");
        QTest::addColumn<bool>("newCategory");
        QTest::addColumn<int>("folderId");
        QTest::addColumn<bool>("namesCategory");
        QTest::addColumn<int>("sentId");
        QTest::newRow("new password") << "" << false << false << 7 << false << 0;
        QTest::newRow("edit, no move") << "42" << false << false << 7 << false << 42;
        QTest::newRow("move to existing") << "42" << true << false << 9 << false << 42;
        // Only this row has both flags set, so only here is the category named and the folder id
        // sent as 0.
        QTest::newRow("move to new") << "42" << true << true << 0 << true << 42;
        QTest::newRow("new category, not moved") << "42" << false << true << 7 << false << 42;
    }
    void saveBody()
    {
        QFETCH(QString, id);
        QFETCH(bool, categoryChanged);
        QFETCH(bool, newCategory);
        QFETCH(int, folderId);
        DravoPasswordTO to;
        to.setId(id);
        to.setTitle("T");
        to.setUsername("u");
        to.setUrl("https://x");
        to.setComment("c");
        to.setCategoryName("Travel");
        // Where the row expects 0, the object is given 7, so the 0 in the body must come from the
        // writer and not from the input.
        to.setFolderId(QString::number(folderId == 0 ? 7 : folderId));
        to.setCategoryChanged(categoryChanged);
        to.setNewCategory(newCategory);
        to.setPassword("00ff");
        to.setTransportIv("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
        const QJsonObject body = to.toJsonDocument().object();
        // An empty id is written as the number 0, while -1 would mean that the key is missing.
        QTEST(body.value("id").toInt(-1), "sentId");
        QCOMPARE(body.value("folderId").toInt(-1), folderId);
        QTEST(body.contains("categoryName"), "namesCategory");
        if (body.contains("categoryName"))
            QCOMPARE(body.value("categoryName").toString(), QString("Travel"));
        QCOMPARE(body.value("password").toString(), QString("00ff"));
        QCOMPARE(body.value("transportIv").toString(), QString("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
        // Eight keys without the category name and nine with it, so an extra or lost field is
        // noticed even if no line above looks at it.
        QCOMPARE(body.size(), 8 + (body.contains("categoryName") ? 1 : 0));
    }

    void logTextHoldsNoPassword()
    {
        DravoPasswordTO to;
        to.setId("42");
        to.setTitle("T");
        to.setPassword("00ff");
        to.setFolderId("7");
        const QString text = to.toString();
        // The whole text is compared, so adding a field to the log output means changing this line
        // too. Even the encrypted form of the password has to stay out.
        QCOMPARE(text, QString("{id:42,title:T,username:,url:,folderId:7,comment: ,}"));
        QVERIFY(!text.contains("00ff"));
    }
};

QTEST_GUILESS_MAIN(TestSyncApiTransferObjects)
#include "tst_syncapitransferobjects.moc"
