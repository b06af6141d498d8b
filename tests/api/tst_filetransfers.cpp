/*
 * Sends files through FilesafeRI to a fake service and back, and checks the bytes, headers, error
 * codes and what is left in the local folder. One fixture serves the whole run, while init gives
 * each test a new session key, an empty request record and a new folder. The helpers turn the
 * callbacks into a single Result, so a test reads as call, then comparison. Failures come from
 * scripted replies, planned faults or limits set on the process. After a failed download the tests
 * look for two things: the old target is unchanged and no temporary file remains.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <sys/resource.h>

#include "FakeFillerDevice.h"
#include "FakeTransportCipher.h"
#include "FilesafeRI.h"
#include "ServiceFixture.h"

// Qt Test passes data columns through QVariant, so these types must be known to the meta type
// system before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(FakeFault)

namespace {

// New files go to this path plus "/file", existing objects to "/file/" plus their id. Scripted
// replies must use the same path, or the request does not meet them.
const QString filesPath = FakeService::syncApiPath(QStringLiteral("/files"));
// Stands in the target before a download that should fail; finding it again proves that the target
// was not touched.
const QByteArray oldContent = QByteArrayLiteral("the user's old file, which must survive every failure");

// The same size gives the same bytes on each run. The term i / 7 breaks the period of 256 that i *
// 131 alone would have: byte 0 is 0 and byte 256 is 36, so blocks that were swapped or repeated
// show up in a comparison.
QByteArray patternBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}

// Produces what the service would send for a plain text. An empty result means that the cipher
// failed. Padding fills up to the next multiple of 16 and adds a whole block when there is nothing
// to fill, so 1000 bytes become 1008.
QByteArray encrypted(const QByteArray &plain, const QByteArray &key, const QByteArray &iv)
{
    FakeTransportCipher cipher;
    if (!cipher.start(true, key, iv))
        return QByteArray();
    QByteArray last;
    QByteArray out = cipher.update(plain);
    // The last padded block comes out here and not from update, so it has to be appended.
    if (!cipher.finish(last))
        return QByteArray();
    return out + last;
}

// A short write counts as a failure, so a test does not go on with half a source file.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Returns a marker text and not an empty array on failure, since otherwise a missing file would
// pass for a correctly downloaded empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and system entries are included so that a left-over temporary file is seen whatever its
// name. Sorting by name makes the result comparable with a fixed list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The slots share the fixture and the safe, so objects added by one test can still be in the store
// for the next. Tests therefore count objects relative to a number taken beforehand.
class TestFileTransfers : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;
    FilesafeRI *files = nullptr;
    // The key the session currently works with, drawn anew in init. Tests that encrypt a reply
    // themselves need it.
    QByteArray key;
    QString safeId;
    QString rootId;
    std::unique_ptr<QTemporaryDir> folder;

    FakeFileSafes &store() { return fixture->service().fileSafes(); }

    // Uploads a file and waits for the answer. An empty objectId creates a new object in the root
    // folder; an id sends a new version of that object. If uploadFile returns false there is no
    // callback to wait for, and the helper reports ERR_FILE_UNREADABLE with "not sent". No result
    // within 60 seconds, or more than one, becomes ERR_INTERNAL_ERROR, so each test using the
    // helper also checks for a single delivery.
    Result<FilesafeObjectsTO> upload(const QString &objectId, const QString &path, QList<qint64> *progress = nullptr)
    {
        ResultRecorder<FilesafeObjectsTO> recorder;
        const bool sent =
            files->uploadFile(objectId, path, rootId,
                              Callback<FilesafeObjectsTO>(&recorder, &ResultRecorder<FilesafeObjectsTO>::onResult),
                              [progress](qint64 done, qint64 total) {
                                  // Keeps the totals of finished transfers. Without total > 0 a
                                  // report of 0 out of 0 would pass for a finished one.
                                  if (progress && done == total && total > 0)
                                      progress->append(total);
                              });
        if (!sent)
            return Result<FilesafeObjectsTO>(ERR_FILE_UNREADABLE, QStringLiteral("not sent"));
        if (!recorder.waitForResult(60000))
            return Result<FilesafeObjectsTO>(ERR_INTERNAL_ERROR, QStringLiteral("no result delivered"));
        // Keeps the event loop running a little longer, so that a second result, if there is one,
        // arrives and is counted.
        QTest::qWait(10);
        if (recorder.results.size() != 1)
            return Result<FilesafeObjectsTO>(ERR_INTERNAL_ERROR, QStringLiteral("more than one result"));
        return recorder.last();
    }

    // The expected size is that of the plain file, not of the cipher text that travels. The result
    // holds the number of plain bytes written.
    Result<qint64> download(const QString &objectId, const QString &target, qint64 expected,
                            FilesafeRI::Progress progress = nullptr)
    {
        return awaitOneResult<qint64>(
            [&](Callback<qint64> callback) { files->downloadFile(objectId, target, expected, callback, progress); },
            60000);
    }

    // The type of the callback picks the overload that also returns the checksum of the written
    // file.
    Result<DownloadedFile> downloadWithChecksum(const QString &objectId, const QString &target, qint64 expected)
    {
        return awaitOneResult<DownloadedFile>(
            [&](Callback<DownloadedFile> callback) {
                files->downloadFile(objectId, target, expected, callback, nullptr);
            },
            60000);
    }

    // Names the path without creating the file. A test that wants to see a replacement writes the
    // old content there first.
    QString target() const { return folder->filePath(QStringLiteral("target.bin")); }

private slots:
    // The order matters: the session must exist before FilesafeRI gets its address, and the safe
    // before its root folder can be asked for.
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        files = new FilesafeRI(&fixture->session(), this);
        safeId = store().addSafe("PRIVATE", "Mine");
        rootId = store().rootFolderId(safeId);
    }

    // Requests are cleared after the login, so a request made by logging in would not disturb
    // tests that expect an empty record or an exact count.
    void init()
    {
        key = QByteArray(32, Qt::Uninitialized);
        for (char &byte : key)
            byte = char(QRandomGenerator::global()->bounded(256));
        fixture->logInWithKey(key);
        fixture->service().clearScripts();
        fixture->service().clearReceivedRequests();
        // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder with
        // everything in it.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    // The cipher size is 16 * (size / 16 + 1). So 15 bytes travel as 16, but 16 bytes travel as
    // 32, because padding is added even to a full block. An empty file still has one block.
    void roundTrip_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("cipherSize");
        QTest::newRow("empty") << qint64(0) << qint64(16);
        QTest::newRow("1 byte") << qint64(1) << qint64(16);
        QTest::newRow("15 bytes") << qint64(15) << qint64(16);
        QTest::newRow("16 bytes") << qint64(16) << qint64(32);
        QTest::newRow("17 bytes") << qint64(17) << qint64(32);
        QTest::newRow("5 MiB and 5, beyond the read buffer")
            << qint64(5 * 1024 * 1024 + 5) << qint64(5 * 1024 * 1024 + 16);
    }

    // Up to the service and back, byte for byte, over an existing local file.
    void roundTrip()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, cipherSize);
        const QByteArray content = patternBytes(size);
        // The space in the name makes the percent encoding of the X-Filename header visible.
        const QString name = QStringLiteral("round %1.bin").arg(size);
        const QString source = folder->filePath(name);
        QVERIFY(writeFile(source, content));

        QList<qint64> uploadTotals;
        const auto uploaded = upload(QString(), source, &uploadTotals);
        QVERIFY2(uploaded.isSuccess(), qPrintable(uploaded.message()));
        const ReceivedRequest request = fixture->service().receivedRequests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, filesPath + "/file");
        // What is sent is cipher text, so body size, Content-Length and the upload progress count
        // padded bytes. The 17 byte file is sent as 32.
        QCOMPARE(request.bodySize, cipherSize);
        // The fake keeps only the first mebibyte of a body in its record.
        QCOMPARE(request.body.size(), qMin<qint64>(cipherSize, 1024 * 1024));
        QCOMPARE(request.header("Content-Length"), QByteArray::number(cipherSize));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(request.header("X-Filename"), QUrl::toPercentEncoding(name));
        QCOMPARE(request.header("X-Destination"), QUrl::toPercentEncoding(rootId));
        // The 16 byte IV travels beside the body as 32 lower case digits; without it the other
        // side could not decrypt.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$")
                    .match(QString::fromLatin1(request.header("X-Transport-Iv")))
                    .hasMatch());
        // One or two plain bytes turn up in random cipher text by chance (a single byte in about one run
        // of sixteen); a run of eight or more does not.
        if (size >= 8)
            QVERIFY(!request.body.contains(content.left(qMin<qint64>(size, 64))));
        QVERIFY(uploadTotals.contains(cipherSize));

        QCOMPARE(uploaded.value().count(), 1);
        const RemoteObjectRecord stored = uploaded.value().objects.first();
        QCOMPARE(stored.path, "/" + name);
        // From here on the plain file counts: the stored size, checksum and content are those
        // before encryption, which shows that the service could decrypt what it got.
        QCOMPARE(stored.size, size);
        const QString checksum =
            "sha256:" + QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        QCOMPARE(stored.checksum, checksum);
        QCOMPARE(store().content(stored.objectId), content);

        // Puts a file in the way, so the download has to replace it and not just create one.
        QVERIFY(writeFile(target(), oldContent));
        qint64 lastTotal = -1;
        const auto downloaded =
            download(stored.objectId, target(), size, [&](qint64, qint64 total) { lastTotal = total; });
        QVERIFY2(downloaded.isSuccess(), qPrintable(downloaded.message()));
        QCOMPARE(downloaded.value(), size);
        QCOMPARE(readFile(target()), content);
        // Progress is measured in cipher bytes, while the result above it is in plain bytes. For
        // 15 bytes these are 16 and 15.
        QCOMPARE(lastTotal, cipherSize);
        // Source and target are all that may be left, so the temporary file must have been renamed
        // or removed.
        QCOMPARE(entries(folder->path()), QStringList({name, "target.bin"}));

        // Once more with the checksum taken while writing: it is that of the file now in place.
        QVERIFY(writeFile(target(), oldContent));
        const auto again = downloadWithChecksum(stored.objectId, target(), size);
        QVERIFY2(again.isSuccess(), qPrintable(again.message()));
        QCOMPARE(again.value().size, size);
        QCOMPARE(again.value().checksum, checksum);
        QCOMPARE(readFile(target()), content);
    }

    // With an id the upload goes to that object's own path and replaces its content. The answer
    // must carry the same id and not that of a new object.
    void newVersionGoesToTheObject()
    {
        const QString id = store().addFile(safeId, "/version.txt", "first");
        const QString source = folder->filePath("version.txt");
        QVERIFY(writeFile(source, "second version"));
        const auto uploaded = upload(id, source);
        QVERIFY2(uploaded.isSuccess(), qPrintable(uploaded.message()));
        QCOMPARE(fixture->service().receivedRequests().last().path, filesPath + "/file/" + id);
        QCOMPARE(uploaded.value().objects.first().objectId, id);
        QCOMPARE(store().content(id), QByteArray("second version"));
    }

    // An id the server chose with "/", "?", "#" or ".." in it names one object, for both directions.
    void hostileIdsStayOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("climbs to another endpoint") << "../../account/clientvalidation?x=";
        QTest::newRow("fragment") << "v#1";
        QTest::newRow("slash") << "a/b";
    }

    void hostileIdsStayOneSegment()
    {
        QFETCH(QString, id);
        // The comparison uses the raw path, since a decoded one would look the same whether or not
        // "/" had been escaped. The id "a/b" must arrive as "a%2Fb" and "v#1" as "v%231".
        const QByteArray encodedPath = (filesPath + "/file/" + QUrl::toPercentEncoding(id)).toLatin1();
        store().changeId(store().addFile(safeId, "/hostile.txt", "first"), id);

        const Result<qint64> fetched = download(id, target(), 5);
        QVERIFY2(fetched.isSuccess(), qPrintable(fetched.message()));
        QCOMPARE(readFile(target()), QByteArray("first"));
        QCOMPARE(fixture->service().receivedRequests().last().rawPath, encodedPath);

        const QString source = folder->filePath("hostile.txt");
        QVERIFY(writeFile(source, "second version"));
        const auto uploaded = upload(id, source);
        QVERIFY2(uploaded.isSuccess(), qPrintable(uploaded.message()));
        QCOMPARE(fixture->service().receivedRequests().last().rawPath, encodedPath);
        QCOMPARE(store().content(id), QByteArray("second version"));
        // One request per direction, so neither transfer was repeated or sent somewhere else
        // first.
        QCOMPARE(fixture->service().receivedRequests().size(), 2);
    }

    // Percent encoding cannot help with these two. Dots are not escaped, so ".." would remain a
    // step up in the path, and an empty id would leave no segment at all. They are refused before
    // a request is made.
    void idsThatNameNothingAreNotSent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot dot") << "..";
    }

    void idsThatNameNothingAreNotSent()
    {
        QFETCH(QString, id);
        const Result<qint64> fetched = download(id, target(), 5);
        QCOMPARE(fetched.errorCode(), ERR_INVALID_URL);
        QCOMPARE(fetched.message(), QStringLiteral("Invalid URL: no usable object id"));
        QVERIFY(!QFileInfo::exists(target()));
        // For an upload an empty id is valid and means a new file, so just ".." is tried in that
        // direction.
        if (!id.isEmpty()) {
            const QString source = folder->filePath("any.txt");
            QVERIFY(writeFile(source, "content"));
            const auto uploaded = upload(id, source);
            QCOMPARE(uploaded.errorCode(), ERR_INVALID_URL);
        }
        QVERIFY(fixture->service().receivedRequests().isEmpty());
    }

    void uploadHeadersEncodeTheNameAndDrawFreshIvs()
    {
        const QString source = folder->filePath(QStringLiteral("Bericht M\u00e4rz.pdf"));
        QVERIFY(writeFile(source, "pdf"));
        QVERIFY(upload(QString(), source).isSuccess());
        const QByteArray firstIv = fixture->service().receivedRequests().last().header("X-Transport-Iv");
        QCOMPARE(fixture->service().receivedRequests().last().header("X-Filename"),
                 QByteArray("Bericht%20M%C3%A4rz.pdf"));
        const QString again = folder->filePath(QStringLiteral("again.pdf"));
        QVERIFY(writeFile(again, "pdf"));
        QVERIFY(upload(QString(), again).isSuccess());
        QVERIFY(firstIv != fixture->service().receivedRequests().last().header("X-Transport-Iv"));
    }

    // 429 and 503 have error codes of their own, while 500 is reported like a broken connection.
    void largeUploadFaultsFailAtOnceAndStoreNothing_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<int>("code");
        QTest::newRow("dropped mid-body") << FakeFault::dropMidBody() << int(ERR_NETWORK_FAILURE);
        QTest::newRow("429") << FakeFault::tooManyRequests("3") << int(ERR_TOO_MANY_REQUESTS);
        QTest::newRow("500") << FakeFault::httpStatus(500) << int(ERR_NETWORK_FAILURE);
        QTest::newRow("503") << FakeFault::httpStatus(503) << int(ERR_SERVICE_UNAVAILABLE);
    }

    // A large body goes on a connection of its own; a fault there ends the upload at once, once.
    void largeUploadFaultsFailAtOnceAndStoreNothing()
    {
        QFETCH(FakeFault, fault);
        QFETCH(int, code);
        const QString source = folder->filePath(QStringLiteral("large.bin"));
        QVERIFY(writeFile(source, patternBytes(3 * 1024 * 1024 + 3)));
        // Taken before the upload because earlier tests may have left objects in the safe.
        const qsizetype objectsBefore = store().objects(safeId).size();
        fixture->service().faults().plan(FakeRequestKind::Upload, 1, fault);
        QElapsedTimer clock;
        clock.start();
        const auto result = upload(QString(), source);
        // These timers belong to the class and not to one request, so one left running would reach
        // into the tests that follow. They are stopped before the first comparison, because a
        // failing comparison leaves the function.
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
        QCOMPARE(int(result.errorCode()), code);
        // The upper bound shows that the upload ended with the fault and did not sit out a long
        // wait or a series of tries.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        // The planned fault has been used up, so the error seen above comes from it and not from
        // something earlier.
        QVERIFY(fixture->service().faults().isEmpty());
        QCOMPARE(fixture->service().receivedRequests().last().header("Connection"), QByteArray("close"));
        QCOMPARE(store().objects(safeId).size(), objectsBefore);
    }

    // An answer can be a success for HTTP and still fail the upload. The prefix of the message
    // tells where: "Response data" for content that cannot be read, "Response status" for an error
    // the service reports, here with its own code 10907.
    void uploadFailuresReachTheCallbackOnce_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("answer without objects")
            << FakeReply::success() << int(ERR_BAD_RESPONSE) << "Response data: json object is empty";
        QTest::newRow("quota exceeded") << FakeReply::errorEnvelope("QuotaExceeded", 10907) << int(ERR_STORAGE_QUOTA)
                                        << "Response status: code:10907 message: QuotaExceeded";
    }

    void uploadFailuresReachTheCallbackOnce()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Applies to uploads without an id, since those go to this very path.
        fixture->service().scriptOnce(filesPath + "/file", reply);
        const QString source = folder->filePath("failing.txt");
        QVERIFY(writeFile(source, "data"));
        const auto result = upload(QString(), source);
        QCOMPARE(int(result.errorCode()), code);
        QCOMPARE(result.message(), message);
    }

    void unreadableLocalFileIsNotSent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("a folder") << "folder" << true;
    }

    // Calls uploadFile directly, because the helper would hide the difference between returning
    // false and reporting an error. A false return means the callback is not called later either,
    // hence the wait before looking at the recorder.
    void unreadableLocalFileIsNotSent()
    {
        QFETCH(QString, name);
        QFETCH(bool, isFolder);
        if (isFolder)
            QVERIFY(QDir(folder->path()).mkdir(name));
        ResultRecorder<FilesafeObjectsTO> recorder;
        QVERIFY(!files->uploadFile(QString(), folder->filePath(name), rootId,
                                   Callback<FilesafeObjectsTO>(&recorder, &ResultRecorder<FilesafeObjectsTO>::onResult),
                                   nullptr));
        QTest::qWait(50);
        QVERIFY(recorder.results.isEmpty());
        QVERIFY(fixture->service().receivedRequests().isEmpty());
    }

    // The key has to be 32 bytes long; the rows include the lengths just below and just above.
    void transfersWithoutAFittingKeyAreRefused_data()
    {
        QTest::addColumn<QByteArray>("sessionKey");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("16 bytes") << QByteArray(16, 'k');
        QTest::newRow("31 bytes") << QByteArray(31, 'k');
        QTest::newRow("33 bytes") << QByteArray(33, 'k');
    }

    void transfersWithoutAFittingKeyAreRefused()
    {
        QFETCH(QByteArray, sessionKey);
        // Replaces the fitting key that init has set.
        fixture->session().setSessionKey(sessionKey);
        const QString source = folder->filePath("refused.txt");
        QVERIFY(writeFile(source, "data"));
        // The two directions refuse differently. An upload returns false, which the helper turns
        // into this code, while a download delivers ERR_ENCRYPTION_FAILED through its callback.
        QCOMPARE(upload(QString(), source).errorCode(), ERR_FILE_UNREADABLE);

        const QString id = store().addFile(safeId, "/refused.txt", "data");
        QVERIFY(writeFile(target(), oldContent));
        const auto result = download(id, target(), 4);
        QCOMPARE(result.errorCode(), ERR_ENCRYPTION_FAILED);
        QCOMPARE(result.message(), QStringLiteral("No valid transport key"));
        // Covers both attempts: the object above was put straight into the store, so the record
        // stays empty unless a transfer was sent.
        QVERIFY(fixture->service().receivedRequests().isEmpty());
        QCOMPARE(readFile(target()), oldContent);
    }

    // Qt Test calls this function before init runs for the first row, so the random session key
    // does not exist yet and the replies are encrypted with a fixed one.
    void failedDownloadsKeepTheOldFile_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        // Keys and IVs are fixed here; the test sets the same key in init's place below.
        const QByteArray fixedKey(32, 'K');
        const QByteArray iv(16, 'v');
        const QByteArray plain = patternBytes(1000);
        const QByteArray cipher = encrypted(plain, fixedKey, iv);
        const QByteArray ivHex = iv.toHex();
        auto reply = [&](const QByteArray &body, const QByteArray &ivHeader) {
            FakeReply r = FakeReply::raw(body, 200, "application/octet-stream");
            // A null IV leaves the header out altogether, which is the case of the row "no IV
            // header".
            if (!ivHeader.isNull())
                r.withHeader("X-Transport-Iv", ivHeader);
            return r;
        };
        const QString initiate = "Aborted: Unable to initiate download file decryption";

        QByteArray tampered = cipher;
        // The cipher text has 1008 bytes, so this is index 991, the last byte of the block before
        // the final one. Flipping one bit there leaves the length alone and must be noticed
        // through the padding of the final block.
        tampered[tampered.size() - 17] = char(tampered.at(tampered.size() - 17) ^ 0x01);

        // Leaves 1001 bytes, which is no multiple of 16, so the last block cannot be completed.
        QTest::newRow("cut mid-block") << reply(cipher.left(cipher.size() - 7), ivHex) << qint64(1000)
                                       << int(ERR_LOCAL_DATA) << "Bad padding";
        QTest::newRow("padding tampered")
            << reply(tampered, ivHex) << qint64(1000) << int(ERR_LOCAL_DATA) << "Bad padding";
        // 999 plain bytes are padded to 1008 just like 1000 are. The transfer has the right length
        // and decrypts without error, so the mismatch shows up only when the decrypted bytes are
        // counted.
        QTest::newRow("one block short") << reply(encrypted(plain.left(999), fixedKey, iv), ivHex) << qint64(1000)
                                         << int(ERR_LOCAL_DATA)
                                         << "Download size mismatch (expected: 1000, received: 999)";
        // Even an empty file travels as one block of 16 bytes. A body without bytes is therefore
        // an error, although 0 bytes are expected.
        QTest::newRow("empty body") << reply(QByteArray(), ivHex) << qint64(0) << int(ERR_LOCAL_DATA) << "Bad padding";
        QTest::newRow("no IV header") << reply(cipher, QByteArray()) << qint64(1000) << int(ERR_LOCAL_DATA) << initiate;
        // The IV must have exactly 32 hexadecimal digits; one too few, one too many or other
        // characters stop the download before decryption starts.
        QTest::newRow("IV of 31 digits") << reply(cipher, ivHex.left(31)) << qint64(1000) << int(ERR_LOCAL_DATA)
                                         << initiate;
        QTest::newRow("IV of 33 digits") << reply(cipher, ivHex + "0") << qint64(1000) << int(ERR_LOCAL_DATA)
                                         << initiate;
        QTest::newRow("IV not hexadecimal")
            << reply(cipher, QByteArray(32, 'g')) << qint64(1000) << int(ERR_LOCAL_DATA) << initiate;
        // Without the 404 of the next row the answer is treated as file content, so it fails with
        // the same message as the rows without a usable IV and not with its own code 10904.
        QTest::newRow("error envelope as success")
            << FakeReply::errorEnvelope("Oops", 10904) << qint64(1000) << int(ERR_LOCAL_DATA) << initiate;
        QTest::newRow("HTTP error") << FakeReply::errorEnvelope("NotFound", 10904, 404) << qint64(1000)
                                    << int(ERR_NETWORK_FAILURE) << "";
        // Breaks off after 512 of 1008 bytes.
        QTest::newRow("connection breaks mid-body")
            << reply(cipher, ivHex).droppedAfter(512) << qint64(1000) << int(ERR_NETWORK_FAILURE) << "";
    }

    void failedDownloadsKeepTheOldFile()
    {
        QFETCH(FakeReply, reply);
        QFETCH(qint64, expected);
        QFETCH(int, code);
        QFETCH(QString, message);
        // The key that the replies of the data function were encrypted with; the one from init
        // would make them unreadable.
        fixture->session().setSessionKey(QByteArray(32, 'K'));
        fixture->service().script(filesPath + "/file/scripted", reply);
        QVERIFY(writeFile(target(), oldContent));
        const auto result = download("scripted", target(), expected);
        QVERIFY2(!result.isSuccess(), "a broken download was reported as success");
        // For these rows ERR_NETWORK_FAILURE stands for a group: any failure will do that is not
        // blamed on local data or an internal error. The other rows need their exact code.
        if (code == int(ERR_NETWORK_FAILURE))
            QVERIFY2(result.errorCode() != ERR_LOCAL_DATA && result.errorCode() != ERR_INTERNAL_ERROR,
                     qPrintable(result.message()));
        else
            QCOMPARE(int(result.errorCode()), code);
        if (!message.isEmpty())
            QCOMPARE(result.message(), message);
        QCOMPARE(readFile(target()), oldContent);
        // The target must be alone in the folder, so the partial copy has been removed too.
        QCOMPARE(entries(folder->path()), QStringList({"target.bin"}));
    }

    void failedWritesFailTheDownloadAndKeepTheOldFile_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("writable");
        // A small download is decrypted at its end, a large one on a thread of its own.
        QTest::newRow("small") << qint64(200 * 1000 + 1) << qint64(100 * 1000);
        QTest::newRow("large") << qint64(5 * 1024 * 1024 + 1) << qint64(2 * 1024 * 1024);
    }

    // The disk takes the first part of a download and no more: the download fails as a piece that
    // could not be written, the file that was there stays, and the partial copy goes.
    void failedWritesFailTheDownloadAndKeepTheOldFile()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, writable);
        const QByteArray content = patternBytes(size);
        const QString id = store().addFile(safeId, QStringLiteral("/big.bin"), content);
        QVERIFY(writeFile(target(), oldContent));
        // RLIMIT_FSIZE caps how large a file this process may write, which acts like a full disk.
        // Lowering just the soft limit allows it to be raised again afterwards.
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit small = before;
        small.rlim_cur = rlim_t(writable);
        // By default this signal ends the process when the limit is passed. Ignored, it lets the
        // write fail with an error, which is what the download has to handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto result = download(id, target(), content.size());
        // Limit and signal handler are put back before the result is compared. A failing
        // comparison returns at once and would otherwise leave the limit in force for later tests.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(result.errorCode(), ERR_LOCAL_DATA);
        QCOMPARE(result.message(), QStringLiteral("Aborted: Unable to decrypt download file."));
        QCOMPARE(readFile(target()), oldContent);
        QCOMPARE(entries(folder->path()), QStringList({"target.bin"}));
    }

    // With Content-Length the excess is known before the body arrives; a chunked body does not
    // announce its size, so the bytes have to be counted on arrival.
    void oversizedDownloadStopsEarly_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("announced by Content-Length") << false << qint64(10);
        QTest::newRow("chunked, counted as it arrives") << true << qint64(10);
        // A large download goes on a connection of its own.
        QTest::newRow("large, announced by Content-Length") << false << qint64(2 * 1024 * 1024);
        QTest::newRow("large, chunked") << true << qint64(2 * 1024 * 1024);
    }

    // 10 bytes expected, 64 MiB sent: the download ends long before the disk fills.
    void oversizedDownloadStopsEarly()
    {
        QFETCH(bool, chunked);
        QFETCH(qint64, expected);
        const qint64 sent = 64 * 1024 * 1024;
        const QString id = store().addFile(safeId, "/small.txt", "ten bytes!");
        FakeReply reply = FakeReply::stream(std::make_shared<FakeFillerDevice>(sent), sent, "application/octet-stream")
                              .withHeader("X-Transport-Iv", QByteArray(16, 'a').toHex());
        if (chunked)
            reply.inChunks();
        fixture->service().scriptOnce(filesPath + "/file/" + id, reply);
        QVERIFY(writeFile(target(), oldContent));
        qint64 received = 0;
        const auto result = download(id, target(), expected, [&](qint64 done, qint64) { received = done; });
        QCOMPARE(result.errorCode(), ERR_LOCAL_DATA);
        // The limit is the cipher size of the expected file: 10 bytes allow 16, and 2 MiB allow
        // 2097168.
        QCOMPARE(result.message(), QStringLiteral("Aborted: Download larger than expected (at most %1 bytes)")
                                       .arg(16 * (expected / 16 + 1)));
        // A quarter of what is sent. The bound is far above the limit because data may already be
        // under way when the download is stopped.
        QVERIFY2(received < 16 * 1024 * 1024, qPrintable(QString::number(received)));
        QCOMPARE(entries(folder->path()), QStringList({"target.bin"}));
        QCOMPARE(readFile(target()), oldContent);
    }

    void largeDownloadFaultsKeepTheOldFile_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<int>("code");
        QTest::newRow("dropped mid-body") << FakeFault::dropMidBody() << int(ERR_NETWORK_FAILURE);
        QTest::newRow("429") << FakeFault::tooManyRequests("3") << int(ERR_TOO_MANY_REQUESTS);
        QTest::newRow("503") << FakeFault::httpStatus(503) << int(ERR_SERVICE_UNAVAILABLE);
    }

    // A large download on a connection of its own that fails leaves the file that was there and no
    // partial copy.
    void largeDownloadFaultsKeepTheOldFile()
    {
        // Follows the upload test for large files: the same timers are stopped, the fault must be
        // used up, and "Connection: close" shows that the transfer had a connection of its own.
        QFETCH(FakeFault, fault);
        QFETCH(int, code);
        const QByteArray content = patternBytes(3 * 1024 * 1024 + 5);
        const QString id = store().addFile(safeId, QStringLiteral("/large.bin"), content);
        QVERIFY(writeFile(target(), oldContent));
        fixture->service().faults().plan(FakeRequestKind::Download, 1, fault);
        const auto result = download(id, target(), content.size());
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
        QCOMPARE(int(result.errorCode()), code);
        QVERIFY(fixture->service().faults().isEmpty());
        QCOMPARE(fixture->service().receivedRequests().last().header("Connection"), QByteArray("close"));
        QCOMPARE(readFile(target()), oldContent);
        QCOMPARE(entries(folder->path()), QStringList({"target.bin"}));

        // The next try brings the file whole.
        const auto again = downloadWithChecksum(id, target(), content.size());
        // The fault was planned for one request, so this try goes through. It also shows that the
        // failed one left nothing behind that blocks a new download.
        QVERIFY2(again.isSuccess(), qPrintable(again.message()));
        QCOMPARE(readFile(target()), content);
        QCOMPARE(again.value().checksum,
                 "sha256:" + QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    }

    void ivDigitsOfEitherCase_data()
    {
        QTest::addColumn<bool>("upper");
        QTest::newRow("lower") << false;
        QTest::newRow("upper") << true;
    }

    // The digits of a hexadecimal header may come in either case. The IV contains letters, so
    // upper case really changes the header, and both rows must decrypt to the same text.
    void ivDigitsOfEitherCase()
    {
        QFETCH(bool, upper);
        const QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QByteArray plain = "either case";
        FakeReply reply = FakeReply::raw(encrypted(plain, key, iv), 200, "application/octet-stream");
        reply.withHeader("X-Transport-Iv", upper ? iv.toHex().toUpper() : iv.toHex());
        fixture->service().script(filesPath + "/file/case", reply);
        const auto result = download("case", target(), plain.size());
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(readFile(target()), plain);
    }

    void targetThatCannotBeReplacedStays()
    {
        const QString id = store().addFile(safeId, "/blocked", "new content");
        // A folder with content cannot be replaced by a file.
        const QString blocked = folder->filePath("blocked");
        QVERIFY(QDir(folder->path()).mkdir("blocked"));
        QVERIFY(writeFile(blocked + "/inside", oldContent));
        // The 11 bytes expected are the length of "new content", so the transfer itself is fine
        // and the failure comes from replacing the target.
        const auto result = download(id, blocked, 11);
        QCOMPARE(result.errorCode(), ERR_LOCAL_DATA);
        QCOMPARE(result.message(), QStringLiteral("Could not override file. File '%1' seems to be open.").arg(blocked));
        QCOMPARE(readFile(blocked + "/inside"), oldContent);
        // The temporary file must be gone even though the failure came at the last step.
        QCOMPARE(entries(folder->path()), QStringList({"blocked"}));
    }

    void temporaryFileIsUniqueAndBesideTheTarget()
    {
        const QString id = store().addFile(safeId, "/unique", patternBytes(200000));
        // A file carrying the name pattern as it stands must not be touched by a download.
        const QString leftOver = folder->filePath("~$$kelvara_XXXXXX.kelvara");
        QVERIFY(writeFile(leftOver, oldContent));
        QStringList seen;
        // The temporary file exists only during the transfer, so the folder is listed from the
        // progress callback. Names already known are skipped, which leaves the one the download
        // created.
        const auto result = download(id, target(), 200000, [&](qint64, qint64) {
            for (const QString &entry : entries(folder->path())) {
                if (entry != "target.bin" && entry != "~$$kelvara_XXXXXX.kelvara" && !seen.contains(entry))
                    seen << entry;
            }
        });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        // One name for the whole download, so the file is not created anew between two pieces.
        QCOMPARE(seen.size(), 1);
        // The lookahead refuses the pattern's own XXXXXX: six letters or digits must have taken
        // its place, otherwise the download would have used the left-over file.
        QVERIFY2(
            QRegularExpression(R"(^~\$\$kelvara_(?!XXXXXX)[A-Za-z0-9]{6}\.kelvara$)").match(seen.first()).hasMatch(),
            qPrintable(seen.first()));
        QCOMPARE(readFile(leftOver), oldContent);
        QCOMPARE(entries(folder->path()), QStringList({"target.bin", "~$$kelvara_XXXXXX.kelvara"}));
    }

    void rightsOfTheReplacedFileAreKept()
    {
        const QString id = store().addFile(safeId, "/rights", "content");
        QVERIFY(writeFile(target(), oldContent));
        // The user flags repeat the owner flags, because Qt reports rights for the current user as
        // well and the comparison below is for equality.
        const QFile::Permissions rights =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(target(), rights));
        QVERIFY(download(id, target(), 7).isSuccess());
        // The new content comes from another file, so the old rights have to be carried over to
        // it.
        QCOMPARE(QFileInfo(target()).permissions(), rights);

        const QString fresh = folder->filePath("fresh");
        QVERIFY(download(id, fresh, 7).isSuccess());
        // Where there was no file before, there are no rights to keep. The new file must be
        // readable for others and not for its owner alone.
        QVERIFY(QFileInfo(fresh).permissions() & QFile::ReadOther);
    }

    // The caller's check is asked before anything is written beside the target and right before the
    // target is replaced; a refusal at either point fails the download, keeps the target as it is
    // and leaves no temporary file.
    void refusedTargetCheckKeepsTheTarget_data()
    {
        QTest::addColumn<int>("refusedAt");
        QTest::newRow("before the temporary file") << 1;
        QTest::newRow("before the replacement") << 2;
    }

    void refusedTargetCheckKeepsTheTarget()
    {
        QFETCH(int, refusedAt);
        const QByteArray content = patternBytes(3 * 1024 * 1024);
        const QString id = store().addFile(safeId, "/checked", content);
        QVERIFY(writeFile(target(), oldContent));
        int asked = 0;
        QStringList besideTheTarget;
        // An empty string lets the download go on; any other text refuses it and must appear in
        // the error message. The folder is listed at each question, which records what had been
        // written by then.
        const FilesafeRI::TargetCheck check = [&]() {
            ++asked;
            besideTheTarget << entries(folder->path()).join(QLatin1Char(','));
            return asked == refusedAt ? QStringLiteral("the user saved the file") : QString();
        };
        // Goes to downloadFile directly, since the helpers do not pass on a check.
        const auto result = awaitOneResult<DownloadedFile>(
            [&](Callback<DownloadedFile> callback) {
                files->downloadFile(id, target(), content.size(), callback, nullptr, check);
            },
            60000);
        QCOMPARE(result.errorCode(), ERR_LOCAL_DATA);
        QVERIFY2(result.message().contains(QLatin1String("the user saved the file")), qPrintable(result.message()));
        // The check is not asked again after a refusal, so the count equals the number of the
        // refused question.
        QCOMPARE(asked, refusedAt);
        // Nothing was written beside the target before the first question; the whole download was,
        // before the second.
        QCOMPARE(besideTheTarget.first(), QStringLiteral("target.bin"));
        // Target and temporary file, which shows that the content was already beside the target at
        // the second question.
        if (refusedAt == 2)
            QCOMPARE(besideTheTarget.last().split(QLatin1Char(',')).size(), 2);
        QCOMPARE(readFile(target()), oldContent);
        QCOMPARE(entries(folder->path()), QStringList({"target.bin"}));

        // Counting starts so low that the two questions give -9 and -8 and do not reach refusedAt.
        // The same check now agrees both times, and the target is replaced.
        asked = -10;
        QVERIFY(awaitOneResult<DownloadedFile>(
                    [&](Callback<DownloadedFile> callback) {
                        files->downloadFile(id, target(), content.size(), callback, nullptr, check);
                    },
                    60000)
                    .isSuccess());
        QCOMPARE(readFile(target()), content);
    }
};

// The transfers need an event loop but no display, which a QCoreApplication provides.
QTEST_GUILESS_MAIN(TestFileTransfers)
#include "tst_filetransfers.moc"
