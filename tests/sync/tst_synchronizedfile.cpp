/*
 * Plans a sync action for one path from three views of it (the local object, the object stored by
 * the last run and the remote object) and compares the result with what is expected. A data table
 * feeds the planning test: each row goes through checkTypes and, if the types agree, through
 * defineSyncAction, which fills in the same SyncAction. Action type, status and reason text are
 * then compared, and the local checksum where the row asks for it. The remaining tests run the
 * size limits on real files, pin the return codes of checkTypes and check the counters that
 * summarise a list of actions. The exclude patterns must be loaded before planning starts, which
 * initTestCase takes care of.
 */
#include "ExcludePatterns.h"
#include "SyncAction.h"
#include "SyncState.h"
#include "SyncTestSupport.h"
#include "Syncher.h"
#include "SynchronizedFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using SyncTest::at;

namespace {

// The checksum of the three bytes "abc", which is what rows with content write to disk. Hashing
// that file must therefore give exactly this string, prefix included.
const QString kAbc = QStringLiteral("sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
// This and kThird carry the same prefix as kAbc, so they are comparable with it but differ from
// the hash of "abc" and from each other. Three distinct values are needed for rows where all three
// views disagree.
const QString kOther = QStringLiteral("sha256:1111");
const QString kThird = QStringLiteral("sha256:2222");
const QString kPath = QStringLiteral("docs/f.txt");

// A path of the given number of components; the last one is the object itself.
QString deepPath(int depth)
{
    QStringList parts;
    // Counting from 1 up to and including depth gives exactly depth components: deepPath(3) is
    // "d1/d2/d3", with two slashes. The boundary rows at 49, 50 and 51 depend on this.
    for (int i = 1; i <= depth; ++i)
        parts << QStringLiteral("d%1").arg(i);
    return parts.join(QLatin1Char('/'));
}

// Builds a local view: only the local time is set, the remote time stays null and no object id is
// passed. The checksum is empty by default, as for a file that has not been hashed yet.
FsObject localFile(qint64 size, const QDateTime &mtime, const QString &checksum = QString(),
                   const QString &path = kPath)
{
    return SyncTest::file(path, size, mtime, QDateTime(), checksum);
}

// The stored view is the one that holds both times, because the planner measures a change on
// either side against it. Rows can pass a null time here to leave one of them out.
FsObject lastFile(qint64 size, const QDateTime &localMtime, const QDateTime &remoteMtime, const QString &checksum,
                  const QString &objectId = QStringLiteral("o1"))
{
    return SyncTest::file(kPath, size, localMtime, remoteMtime, checksum, objectId);
}

// Builds a remote view: the local time is null and the object id matches the one in lastFile by
// default. Passing another id, such as "o2", simulates an object that was replaced on the remote
// side.
FsObject remoteFile(qint64 size, const QDateTime &remoteMtime, const QString &checksum,
                    const QString &objectId = QStringLiteral("o1"), const QString &path = kPath)
{
    return SyncTest::file(path, size, QDateTime(), remoteMtime, checksum, objectId);
}

// The last run's view of the file in the rows below: 3 bytes, local 10.9 s, remote 20 s.
FsObject usualLast(const QString &checksum = kAbc, const QString &objectId = QStringLiteral("o1"))
{
    // The fraction .9 is deliberate, because the rows expect times to be compared in whole
    // seconds. A local time of 10.2 s counts as unchanged although it is 0.7 s away, while 11.1 s
    // counts as updated although it is only 0.2 s away.
    return lastFile(3, at(10.9), at(20), checksum, objectId);
}

// A default-constructed object stands for "not present in this view".
FsObject none()
{
    return FsObject();
}

// Planning a file that is present in all three views puts "(Z)," before the rule that decided, so
// zRule("(N1) ...") expects "(Z),(N1) ...". Rows with one or two views do not have this prefix and
// spell out their reason directly.
QString zRule(const char *text)
{
    return QStringLiteral("(Z),") + QString::fromUtf8(text);
}

} // namespace

// QtTest runs the private slots in declaration order and calls plansEveryCombination once for each
// row of its _data slot. Rows share nothing but m_root, which is emptied before each of them.
class TestSynchronizedFile : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots. The X rows need the patterns in place, since without them
    // ".DS_Store" would be planned as an ordinary upload.
    void initTestCase() { Syncher::ensureExcludePatternsLoaded(); }
    void plansEveryCombination_data();
    void plansEveryCombination();
    void sparseFilesOfTheLimitSizesAreRealFiles();
    void typeCheckResults();
    void talliesOverActions();

private:
    // Root folder for the files that rows put on disk; it is removed together with the test
    // object.
    QTemporaryDir m_root;
};

void TestSynchronizedFile::plansEveryCombination_data()
{
    // Values in a row must follow the order of these columns, and their types must match, as
    // QtTest checks both while the table is built. Text columns also accept plain string literals,
    // which are stored as QString. Action type and status are kept as int, so the test has to cast
    // before comparing.
    QTest::addColumn<QString>("path");
    QTest::addColumn<FsObject>("local");
    QTest::addColumn<FsObject>("last");
    QTest::addColumn<FsObject>("remote");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("localChecksum");
    // False turns a warning that mentions calculateCheckSum into a failure of the row. It is true
    // for the rows whose rule needs the local file hashed, including those where hashing has to
    // fail.
    QTest::addColumn<bool>("mayHash");
    using A = SyncAction;
    // Null, not merely empty: the test creates a file only if content is not null. An empty but
    // non-null array would create a file of 0 bytes.
    const QByteArray noFile;
    // Null switches the checksum comparison off. An empty but non-null string is different: it is
    // compared, and so demands that the action has no checksum.
    const QString keep; // the action's own checksum is not looked at
    const FsObject dir = SyncTest::folder(kPath);

    // One or two views.
    QTest::newRow("C") << kPath << dir << none() << none() << noFile << int(A::CreateRemoteDir) << int(A::STATUS_TODO)
                       << "(C) initial sync: dir exists only on local side" << keep << false;
    QTest::newRow("D") << kPath << localFile(3, at(10)) << none() << none() << noFile << int(A::UploadFile)
                       << int(A::STATUS_TODO) << "(D) initial sync: file exists only on local side" << keep << false;
    // An excluded size leaves the action type at UploadFile and shows up in the status alone. Code
    // that looks only at the type would take this for a regular upload.
    QTest::newRow("D 0 bytes") << kPath << localFile(0, at(10)) << none() << none() << noFile << int(A::UploadFile)
                               << int(A::WARN_FILE_EMPTY) << "(S) excluded due to local file size (0)" << keep << false;
    // The largest size still accepted is 2147483648 bytes, and the next row shows that one byte
    // more is refused. Both values lie beyond a signed 32-bit integer, so they also show that the
    // size is kept in 64 bits.
    QTest::newRow("D 2147483648 bytes") << kPath << localFile(Q_INT64_C(2147483648), at(10)) << none() << none()
                                        << noFile << int(A::UploadFile) << int(A::STATUS_TODO)
                                        << "(D) initial sync: file exists only on local side" << keep << false;
    QTest::newRow("D 2147483649 bytes") << kPath << localFile(Q_INT64_C(2147483649), at(10)) << none() << none()
                                        << noFile << int(A::UploadFile) << int(A::WARN_FILE_TOO_BIG)
                                        << "(S) excluded due to local file size (2147483649)" << keep << false;
    // A size below zero is handled like an empty file, and the reason prints the value as it is.
    QTest::newRow("D negative size") << kPath << localFile(-5, at(10)) << none() << none() << noFile
                                     << int(A::UploadFile) << int(A::WARN_FILE_EMPTY)
                                     << "(S) excluded due to local file size (-5)" << keep << false;
    QTest::newRow("E") << kPath << none() << none() << dir << noFile << int(A::CreateLocalDir) << int(A::STATUS_TODO)
                       << "(E) initial sync: dir exists only on remote side" << keep << false;
    QTest::newRow("F") << kPath << none() << none() << remoteFile(3, at(20), kAbc) << noFile << int(A::DownloadFile)
                       << int(A::STATUS_TODO) << "(F) initial sync: file exists only on remote side" << keep << false;
    // With no local file the remote size is what counts, and the same limits apply to downloads: 0
    // is refused, 2147483648 passes and 2147483649 is refused.
    QTest::newRow("F 0 bytes") << kPath << none() << none() << remoteFile(0, at(20), kAbc) << noFile
                               << int(A::DownloadFile) << int(A::WARN_FILE_EMPTY)
                               << "(S) excluded due to remote file size (0)" << keep << false;
    QTest::newRow("F 2147483648 bytes") << kPath << none() << none() << remoteFile(Q_INT64_C(2147483648), at(20), kAbc)
                                        << noFile << int(A::DownloadFile) << int(A::STATUS_TODO)
                                        << "(F) initial sync: file exists only on remote side" << keep << false;
    QTest::newRow("F 2147483649 bytes") << kPath << none() << none() << remoteFile(Q_INT64_C(2147483649), at(20), kAbc)
                                        << noFile << int(A::DownloadFile) << int(A::WARN_FILE_TOO_BIG)
                                        << "(S) excluded due to remote file size (2147483649)" << keep << false;
    // A folder has no content to compare, so finding it on both sides only needs to be recorded in
    // the sync state.
    QTest::newRow("G") << kPath << dir << none() << dir << noFile << int(A::UpdateSyncState) << int(A::STATUS_TODO)
                       << "(G) initial sync: dir exists on both sides" << keep << false;
    // Sizes 4 and 3 already prove that the files differ, so no hash is needed. Without a stored
    // view nothing tells which side changed, hence the local file is backed up before the remote
    // one is downloaded.
    QTest::newRow("He") << kPath << localFile(4, at(10)) << none() << remoteFile(3, at(20), kAbc) << noFile
                        << int(A::BackupDownloadFile) << int(A::STATUS_TODO)
                        << "(He) initial sync: file sizes are different" << keep << false;
    // The sizes differ here too, but the limit on the remote size takes precedence over rule He.
    // The type is therefore DownloadFile with a warning and not BackupDownloadFile.
    QTest::newRow("He remote too big") << kPath << localFile(4, at(10)) << none()
                                       << remoteFile(Q_INT64_C(2147483649), at(20), kAbc) << noFile
                                       << int(A::DownloadFile) << int(A::WARN_FILE_TOO_BIG)
                                       << "(S) excluded due to remote file size (2147483649)" << keep << false;
    // Equal sizes are accepted as equal content if the remote side offers no checksum and there is
    // no stored view. Compare Z5, where a stored view exists and the same lack of a checksum stops
    // the planning with a warning.
    QTest::newRow("Ha no remote checksum") << kPath << localFile(3, at(10)) << none()
                                           << remoteFile(3, at(20), QString()) << noFile << int(A::UpdateSyncState)
                                           << int(A::STATUS_TODO)
                                           << "(Ha) initial sync: sizes match, but remote checksum not available: "
                                              "assume equality"
                                           << keep << false;
    // A prefix with nothing after it counts as a missing checksum, not as one that differs.
    QTest::newRow("Ha bare prefix") << kPath << localFile(3, at(10)) << none()
                                    << remoteFile(3, at(20), QStringLiteral("sha256:")) << noFile
                                    << int(A::UpdateSyncState) << int(A::STATUS_TODO)
                                    << "(Ha) initial sync: sizes match, but remote checksum not available: assume "
                                       "equality"
                                    << keep << false;
    // No file is written for this row, so hashing fails. The outcome must be an error without any
    // action, because neither equality nor a difference has been shown.
    QTest::newRow("Hb unreadable file") << kPath << localFile(3, at(10)) << none() << remoteFile(3, at(20), kAbc)
                                        << noFile << int(A::NoAction) << int(A::ERR_FILE_NO_LOCAL_CHECKSUM)
                                        << "(Hb) initial sync: cannot calculate local file checksum" << QString("")
                                        << true;
    // The file is readable here, but the prefix of the remote checksum selects the algorithm and
    // this one cannot be calculated. It must end like an unreadable file and not like a
    // difference.
    QTest::newRow("Hb unknown algorithm") << kPath << localFile(3, at(10)) << none()
                                          << remoteFile(3, at(20), QStringLiteral("crc32:352441c2")) << QByteArray("abc")
                                          << int(A::NoAction) << int(A::ERR_FILE_NO_LOCAL_CHECKSUM)
                                          << "(Hb) initial sync: cannot calculate local file checksum" << QString("")
                                          << true;
    // Without a prefix there is no algorithm to pick, so the result is the same error.
    QTest::newRow("Hb no prefix") << kPath << localFile(3, at(10)) << none()
                                  << remoteFile(3, at(20), QStringLiteral("352441c2")) << QByteArray("abc") << int(A::NoAction)
                                  << int(A::ERR_FILE_NO_LOCAL_CHECKSUM)
                                  << "(Hb) initial sync: cannot calculate local file checksum" << QString("") << true;
    // The local view already has a checksum with the remote prefix, so it is compared directly.
    // That nothing is calculated shows in two ways: the file does not exist, and this algorithm
    // gave an error in the row "Hb unknown algorithm".
    QTest::newRow("Hc known local checksum of that algorithm")
        << kPath << localFile(3, at(10), QStringLiteral("crc32:352441c2")) << none()
        << remoteFile(3, at(20), QStringLiteral("crc32:352441c2")) << noFile << int(A::UpdateSyncState)
        << int(A::STATUS_TODO) << "(Hc) initial sync: file checksum is identical" << keep << false;
    QTest::newRow("Hc") << kPath << localFile(3, at(10)) << none() << remoteFile(3, at(20), kAbc) << QByteArray("abc")
                        << int(A::UpdateSyncState) << int(A::STATUS_TODO)
                        << "(Hc) initial sync: file checksum is identical" << kAbc << true;
    // The known local checksum has another prefix than the remote one and cannot be compared with
    // it. The file is hashed again in the remote algorithm, and the action must carry the new
    // value instead of "md5:0".
    QTest::newRow("Hc rehashed in the remote algorithm")
        << kPath << localFile(3, at(10), QStringLiteral("md5:0")) << none() << remoteFile(3, at(20), kAbc) << QByteArray("abc")
        << int(A::UpdateSyncState) << int(A::STATUS_TODO) << "(Hc) initial sync: file checksum is identical" << kAbc
        << true;
    // The sizes agree but the hash of "abc" is not kOther. The action carries the checksum of the
    // local file, not the remote one.
    QTest::newRow("Hd") << kPath << localFile(3, at(10)) << none() << remoteFile(3, at(20), kOther) << QByteArray("abc")
                        << int(A::BackupDownloadFile) << int(A::STATUS_TODO)
                        << "(Hd) initial sync: file checksum is different" << kAbc << true;
    // The object is gone on both sides, so only the stored entry is left to be dropped.
    QTest::newRow("I") << kPath << none() << usualLast() << none() << noFile << int(A::RemoveSyncState)
                       << int(A::STATUS_TODO) << "(I) sync: file does not exist on both sides" << keep << false;
    QTest::newRow("J") << kPath << none() << dir << none() << noFile << int(A::RemoveSyncState) << int(A::STATUS_TODO)
                       << "(J) sync: dir does not exist on both sides" << keep << false;
    // The stored view is what separates a deletion from a creation. With it, a folder that is
    // missing remotely was deleted there, so the local one goes too; without it, row C creates the
    // folder on the remote side.
    QTest::newRow("K") << kPath << dir << dir << none() << noFile << int(A::DeleteLocalDir) << int(A::STATUS_TODO)
                       << "(K) sync: dir no longer exists on remote side" << keep << false;
    // 10.2 s and 10.9 s fall in the same second and the size is still 3, so the local file is
    // unchanged and may follow the remote deletion.
    QTest::newRow("La 10.2 s against 10.9 s") << kPath << localFile(3, at(10.2)) << usualLast() << none() << noFile
                                              << int(A::DeleteLocalFile) << int(A::STATUS_TODO)
                                              << "(La) sync: file no longer exists on remote side" << keep << false;
    // 11.1 s lies in the next second, so the file was edited after the last run. It is uploaded
    // again instead of deleted, which keeps the edit.
    QTest::newRow("Lb 11.1 s against 10.9 s") << kPath << localFile(3, at(11.1)) << usualLast() << none() << noFile
                                              << int(A::UploadFile) << int(A::STATUS_TODO)
                                              << "(Lb) sync: file no longer exists on remote side but changed on "
                                                 "local side"
                                              << keep << false;
    // A different size is enough to count as a local change, even within the same second.
    QTest::newRow("Lb size") << kPath << localFile(4, at(10.2)) << usualLast() << none() << noFile
                             << int(A::UploadFile) << int(A::STATUS_TODO)
                             << "(Lb) sync: file no longer exists on remote side but changed on local side" << keep
                             << false;
    QTest::newRow("M") << kPath << none() << dir << dir << noFile << int(A::DeleteRemoteDir) << int(A::STATUS_TODO)
                       << "(M) sync: dir no longer exists on local side" << keep << false;
    // The two directions are not symmetric. A local deletion is carried out remotely even though
    // size, time and checksum of the remote file have all changed, whereas Lb lets a local change
    // win over a remote deletion.
    QTest::newRow("N even after a remote change") << kPath << none() << usualLast() << remoteFile(9, at(99), kOther)
                                                  << noFile << int(A::DeleteRemoteFile) << int(A::STATUS_TODO)
                                                  << "(N) sync: file no longer exists on local side" << keep << false;
    // The stored and the remote object id are compared, d1 against d2. The folder itself stays as
    // it is and only the stored id has to be renewed.
    QTest::newRow("Hf folder") << kPath << dir << SyncTest::folder(kPath, QStringLiteral("d1"))
                               << SyncTest::folder(kPath, QStringLiteral("d2")) << noFile << int(A::UpdateSyncState)
                               << int(A::STATUS_TODO) << "(Hf) folder: object_id changed" << keep << false;
    // With matching ids there is nothing to do, and the status is STATUS_OK from the start instead
    // of STATUS_TODO.
    QTest::newRow("O") << kPath << dir << SyncTest::folder(kPath, QStringLiteral("d1"))
                       << SyncTest::folder(kPath, QStringLiteral("d1")) << noFile << int(A::NoAction)
                       << int(A::STATUS_OK) << "(O) sync: dir exists on both sides" << keep << false;

    // Type check and exclusions.
    QTest::newRow("Ta") << kPath << dir << usualLast() << remoteFile(3, at(20), kAbc) << noFile << int(A::Resolve)
                        << int(A::ERR_OBJECT_TYPE_MISMATCH) << "(Ta) object type mismatch" << keep << false;
    // A mismatch between the local and the remote type is enough; no stored view is needed to
    // detect it.
    QTest::newRow("Ta without last") << kPath << localFile(3, at(10)) << none() << dir << noFile << int(A::Resolve)
                                     << int(A::ERR_OBJECT_TYPE_MISMATCH) << "(Ta) object type mismatch" << keep
                                     << false;
    // An object that is neither a file nor a folder. The action has to stay undefined, with an
    // empty reason.
    const FsObject oddType(QString(), kPath, 1, at(1), at(1), QString(), QStringLiteral("x"), QString(), QString());
    QTest::newRow("unknown type") << kPath << oddType << none() << none() << noFile << int(A::ActionUndefined)
                                  << int(A::STATUS_UNDEFINED) << "" << keep << false;
    // The pattern applies to a name inside a subfolder as well. A silent exclude is reported as
    // STATUS_OK, unlike the exclusions for size and depth, which give a warning.
    QTest::newRow("X") << "a/.DS_Store" << localFile(3, at(10), QString(), "a/.DS_Store") << none() << none()
                       << noFile << int(A::NoAction) << int(A::STATUS_OK) << "(X) skip (silent exclude)" << keep
                       << false;
    // At 0 bytes this file would also get the warning for empty files. Expecting the silent
    // exclude fixes the order: patterns first, sizes afterwards.
    QTest::newRow("X before sizes") << "~$a.docx" << localFile(0, at(10), QString(), "~$a.docx") << none() << none()
                                    << noFile << int(A::NoAction) << int(A::STATUS_OK) << "(X) skip (silent exclude)"
                                    << keep << false;
    // The limit is 50 components for a file but 49 for a folder. A folder at depth 50 could only
    // hold objects at depth 51, which are refused anyway.
    const QString depth49 = deepPath(49);
    const QString depth50 = deepPath(50);
    const QString depth51 = deepPath(51);
    QTest::newRow("folder depth 49") << depth49 << SyncTest::folder(depth49) << none() << none() << noFile
                                     << int(A::CreateRemoteDir) << int(A::STATUS_TODO)
                                     << "(C) initial sync: dir exists only on local side" << keep << false;
    // Unlike an excluded size, an excluded depth resets the action type to NoAction, so nothing is
    // left that could be executed by mistake.
    QTest::newRow("folder depth 50") << depth50 << SyncTest::folder(depth50) << none() << none() << noFile
                                     << int(A::NoAction) << int(A::WARN_PATH_TOO_LONG)
                                     << "(S) excluded due to folder depth" << keep << false;
    QTest::newRow("file depth 50") << depth50 << localFile(3, at(10), QString(), depth50) << none() << none()
                                   << noFile << int(A::UploadFile) << int(A::STATUS_TODO)
                                   << "(D) initial sync: file exists only on local side" << keep << false;
    QTest::newRow("file depth 51") << depth51 << localFile(3, at(10), QString(), depth51) << none() << none()
                                   << noFile << int(A::NoAction) << int(A::WARN_PATH_TOO_LONG)
                                   << "(S) excluded due to folder depth" << keep << false;
    QTest::newRow("remote folder depth 49") << depth49 << none() << none() << SyncTest::folder(depth49) << noFile
                                            << int(A::CreateLocalDir) << int(A::STATUS_TODO)
                                            << "(E) initial sync: dir exists only on remote side" << keep << false;
    // The depth limit applies to remote objects as well, so a path that could not be uploaded is
    // not created locally either.
    QTest::newRow("remote folder depth 50 never created")
        << depth50 << none() << none() << SyncTest::folder(depth50) << noFile << int(A::NoAction)
        << int(A::WARN_PATH_TOO_LONG) << "(S) excluded due to folder depth" << keep << false;
    QTest::newRow("remote file depth 51 never downloaded")
        << depth51 << none() << none() << remoteFile(3, at(20), kAbc, QStringLiteral("o1"), depth51) << noFile
        << int(A::NoAction) << int(A::WARN_PATH_TOO_LONG) << "(S) excluded due to folder depth" << keep << false;
    // Stored and remote but not local would normally be rule N, which deletes the remote file. The
    // depth check has to come first, otherwise a file that was kept out for its depth would be
    // deleted remotely.
    QTest::newRow("stored and remote file depth 51 never deleted")
        << depth51 << none() << SyncTest::file(depth51, 3, at(10), at(20), kAbc, QStringLiteral("o1"))
        << remoteFile(3, at(20), kAbc, QStringLiteral("o1"), depth51) << noFile << int(A::NoAction)
        << int(A::WARN_PATH_TOO_LONG) << "(S) excluded due to folder depth" << keep << false;

    // Files in all three views.
    QTest::newRow("Z1") << kPath << localFile(3, at(10.2)) << lastFile(3, QDateTime(), at(20), kAbc)
                        << remoteFile(3, at(20), kAbc) << noFile << int(A::NoAction)
                        << int(A::ERR_FILE_NO_LAST_LOCAL_MTIME)
                        << zRule("(Z1) file: sizes same, stored last local mtime is empty") << keep << false;
    // Z1 to Z4 each leave out one of the four times that the comparison needs. A missing time is
    // reported as an error of its own and not treated as a change, which might otherwise start a
    // transfer in the wrong direction.
    QTest::newRow("Z2") << kPath << localFile(3, QDateTime()) << usualLast() << remoteFile(3, at(20), kAbc) << noFile
                        << int(A::NoAction) << int(A::ERR_FILE_NO_LOCAL_MTIME)
                        << zRule("(Z2) file: sizes same, local mtime is empty") << keep << false;
    QTest::newRow("Z3") << kPath << localFile(3, at(10.2)) << lastFile(3, at(10.9), QDateTime(), kAbc)
                        << remoteFile(3, at(20), kAbc) << noFile << int(A::NoAction)
                        << int(A::ERR_FILE_NO_LAST_REMOTE_MTIME)
                        << zRule("(Z3) file: sizes same, stored last remote mtime is empty") << keep << false;
    QTest::newRow("Z4") << kPath << localFile(3, at(10.2)) << usualLast() << remoteFile(3, QDateTime(), kAbc)
                        << noFile << int(A::NoAction) << int(A::ERR_FILE_NO_REMOTE_MTIME)
                        << zRule("(Z4) file: sizes same, remote mtime is empty") << keep << false;
    // The everyday case: nothing changed on either side, so the file is not hashed and the status
    // is STATUS_OK.
    QTest::newRow("N1 unchanged, 10.2 s against 10.9 s")
        << kPath << localFile(3, at(10.2)) << usualLast() << remoteFile(3, at(20), kAbc) << noFile << int(A::NoAction)
        << int(A::STATUS_OK) << zRule("(N1) file: size unchanged, mtime unchanged") << keep << false;
    // Size and both times look unchanged, but the remote checksum is no longer the stored one.
    // That alone triggers hashing; "abc" still matches the stored kAbc, so the change came from
    // the remote side and is downloaded.
    QTest::newRow("D4 same second and size, listed checksum changed")
        << kPath << localFile(3, at(10.2)) << usualLast() << remoteFile(3, at(20), kOther) << QByteArray("abc")
        << int(A::DownloadFile) << int(A::STATUS_TODO)
        << zRule("(D4) file: sizes same, local checksum same, remote checksum changed") << keep << true;
    // Checksums with different prefixes say nothing about each other. The difference between the
    // stored and the remote string must not count as a change, or each such file would be hashed
    // again for nothing.
    QTest::newRow("N1 listed checksum of another algorithm")
        << kPath << localFile(3, at(10.2)) << usualLast(QStringLiteral("md5:900150983cd24fb0d6963f7d28e17f72"))
        << remoteFile(3, at(20), kAbc) << noFile << int(A::NoAction) << int(A::STATUS_OK)
        << zRule("(N1) file: size unchanged, mtime unchanged") << keep << false;
    // The file counts as unchanged, but the stored checksum is missing. The action takes over the
    // remote value kAbc without reading the file, and the state is updated so that the next run
    // has something to compare with.
    QTest::newRow("N1 stored checksum missing") << kPath << localFile(3, at(10.2)) << usualLast(QString())
                                                << remoteFile(3, at(20), kAbc) << noFile << int(A::UpdateSyncState)
                                                << int(A::STATUS_TODO)
                                                << zRule("(N1) file: size unchanged, mtime unchanged") << kAbc
                                                << false;
    // A new object id is noted first and forces a comparison of content, although size and times
    // are the same. The hash equals the remote checksum, so only the state is updated. Both rules
    // appear in the reason, joined by a comma.
    QTest::newRow("Hf then N3") << kPath << localFile(3, at(10.2)) << usualLast() << remoteFile(3, at(20), kAbc, "o2")
                                << QByteArray("abc") << int(A::UpdateSyncState) << int(A::STATUS_TODO)
                                << zRule("(Hf) file: object_id changed,(N3) file: sizes same, mtime changed, "
                                         "checksums same")
                                << kAbc << true;
    // The size changed on the local side alone (3 to 5), which decides the direction without any
    // hashing. U1 to U3 differ only in how the local time moved: later, earlier or not at all.
    QTest::newRow("U1 11.1 s against 10.9 s") << kPath << localFile(5, at(11.1)) << usualLast()
                                              << remoteFile(3, at(20), kAbc) << noFile << int(A::UpdateRemoteFile)
                                              << int(A::STATUS_TODO)
                                              << zRule("(U1) file: local size changed, local mtime updated") << keep
                                              << false;
    // An older time, 5 s against 10 s, can come from restoring an old copy. It is still a local
    // change and gets uploaded.
    QTest::newRow("U2") << kPath << localFile(5, at(5)) << usualLast() << remoteFile(3, at(20), kAbc) << noFile
                        << int(A::UpdateRemoteFile) << int(A::STATUS_TODO)
                        << zRule("(U2) file: local size changed, local mtime backdated") << keep << false;
    QTest::newRow("U3") << kPath << localFile(5, at(10.2)) << usualLast() << remoteFile(3, at(20), kAbc) << noFile
                        << int(A::UpdateRemoteFile) << int(A::STATUS_TODO)
                        << zRule("(U3) file: local size changed, local mtime unchanged") << keep << false;
    // D1 to D3 mirror U1 to U3 for the remote side: the size goes from 3 to 5 while the remote
    // time moves to 30 s, back to 15 s or stays at 20 s.
    QTest::newRow("D1") << kPath << localFile(3, at(10.2)) << usualLast() << remoteFile(5, at(30), kOther) << noFile
                        << int(A::DownloadFile) << int(A::STATUS_TODO)
                        << zRule("(D1) file: remote size changed, remote mtime updated") << keep << false;
    QTest::newRow("D2") << kPath << localFile(3, at(10.2)) << usualLast() << remoteFile(5, at(15), kOther) << noFile
                        << int(A::DownloadFile) << int(A::STATUS_TODO)
                        << zRule("(D2) file: remote size changed, remote mtime backdated") << keep << false;
    QTest::newRow("D3") << kPath << localFile(3, at(10.2)) << usualLast() << remoteFile(5, at(20), kOther) << noFile
                        << int(A::DownloadFile) << int(A::STATUS_TODO)
                        << zRule("(D3) file: remote size changed, remote mtime unchanged") << keep << false;
    // The local time moved while the sizes agree, so only a checksum could tell whether the
    // content changed. The remote side has none, hence no transfer is planned and a warning is
    // given.
    QTest::newRow("Z5") << kPath << localFile(3, at(11.1)) << usualLast() << remoteFile(3, at(20), QString())
                        << QByteArray("abc") << int(A::NoAction) << int(A::WARN_FILE_NO_REMOTE_CHECKSUM)
                        << zRule("(Z5) file: sizes same, mtime changed, remote checksum not available") << keep
                        << false;
    // The moved time calls for a hash, but there is no file on disk. As in Hb, a failed
    // calculation ends in an error and not in a guess.
    QTest::newRow("Z6 unreadable") << kPath << localFile(3, at(11.1)) << usualLast() << remoteFile(3, at(20), kAbc)
                                   << noFile << int(A::NoAction) << int(A::ERR_FILE_NO_LOCAL_CHECKSUM)
                                   << zRule("(Z6) file: sizes same, mtime changed, failed to calculate local checksum")
                                   << keep << true;
    QTest::newRow("Z6 unknown algorithm") << kPath << localFile(3, at(11.1)) << usualLast()
                                          << remoteFile(3, at(20), QStringLiteral("crc32:352441c2")) << QByteArray("abc")
                                          << int(A::NoAction) << int(A::ERR_FILE_NO_LOCAL_CHECKSUM)
                                          << zRule("(Z6) file: sizes same, mtime changed, failed to calculate local "
                                                   "checksum")
                                          << keep << true;
    // Both sizes went from 2 to 3, so both sides changed. The hash shows that they hold the same
    // content now, which leaves only the state to be updated.
    QTest::newRow("N2") << kPath << localFile(3, at(30)) << lastFile(2, at(10.9), at(20), kOther)
                        << remoteFile(3, at(30), kAbc) << QByteArray("abc") << int(A::UpdateSyncState) << int(A::STATUS_TODO)
                        << zRule("(N2) file: local size changed, remote size changed, local checksum equals remote "
                                 "checksum")
                        << keep << true;
    // Same setup as N2, but the remote checksum is not that of "abc". Both sides have been edited
    // differently, so the local version is backed up before the download replaces it.
    QTest::newRow("B1") << kPath << localFile(3, at(30)) << lastFile(2, at(10.9), at(20), kOther)
                        << remoteFile(3, at(30), kThird) << QByteArray("abc") << int(A::BackupDownloadFile) << int(A::STATUS_TODO)
                        << zRule("(B1) file: local size changed, remote size changed, local and remote checksum "
                                 "differ")
                        << keep << true;
    // The stored checksum matches neither side, yet the local and the remote file agree with each
    // other. That comparison has to come before the one with the stored value, otherwise this
    // would look like the double change of B2.
    QTest::newRow("N3") << kPath << localFile(3, at(11.1)) << usualLast(kOther) << remoteFile(3, at(20), kAbc)
                        << QByteArray("abc") << int(A::UpdateSyncState) << int(A::STATUS_TODO)
                        << zRule("(N3) file: sizes same, mtime changed, checksums same") << kAbc << true;
    // From here to B2 the stored checksum decides which side moved. The local hash kAbc equals the
    // stored one and the remote kOther does not, so the remote version is the new one.
    QTest::newRow("D4") << kPath << localFile(3, at(10.2)) << usualLast(kAbc) << remoteFile(3, at(30), kOther)
                        << QByteArray("abc") << int(A::DownloadFile) << int(A::STATUS_TODO)
                        << zRule("(D4) file: sizes same, local checksum same, remote checksum changed") << keep
                        << true;
    // The reverse of D4: stored and remote are both kOther, while the file on disk hashes to kAbc.
    // The local version is the new one and is uploaded.
    QTest::newRow("U4") << kPath << localFile(3, at(11.1)) << usualLast(kOther) << remoteFile(3, at(20), kOther)
                        << QByteArray("abc") << int(A::UpdateRemoteFile) << int(A::STATUS_TODO)
                        << zRule("(U4) file: sizes same, local checksum changed, remote checksum same") << keep
                        << true;
    // Stored, local and remote are three different values, so both sides changed and neither may
    // simply overwrite the other.
    QTest::newRow("B2") << kPath << localFile(3, at(11.1)) << usualLast(kThird) << remoteFile(3, at(30), kOther)
                        << QByteArray("abc") << int(A::BackupDownloadFile) << int(A::STATUS_TODO)
                        << zRule("(B2) file: sizes same, local checksum changed, remote checksum changed") << keep
                        << true;
    // Without a stored checksum the content only shows that the two sides differ, so the times
    // have to tell which one moved. The remote time is still 20 s and the local one went from 10 s
    // to 11 s, which makes it an upload.
    QTest::newRow("U5") << kPath << localFile(3, at(11.1)) << usualLast(QString()) << remoteFile(3, at(20), kOther)
                        << QByteArray("abc") << int(A::UpdateRemoteFile) << int(A::STATUS_TODO)
                        << zRule("(U5) file: sizes same, checksums different, remote mtime unchanged, local mtime "
                                 "updated")
                        << keep << true;
    // The mirror of U5: the local time is still in second 10 and the remote one moved to 30 s.
    QTest::newRow("D5") << kPath << localFile(3, at(10.2)) << usualLast(QString()) << remoteFile(3, at(30), kOther)
                        << QByteArray("abc") << int(A::DownloadFile) << int(A::STATUS_TODO)
                        << zRule("(D5) file: sizes same, checksums different, remote mtime updated, local mtime "
                                 "unchanged")
                        << keep << true;
    // B3 to B6 go through the four ways in which both times can have moved, later or earlier on
    // each side. Which time is the newer one does not matter: as both moved, the local file is
    // backed up first in all four.
    QTest::newRow("B3") << kPath << localFile(3, at(11.1)) << usualLast(QString()) << remoteFile(3, at(30), kOther)
                        << QByteArray("abc") << int(A::BackupDownloadFile) << int(A::STATUS_TODO)
                        << zRule("(B3) file: sizes same, checksums different, local mtime updated, remote mtime "
                                 "updated")
                        << keep << true;
    QTest::newRow("B4") << kPath << localFile(3, at(11.1)) << usualLast(QString()) << remoteFile(3, at(15), kOther)
                        << QByteArray("abc") << int(A::BackupDownloadFile) << int(A::STATUS_TODO)
                        << zRule("(B4) file: sizes same, checksums different, local mtime updated, remote mtime "
                                 "backdated")
                        << keep << true;
    QTest::newRow("B5") << kPath << localFile(3, at(5)) << usualLast(QString()) << remoteFile(3, at(30), kOther)
                        << QByteArray("abc") << int(A::BackupDownloadFile) << int(A::STATUS_TODO)
                        << zRule("(B5) file: sizes same, checksums different, local mtime backdated, remote mtime "
                                 "updated")
                        << keep << true;
    QTest::newRow("B6") << kPath << localFile(3, at(5)) << usualLast(QString()) << remoteFile(3, at(15), kOther)
                        << QByteArray("abc") << int(A::BackupDownloadFile) << int(A::STATUS_TODO)
                        << zRule("(B6) file: sizes same, checksums different, local mtime backdated, remote mtime "
                                 "backdated")
                        << keep << true;
    // Here the local size changed while the remote size and checksum did not, so U1 might seem to
    // fit. The remote time moved too, however, from 20 s to 30 s, and U1 expects it to be
    // unchanged.
    QTest::newRow("B7") << kPath << localFile(5, at(30)) << usualLast() << remoteFile(3, at(30), kAbc) << noFile
                        << int(A::BackupDownloadFile) << int(A::STATUS_TODO)
                        << zRule("(B7) file: local mtime updated, remote mtime updated") << keep << false;
    // Same as B7, except that the remote time went back to 15 s. No other rule covers this
    // combination. The type is still BackupDownloadFile, but the error status marks it as a
    // conflict, so the type alone must not be taken as permission to run it.
    QTest::newRow("Z9 one size changed") << kPath << localFile(5, at(30)) << usualLast()
                                         << remoteFile(3, at(15), kAbc) << noFile << int(A::BackupDownloadFile)
                                         << int(A::ERR_FILE_ATTR_CONFLICT)
                                         << zRule("(Z9) file attributes conflict: local size changed, local mtime "
                                                  "updated, remote mtime backdated")
                                         << keep << false;
    // The checksums differ, the stored one is missing and only the remote time moved, to an
    // earlier value. D5 requires a later remote time, so this ends as a conflict instead of a
    // download.
    QTest::newRow("Z9 sizes same, only the remote time older")
        << kPath << localFile(3, at(10.2)) << usualLast(QString()) << remoteFile(3, at(15), kOther) << QByteArray("abc")
        << int(A::BackupDownloadFile) << int(A::ERR_FILE_ATTR_CONFLICT)
        << zRule("(Z9) file attributes conflict: local mtime unchanged, remote mtime backdated") << keep << true;
    // Only the new object id prompts the hashing here, which then finds three different checksums.
    // The action is expected to carry the remote checksum kOther, not the kAbc of the file on
    // disk.
    QTest::newRow("Hf then B2") << kPath << localFile(3, at(10.2)) << usualLast(kThird)
                                 << remoteFile(3, at(20), kOther, "o2") << QByteArray("abc") << int(A::BackupDownloadFile)
                                 << int(A::STATUS_TODO)
                                 << zRule("(Hf) file: object_id changed,(B2) file: sizes same, local checksum changed, "
                                          "remote checksum changed")
                                 << kOther << true;
}

void TestSynchronizedFile::plansEveryCombination()
{
    // Type, status and reason are not fetched here because QTEST further down reads them from the
    // row by name.
    QFETCH(QString, path);
    QFETCH(FsObject, local);
    QFETCH(FsObject, last);
    QFETCH(FsObject, remote);
    QFETCH(QByteArray, content);
    QFETCH(QString, localChecksum);
    QFETCH(bool, mayHash);
    QVERIFY(m_root.isValid());
    // Files left by an earlier row have to go, because rows that expect a failed hash rely on
    // docs/f.txt being absent. The call removes the root folder as well, so it is created again
    // right after.
    QDir(m_root.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_root.path()));
    if (!content.isNull()) {
        // Opening a file for writing does not create its parent folders, so "docs" has to exist
        // first.
        QVERIFY(QDir(m_root.path()).mkpath(QFileInfo(path).path()));
        // The file object lives only in this block. Its destructor closes the file and flushes the
        // bytes, so the planner reads the complete content later on.
        QFile file(m_root.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Has to be set before the planner runs, since only warnings that come afterwards are caught.
    // The expression matches anywhere in the message.
    if (!mayHash)
        QTest::failOnWarning(QRegularExpression(QStringLiteral("calculateCheckSum")));

    const SyncSetting setting = SyncTest::setting(m_root.path() + QLatin1Char('/'));
    SynchronizedFile synchronized(path, local, last, remote);
    // One action passes through both steps. If checkTypes does not return 1, planning stops there
    // and the comparisons below look at what that step left in the action, such as Resolve for the
    // Ta rows.
    SyncAction action;
    action.setSetting(setting);
    if (synchronized.checkTypes(action) == 1)
        QVERIFY(synchronized.defineSyncAction(action, silentExcludePatterns, setting));
    // QTEST compares with the named column of the current row and needs the same type on both
    // sides, hence the casts to int.
    QTEST(int(action.actionType), "type");
    QTEST(int(action.status), "status");
    QTEST(action.reason, "reason");
    if (!localChecksum.isNull())
        QCOMPARE(action.localChecksum, localChecksum);
}

// The table above passes sizes in by hand, while this test checks that they also survive a scan of
// the file system. The order matters: create the files, scan the folder, then plan each scanned
// object.
void TestSynchronizedFile::sparseFilesOfTheLimitSizesAreRealFiles()
{
    // The limit sizes as a scan of real (sparse) files reports them, planned as local-only files.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    struct Case
    {
        qint64 size;
        SyncAction::ActionStatus status;
        QString reason;
    };
    // The empty file, the largest accepted size and the first refused one, with the same
    // expectations as the D rows in the table.
    const QList<Case> cases = {
        {0, SyncAction::WARN_FILE_EMPTY, QStringLiteral("(S) excluded due to local file size (0)")},
        {Q_INT64_C(2147483648), SyncAction::STATUS_TODO, QStringLiteral("(D) initial sync: file exists only on local side")},
        {Q_INT64_C(2147483649), SyncAction::WARN_FILE_TOO_BIG,
         QStringLiteral("(S) excluded due to local file size (2147483649)")},
    };
    for (const Case &each : cases) {
        // The size doubles as the file name, which keeps the names distinct and lets the second
        // loop find each object again in the scan.
        const QString name = QString::number(each.size);
        // Sets the length without writing any data, so files of 2 GiB take hardly any time or
        // space where sparse files are supported. The truncate program has to be installed; if it
        // cannot be started, the result is not 0 and the test stops here.
        QCOMPARE(QProcess::execute(QStringLiteral("truncate"),
                                   {QStringLiteral("-s"), name, dir.filePath(name)}),
                 0);
    }
    const SyncState::ScanResult scanned = SyncState::scan(dir.path() + QLatin1Char('/'));
    QVERIFY(scanned.ok);
    // Equal counts show that no file was left out and that nothing else, such as the root folder
    // itself, was listed.
    QCOMPARE(scanned.state.size(), cases.size());
    const SyncSetting setting = SyncTest::setting(dir.path() + QLatin1Char('/'));
    for (const Case &each : cases) {
        const QString name = QString::number(each.size);
        const FsObject local = scanned.state.object(name);
        // Checked before planning so that a size damaged by the scan is told apart from a wrong
        // rule. Squeezed into 32 signed bits, 2147483648 would turn negative and look like an
        // empty file to the planner.
        QCOMPARE(local.size(), each.size);
        SynchronizedFile synchronized(name, local, none(), none());
        SyncAction action;
        QCOMPARE(synchronized.checkTypes(action), 1);
        QVERIFY(synchronized.defineSyncAction(action, silentExcludePatterns, setting));
        // The type is the same for all three sizes; only status and reason tell which files are
        // held back.
        QCOMPARE(action.actionType, SyncAction::UploadFile);
        QCOMPARE(action.status, each.status);
        QCOMPARE(action.reason, each.reason);
    }
}

// Pins the three return values: 1 means the types agree and planning may go on, 0 means they
// differ, 2 means there is no object in any view.
void TestSynchronizedFile::typeCheckResults()
{
    SyncAction action;
    QCOMPARE(SynchronizedFile().checkTypes(action), 2);
    QVERIFY(SynchronizedFile().isEmpty());
    // Two views of the same type are enough, and the missing remote view does not count as a
    // mismatch. The common type is written to the action, which the next line checks.
    QCOMPARE(SynchronizedFile(kPath, localFile(1, at(1)), usualLast(), none()).checkTypes(action), 1);
    QCOMPARE(action.type, FsObject::typeFile);
    // Has to precede the call that logs the warning. It also makes the message mandatory: the test
    // fails if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "SynchronizedFile::checkTypes: Different object types");
    QCOMPARE(SynchronizedFile(kPath, SyncTest::folder(kPath), none(), remoteFile(1, at(1), kAbc)).checkTypes(action),
             0);
}

void TestSynchronizedFile::talliesOverActions()
{
    // Eight default actions, each then set up as one distinct case, so that a counter that
    // includes one case too many or too few gives a different number.
    QList<SyncAction> actions(8);
    actions[0].actionType = SyncAction::DownloadFile;
    actions[0].status = SyncAction::STATUS_OK;
    actions[0].executed = true; // done
    actions[1].actionType = SyncAction::UploadFile;
    actions[1].status = SyncAction::STATUS_TODO; // open
    actions[2].actionType = SyncAction::UpdateSyncState;
    actions[2].status = SyncAction::STATUS_TODO; // no real work
    actions[3].actionType = SyncAction::DeleteRemoteFile;
    actions[3].status = SyncAction::STATUS_TODO;
    actions[3].requested = true; // awaited
    actions[4].actionType = SyncAction::UploadFile;
    actions[4].status = SyncAction::WARN_FILE_EMPTY; // open warning
    // Executed but failed because of rate limiting. It must count neither as done, although it was
    // executed, nor as an error while the message contains the code in this form.
    actions[5].actionType = SyncAction::UploadFile;
    actions[5].status = SyncAction::ERR_FILE_UPLOAD;
    actions[5].executed = true;
    actions[5].execErrMsg = QStringLiteral("Too many requests (code:429)");
    actions[6].actionType = SyncAction::DownloadFile;
    actions[6].status = SyncAction::ERR_FILE_DOWNLOAD;
    actions[6].skipped = true;
    actions[7].actionType = SyncAction::Resolve;
    actions[7].status = SyncAction::ERR_OBJECT_TYPE_MISMATCH;
    // Only action 0 is both executed and STATUS_OK. Action 5 was executed as well, but its status
    // is an error.
    QCOMPARE(SynchronizedFile::countDoneActions(actions), 1);
    QCOMPARE(SynchronizedFile::countNotOkActions(actions), 2);
    QCOMPARE(SynchronizedFile::countWarningActions(actions), 1);
    // Three actions have an error status: 5, 6 and 7. Number 5 is left out for its rate limit
    // message, which gives 2. Number 6 counts even though it was skipped.
    QCOMPARE(SynchronizedFile::countErrorActions(actions), 2);
    // With a capital C and no parentheses the text is no longer recognised as a rate limit, so
    // action 5 becomes an ordinary error and the count rises from 2 to 3.
    actions[5].execErrMsg = QStringLiteral("Code:429");
    QCOMPARE(SynchronizedFile::countErrorActions(actions), 3);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSynchronizedFile)
#include "tst_synchronizedfile.moc"
