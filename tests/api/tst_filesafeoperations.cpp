/*
 * Drives FilesafeRI against the fake service's file store and checks three places: the result
 * handed to the callback, the request as it was recorded, and the store afterwards. One logged-in
 * fixture and one FilesafeRI serve the whole run. init() clears scripts and recorded requests but
 * leaves the store alone, so tests add a safe of their own and address it by the id they get back.
 * Calls are asynchronous and are turned into plain results by awaitOneResult.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QStandardItemModel>

#include "FilesafeRI.h"
#include "ServiceFixture.h"

namespace {

const QString filesPath = FakeService::syncApiPath(QStringLiteral("/files"));

// Items are returned in the order sent and still percent-encoded, so a comparison sees the query
// as it went over the wire.
QStringList queryOf(const ReceivedRequest &request)
{
    QStringList items;
    for (const auto &item : request.query.queryItems(QUrl::FullyEncoded))
        items << item.first + QLatin1Char('=') + item.second;
    return items;
}

} // namespace

class TestFilesafeOperations : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;
    FilesafeRI *files = nullptr;

    FakeFileSafes &store() { return fixture->service().fileSafes(); }
    // Needs at least one recorded request, because last() must not be called on an empty list.
    // init() empties that list before each row.
    const ReceivedRequest &lastRequest() { return fixture->service().receivedRequests().last(); }

    // Depth is fixed at 0, which does not mean one level: objectListsAndFolderTree() gets entries
    // from nested folders with it. The type is "d" for folders or "any" for everything.
    Result<FilesafeObjectsTO> list(const QString &safeId, const QString &path, const QString &type)
    {
        return awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) { files->getObjects(safeId, path, 0, type, callback); });
    }

    // Sorted, so that tests do not depend on the order in which the server lists objects.
    QStringList pathsOf(const FilesafeObjectsTO &objects)
    {
        QStringList paths;
        for (const RemoteObjectRecord &record : objects.objects)
            paths << record.path;
        paths.sort();
        return paths;
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        fixture->logInWithKey();
        files = new FilesafeRI(&fixture->session(), this);
    }

    void init()
    {
        fixture->service().clearScripts();
        fixture->service().clearReceivedRequests();
    }

    // The complete list is compared and nothing empties the store between tests. QtTest runs slots
    // in the order of declaration, so this one has to stay ahead of those that add safes.
    void safeListArrivesSortedWithExpiry()
    {
        store().addSafe("INBOX", "Inbox");
        store().addSafe("TEAMSAFE", "b-team");
        store().addSafe("PRIVATE", "Mine");
        // A date in the past makes this the one expired safe. The others are given no expiry here
        // and must not count as expired.
        store().addSafe("TEAMSAFE", "A-team", QJsonObject{{"expiry_date", "2020-01-01 00:00:00"}});
        store().addSafe("MAIL_IN", "Mail", QJsonObject{{"safeId", QJsonObject{{"id", 9}, {"type", "TEAM"}}}});
        const auto result =
            awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> callback) { files->getFilesafes(callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(lastRequest().method, QByteArray("GET"));
        QCOMPARE(lastRequest().path, filesPath + "/info");
        QStringList order;
        QStringList expired;
        for (const FilesafeTO &safe : result.value().filesafes) {
            order << safe.safeName;
            if (safe.isExpired())
                expired << safe.safeName;
        }
        // Safes are added in mixed order on purpose. The result is grouped by type (PRIVATE,
        // TEAMSAFE, MAIL_IN, INBOX), with names in order inside the TEAMSAFE group.
        QCOMPARE(order, QStringList({"Mine", "A-team", "b-team", "Mail", "Inbox"}));
        QCOMPARE(expired, QStringList({"A-team"}));
        // Index 3 is "Mail" in the order just checked. Its 9 comes from the "id" inside the nested
        // safeId object.
        QCOMPARE(result.value().filesafes.at(3).passwordSafeId, 9);
    }

    // One unreadable entry rejects the whole list of safes and leaves the result empty. Object
    // lists behave differently: there, a record with an unacceptable path is dropped and the
    // others are kept.
    void brokenSafeListIsABadResponse()
    {
        fixture->service().scriptOnce(filesPath + "/info",
                                      FakeReply::success(QJsonObject{{"filesafes", QJsonArray{QJsonObject{}}}}));
        const auto result =
            awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> callback) { files->getFilesafes(callback); });
        QCOMPARE(result.errorCode(), ERR_BAD_RESPONSE);
        QCOMPARE(result.message(), QStringLiteral("Response data: json object is empty"));
        QVERIFY(result.value().filesafes.isEmpty());
    }

    // The path travels in a header, percent-encoded as UTF-8 with the slashes included: U+00DC
    // becomes %C3%9C and a blank %20.
    void objectListRequestOnTheWire_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("root") << "/" << QByteArray("%2F");
        QTest::newRow("umlaut and blank")
            << QStringLiteral("/Projekte/\u00dcbersicht 1") << QByteArray("%2FProjekte%2F%C3%9Cbersicht%201");
    }

    void objectListRequestOnTheWire()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, header);
        const QString safeId = store().addSafe("TEAMSAFE", "wire");
        // The folder asked for has to exist in the store, otherwise the listing would fail before
        // the header is checked.
        store().addFolder(safeId, "/Projekte");
        store().addFolder(safeId, QStringLiteral("/Projekte/\u00dcbersicht 1"));
        const auto result = list(safeId, path, "d");
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        const ReceivedRequest &request = lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, filesPath + "/info/" + safeId);
        QCOMPARE(queryOf(request), QStringList({"depth=0", "type=d"}));
        QCOMPARE(request.header("X-Object-Path"), header);
    }

    void objectListsAndFolderTree()
    {
        const QString safeId = store().addSafe("TEAMSAFE", "tree");
        store().addFolder(safeId, "/Music");
        store().addFolder(safeId, "/Music/Live");
        store().addFile(safeId, "/Music/Live/track.mp3", "la la");
        store().addFolder(safeId, "/Photos");
        store().addFile(safeId, "/readme.txt", "hello");

        const auto all = list(safeId, "/", "any");
        QVERIFY2(all.isSuccess(), qPrintable(all.message()));
        QCOMPARE(pathsOf(all.value()),
                 QStringList({"/Music", "/Music/Live", "/Music/Live/track.mp3", "/Photos", "/readme.txt"}));
        QCOMPARE(all.value().countOfType("f"), 2);
        const auto &objects = all.value().objects;
        const auto track = std::find_if(objects.cbegin(), objects.cend(),
                                        [](const RemoteObjectRecord &r) { return r.path.endsWith("track.mp3"); });
        QVERIFY(track != objects.cend());
        // "la la" has five bytes, and the checksum below is the SHA-256 of those bytes in hex
        // behind a "sha256:" prefix.
        QCOMPARE(track->size, 5);
        QCOMPARE(track->checksum,
                 "sha256:" +
                     QString::fromLatin1(QCryptographicHash::hash("la la", QCryptographicHash::Sha256).toHex()));

        // Listing a folder returns what lies below it, at every level, but not the folder itself.
        const auto below = list(safeId, "/Music", "any");
        QCOMPARE(pathsOf(below.value()), QStringList({"/Music/Live", "/Music/Live/track.mp3"}));

        const auto folders = list(safeId, "/", "d");
        QCOMPARE(pathsOf(folders.value()), QStringList({"/Music", "/Music/Live", "/Photos"}));
        QStandardItemModel model;
        // Turns the flat list of paths into a tree below a single "/" item. The order of siblings
        // is not relied on, which is why the names are sorted first and "Music" is looked up in
        // either position.
        folders.value().toItemModel(&model, "d");
        const QStandardItem *root = model.item(0);
        QCOMPARE(root->text(), QStringLiteral("/"));
        QCOMPARE(root->rowCount(), 2);
        QStringList topLevel{root->child(0)->text(), root->child(1)->text()};
        topLevel.sort();
        QCOMPARE(topLevel, QStringList({"Music", "Photos"}));
        const QStandardItem *music = root->child(0)->text() == "Music" ? root->child(0) : root->child(1);
        QCOMPARE(music->rowCount(), 1);
        QCOMPARE(music->child(0)->text(), QStringLiteral("Live"));
        // The object's id is stored under Qt::UserRole + 1, which is how code holding only a tree
        // item gets back to the remote object.
        QCOMPARE(music->child(0)->data(Qt::UserRole + 1).toString(), store().objectAt(safeId, "/Music/Live")->id);
    }

    // Paths are judged segment by segment. An empty, "." or ".." segment, a backslash, a NUL or an
    // empty path gets the record left out, even where the path as a whole would not climb, as in
    // "/Team/./x".
    void pathsThatCouldLeaveTheSafeAreLeftOut_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("kept");
        QTest::newRow("climbs out") << "../../../etc/passwd" << false;
        QTest::newRow("absolute, then climbs") << "/abs/../../x" << false;
        QTest::newRow("climbs inside a folder") << "/Team/../../x" << false;
        QTest::newRow("dot") << "/Team/./x" << false;
        QTest::newRow("only dot dot") << ".." << false;
        QTest::newRow("doubled slash") << "/Team//x" << false;
        QTest::newRow("trailing slash") << "/Team/" << false;
        QTest::newRow("empty") << "" << false;
        // Put together from pieces, because a plain literal would end at the NUL.
        QTest::newRow("NUL") << QString("/a") + QChar(0) + "b" << false;
        QTest::newRow("backslash") << "/a\\..\\..\\b" << false;
        QTest::newRow("leading slash") << "/Team/x" << true;
        QTest::newRow("no leading slash") << "Team/x" << true;
        QTest::newRow("unicode and blanks") << QStringLiteral("/\u00dcbersicht 2024/Bericht M\u00e4rz.pdf") << true;
        // Dots are refused only when they make up a whole segment, so "..hidden", "a..b" and ".x"
        // are ordinary names.
        QTest::newRow("dots inside names") << "/..hidden/a..b/.x" << true;
    }

    // A record whose path could lead outside the safe's folder on disk is dropped, not the list.
    void pathsThatCouldLeaveTheSafeAreLeftOut()
    {
        QFETCH(QString, path);
        QFETCH(bool, kept);
        const QString safeId = store().addSafe("TEAMSAFE", "paths");
        // The files before and after the tested one must appear in every row, which proves that a
        // bad record does not take its neighbours along.
        store().addFile(safeId, "/before.txt", "a");
        store().addFile(safeId, path, "hostile");
        store().addFile(safeId, "/after.txt", "b");
        // Has to be registered before the call that logs. QtTest fails the test if the announced
        // warning does not appear, so this also checks that a dropped record is reported.
        if (!kept)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^FilesafeObjectsTO::loadFromJsonObject: record left out"));
        const auto result = list(safeId, "/", "any");
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QStringList expected{"/after.txt", "/before.txt"};
        if (kept)
            expected << path;
        // pathsOf() returns sorted paths, so the expected ones need the same order after the
        // append.
        expected.sort();
        QCOMPARE(pathsOf(result.value()), expected);
    }

    void unknownSafeIsNotFound()
    {
        const auto result = list("no-such-safe", "/", "any");
        QVERIFY(!result.isSuccess());
        QVERIFY2(result.message().contains("Not Found"), qPrintable(result.message()));
    }

    // The new name is percent-encoded in its header, the parent is given by id and not by path,
    // and the body stays empty. The answer lists exactly the folder created.
    void createDirOnTheWire()
    {
        const QString safeId = store().addSafe("TEAMSAFE", "create");
        const QString root = store().rootFolderId(safeId);
        const auto result = awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) { files->createDir(root, "a b", callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        const ReceivedRequest &request = lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, filesPath + "/folder");
        QCOMPARE(request.header("X-Foldername"), QByteArray("a%20b"));
        QCOMPARE(request.header("X-Destination"), root.toUtf8());
        QCOMPARE(request.header("Content-Type"), QByteArray("text/plain; charset=UTF-8"));
        QVERIFY(request.body.isEmpty());
        QCOMPARE(result.value().count(), 1);
        QCOMPARE(result.value().objects.first().path, QStringLiteral("/a b"));
        QCOMPARE(result.value().objects.first().type, QStringLiteral("d"));
        QVERIFY(store().objectAt(safeId, "/a b"));
    }

    void createDirSendsTheDestinationUnencoded()
    {
        store().addSafe("TEAMSAFE", "raw");
        // Contains a slash and a non-ASCII letter, two characters that percent-encoding would
        // change. The raw UTF-8 bytes are expected instead, unlike for the folder name.
        const QString destination = QStringLiteral("abc/\u00e4");
        const auto result = awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) { files->createDir(destination, "x", callback); });
        // The fake knows no such folder; what matters is what travelled.
        QVERIFY(!result.isSuccess());
        QCOMPARE(lastRequest().header("X-Destination"), destination.toUtf8());
    }

    // The old state is "a.txt" or "Sub" in "/Docs". A changed name calls for the name header, a
    // changed parent for a JSON body, and each is left out if its part stays the same. "file move
    // and rename" changes both and ends up as /Other/b.txt.
    void moveRenameOnTheWire_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newParent");
        QTest::addColumn<bool>("body");
        QTest::addColumn<QByteArray>("nameHeader");
        QTest::addColumn<QString>("resultPath");
        QTest::newRow("file rename") << false << "new name.txt"
                                     << "/Docs" << false << QByteArray("new%20name.txt") << "/Docs/new name.txt";
        // "a.txt" to "A.txt" counts as a change, so the names must be compared with regard to
        // case.
        QTest::newRow("file case rename") << false << "A.txt"
                                          << "/Docs" << false << QByteArray("A.txt") << "/Docs/A.txt";
        QTest::newRow("file move") << false << "a.txt"
                                   << "/Other" << true << QByteArray() << "/Other/a.txt";
        QTest::newRow("file move and rename") << false << "b.txt"
                                              << "/Other" << true << QByteArray("b.txt") << "/Other/b.txt";
        // An empty parent stands for the root: the body then carries the path "/" and the id of
        // the root folder.
        QTest::newRow("file to root, empty parent") << false << "a.txt"
                                                    << "" << true << QByteArray() << "/a.txt";
        // With nothing to change, the request is still sent and succeeds, with neither name header
        // nor body.
        QTest::newRow("file unchanged") << false << "a.txt"
                                        << "/Docs" << false << QByteArray() << "/Docs/a.txt";
        QTest::newRow("folder rename") << true << "Sub 2"
                                       << "/Docs" << false << QByteArray("Sub%202") << "/Docs/Sub 2";
        QTest::newRow("folder move") << true << "Sub"
                                     << "/Other" << true << QByteArray() << "/Other/Sub";
    }

    void moveRenameOnTheWire()
    {
        QFETCH(bool, folder);
        QFETCH(QString, newName);
        QFETCH(QString, newParent);
        QFETCH(bool, body);
        QFETCH(QByteArray, nameHeader);
        QFETCH(QString, resultPath);
        const QString safeId = store().addSafe("TEAMSAFE", "move");
        const QString rootId = store().rootFolderId(safeId);
        store().addFolder(safeId, "/Docs");
        const QString otherId = store().addFolder(safeId, "/Other");
        const QString objectId =
            folder ? store().addFolder(safeId, "/Docs/Sub") : store().addFile(safeId, "/Docs/a.txt", "content");
        // A file inside the folder, used at the end to show that moving or renaming a folder
        // carries its contents along.
        const QString inside = folder ? store().addFile(safeId, "/Docs/Sub/in.txt", "x") : QString();
        const QString oldName = folder ? "Sub" : "a.txt";
        // "/Other" gives that folder's id and an empty parent gives the root's. For "/Docs" the id
        // stays empty, which is harmless because no body is expected there.
        const QString destinationId = newParent == "/Other" ? otherId : newParent.isEmpty() ? rootId : QString();

        const auto result = awaitOneResult<Nothing>([&](Callback<Nothing> callback) {
            if (folder)
                files->moveRenameDir(objectId, newName, oldName, newParent, "/Docs", destinationId, safeId, rootId,
                                     callback);
            else
                files->moveRenameFile(objectId, newName, oldName, newParent, "/Docs", destinationId, safeId, rootId,
                                      callback);
        });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        const ReceivedRequest &request = lastRequest();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.path, filesPath + (folder ? "/folder/" : "/file/") + objectId);
        const QByteArray headerName = folder ? "X-Foldername" : "X-Filename";
        // Checked separately from the value, since header() of an absent header compares equal to
        // an empty one.
        QCOMPARE(request.hasHeader(headerName), !nameHeader.isEmpty());
        QCOMPARE(request.header(headerName), nameHeader);
        // A file request must not carry the folder header, nor the other way round.
        QVERIFY(!request.hasHeader(folder ? "X-Filename" : "X-Foldername"));
        if (body) {
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
            QCOMPARE(sent, (QJsonObject{{"safeId", safeId},
                                        {"id", destinationId},
                                        {"rootFolderId", rootId},
                                        {"path", newParent.isEmpty() ? "/" : newParent}}));
        } else {
            QVERIFY(request.body.isEmpty());
        }
        QCOMPARE(store().object(objectId)->path, resultPath);
        if (folder)
            QCOMPARE(store().object(inside)->path, resultPath + "/in.txt");
    }

    // Deleting without the trash does not drop the parameter: the mode is then "trashToPrivate".
    // Files and folders use the same two words.
    void deleteModes_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("toTrash");
        QTest::addColumn<QString>("mode");
        QTest::newRow("file to trash") << false << true << "trash";
        QTest::newRow("file without trash") << false << false << "trashToPrivate";
        QTest::newRow("folder to trash") << true << true << "trash";
        QTest::newRow("folder without trash") << true << false << "trashToPrivate";
    }

    void deleteModes()
    {
        QFETCH(bool, folder);
        QFETCH(bool, toTrash);
        QFETCH(QString, mode);
        const QString safeId = store().addSafe("TEAMSAFE", "delete");
        const QString objectId = folder ? store().addFolder(safeId, "/Gone") : store().addFile(safeId, "/gone", "x");
        const QString child = folder ? store().addFile(safeId, "/Gone/child", "y") : QString();
        const auto result = awaitOneResult<Nothing>([&](Callback<Nothing> callback) {
            if (folder)
                files->deleteDir(objectId, toTrash, callback);
            else
                files->deleteFile(objectId, toTrash, callback);
        });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        const ReceivedRequest &request = lastRequest();
        QCOMPARE(request.method, QByteArray("DELETE"));
        QCOMPARE(request.path, filesPath + (folder ? "/folder/" : "/file/") + objectId);
        // The whole query is compared, so an additional parameter would fail too.
        QCOMPARE(queryOf(request), QStringList({"mode=" + mode}));
        QCOMPARE(store().deletions().last(), qMakePair(objectId, mode));
        QVERIFY(!store().object(objectId));
        // Deleting a folder takes its contents along with a single request.
        if (folder)
            QVERIFY(!store().object(child));
    }

    // These ids contain characters that have a meaning in a URL. In "a%2Fb" the percent sign
    // itself must be encoded, giving "a%252Fb", or the server would decode it to a slash.
    void hostileIdsStayOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("folder");
        QTest::newRow("climbs to another endpoint") << "../../account/clientvalidation?x=" << false;
        QTest::newRow("query") << "f?mode=trash" << false;
        QTest::newRow("fragment") << "f#x" << true;
        QTest::newRow("slash") << "a/b" << true;
        QTest::newRow("encoded slash") << "a%2Fb" << false;
    }

    // Whatever the server names an object, deletes and moves reach that object and nothing else.
    void hostileIdsStayOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(bool, folder);
        const QString safeId = store().addSafe("TEAMSAFE", "hostile");
        const QString rootId = store().rootFolderId(safeId);
        const QString prefix = folder ? "/folder/" : "/file/";
        // Builds the expected path independently of FilesafeRI. For example, "f?mode=trash"
        // becomes "f%3Fmode%3Dtrash", a single segment without a query.
        const QString encodedPath = filesPath + prefix + QString::fromLatin1(QUrl::toPercentEncoding(id));

        // The fake chooses ids itself, so the object is created first and then given the id under
        // test.
        store().changeId(folder ? store().addFolder(safeId, "/Old") : store().addFile(safeId, "/old", "x"), id);
        const auto moved = awaitOneResult<Nothing>([&](Callback<Nothing> callback) {
            if (folder)
                files->moveRenameDir(id, "New", "Old", "/", "/", rootId, safeId, rootId, callback);
            else
                files->moveRenameFile(id, "new", "old", "/", "/", rootId, safeId, rootId, callback);
        });
        QVERIFY2(moved.isSuccess(), qPrintable(moved.message()));
        QCOMPARE(fixture->service().receivedRequests().size(), 1);
        // Compared on the raw path, because after decoding an encoded slash could not be told from
        // a real one.
        QCOMPARE(lastRequest().rawPath, encodedPath.toLatin1());
        QCOMPARE(store().object(id)->path, folder ? "/New" : "/new");

        const auto deleted = awaitOneResult<Nothing>([&](Callback<Nothing> callback) {
            if (folder)
                files->deleteDir(id, true, callback);
            else
                files->deleteFile(id, true, callback);
        });
        QVERIFY2(deleted.isSuccess(), qPrintable(deleted.message()));
        QCOMPARE(lastRequest().rawPath, encodedPath.toLatin1());
        // Only the mode set by the client may appear. If a "?" in the id had opened a query, there
        // would be more items here.
        QCOMPARE(queryOf(lastRequest()), QStringList({"mode=trash"}));
        QVERIFY(!store().object(id));
    }

    void hostileSafeIdStaysOneSegment()
    {
        const QString id = "../../account/clientvalidation?x=";
        const auto result = list(id, "/", "any");
        // No safe has this id, so the call has to fail. The check that matters is the next one:
        // the id arrived as one encoded segment below "/info/".
        QCOMPARE(result.errorCode(), ERR_NETWORK_FAILURE);
        QCOMPARE(lastRequest().rawPath, (filesPath + "/info/" + QUrl::toPercentEncoding(id)).toLatin1());
    }

    // Encoding cannot help with these. Percent-encoding leaves dots unchanged, so "." and ".."
    // would still be path steps, and an empty id would address the path above the object. They
    // have to be refused before sending.
    void idsThatNameNothingAreNotSent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }

    void idsThatNameNothingAreNotSent()
    {
        QFETCH(QString, id);
        // Generic, because list() and the other calls return different Result types. A failed
        // check leaves only this lambda, so the remaining calls still run and report their own
        // failures. Only the start of the message is fixed, as the rest differs by kind of id.
        const auto checkRefused = [&](auto result) {
            QCOMPARE(result.errorCode(), ERR_INVALID_URL);
            QVERIFY2(result.message().startsWith("Invalid URL: no usable "), qPrintable(result.message()));
        };
        checkRefused(list(id, "/", "any"));
        checkRefused(
            awaitOneResult<Nothing>([&](Callback<Nothing> callback) { files->deleteFile(id, true, callback); }));
        checkRefused(
            awaitOneResult<Nothing>([&](Callback<Nothing> callback) { files->deleteDir(id, false, callback); }));
        // The arguments make this a pure rename, while the folder call after it is a pure move
        // with an unchanged name. Together they cover both kinds of change.
        checkRefused(awaitOneResult<Nothing>([&](Callback<Nothing> callback) {
            files->moveRenameFile(id, "a", "b", "/", "/", "x", "s", "r", callback);
        }));
        checkRefused(awaitOneResult<Nothing>([&](Callback<Nothing> callback) {
            files->moveRenameDir(id, "a", "a", "/A", "/", "x", "s", "r", callback);
        }));
        // The error alone would not prove that nothing was sent. The empty list shows that the
        // refusal happened in the client.
        QVERIFY(fixture->service().receivedRequests().isEmpty());
    }

    void serverErrorsReachTheCaller()
    {
        // Unlike the ids refused above, this one is well formed, so the request is sent and the
        // server's own "Not Found" has to reach the callback.
        const auto result =
            awaitOneResult<Nothing>([&](Callback<Nothing> callback) { files->deleteFile("nope", true, callback); });
        QVERIFY(!result.isSuccess());
        QVERIFY2(result.message().contains("Not Found"), qPrintable(result.message()));
    }
};

// The item model is filled and read without a view, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestFilesafeOperations)
#include "tst_filesafeoperations.moc"
