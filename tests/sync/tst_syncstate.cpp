/*
 * Runs SyncState::scan and listLocalTree over real folder trees built in temporary directories,
 * and compares the keys, sizes, log lines and failures they give with expected ones. Cases that
 * depend on file permissions start this same program again as a child: main sees the probe option,
 * runProbe scans the folder and prints the outcome as text, and the test reads that text back. The
 * child is needed because permission bits do not hold root back. Trees must be built, handed to
 * the other user and locked in that order, and unlocked before the checks.
 */
#include "SyncState.h"
#include "SyncTestSupport.h"
#include "platform/LocalTreeLister.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Run as a child of this test program under another user: prints what a scan of the folder gives.
constexpr char kProbeOption[] = "--scan-probe";
// Serves as both the user and the group id, in the chown calls and in the arguments to setpriv, so
// the child owns the trees made for it.
constexpr uid_t kUnprivileged = 65534;

// Prefix of the probe's output lines that carry a log line of the scan, in the order written.
constexpr char kLogPrefix[] = "log ";

// Log lines come first, since the handler prints them while the scan runs; then follows "failed"
// alone, or "ok" with the number of entries and one key per line. The exit code is 0 either way,
// so the parent has to judge by the text.
int runProbe(const char *path)
{
    // Qt takes a plain function pointer here, so the lambda cannot capture anything; kLogPrefix is
    // usable because it is a constant of the namespace. Warnings are printed as "other", and only
    // debug and critical keep their level.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        const char *level = type == QtDebugMsg ? "debug" : type == QtCriticalMsg ? "critical" : "other";
        std::printf("%s%s %s\n", kLogPrefix, level, text.toUtf8().constData());
    });
    const SyncState::ScanResult result = SyncState::scan(QString::fromLocal8Bit(path));
    if (!result.ok) {
        std::printf("failed\n");
        return 0;
    }
    std::printf("ok %d\n", result.state.size());
    for (const QString &key : result.state.paths())
        std::printf("%s\n", key.toUtf8().constData());
    return 0;
}

// A failed check in here returns from this helper only: the test is marked as failed, but its
// caller goes on. The file is closed when the helper returns, so its size on disk is final before
// any scan starts.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Also used for folders, where it gives the size the file system reports for the folder itself,
// not that of its contents.
qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// The scan's log lines among a probe's output.
QStringList logLinesOf(const QStringList &output)
{
    QStringList lines;
    for (const QString &line : output) {
        if (line.startsWith(QLatin1String(kLogPrefix)))
            lines << line.mid(int(std::strlen(kLogPrefix)));
    }
    return lines;
}

// Takes the list by value, so removing lines leaves the caller's output whole for logLinesOf or
// further checks.
QStringList withoutLogLines(QStringList output)
{
    output.removeIf([](const QString &line) { return line.startsWith(QLatin1String(kLogPrefix)); });
    return output;
}

// The listing may count the descriptor it opens for itself, so a count means something only beside
// another one taken the same way.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// A tree wider than the scan reads ahead and deeper in places: 150 folders of three files each, and
// below every tenth folder three more levels of two folders each, with a file in each.
void buildWideTree(const QString &root, QStringList &paths)
{
    // Gives 1020 paths: 150 folders with three files make 600, and each of the 15 deeper ones adds
    // 2 + 4 + 8 = 14 subfolders with a leaf apiece, 28 paths, so 420 more. The paths are appended
    // in the order of creation, with "file0.txt" before "a", so a caller that compares order must
    // sort them first.
    QDir dir(root);
    for (int folder = 0; folder < 150; ++folder) {
        // Padding to three digits makes the order by name equal to the order by number: "f009"
        // comes before "f010", while "f9" would come after "f10".
        const QString name = QStringLiteral("f%1").arg(folder, 3, 10, QLatin1Char('0'));
        QVERIFY(dir.mkpath(name));
        paths << name;
        for (int file = 0; file < 3; ++file) {
            const QString path = name + QStringLiteral("/file%1.txt").arg(file);
            // The three files of a folder differ in size, so a size given to the wrong neighbour
            // shows up. The sizes run from 0 bytes for f000/file0.txt to 149 + 2 = 151 for
            // f149/file2.txt.
            writeFile(root + QLatin1Char('/') + path, QByteArray(folder + file, 'x'));
            paths << path;
        }
        if (folder % 10 != 0)
            continue;
        QStringList level{name};
        for (int depth = 0; depth < 3; ++depth) {
            // The new level is collected apart, because appending to the list being walked would
            // invalidate the loop. The level grows from one folder to 2, 4 and then 8.
            QStringList next;
            for (const QString &parent : level) {
                for (const QString &child : {QStringLiteral("a"), QStringLiteral("b")}) {
                    const QString sub = parent + QLatin1Char('/') + child;
                    QVERIFY(dir.mkpath(sub));
                    writeFile(root + QLatin1Char('/') + sub + QStringLiteral("/leaf"), "leaf");
                    paths << sub << sub + QStringLiteral("/leaf");
                    next << sub;
                }
            }
            level = next;
        }
    }
}

// chain(3) gives "d1/d2/d3": one folder per level and one slash fewer than levels, which is what
// the depth limit test counts on.
QString chain(int depth)
{
    QStringList parts;
    for (int i = 1; i <= depth; ++i)
        parts << QStringLiteral("d%1").arg(i);
    return parts.join(QLatin1Char('/'));
}

} // namespace

// QTest calls the private slots in the order declared, and runs a slot once per row of the
// matching _data slot where there is one. The class has no fields, and each test that needs files
// builds its own temporary directory, so the tests do not depend on each other. The helper below
// is not a slot, which keeps QTest from running it as a test.
class TestSyncState : public QObject
{
    Q_OBJECT

private slots:
    void scanGivesExactKeysInBothBaseForms_data();
    void scanGivesExactKeysInBothBaseForms();
    void emptyBaseGivesEmptyView();
    void depthLimitLeavesDeepEntriesOut_data();
    void depthLimitLeavesDeepEntriesOut();
    void normalisedNamesMeetInOneObject();
    void listerGivesAscendingPaths();
    void wideAndDeepTreesAreListedWhole();
    void unreadableFoldersAreLoggedInPathOrder();
    void missingBaseFails();
    void fileAsBaseFails();
    void unreadableFoldersFail_data();
    void unreadableFoldersFail();
    void viewAccessors();

private:
    // Scans the folder in a child process of an unprivileged user, so permissions hold under root too.
    QStringList probeAsUnprivilegedUser(const QString &path);
};

void TestSyncState::scanGivesExactKeysInBothBaseForms_data()
{
    QTest::addColumn<bool>("finalSlash");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("with final slash: keys below the base") << true << "";
    QTest::newRow("without: keys start with the base's name") << false << "A/";
}

// The folder A holds files, folders and hidden entries that must be found, beside links, a fifo
// and a socket that must not be. The comparison is exact, so an extra key fails the test just as a
// missing one does.
void TestSyncState::scanGivesExactKeysInBothBaseForms()
{
    QFETCH(bool, finalSlash);
    QFETCH(QString, prefix);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("A/x/empty")));
    QVERIFY(dir.mkpath(QStringLiteral("outside")));
    writeFile(root.filePath(QStringLiteral("A/x/y.txt")), "hello");
    writeFile(root.filePath(QStringLiteral("A/.hidden")), "h");
    QVERIFY(dir.mkpath(QStringLiteral("A/x/.hiddenDir")));
    writeFile(root.filePath(QStringLiteral("A/x/.hiddenDir/z")), "zz");
    writeFile(root.filePath(QStringLiteral("outside/secret.txt")), "s");
    // The links point to a file, to a folder outside the base and to nothing. Following dirLink
    // would bring outside/secret.txt into the result.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("A/x/y.txt")), root.filePath(QStringLiteral("A/fileLink"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("outside")), root.filePath(QStringLiteral("A/dirLink"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), root.filePath(QStringLiteral("A/brokenLink"))));
    QCOMPARE(::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("A/fifo"))).constData(), 0600), 0);
    // Must live until the scan is over, since the server removes its socket file when it closes.
    QLocalServer socket;
    socket.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(socket.listen(root.filePath(QStringLiteral("A/socket"))));
    // Without the socket file in place, its absence from the result would prove nothing.
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("A/socket"))));

    const QString base = root.filePath(QStringLiteral("A")) + (finalSlash ? QStringLiteral("/") : QString());
    const SyncState::ScanResult result = SyncState::scan(base);
    QVERIFY(result.ok);
    // Written in the order paths() must return, because the lists are compared item by item. The
    // base itself is not among them, not even when the keys begin with its name.
    const QStringList relative = {".hidden", "x", "x/.hiddenDir", "x/.hiddenDir/z", "x/empty", "x/y.txt"};
    QStringList expected;
    qint64 expectedTotal = 0;
    for (const QString &path : relative) {
        expected << prefix + path;
        // Folders count towards the total with their own size. The three files alone would make 5
        // + 1 + 2 = 8 bytes; the rest depends on the file system, so it is read from disk instead
        // of being written here as a number.
        expectedTotal += sizeOf(root.filePath(QStringLiteral("A/") + path));
    }
    QCOMPARE(result.state.paths(), expected);
    QCOMPARE(result.totalSize, expectedTotal);
    QCOMPARE(result.state.countFiles(), 3);
    QCOMPARE(result.state.countDirs(), 3);

    // A scan knows only the local side, so the type, size and local time are filled in while the
    // remote time, ids, checksum and access stay empty.
    const FsObject file = result.state.object(prefix + QStringLiteral("x/y.txt"));
    QCOMPARE(file.type(), FsObject::typeFile);
    QCOMPARE(file.size(), 5);
    QCOMPARE(file.localMtime(), QFileInfo(root.filePath(QStringLiteral("A/x/y.txt"))).lastModified());
    QVERIFY(file.remoteMtime().isNull());
    QVERIFY(file.objectId().isEmpty());
    QVERIFY(file.checksum().isEmpty());
    QVERIFY(file.access().isEmpty());
    QVERIFY(file.parentId().isEmpty());
    QCOMPARE(result.state.object(prefix + QStringLiteral("x/empty")).type(), FsObject::typeDir);
}

// An empty folder is a success with nothing in it, unlike a missing one. The total of 0 also shows
// that the base's own size is not counted.
void TestSyncState::emptyBaseGivesEmptyView()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const SyncState::ScanResult result = SyncState::scan(root.path() + QLatin1Char('/'));
    QVERIFY(result.ok);
    QCOMPARE(result.state.size(), 0);
    QCOMPARE(result.totalSize, 0);
}

void TestSyncState::depthLimitLeavesDeepEntriesOut_data()
{
    QTest::addColumn<bool>("finalSlash");
    QTest::addColumn<int>("deepestTaken");
    // The limit counts the slashes beyond the base path's own: 49 more are taken, 50 more are not.
    QTest::newRow("base without final slash") << false << 49;
    // Without the final slash, d1 already adds one slash to the base, so 49 levels add 49 and the
    // 50th is left out. With it, d1 adds none, so 50 levels add 49 slashes and the 51st is left
    // out.
    QTest::newRow("base with final slash") << true << 50;
}

void TestSyncState::depthLimitLeavesDeepEntriesOut()
{
    QFETCH(bool, finalSlash);
    QFETCH(int, deepestTaken);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // One level deeper than the larger of the two limits, so both rows have something to leave
    // out.
    QVERIFY(QDir(root.filePath(QStringLiteral("B"))).mkpath(chain(51)));
    const QString base = root.filePath(QStringLiteral("B")) + (finalSlash ? QStringLiteral("/") : QString());
    SyncState::ScanResult result;
    {
        // The block ends the collecting object before the checks begin; its lines are read further
        // down through the static lines().
        SyncTest::MessageLog messages;
        result = SyncState::scan(base);
    }
    QVERIFY(result.ok);
    const QString prefix = finalSlash ? QString() : QStringLiteral("B/");
    // The chain has one folder per level, so the number of entries equals the deepest level taken.
    // Reaching the limit does not make the scan fail.
    QCOMPARE(result.state.size(), deepestTaken);
    QVERIFY(result.state.contains(prefix + chain(deepestTaken)));
    QVERIFY(!result.state.contains(prefix + chain(deepestTaken + 1)));
    QStringList expectedLog;
    // Each level left out is logged with a warning that names no path and a debug line that does.
    // Without the final slash, levels 50 and 51 give four lines; with it, only level 51 is left,
    // giving two.
    for (int depth = deepestTaken + 1; depth <= 51; ++depth) {
        expectedLog << QStringLiteral("warning Maximum folder depth of 50 was achieved")
                    << QStringLiteral("debug Maximum folder depth of 50 was achieved for ") + prefix + chain(depth);
    }
    QCOMPARE(SyncTest::MessageLog::lines(), expectedLog);
}

void TestSyncState::normalisedNamesMeetInOneObject()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Both names read the same, but one holds the accented letter as a single character and the
    // other as an "e" followed by a combining accent.
    const QString composed = QString::fromUtf8("caf\xc3\xa9.txt");
    const QString decomposed = QString::fromUtf8("cafe\xcc\x81.txt");
    writeFile(root.filePath(composed), "abc");
    writeFile(root.filePath(decomposed), "abcde");
    // Confirms that the file system keeps the two names apart; on one that merges them, the rest
    // of the test would say nothing.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files).size(), 2);
    const SyncState::ScanResult result = SyncState::scan(root.path() + QLatin1Char('/'));
    QVERIFY(result.ok);
    QCOMPARE(result.state.paths(), QStringList{composed});
    // Both files count towards the total, 3 + 5 = 8 bytes, although they share one key. Which of
    // the two the view keeps is left open, so the next check accepts either size.
    QCOMPARE(result.totalSize, 8);
    QVERIFY(result.state.object(composed).size() == 3 || result.state.object(composed).size() == 5);
}

// The scan fills its view in the lister's order: the paths must come in the view's own order, also
// where a name sorts between a folder and its contents ("a", "a b", "a-b", "a/x") and where a name
// normalises to one that sorts elsewhere (decomposed "e" with an accent after "ez").
void TestSyncState::listerGivesAscendingPaths()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    const QString decomposed = QString::fromUtf8("e\xcc\x81");
    for (const QString &folder : {QStringLiteral("a/y"), QStringLiteral("a.b"), QStringLiteral("B/c"),
                                  QStringLiteral("a-b"), decomposed})
        QVERIFY(dir.mkpath(folder));
    // A space, "-" and "." sort before "/", and "0" sorts after it. So "a b", "a-b" and "a.b/c"
    // belong between "a" and "a/x", while "a0" comes after everything inside "a". A lister that
    // finished each folder before going on to the next name would get this wrong.
    for (const QString &file : {QStringLiteral("a b"), QStringLiteral("a/x"), QStringLiteral("a/y/z"),
                                QStringLiteral("a.b/c"), QStringLiteral("a0"), QStringLiteral("B/c/d"),
                                QStringLiteral("ez"), decomposed + QStringLiteral("/f"), QStringLiteral("_")})
        writeFile(root.filePath(file), "x");
    QStringList listed;
    ScanLog log;
    QVERIFY(listLocalTree(root.path(), [&listed](const LocalTreeEntry &entry) {
        listed << entry.relativePath.normalized(QString::NormalizationForm_C);
    }, log));
    QStringList sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(listed, sorted);
    // A list with entries missing can still be sorted, so the count is checked too: 7 folders,
    // parents included, and 9 files.
    QCOMPARE(listed.size(), 16);
    QVERIFY(listed.indexOf(QStringLiteral("a b")) > listed.indexOf(QStringLiteral("a")));
    QVERIFY(listed.indexOf(QStringLiteral("a b")) < listed.indexOf(QStringLiteral("a/x")));
    QVERIFY(listed.indexOf(QString::fromUtf8("\xc3\xa9")) > listed.indexOf(QStringLiteral("ez")));
}

// Folders are read ahead on threads of their own while the ones before them are listed; the listing
// must still give every entry once, in order, with its own size, and leave no folder open.
void TestSyncState::wideAndDeepTreesAreListedWhole()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QStringList expectedPaths;
    buildWideTree(root.path(), expectedPaths);
    std::sort(expectedPaths.begin(), expectedPaths.end());
    const int descriptorsBefore = openDescriptors();

    QStringList listed;
    bool sizesAndKindsMatch = true;
    ScanLog log;
    // The callback gathers its findings in a flag, because a failed QVERIFY inside it would leave
    // only the lambda and the listing would go on. The size is compared for files only, and the
    // components are the slashes plus one: "f010/a/leaf" has three.
    QVERIFY(listLocalTree(root.path(), [&](const LocalTreeEntry &entry) {
        listed << entry.relativePath;
        const QFileInfo info(root.filePath(entry.relativePath));
        sizesAndKindsMatch = sizesAndKindsMatch && entry.isDir == info.isDir() &&
                             (entry.isDir || entry.size == info.size()) &&
                             entry.components == int(entry.relativePath.count(QLatin1Char('/'))) + 1 &&
                             entry.mtimeMsecs == info.lastModified().toMSecsSinceEpoch();
    }, log));
    QCOMPARE(listed.size(), expectedPaths.size());
    QCOMPARE(listed, expectedPaths);
    QVERIFY(sizesAndKindsMatch);
    QCOMPARE(openDescriptors(), descriptorsBefore);
}

// What cannot be read is logged where a listing one folder after the other would meet it, also when
// the folders are read ahead and out of order.
void TestSyncState::unreadableFoldersAreLoggedInPathOrder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString top = root.filePath(QStringLiteral("T"));
    QStringList paths;
    buildWideTree(top, paths);
    // QTemporaryDir makes its folder for the owner alone; without access for others, the child
    // could not reach the tree inside it.
    QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther));
    // Under root the tree is given to the child's user, so the mode bits of the locked folders
    // apply to it as their owner. The top folder is done apart, since buildWideTree does not list
    // it. Without root, the child runs as the same user and owns the tree already.
    if (::geteuid() == 0) {
        QCOMPARE(::chown(QFile::encodeName(top).constData(), kUnprivileged, kUnprivileged), 0);
        for (const QString &path : std::as_const(paths)) {
            QCOMPARE(::chown(QFile::encodeName(top + QLatin1Char('/') + path).constData(), kUnprivileged,
                             kUnprivileged),
                     0);
        }
    }
    // Far apart, so the later one is read long before the listing gets to it; one a level down.
    const QStringList locked{QStringLiteral("f010/a/b"), QStringLiteral("f040"), QStringLiteral("f140")};
    for (const QString &folder : locked)
        QCOMPARE(::chmod(QFile::encodeName(top + QLatin1Char('/') + folder).constData(), 0), 0);
    const QStringList output = probeAsUnprivilegedUser(top + QLatin1Char('/'));
    // Unlocked before the checks, because a failed check returns at once and the temporary
    // directory could then not be emptied.
    for (const QString &folder : locked)
        ::chmod(QFile::encodeName(top + QLatin1Char('/') + folder).constData(), 0700);

    QCOMPARE(withoutLogLines(output), QStringList{QStringLiteral("failed")});
    QStringList expected;
    // The locked folders are listed in path order, so this loop gives the order the log must have.
    // All three are expected, which means that the scan goes on after the first failure, and the
    // debug line names the folder relative to the base.
    for (const QString &folder : locked) {
        expected << QStringLiteral("critical SyncState::scanDir: Local folder cannot be listed: Permission denied")
                 << QStringLiteral("debug SyncState::scanDir: Local folder '%1' cannot be listed: Permission denied")
                        .arg(folder);
    }
    QCOMPARE(logLinesOf(output), expected);
}

void TestSyncState::missingBaseFails()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = root.filePath(QStringLiteral("gone/"));
    SyncState::ScanResult result;
    {
        SyncTest::MessageLog messages;
        result = SyncState::scan(base);
    }
    QVERIFY(!result.ok);
    QCOMPARE(result.state.size(), 0);
    QCOMPARE(result.totalSize, 0);
    // The critical line leaves the path out; only the debug line carries it, exactly as passed in,
    // with its final slash.
    QCOMPARE(SyncTest::MessageLog::lines(), (QStringList{QStringLiteral("critical SyncState::scan: Local base dir does not exist"),
                                     QStringLiteral("debug SyncState::scan: Local base dir %1 does not exist").arg(base)}));
}

void TestSyncState::fileAsBaseFails()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    writeFile(root.filePath(QStringLiteral("plain")), "x");
    // Has to be set before the scan. QTest fails the test if the message never arrives, so this
    // also checks that it is logged.
    QTest::ignoreMessage(QtCriticalMsg, "SyncState::scan: Local base dir is not a folder");
    const SyncState::ScanResult result = SyncState::scan(root.filePath(QStringLiteral("plain")));
    QVERIFY(!result.ok);
    QCOMPARE(result.state.size(), 0);
}

// Under root, setpriv switches the user and group and drops the extra groups, any of which could
// otherwise open a locked folder. In both branches the program receives exactly the option and the
// path, which is the argument count main looks for.
QStringList TestSyncState::probeAsUnprivilegedUser(const QString &path)
{
    QProcess probe;
    const QString self = QCoreApplication::applicationFilePath();
    if (::geteuid() == 0) {
        probe.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(kUnprivileged), QStringLiteral("--regid=%1").arg(kUnprivileged),
                     QStringLiteral("--clear-groups"), self, QString::fromLatin1(kProbeOption), path});
    } else {
        probe.start(self, {QString::fromLatin1(kProbeOption), path});
    }
    // Also false when the child could not be started, for example without setpriv. The text
    // returned matches neither "ok" nor "failed", so the caller's comparison fails and shows it.
    if (!probe.waitForFinished(60000))
        return {QStringLiteral("probe did not finish")};
    return QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestSyncState::unreadableFoldersFail_data()
{
    QTest::addColumn<QString>("lockedFolder");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("finalSlash");
    // The control row: it shows that the tree can be read by the child, so the failures in the
    // other rows come from the lock alone.
    QTest::newRow("nothing locked") << "" << 0 << true;
    QTest::newRow("mode-000 base") << "T" << 0 << true;
    QTest::newRow("mode-000 base, no final slash") << "T" << 0 << false;
    QTest::newRow("mode-000 subfolder") << "T/sub" << 0 << true;
    QTest::newRow("mode-000 folder deep down") << "T/a/b/c" << 0 << false;
    // The names can be read, but not the entries behind them.
    QTest::newRow("subfolder without search permission") << "T/a/b" << 0400 << true;
}

void TestSyncState::unreadableFoldersFail()
{
    QFETCH(QString, lockedFolder);
    QFETCH(int, mode);
    QFETCH(bool, finalSlash);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("T/sub")));
    QVERIFY(dir.mkpath(QStringLiteral("T/a/b/c")));
    writeFile(root.filePath(QStringLiteral("T/sub/inner.txt")), "i");
    writeFile(root.filePath(QStringLiteral("T/a/b/c/deep.txt")), "d");
    writeFile(root.filePath(QStringLiteral("T/top.txt")), "t");
    QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther));
    if (::geteuid() == 0) {
        for (const char *path : {"T", "T/sub", "T/sub/inner.txt", "T/a", "T/a/b", "T/a/b/c", "T/a/b/c/deep.txt",
                                    "T/top.txt"}) {
            QCOMPARE(::chown(QFile::encodeName(root.filePath(QString::fromLatin1(path))).constData(), kUnprivileged, kUnprivileged), 0);
        }
    }
    // Locked last, because without root nothing more could be created inside a folder of mode 000.
    if (!lockedFolder.isEmpty())
        QCOMPARE(::chmod(QFile::encodeName(root.filePath(lockedFolder)).constData(), mode_t(mode)), 0);

    const QStringList output =
        probeAsUnprivilegedUser(root.filePath(QStringLiteral("T")) + (finalSlash ? QStringLiteral("/") : QString()));
    if (!lockedFolder.isEmpty())
        ::chmod(QFile::encodeName(root.filePath(lockedFolder)).constData(), 0700);
    if (lockedFolder.isEmpty()) {
        // The seven entries are a, a/b, a/b/c, deep.txt, sub, inner.txt and top.txt. value(0)
        // gives an empty string for empty output, where indexing would stop the program.
        QCOMPARE(withoutLogLines(output).value(0), QStringLiteral("ok 7"));
        QVERIFY(output.contains(QStringLiteral("a/b/c/deep.txt")));
    } else {
        // One unreadable folder anywhere fails the whole scan, and no partial list of keys is
        // printed.
        QCOMPARE(withoutLogLines(output), QStringList{QStringLiteral("failed")});
    }
}

void TestSyncState::viewAccessors()
{
    QMap<QString, FsObject> objects;
    objects.insert(QStringLiteral("b"), FsObject(QString(), QStringLiteral("b"), 1, QDateTime::currentDateTime(),
                                                 QDateTime(), QString(), FsObject::typeFile, QString(), QString()));
    objects.insert(QStringLiteral("B"), FsObject(QStringLiteral("o2"), QStringLiteral("B"), 0,
                                                 QDateTime::currentDateTime(), QDateTime(), QString(), FsObject::typeDir,
                                                 QString(), QStringLiteral("p-kept")));
    SyncState state(objects);
    // Keys are ordered by character code, so the capital "B" comes before "b" although it was
    // inserted second.
    QCOMPARE(state.paths(), (QStringList{QStringLiteral("B"), QStringLiteral("b")}));
    QVERIFY(state.object(QStringLiteral("missing")).isEmpty());
    // Updating an unknown key returns false and must not insert it, hence the size check that
    // follows.
    QVERIFY(!state.updateObjectId(QStringLiteral("missing"), QStringLiteral("p"), QStringLiteral("o")));
    QCOMPARE(state.size(), 2);

    const SyncState before = state;
    QVERIFY(state.updateObjectId(QStringLiteral("b"), QStringLiteral("p-new"), QStringLiteral("o1")));
    QCOMPARE(state.object(QStringLiteral("b")).objectId(), QStringLiteral("o1"));
    QCOMPARE(state.object(QStringLiteral("b")).parentId(), QStringLiteral("p-new"));
    QCOMPARE(state.object(QStringLiteral("b")).size(), 1);
    // "B" already has a parent id, so only its object id changes, from "o2" to "o3". "b" had none
    // and took the one passed in.
    QVERIFY(state.updateObjectId(QStringLiteral("B"), QStringLiteral("p-new"), QStringLiteral("o3")));
    QCOMPARE(state.object(QStringLiteral("B")).parentId(), QStringLiteral("p-kept"));
    QCOMPARE(state.object(QStringLiteral("B")).objectId(), QStringLiteral("o3"));
    // A copy taken before keeps its own objects.
    QVERIFY(before.object(QStringLiteral("b")).objectId().isEmpty());
}

int main(int argc, char **argv)
{
    // Checked before QTest sees the arguments, since it would reject the option as unknown.
    if (argc == 3 && std::strcmp(argv[1], kProbeOption) == 0) {
        QCoreApplication app(argc, argv);
        return runProbe(argv[2]);
    }
    QCoreApplication app(argc, argv);
    TestSyncState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncstate.moc"
