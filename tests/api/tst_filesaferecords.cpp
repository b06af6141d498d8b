/*
 * Feeds hand-built JSON to the safe and object records and checks what they read, what they refuse
 * and what they keep after a refusal. The helpers give a complete record, and a test then changes
 * a single key, so a failure points to that key. The list tests go on to sorting, counting and the
 * folder tree built from object paths. A function ending in _data supplies the rows for the test
 * of the same name. No service is involved, and the tests share no state.
 */
#include <QtTest>

#include <QJsonArray>
#include <QStandardItemModel>

#include "FilesafeObjectsTO.h"
#include "FilesafesTO.h"
#include "LogCapture.h"
#include "RemoteFolderTree.h"

namespace {

// A safe that loads without errors. It leaves out display_safe_name, safeId and
// passwordSafe4TeamsEnabled, so tests that load it unchanged also show that those three keys are
// optional. The name feeds the id: "Team" gives "s-Team".
QJsonObject safe(const QString &type, const QString &name)
{
    return QJsonObject{
        {"safe_id", "s-" + name},
        {"safe_type", type},
        {"safe_name", name},
        {"access", "rw"},
        {"storage_quota", 100},
        {"storage_used", 5},
        {"expiry_date", "2999-01-01 00:00:00"},
        {"has_trash", true},
        {"root_folder_id", "r"},
        {"role_type", 2},
        {"last_mod", "e-17"},
    };
}

// Works on its own copy, so the record passed in stays as it was. An undefined value takes the key
// out, which lets one data column hold both "key missing" and "key has the wrong value".
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// Without an id the record gets "id" plus its path, for example "id/a/b", so records with
// different paths also have different ids. The offset in mtime is deliberate: 12:00 at +0200 must
// come out as 10:00 UTC.
QJsonObject record(const QString &path, const QString &type, const QString &id = QString())
{
    return QJsonObject{{"object_id", id.isEmpty() ? "id" + path : id},
                       {"path", path},
                       {"size", 12},
                       {"mtime", "2024-05-01 12:00:00+0200"},
                       {"access", "rw"},
                       {"type", type},
                       {"checksum", "sha256:ab"}};
}

// Wraps the records under the key that FilesafeObjectsTO reads; the array keeps its order, which
// later decides the order of siblings in the tree.
QJsonObject objectList(const QJsonArray &records)
{
    return QJsonObject{{"filesafe_objects", records}};
}

// The tree as text: each item's name, its children in brackets.
QString describe(const QStandardItem *item)
{
    QString text = item->text();
    QStringList children;
    // Children are visited in row order, so the text fixes the order of siblings as well as the
    // nesting. A leaf gets no brackets.
    for (int row = 0; row < item->rowCount(); ++row)
        children << describe(item->child(row));
    if (!children.isEmpty())
        text += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    return text;
}

} // namespace

// The slots can run alone or in any order, because each one builds the records and lists it looks
// at.
class TestFilesafeRecords : public QObject
{
    Q_OBJECT
private slots:
    void safeFieldsAreRead()
    {
        QJsonObject data = safe("TEAMSAFE", "Team");
        data.insert("display_safe_name", "Our team");
        // Fractions are cut off, not rounded: 1.9 must be read as 1.
        data.insert("storage_quota", 1.9);
        // This nested object is a different thing from the safe_id string. Its id goes to
        // passwordSafeId and its type decides teamSafe, while safe_id fills the member safeId.
        data.insert("safeId", QJsonObject{{"id", 77}, {"type", "TEAM"}});
        data.insert("passwordSafe4TeamsEnabled", true);
        FilesafeTO to;
        QVERIFY2(to.loadFromJsonObject(data), qPrintable(to.errorString()));
        QCOMPARE(to.safeId, QStringLiteral("s-Team"));
        QCOMPARE(to.safeType, QStringLiteral("TEAMSAFE"));
        QCOMPARE(to.displaySafeName, QStringLiteral("Our team"));
        QCOMPARE(to.storageQuota, 1);
        QCOMPARE(to.storageUsed, 5);
        QVERIFY(to.hasTrash);
        QCOMPARE(to.rootFolderId, QStringLiteral("r"));
        QCOMPARE(to.roleType, 2);
        QCOMPARE(to.lastMod, QStringLiteral("e-17"));
        QCOMPARE(to.passwordSafeId, 77);
        QCOMPARE(to.teamSafe, 1);
        QVERIFY(to.passwordSafe4TeamsEnabled);
        QVERIFY(to.errorString().isEmpty());
    }

    // A display name that is absent, empty or of the wrong type is no reason to refuse the safe;
    // safe_name is shown in its place.
    void displayNameFallsBackToName_data()
    {
        QTest::addColumn<QJsonValue>("displayName");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty") << QJsonValue("");
        QTest::newRow("number") << QJsonValue(5);
    }

    void displayNameFallsBackToName()
    {
        QFETCH(QJsonValue, displayName);
        FilesafeTO to;
        QVERIFY(to.loadFromJsonObject(with(safe("PRIVATE", "Mine"), "display_safe_name", displayName)));
        QCOMPARE(to.displaySafeName, QStringLiteral("Mine"));
    }

    // Four forms of "no link" (missing, null, empty object, empty string) are accepted and leave
    // -1 and 1 in place. A link that is there must be an object with both id and type. The type is
    // compared exactly, so "team" gives teamSafe 0 just as "PRIVATE" does. Since 1 is also the
    // value without a link, teamSafe has to be read together with passwordSafeId.
    void linkedPasswordSafe_data()
    {
        QTest::addColumn<QJsonValue>("safeId");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("passwordSafeId");
        QTest::addColumn<int>("teamSafe");
        QTest::addColumn<QString>("log");
        const QString missing = "FilesafeTO::loadFromJsonObject: SafeId missing, that's ok";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true << -1 << 1 << missing;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true << -1 << 1 << missing;
        QTest::newRow("empty object") << QJsonValue(QJsonObject()) << true << -1 << 1 << missing;
        QTest::newRow("empty string") << QJsonValue("") << true << -1 << 1 << missing;
        QTest::newRow("private safe") << QJsonValue(QJsonObject{{"id", 3}, {"type", "PRIVATE"}}) << true << 3 << 0
                                      << "";
        QTest::newRow("type case differs")
            << QJsonValue(QJsonObject{{"id", 3}, {"type", "team"}}) << true << 3 << 0 << "";
        // The id in this row is readable, yet passwordSafeId must stay -1: half a link is not
        // taken over.
        QTest::newRow("no type") << QJsonValue(QJsonObject{{"id", 3}}) << false << -1 << 1
                                 << "FilesafeTO::loadFromJsonObject: Failed to load type from safeIdObj";
        QTest::newRow("no id") << QJsonValue(QJsonObject{{"type", "TEAM"}}) << false << -1 << 1
                               << "FilesafeTO::loadFromJsonObject: Failed to load id from safeIdObj";
        QTest::newRow("number") << QJsonValue(12) << false << -1 << 1
                                << "FilesafeTO::loadFromJsonObject: Failed to load safeId object";
    }

    void linkedPasswordSafe()
    {
        QFETCH(QJsonValue, safeId);
        QFETCH(bool, accepted);
        QFETCH(int, passwordSafeId);
        QFETCH(int, teamSafe);
        QFETCH(QString, log);
        // Has to exist before the load, since the message is written while loading.
        LogCapture capture;
        FilesafeTO to;
        QCOMPARE(to.loadFromJsonObject(with(safe("TEAMSAFE", "T"), "safeId", safeId)), accepted);
        QCOMPARE(to.passwordSafeId, passwordSafeId);
        QCOMPARE(to.teamSafe, teamSafe);
        // An empty log column means that the log is not looked at, not that it must be silent.
        if (!log.isEmpty())
            QCOMPARE(capture.count(log), 1);
        // safe_id itself is valid in the refused rows, so an empty safeId shows that nothing was
        // stored before the link had been checked.
        if (!accepted)
            QVERIFY(to.safeId.isEmpty());
    }

    // In contrast to the optional keys, a missing or wrongly typed value here refuses the whole
    // safe, and the message names the key. An object without any keys has a message of its own.
    void rejectedSafes_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QJsonObject() << "json object is empty";
        QTest::newRow("no safe_id") << with(safe("PRIVATE", "p"), "safe_id", QJsonValue::Undefined)
                                    << "json object: missing key: 'safe_id'";
        QTest::newRow("has_trash as number")
            << with(safe("PRIVATE", "p"), "has_trash", 1) << "json object: key 'has_trash': value is not a bool";
        QTest::newRow("last_mod missing")
            << with(safe("PRIVATE", "p"), "last_mod", QJsonValue::Undefined) << "json object: missing key: 'last_mod'";
    }

    void rejectedSafes()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, error);
        FilesafeTO to;
        // Marks the record before the load. The rows with a bad has_trash or last_mod carry a
        // valid safe_name "p", so finding "before" afterwards proves that a refused load leaves
        // earlier values alone.
        to.safeName = QStringLiteral("before");
        QVERIFY(!to.loadFromJsonObject(data));
        QCOMPARE(to.errorString(), error);
        QCOMPARE(to.safeName, QStringLiteral("before"));
    }

    // The string "true" is not a bool. For this optional flag that means off, whereas has_trash
    // with a wrong type refuses the safe.
    void passwordFlagOfAnotherTypeReadsAsOff()
    {
        FilesafeTO to;
        QVERIFY(to.loadFromJsonObject(with(safe("PRIVATE", "p"), "passwordSafe4TeamsEnabled", "true")));
        QVERIFY(!to.passwordSafe4TeamsEnabled);
    }

    // The type comes first, then the name within a type. "B" ahead of "a" shows that names are
    // compared with regard to case. ARCHIVE y ahead of OTHER x follows neither the input order nor
    // the names, so the type decides there too.
    void listIsSortedForDisplay()
    {
        const QJsonArray safes{safe("INBOX", "b"), safe("PRIVATE", "z"), safe("TEAMSAFE", "a"), safe("TEAMSAFE", "B"),
                               safe("OTHER", "x"), safe("MAIL_IN", "m"), safe("ARCHIVE", "y")};
        FilesafesTO list;
        QVERIFY2(list.loadFromJsonObject(QJsonObject{{"filesafes", safes}}), qPrintable(list.errorString()));
        QStringList order;
        for (const FilesafeTO &to : list.filesafes)
            order << to.safeType + QLatin1Char(' ') + to.safeName;
        QCOMPARE(order, QStringList(
                            {"PRIVATE z", "TEAMSAFE B", "TEAMSAFE a", "MAIL_IN m", "INBOX b", "ARCHIVE y", "OTHER x"}));
    }

    void listFailures_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty data") << QJsonObject() << "json object is empty";
        QTest::newRow("empty element") << QJsonObject{{"filesafes", QJsonArray{QJsonObject()}}}
                                       << "json object is empty";
        QTest::newRow("element no object")
            << QJsonObject{{"filesafes", QJsonArray{5}}} << "json value: is not a json object";
        // The first element is fine and the second is not; the list must not end up holding the
        // first one alone.
        QTest::newRow("second element bad")
            << QJsonObject{{"filesafes", QJsonArray{safe("PRIVATE", "p"), with(safe("INBOX", "i"), "role_type", "x")}}}
            << "json object: key 'role_type': value is not a number";
    }

    void listFailures()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, error);
        FilesafesTO list;
        // Fills the list first, so that the failing load has something to destroy. A list is
        // replaced as a whole or not at all, which is why "kept" must still be there.
        QVERIFY(list.loadFromJsonObject(QJsonObject{{"filesafes", QJsonArray{safe("PRIVATE", "kept")}}}));
        QVERIFY(!list.loadFromJsonObject(data));
        QCOMPARE(list.errorString(), error);
        QCOMPARE(list.filesafes.size(), 1);
        QCOMPARE(list.filesafes.first().safeName, QStringLiteral("kept"));
    }

    // An empty array is a valid answer meaning no safes; an object without the key, as in the row
    // "empty data" above, is an error.
    void emptyListIsAccepted()
    {
        FilesafesTO list;
        QVERIFY(list.loadFromJsonObject(QJsonObject{{"filesafes", QJsonArray()}}));
        QVERIFY(list.filesafes.isEmpty());
    }

    // A date that is empty or cannot be read counts as expired. The future date is computed when
    // the test runs, and two days leave room for a time zone being read differently.
    void expiry_data()
    {
        QTest::addColumn<QString>("expiryDate");
        QTest::addColumn<bool>("expired");
        QTest::newRow("past") << "2001-02-03 04:05:06" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("unreadable") << "soon" << true;
        QTest::newRow("future") << QDateTime::currentDateTime().addDays(2).toString(
                                       QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                << false;
    }

    void expiry()
    {
        QFETCH(QString, expiryDate);
        QFETCH(bool, expired);
        FilesafeTO to;
        QVERIFY(to.loadFromJsonObject(with(safe("PRIVATE", "p"), "expiry_date", expiryDate)));
        QCOMPARE(to.isExpired(), expired);
    }

    void objectRecordIsRead()
    {
        QJsonObject data = record("/Music/Live", "d", "o1");
        // Sizes lose their fraction as well, so 12.7 becomes 12.
        data.insert("size", 12.7);
        RemoteObjectRecord to;
        QVERIFY(to.loadFromJsonObject(data));
        QCOMPARE(to.objectId, QStringLiteral("o1"));
        QCOMPARE(to.size, 12);
        QCOMPARE(to.fileName(), QStringLiteral("Live"));
        const FsObject fs = to.toFsObject();
        QCOMPARE(fs.objectId(), QStringLiteral("o1"));
        QCOMPARE(fs.path(), QStringLiteral("/Music/Live"));
        QCOMPARE(fs.size(), 12);
        // The record knows the remote time alone, so the local time stays null. The parent id
        // stays empty for the same reason: the record has just a path.
        QVERIFY(fs.localMtime().isNull());
        QCOMPARE(fs.remoteMtime(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(fs.type(), QStringLiteral("d"));
        QCOMPARE(fs.checksum(), QStringLiteral("sha256:ab"));
        QVERIFY(fs.parentId().isEmpty());
    }

    // A time that cannot be read does not refuse the record. It loads, and the converted object
    // carries an invalid remote time that callers have to expect.
    void unreadableMtimeGivesInvalidTime()
    {
        RemoteObjectRecord to;
        QVERIFY(to.loadFromJsonObject(with(record("/a", "f"), "mtime", "yesterday")));
        const FsObject fs = to.toFsObject();
        QVERIFY(!fs.remoteMtime().isValid());
        QVERIFY(fs.localMtime().isNull());
    }

    // The path arrives as "U" followed by a combining diaeresis and must leave as the single
    // character. As plain strings the two spellings are unequal, so comparing paths depends on
    // this step.
    void pathIsNormalisedInFsObject()
    {
        RemoteObjectRecord to;
        QVERIFY(to.loadFromJsonObject(record(QStringLiteral("/U\u0308bersicht"), "f")));
        QCOMPARE(to.toFsObject().path(), QStringLiteral("/\u00dcbersicht"));
    }

    // The folder may come with or without its leading slash, and an empty folder stands for the
    // root. A path counts as under itself but is not its own direct child.
    void pathRelations_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("under");
        QTest::addColumn<bool>("directChild");
        QTest::newRow("child of /Music") << "/Music/Live"
                                         << "/Music" << true << true;
        QTest::newRow("child of Music") << "/Music/Live"
                                        << "Music" << true << true;
        QTest::newRow("under root") << "/Music/Live"
                                    << "/" << true << false;
        QTest::newRow("under empty") << "/Music/Live"
                                     << "" << true << false;
        QTest::newRow("under itself") << "/Music/Live"
                                      << "/Music/Live" << true << false;
        // "/Mus" is a textual prefix of "/Music/Live" but not a folder above it, so a bare
        // startsWith would give the wrong answer.
        QTest::newRow("not under prefix") << "/Music/Live"
                                          << "/Mus" << false << false;
        // Empty segments do not count: "/a//b/" has the segments a and b, which makes it a direct
        // child of "a".
        QTest::newRow("doubled slashes") << "/a//b/"
                                         << "a" << true << true;
        QTest::newRow("case differs") << "/music/Live"
                                      << "/Music" << false << false;
        // The root is the exception to the row "under itself": it lies under nothing, not even
        // under itself.
        QTest::newRow("root path") << "/"
                                   << "/" << false << false;
        QTest::newRow("top level") << "/Photos"
                                   << "/" << true << true;
    }

    void pathRelations()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, under);
        QFETCH(bool, directChild);
        RemoteObjectRecord to;
        QVERIFY(to.loadFromJsonObject(record(path, "d")));
        QCOMPARE(to.isUnder(folder), under);
        QCOMPARE(to.isDirectChildOf(folder), directChild);
    }

    void objectListCounts()
    {
        FilesafeObjectsTO list;
        QVERIFY(list.loadFromJsonObject(
            objectList({record("/a", "d"), record("/a/b", "f"), record("/c", "D"), record("/a/d", "d")})));
        QCOMPARE(list.count(), 4);
        // The type is compared exactly. The record "/c" with type "D" is among the 4 objects but
        // not among the 2 of type "d".
        QCOMPARE(list.countOfType("d"), 2);
        QCOMPARE(list.countOfType("f"), 1);
        QCOMPARE(list.objects.at(1).path, QStringLiteral("/a/b"));
    }

    // As with safes, one bad element refuses the whole list, even when a good one precedes it as
    // in "numeric id".
    void objectListFailures_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty data") << QJsonObject() << "json object is empty";
        QTest::newRow("numeric id") << objectList({record("/a", "f"), with(record("/b", "f"), "object_id", 4)})
                                    << "json object: key 'object_id': value is not a string";
        QTest::newRow("no checksum") << objectList({with(record("/a", "f"), "checksum", QJsonValue::Undefined)})
                                     << "json object: missing key: 'checksum'";
        QTest::newRow("element not object") << objectList({QJsonValue("x")}) << "json value: is not a json object";
    }

    void objectListFailures()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, error);
        FilesafeObjectsTO list;
        // The good list loaded here must survive the refused one, so the count stays 1.
        QVERIFY(list.loadFromJsonObject(objectList({record("/kept", "f")})));
        QVERIFY(!list.loadFromJsonObject(data));
        QCOMPARE(list.errorString(), error);
        QCOMPARE(list.count(), 1);
    }

    // The tree has a root "/" even without records. A record whose parent folder has no record is
    // dropped, as "/Photos/2024" is without "/Photos". An empty filter keeps files too, and
    // siblings stay in the order of the answer, so y comes before x.
    void folderTree_data()
    {
        QTest::addColumn<QJsonArray>("records");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("tree");
        QTest::newRow("empty") << QJsonArray() << "d"
                               << "/";
        QTest::newRow("orphan left out") << QJsonArray{record("/Music", "d"), record("/Music/Live", "d"),
                                                       record("/Photos/2024", "d")}
                                         << "d"
                                         << "/[Music[Live]]";
        QTest::newRow("files filtered") << QJsonArray{record("/Docs", "d"), record("/Docs/a.txt", "f"),
                                                      record("/Docs/Old", "d")}
                                        << "d"
                                        << "/[Docs[Old]]";
        QTest::newRow("no filter keeps files") << QJsonArray{record("/Docs", "d"), record("/Docs/a.txt", "f")} << ""
                                               << "/[Docs[a.txt]]";
        QTest::newRow("order of the answer")
            << QJsonArray{record("/b", "d"), record("/a", "d"), record("/b/y", "d"), record("/b/x", "d")} << "d"
            << "/[b[y,x],a]";
    }

    void folderTree()
    {
        QFETCH(QJsonArray, records);
        QFETCH(QString, filter);
        QFETCH(QString, tree);
        FilesafeObjectsTO list;
        QVERIFY(list.loadFromJsonObject(objectList(records)));
        QStandardItemModel model;
        // This row must be gone afterwards: filling a model replaces its content, so a model can
        // be used again.
        model.appendRow(new QStandardItem(QStringLiteral("stale")));
        list.toItemModel(&model, filter);
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::EditRole).toString(), QStringLiteral("Name"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(describe(model.item(0)), tree);
        // No record stands behind the root item, so it has no object id, and code reading the role
        // has to cope with an invalid value.
        QVERIFY(!model.item(0)->data(RemoteFolderTree::objectIdRole).isValid());
    }

    void treeItemsCarryObjectIds()
    {
        FilesafeObjectsTO list;
        QVERIFY(list.loadFromJsonObject(objectList({record("/Music", "d", "m1"), record("/Music/Live", "d", "l2")})));
        QStandardItemModel model;
        list.toItemModel(&model, QStringLiteral("d"));
        const QStandardItem *music = model.item(0)->child(0);
        // The role is written out as a number here and not through RemoteFolderTree::objectIdRole,
        // so ids moving to another role make this test fail.
        QCOMPARE(music->data(Qt::UserRole + 1).toString(), QStringLiteral("m1"));
        QCOMPARE(music->child(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("l2"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file has to be
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestFilesafeRecords)
#include "tst_filesaferecords.moc"
