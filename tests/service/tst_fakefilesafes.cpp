// Checks of the fake's file safes that other tests lean on: the last event id, rights letters, used
// storage, server codes, move paths and faults on demand. A fault here would let a client fault pass.
#include <QtTest>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslSocket>

#include "FakeSha256.h"
#include "FileUtil.h"
#include "FilesafeRI.h"
#include "ServiceFixture.h"

namespace {

// WriteOnly empties an existing file, so a name can be used again with shorter content. A partial
// write counts as failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The array starts uninitialized, which is fine because the loop sets each byte. bounded(256)
// gives 0 to 255, so zero bytes and line ends occur in the content as well.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// One request on a connection of its own, written by hand, so a test sees exactly what the fake sends.
class RawExchange
{
public:
    // Just starts connecting; the handshake goes on in the event loop and send() waits for it. The
    // last argument is the name the certificate is checked against, in place of the IP address.
    explicit RawExchange(quint16 port)
    {
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
    }

    // head must end with the line break of its last header and without the blank line, since
    // Content-Length and the blank line are added here. False means that no encrypted connection
    // came up within 10 seconds. If the other side closes while the body is being sent, the loop
    // stops and the result is still true, so a test has to judge by the reply.
    bool send(const QByteArray &head, const QByteArray &body = QByteArray())
    {
        if (!QTest::qWaitFor([this]() { return m_socket.isEncrypted(); }, 10000))
            return false;
        m_socket.write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
        // Written in pieces: the fake must see the body arrive a little at a time.
        for (qsizetype at = 0; at < body.size() && m_socket.state() == QAbstractSocket::ConnectedState;
             at += 64 * 1024) {
            // Waits up to 2 seconds for this 64 KiB piece to leave the socket's buffer before
            // adding the next. Running out of time isn't an error; the loop then goes on with the
            // next piece.
            m_socket.write(body.mid(at, 64 * 1024));
            QTest::qWaitFor([this]() { return m_socket.encryptedBytesToWrite() == 0; }, 2000);
        }
        return true;
    }

    // Collects what arrives until the connection closes or nothing came for quietMs.
    QByteArray receive(int quietMs)
    {
        QByteArray received;
        for (;;) {
            const qsizetype before = received.size();
            // Returns early on data or on a close. On a silent open connection it takes the whole
            // quietMs, and a round that adds nothing ends the loop. A reply on a connection that
            // stays open therefore costs one more quiet period after its last byte.
            QTest::qWaitFor([this]() { return m_socket.bytesAvailable() > 0 || !isOpen(); }, quietMs);
            // Read before the check for a closed connection, so bytes that arrived together with
            // the close are kept.
            received += m_socket.readAll();
            if (!isOpen() || received.size() == before)
                return received;
        }
    }

    // False before the connection is up as well as after it ended, so receive() is meant to follow
    // a successful send().
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QSslSocket m_socket;
};

// Looks at the head only, so a body that contains the same words can't mislead it. Splitting at
// the line feed leaves a carriage return, which trimmed() removes: "Content-Length: 42" with its
// line end gives 42. Without such a header the result is -1.
qint64 contentLengthOf(const QByteArray &reply)
{
    for (const QByteArray &line : reply.left(reply.indexOf("\r\n\r\n")).split('\n')) {
        // "content-length:" has 15 characters, hence the mid(15) below. Lowering the case first
        // accepts any spelling of the header name.
        if (line.toLower().startsWith("content-length:"))
            return line.mid(15).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

// The tests work on the fake from two sides: directly on its store, as another client would change
// it, and through FilesafeRI or a RawExchange over the network. What one side does is then checked
// from the other. Fixture, session and login are made once, while init() gives each test a new
// private safe, a new local folder, no planned faults and an empty request log. Tests count
// requests and compare event ids, so they rely on that clean start.
class TestFakeFileSafes : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;
    // Owned by this test object as its QObject parent, and bound to the fixture's session.
    FilesafeRI *files = nullptr;
    std::unique_ptr<QTemporaryDir> folder;
    QString safeId;
    QString rootId;
    // Kept from the one login so that requestHead() can write the session id and token into
    // requests made by hand.
    FakeService::DirectLogin login;

    FakeService &service() { return fixture->service(); }
    FakeFileSafes &store() { return service().fileSafes(); }

    // The file name matters: an upload as a new file takes its name in the safe from here, so the
    // default ends up as "a.txt". A second call with the same name overwrites the file. It ends
    // the program on failure because QVERIFY can't be used in a function that returns a value.
    QString localFile(const QByteArray &content, const QString &name = QStringLiteral("a.txt"))
    {
        const QString path = folder->filePath(name);
        if (!writeFile(path, content))
            qFatal("cannot write the local file");
        return path;
    }

    // Has two uses. An empty objectId with a destination folder id adds a new file; an objectId
    // with an empty destination stores a new version of that file.
    Result<FilesafeObjectsTO> upload(const QString &objectId, const QString &path, const QString &destination)
    {
        Result<FilesafeObjectsTO> outcome(ERR_FILE_UNREADABLE, QStringLiteral("not sent"));
        outcome = awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) {
                // False means that the upload didn't start, so the test run ends here instead of
                // waiting for a result.
                if (!files->uploadFile(objectId, path, destination, callback, nullptr))
                    qFatal("upload not started");
            },
            30000);
        return outcome;
    }
    Result<FilesafeObjectsTO> createDir(const QString &destination, const QString &name)
    {
        return awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) { files->createDir(destination, name, callback); });
    }
    // The old name and parent come from the store, so the caller gives the new place alone. The
    // object must exist, as it is dereferenced without a check. destinationId names the target
    // folder a second time besides newParent, and a test can make the two disagree.
    EmptyResult moveFile(const QString &id, const QString &name, const QString &newParent, const QString &destinationId)
    {
        const FakeObject moved = *store().object(id);
        const QString oldName = moved.path.section('/', -1);
        // The parent is passed without its leading slash: "/Docs/a.txt" gives "Docs", and "/a.txt"
        // gives an empty text for the root.
        const QString oldParent = moved.path.section('/', 0, -2).mid(1);
        return awaitOneResult<Nothing>([&](Callback<Nothing> callback) {
            files->moveRenameFile(id, name, oldName, newParent, oldParent, destinationId, safeId, rootId, callback);
        });
    }
    EmptyResult deleteFile(const QString &id)
    {
        return awaitOneResult<Nothing>([&](Callback<Nothing> callback) { files->deleteFile(id, true, callback); });
    }
    // size is the length of the content in the safe. Repeated downloads in one test go to the same
    // "down.bin".
    Result<qint64> download(const QString &id, qint64 size)
    {
        return awaitOneResult<qint64>(
            [&](Callback<qint64> callback) {
                files->downloadFile(id, folder->filePath("down.bin"), size, callback, nullptr);
            },
            30000);
    }
    Result<FilesafeObjectsTO> list()
    {
        return awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) { files->getObjects(safeId, "/", 0, "any", callback); });
    }

    // With the logged-in session's cookie and token, as the client sends them.
    QByteArray requestHead(const QByteArray &method, const QString &path)
    {
        // Ends after the last header without a blank line, so a test can append more headers
        // before RawExchange::send() closes the head.
        return method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: JSESSIONID=" + login.sessionId +
               "\r\nX-XSRF-TOKEN: " + login.xsrfToken + "\r\n";
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        // Needs the fixture's session, so the fixture has to exist first.
        files = new FilesafeRI(&fixture->session(), this);
        login = fixture->logInWithKey(randomBytes(32));
    }

    void init()
    {
        safeId = store().addSafe("PRIVATE", "Mine");
        rootId = store().rootFolderId(safeId);
        // A test that failed halfway may leave a planned fault behind, which would otherwise hit a
        // request of the next test.
        service().faults().clear();
        service().clearReceivedRequests();
        // Replacing the old QTemporaryDir also deletes its folder with the files of the previous
        // test.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    void lastModAdvancesWithEveryChangeAndOnlyThen()
    {
        // The event id is text; it is turned into a number because the test needs its order, not
        // just a difference.
        qint64 last = store().lastMod(safeId).toLongLong();
        QVERIFY(last > 0);
        // Each call also moves last forward, so it answers for the time since the previous call.
        // It must therefore be called once after every change, or a later check would pass on
        // account of an earlier change.
        const auto advanced = [&]() {
            const qint64 now = store().lastMod(safeId).toLongLong();
            const bool moved = now > last;
            last = now;
            return moved;
        };
        // Changes as another client makes them.
        const QString docs = store().addFolder(safeId, "/Docs");
        QVERIFY(advanced());
        const QString file = store().addFile(safeId, "/Docs/a.txt", "a");
        QVERIFY(advanced());
        store().replaceContent(file, "b");
        QVERIFY(advanced());
        store().moveObject(file, "/b.txt");
        QVERIFY(advanced());
        store().removeObject(file);
        QVERIFY(advanced());
        // Changes through the interface.
        QVERIFY(createDir(rootId, "New").isSuccess());
        QVERIFY(advanced());
        const auto uploaded = upload(QString(), localFile("up"), docs);
        QVERIFY2(uploaded.isSuccess(), qPrintable(uploaded.message()));
        QVERIFY(advanced());
        // The path is free for the upload because the earlier a.txt was moved to /b.txt and then
        // removed. The name comes from localFile()'s default.
        const QString uploadedId = store().objectAt(safeId, "/Docs/a.txt")->id;
        QVERIFY(moveFile(uploadedId, "c.txt", QString(), rootId).isSuccess());
        QVERIFY(advanced());
        QVERIFY(deleteFile(uploadedId).isSuccess());
        QVERIFY(advanced());
        // Reading changes nothing; neither does another safe's change.
        QVERIFY(list().isSuccess());
        // advanced() looks at safeId alone, so a change that wrongly counted for both safes would
        // show up here.
        const QString other = store().addSafe("PRIVATE", "Other");
        store().addFolder(other, "/x");
        QVERIFY(!advanced());
        // The safe list shows the same text.
        const auto safes = awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> cb) { files->getFilesafes(cb); });
        QVERIFY2(safes.isSuccess(), qPrintable(safes.message()));
        // Without this flag the test would pass if the safe were missing from the list, since the
        // comparison in the loop would not run.
        bool found = false;
        for (const FilesafeTO &safe : safes.value().filesafes) {
            if (safe.safeId == safeId) {
                QCOMPARE(safe.lastMod, store().lastMod(safeId));
                found = true;
            }
        }
        QVERIFY(found);
    }

    void accessLettersRule_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("allowed");
        const QStringList operations{"list",        "download", "create folder", "upload new",
                                     "upload over", "move",     "delete"};
        // A move needs two letters, as the object is created in one place and deleted in another:
        // "rcd" allows it, while "rd" lacks the c and "rc" the d. Overwriting needs u and not c,
        // so "rc" can add a file but not replace one.
        const QMap<QString, QString> needs{{"list", "r"},       {"download", "r"},    {"create folder", "c"},
                                           {"upload new", "c"}, {"upload over", "u"}, {"move", "cd"},
                                           {"delete", "d"}};
        // Seven sets of rights with seven operations give 49 rows. "cud" is there to show that
        // writing works without r while listing and downloading don't.
        for (const QString access : {"rcud", "r", "rc", "ru", "rd", "rcd", "cud"}) {
            for (const QString &operation : operations) {
                bool allowed = true;
                // One missing letter is enough to refuse the operation.
                for (const QChar letter : needs.value(operation))
                    allowed = allowed && access.contains(letter);
                QTest::addRow("%s %s", qPrintable(access), qPrintable(operation)) << access << operation << allowed;
            }
        }
    }
    void accessLettersRule()
    {
        QFETCH(QString, access);
        QFETCH(QString, operation);
        QFETCH(bool, allowed);
        const QString file = store().addFile(safeId, "/f.txt", "old");
        const QString docs = store().addFolder(safeId, "/Docs");
        // Rights are narrowed and the event id is read after the file and folder were added, so
        // any later change of the id comes from the tested operation.
        store().setAccess(safeId, access);
        const QString before = store().lastMod(safeId);
        bool succeeded = false;
        if (operation == "list")
            succeeded = list().isSuccess();
        else if (operation == "download")
            succeeded = download(file, 3).isSuccess();
        else if (operation == "create folder")
            succeeded = createDir(rootId, "New").isSuccess();
        else if (operation == "upload new")
            succeeded = upload(QString(), localFile("new"), docs).isSuccess();
        else if (operation == "upload over")
            succeeded = upload(file, localFile("newer"), QString()).isSuccess();
        else if (operation == "move")
            succeeded = moveFile(file, "g.txt", "Docs", docs).isSuccess();
        else if (operation == "delete")
            succeeded = deleteFile(file).isSuccess();
        QCOMPARE(succeeded, allowed);
        const bool changes = operation != "list" && operation != "download";
        // The id must change exactly when a changing operation was allowed. This catches a refused
        // request that still counts as a change, and a successful read that does.
        QCOMPARE(store().lastMod(safeId) != before, allowed && changes);
    }

    void storageUsedFollowsUploadsAndDeletes()
    {
        QCOMPARE(store().safeRecord(safeId).value("storage_used").toDouble(), 0.0);
        const QString added = store().addFile(safeId, "/x", QByteArray(100, 'x'));
        // The sum follows the content sizes: 100, then 100 + 1000 = 1100, then 1100 - 100 + 10 =
        // 1010 after the new version, and 1000 once that file is deleted.
        QCOMPARE(store().storageUsed(safeId), qint64(100));
        QVERIFY(upload(QString(), localFile(QByteArray(1000, 'a')), rootId).isSuccess());
        QCOMPARE(store().storageUsed(safeId), qint64(1100));
        // A new version replaces the old size.
        QVERIFY(upload(added, localFile(QByteArray(10, 'b')), QString()).isSuccess());
        QCOMPARE(store().storageUsed(safeId), qint64(1010));
        QCOMPARE(store().safeRecord(safeId).value("storage_used").toDouble(), 1010.0);
        QVERIFY(deleteFile(added).isSuccess());
        QCOMPARE(store().storageUsed(safeId), qint64(1000));
    }

    void overQuotaGives10907AndStoresNothing()
    {
        const QString file = store().addFile(safeId, "/f", QByteArray(60, 'f'));
        store().setStorageQuota(safeId, 100);
        // 60 bytes are used of 100, so 41 more would make 101, one byte too many.
        const auto tooLarge = upload(QString(), localFile(QByteArray(41, 'n')), rootId);
        QCOMPARE(tooLarge.errorCode(), ERR_STORAGE_QUOTA);
        QVERIFY(!store().objectAt(safeId, "/a.txt"));
        // Replacing 60 bytes by 100 fits exactly; by 101 it does not.
        QCOMPARE(upload(file, localFile(QByteArray(101, 'u')), QString()).errorCode(), ERR_STORAGE_QUOTA);
        // A refused replacement must leave the old version in place rather than an empty or partly
        // written file.
        QCOMPARE(store().content(file), QByteArray(60, 'f'));
        QVERIFY(upload(file, localFile(QByteArray(100, 'u')), QString()).isSuccess());
        QCOMPARE(store().storageUsed(safeId), qint64(100));
    }

    void droppedSafeLeavesTheListAndAnswersNotFound()
    {
        const QString dropped = store().addSafe("TEAMSAFE", "Gone");
        // Gives the dropped safe some content, so that the check for an empty object list below
        // means something.
        store().addFolder(dropped, "/Docs");
        const QString droppedRoot = store().rootFolderId(dropped);
        store().removeSafe(dropped);

        const auto safes = awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> cb) { files->getFilesafes(cb); });
        QVERIFY2(safes.isSuccess(), qPrintable(safes.message()));
        QStringList listed;
        for (const FilesafeTO &safe : safes.value().filesafes)
            listed << safe.safeId;
        QVERIFY(listed.contains(safeId));
        QVERIFY(!listed.contains(dropped));
        QVERIFY(store().objects(dropped).isEmpty());

        const auto listing = awaitOneResult<FilesafeObjectsTO>(
            [&](Callback<FilesafeObjectsTO> callback) { files->getObjects(dropped, "/", 0, "d", callback); });
        QCOMPARE(listing.errorCode(), ERR_NOT_FOUND);
        // The code depends on what the request names: listing by the dropped safe's id gives
        // ERR_NOT_FOUND, while creating a folder under its old root counts as a missing
        // destination.
        QCOMPARE(createDir(droppedRoot, "X").errorCode(), ERR_DESTINATION_NOT_FOUND);
        // A later safe never takes the dropped one's id.
        QVERIFY(store().addSafe("TEAMSAFE", "Later") != dropped);
    }

    void targetThatExistsGives10909()
    {
        const QString docs = store().addFolder(safeId, "/Docs");
        const QString file = store().addFile(safeId, "/a.txt", "a");
        store().addFile(safeId, "/Docs/a.txt", "other");
        QCOMPARE(createDir(rootId, "Docs").errorCode(), ERR_SERVER_CODE_10909);
        // The local file is named "a.txt", which collides with the file in the root. The move
        // below collides with the one in /Docs instead.
        QCOMPARE(upload(QString(), localFile("a"), rootId).errorCode(), ERR_SERVER_CODE_10909);
        QCOMPARE(moveFile(file, "a.txt", "Docs", docs).errorCode(), ERR_SERVER_CODE_10909);
        // After the refused upload and move, the file in the root must keep both its content and
        // its path.
        QCOMPARE(store().content(file), QByteArray("a"));
        QCOMPARE(store().object(file)->path, QStringLiteral("/a.txt"));
    }

    void missingDestinationGives10911()
    {
        store().addFolder(safeId, "/Docs");
        const QString file = store().addFile(safeId, "/a.txt", "a");
        QCOMPARE(createDir("no-such-folder", "X").errorCode(), ERR_DESTINATION_NOT_FOUND);
        QCOMPARE(createDir(QString(), "X").errorCode(), ERR_DESTINATION_NOT_FOUND);
        QCOMPARE(upload(QString(), localFile("b", "b.txt"), "no-such-folder").errorCode(), ERR_DESTINATION_NOT_FOUND);
        QCOMPARE(upload(QString(), localFile("b", "b.txt"), QString()).errorCode(), ERR_DESTINATION_NOT_FOUND);
        // A header that is there but empty, as the client's request layer may not send it.
        RawExchange exchange(service().port());
        QVERIFY(exchange.send(requestHead("POST", FakeService::syncApiPath("/files/folder")) +
                              "X-Foldername: X\r\nX-Destination: \r\n"));
        const QByteArray reply = exchange.receive(3000);
        // The error travels in the body of a reply with status 200, so the status line alone
        // wouldn't show it.
        QVERIFY2(reply.startsWith("HTTP/1.1 200 ") && reply.contains("\"code\":10911"), reply.constData());
        // Proves that the header arrived with its empty value, so the case differs from one where
        // the header is absent.
        QVERIFY(service().receivedRequests().last().hasHeader("X-Destination"));
        QCOMPARE(moveFile(file, "a.txt", "Docs", "no-such-folder").errorCode(), ERR_DESTINATION_NOT_FOUND);
        // The folder and the file made at the start are the two objects; none of the refused
        // requests added another.
        QCOMPARE(store().objects(safeId).size(), 2);
    }

    void movePathWithOrWithoutLeadingSlash_data()
    {
        QTest::addColumn<QString>("path");
        // The three rows name the same folder and must lead to the same stored path,
        // "/Docs/Sub/a.txt".
        QTest::newRow("without") << "Docs/Sub";
        QTest::newRow("with") << "/Docs/Sub";
        QTest::newRow("trailing slash") << "/Docs/Sub/";
    }
    void movePathWithOrWithoutLeadingSlash()
    {
        store().addFolder(safeId, "/Docs");
        const QString sub = store().addFolder(safeId, "/Docs/Sub");
        const QString file = store().addFile(safeId, "/a.txt", "a");
        QFETCH(QString, path);
        const EmptyResult moved = moveFile(file, "a.txt", path, sub);
        QVERIFY2(moved.isSuccess(), qPrintable(moved.message()));
        QCOMPARE(store().object(file)->path, QStringLiteral("/Docs/Sub/a.txt"));
        // A path that names another folder than the id is refused.
        QCOMPARE(moveFile(file, "a.txt", "Docs", sub).errorCode(), ERR_DESTINATION_NOT_FOUND);
    }

    void digestsEqualQtsAndTheClients()
    {
        // SHA-256 works on blocks of 64 bytes, so the sizes cover no data, a partial block,
        // exactly one block and a long input that ends 3 bytes into a block.
        for (const int size : {0, 1, 64, 1000003}) {
            const QByteArray content = randomBytes(size);
            const QByteArray digest = FakeSha256::hash(content);
            QCOMPARE(digest, QCryptographicHash::hash(content, QCryptographicHash::Sha256));
            // Fed in uneven pieces.
            FakeSha256 pieces;
            // 4099 is 64 * 64 + 3, so successive pieces start at shifting places within a block.
            // For size 0 the loop doesn't run, and result() must give the digest of empty input.
            for (int at = 0; at < size; at += 4099)
                pieces.addData(content.mid(at, 4099));
            QCOMPARE(pieces.result(), digest);
            const QString id = store().addFile(safeId, QStringLiteral("/d%1").arg(size), content);
            // Compares with the client's own calculation, so the stored checksum must match it in
            // its text form as well as its value.
            QCOMPARE(store().object(id)->checksum, FileUtil::calculateCheckSum(FileUtil::Sha256, localFile(content)));
        }
        // An upload's checksum comes from the decrypted stream.
        const QByteArray content = randomBytes(3 * 1024 * 1024 + 5);
        const QString path = localFile(content, "big.bin");
        const auto uploaded = upload(QString(), path, rootId);
        QVERIFY2(uploaded.isSuccess(), qPrintable(uploaded.message()));
        QCOMPARE(store().objectAt(safeId, "/big.bin")->checksum, FileUtil::calculateCheckSum(FileUtil::Sha256, path));
    }

    void faultMeetsTheNthRequestOfItsKindOnly()
    {
        store().addFile(safeId, "/a.txt", "a");
        // 500: a 503 would hold the client's requests back for a while.
        service().faults().plan(FakeRequestKind::Upload, 2, FakeFault::httpStatus(500));
        QVERIFY(upload(QString(), localFile("1", "one"), rootId).isSuccess());
        // Requests of other kinds do not count.
        QVERIFY(list().isSuccess());
        QVERIFY(createDir(rootId, "F").isSuccess());
        const QString before = store().lastMod(safeId);
        QCOMPARE(upload(QString(), localFile("2", "two"), rootId).errorCode(), ERR_NETWORK_FAILURE);
        // The fault must replace the operation, not just its answer, so neither the file nor a new
        // event id may appear.
        QVERIFY(!store().objectAt(safeId, "/two"));
        QCOMPARE(store().lastMod(safeId), before);
        QVERIFY(upload(QString(), localFile("3", "three"), rootId).isSuccess());
        // A fault is used up once it has struck, which leaves the plan empty.
        QVERIFY(service().faults().isEmpty());

        // Any counts requests whatever their kind, so the very next one is hit, here a listing.
        service().faults().plan(FakeRequestKind::Any, 1, FakeFault::httpStatus(500));
        QCOMPARE(list().errorCode(), ERR_NETWORK_FAILURE);
        QVERIFY(list().isSuccess());
    }

    void statusFaultIsSentAsIs()
    {
        service().faults().plan(FakeRequestKind::SafeList, 1, FakeFault::httpStatus(503));
        // Sent by hand so that the status line is checked as it arrives, without the client's own
        // handling of a 503.
        RawExchange exchange(service().port());
        QVERIFY(exchange.send(requestHead("GET", FakeService::syncApiPath("/files/info"))));
        const QByteArray reply = exchange.receive(3000);
        QVERIFY2(reply.startsWith("HTTP/1.1 503 "), reply.constData());
        // The usual list must not come along with the error status.
        QVERIFY2(!reply.contains("filesafes"), reply.constData());
    }

    void tooManyRequestsCarriesTheDelay()
    {
        service().faults().plan(FakeRequestKind::ObjectList, 1, FakeFault::tooManyRequests("37"));
        RawExchange exchange(service().port());
        QVERIFY(exchange.send(requestHead("GET", FakeService::syncApiPath("/files/info/" + safeId))));
        const QByteArray reply = exchange.receive(3000);
        QVERIFY2(reply.startsWith("HTTP/1.1 429 "), reply.constData());
        // The line breaks on both sides pin the whole header line, so a value such as 370 wouldn't
        // pass.
        QVERIFY2(reply.contains("\r\nX-SYNC-DELAY: 37\r\n"), reply.constData());
    }

    void stallNeverAnswers()
    {
        service().faults().plan(FakeRequestKind::SafeList, 1, FakeFault::stall());
        RawExchange exchange(service().port());
        QVERIFY(exchange.send(requestHead("GET", FakeService::syncApiPath("/files/info"))));
        // An empty result alone could also mean a closed connection or a request that never
        // arrived. The two checks after it rule these out.
        QCOMPARE(exchange.receive(1500), QByteArray());
        QVERIFY(exchange.isOpen());
        QCOMPARE(service().receivedRequests().size(), 1);
    }

    void dropBreaksADownloadOffMidBody()
    {
        const QByteArray content = randomBytes(200000);
        const QString id = store().addFile(safeId, "/big", content);
        service().faults().plan(FakeRequestKind::Download, 1, FakeFault::dropMidBody());
        RawExchange exchange(service().port());
        QVERIFY(exchange.send(requestHead("GET", FakeService::syncApiPath("/files/file/" + id))));
        const QByteArray reply = exchange.receive(3000);
        QVERIFY2(reply.startsWith("HTTP/1.1 200 "), reply.left(200).constData());
        // The announced length must exceed the 200000 bytes of content, so the body on the wire is
        // not simply the file. The reply has to stop somewhere between its first body byte and
        // that length.
        const qint64 length = contentLengthOf(reply);
        // The 4 skips the blank line's two line breaks, leaving the bytes of the body alone.
        const qint64 bodyReceived = reply.size() - (reply.indexOf("\r\n\r\n") + 4);
        QVERIFY2(length > content.size(), qPrintable(QString::number(length)));
        QVERIFY2(bodyReceived > 0 && bodyReceived < length, qPrintable(QString::number(bodyReceived)));
        QVERIFY(!exchange.isOpen());
        // Through the client, the broken download fails and the next one gets the whole file.
        service().faults().plan(FakeRequestKind::Download, 1, FakeFault::dropMidBody());
        QVERIFY(!download(id, content.size()).isSuccess());
        QVERIFY(download(id, content.size()).isSuccess());
    }

    void dropBreaksAnUploadOffMidBodyAndStoresNothing()
    {
        service().faults().plan(FakeRequestKind::Upload, 1, FakeFault::dropMidBody());
        const QString before = store().lastMod(safeId);
        // 2 MiB are large enough for the break to fall within the body, which the check of arrived
        // below relies on.
        const auto broken = upload(QString(), localFile(randomBytes(2 * 1024 * 1024), "up.bin"), rootId);
        QVERIFY(!broken.isSuccess());
        QVERIFY(!store().objectAt(safeId, "/up.bin"));
        QCOMPARE(store().lastMod(safeId), before);
        // Exactly one request also shows that the client didn't send the broken upload again on
        // its own.
        QCOMPARE(service().receivedRequests().size(), 1);
        const qint64 arrived = service().receivedRequests().last().bodySize;
        QVERIFY2(arrived > 0 && arrived < 2 * 1024 * 1024, qPrintable(QString::number(arrived)));
        // The same name can be uploaded at once, so the broken attempt left nothing that blocks
        // it.
        QVERIFY(upload(QString(), localFile("again", "up.bin"), rootId).isSuccess());
    }

    void dropAfterADeleteLeavesItDone()
    {
        const QString id = store().addFile(safeId, "/gone", "x");
        service().faults().plan(FakeRequestKind::Delete, 1, FakeFault::dropMidBody());
        // Unlike a broken upload, a broken delete fails for the client but takes effect in the
        // store. A client must therefore be ready to find the object gone after an error.
        QVERIFY(!deleteFile(id).isSuccess());
        // The server carried it out; only its answer was lost.
        QVERIFY(!store().object(id));
    }
};

// Runs the tests with a QCoreApplication, whose event loop the sockets and waits need, and without
// a display.
QTEST_GUILESS_MAIN(TestFakeFileSafes)
#include "tst_fakefilesafes.moc"
