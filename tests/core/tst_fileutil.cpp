/*
 * Tests FileUtil on real files: checksums, rotating and deleting numbered copies, moving, linking
 * and swapping files, deleting folder trees, setting file times and drawing an SVG. Tests share
 * one temporary folder, which init empties before each of them, and address files in it through
 * path. Most follow one pattern: they lay out files with known content, call one function and read
 * back both what should have changed and what should not. Checksums are compared with two
 * independent sources, the coreutils programs and Qt's own digests. Tests that need an immovable
 * file or a second file system skip themselves where there is none.
 */
#include "FileUtil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a file impossible to rename: its folder read-only for a normal user, the file immutable for root
// (who may rename in any folder). Undone on destruction.
struct SourceLock
{
    QString folder;
    QString file;
    // False when the system did not allow the lock; the test then has to skip, since the move
    // would simply succeed.
    bool locked = false;
    // Tells the destructor which of the two locks to undo.
    bool immutable = false;

    SourceLock(const QString &folderPath, const QString &filePath) : folder(folderPath), file(filePath)
    {
        // For a normal user, renaming a file needs write right on its folder, so taking that away
        // is enough. Root is not held back by it and needs the immutable flag.
        if (::geteuid() != 0) {
            locked = ::chmod(QFile::encodeName(folder).constData(), 0555) == 0;
            return;
        }
        immutable = setImmutable(true);
        locked = immutable;
    }
    // Without this, the next init could not empty the folder. The second branch also runs when
    // root failed to set the flag; it then only sets ordinary rights on the folder.
    ~SourceLock()
    {
        if (immutable)
            setImmutable(false);
        else
            ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    // Reads the flags, changes the one bit and writes them back, so the file's other flags stay.
    // Returns false where the file system has no such flags.
    bool setImmutable(bool on) const
    {
        // Read-only is enough for these calls, and it is needed for unlocking: an immutable file
        // cannot be opened for writing.
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Because of the "done &&", nothing is written when the flags could not be read. Otherwise
        // the 0 from above would wipe the file's other flags.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
};

class TestFileUtil : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A failed check in here only leaves this helper: the test is marked as failed, but its
    // remaining lines still run.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
        QCOMPARE(file.write(content), content.size());
    }
    // The marker keeps a missing file apart from an empty one, so tests can compare with it
    // directly to check that a file is gone.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // What the coreutils tool prints for the file: the hexadecimal digest before the file name.
    static QString coreutilsDigest(const QString &tool, const QString &file)
    {
        QProcess process;
        process.start(tool, {file});
        // Also true when the tool is not installed. The text returned is then no digest, and the
        // caller's length check stops it: "<md5sum failed>" has 15 characters, not 32.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return QStringLiteral("<%1 failed>").arg(tool);
        return QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Removes the folder itself too, so the next line has to make it again.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    void checksumEqualsCoreutils_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tool");
        // Two hexadecimal digits for each byte of the digest: md5 has 16 bytes and so 32 digits,
        // sha512 has 64 bytes and so 128.
        QTest::addColumn<int>("digits");
        QTest::newRow("md5") << 1 << "md5"
                             << "md5sum" << 32;
        QTest::newRow("sha1") << 2 << "sha1"
                              << "sha1sum" << 40;
        QTest::newRow("sha256") << 3 << "sha256"
                                << "sha256sum" << 64;
        QTest::newRow("sha512") << 4 << "sha512"
                                << "sha512sum" << 128;
    }
    void checksumEqualsCoreutils()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(QString, tool);
        QFETCH(int, digits);
        // Larger than any read buffer and not a multiple of a block.
        QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        // A fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator generator(4711);
        for (char &byte : content)
            byte = char(generator.bounded(256));
        // The space and the letter outside ASCII also check that the file name is encoded properly
        // on its way to the disk and to the tool.
        const QString file = path(QStringLiteral("data ä.bin"));
        writeFile(file, content);

        const QString expected = coreutilsDigest(tool, file);
        // Checked first, so that a failed tool is reported as such and not as a wrong checksum.
        QCOMPARE(expected.size(), digits);
        // The same text must come out of all three ways in: by number, by name and from a file
        // already open.
        QCOMPARE(FileUtil::calculateCheckSum(code, file), name + ":" + expected);
        QCOMPARE(FileUtil::calculateCheckSumLike(name, file), name + ":" + expected);
        QFile open(file);
        QVERIFY(open.open(QIODevice::ReadOnly));
        QCOMPARE(FileUtil::calculateCheckSumLike(name, open), name + ":" + expected);
        // The file belongs to the caller, so the function must not close it.
        QVERIFY(open.isOpen());

        const QString empty = path("empty");
        writeFile(empty, QByteArray());
        QCOMPARE(FileUtil::calculateCheckSum(code, empty), name + ":" + coreutilsDigest(tool, empty));
    }

    // The digests come from OpenSSL; they must give the very texts Qt's own digests gave before.
    void checksumEqualsQtDigest_data()
    {
        QTest::addColumn<int>("size");
        // The sizes lie around 1 MiB, 1048576 bytes, where reading in pieces of that size would
        // lose or repeat data: one byte less, exactly that, one byte more. The last row, 5243213
        // bytes, ends in an incomplete piece.
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("one read less one") << 1024 * 1024 - 1;
        QTest::newRow("exactly one read") << 1024 * 1024;
        QTest::newRow("one read and one byte") << 1024 * 1024 + 1;
        QTest::newRow("several reads") << 5 * 1024 * 1024 + 333;
    }
    void checksumEqualsQtDigest()
    {
        QFETCH(int, size);
        QByteArray content(size, Qt::Uninitialized);
        // The seed follows from the size, so each row has its own content, and the same one in
        // each run.
        QRandomGenerator generator(quint32(size) + 1);
        for (char &byte : content)
            byte = char(generator.bounded(256));
        const QString file = path(QStringLiteral("same"));
        writeFile(file, content);
        const QList<QPair<int, QCryptographicHash::Algorithm>> kinds = {{1, QCryptographicHash::Md5},
                                                                        {2, QCryptographicHash::Sha1},
                                                                        {3, QCryptographicHash::Sha256},
                                                                        {4, QCryptographicHash::Sha512}};
        for (const auto &kind : kinds) {
            const QString checksum = FileUtil::calculateCheckSum(kind.first, file);
            const QString digits = QString::fromLatin1(QCryptographicHash::hash(content, kind.second).toHex());
            // Cuts off the algorithm's name: of "md5:ab12" the part after the colon, "ab12", is
            // compared.
            QCOMPARE(checksum.section(QLatin1Char(':'), 1), digits);
        }
    }

    void checksumOfAnOpenFileNeedsAReadableFileAndAKnownName()
    {
        writeFile(path("f"), "content");
        QFile file(path("f"));
        // The file is not open yet, and the function does not open it on its own; it answers with
        // an empty text.
        QVERIFY(FileUtil::calculateCheckSumLike(QStringLiteral("sha256"), file).isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(FileUtil::calculateCheckSumLike(QStringLiteral("crc32"), file).isEmpty());
        // The same open file works with a known name, so the empty answer just before was due to
        // the name.
        QVERIFY(!FileUtil::calculateCheckSumLike(QStringLiteral("sha256"), file).isEmpty());
    }

    void checksumOfEmptyFileSha256()
    {
        // The expected text is the fixed SHA-256 digest of no input, so this check depends on
        // neither the tools nor Qt's digests.
        writeFile(path("empty"), QByteArray());
        QCOMPARE(FileUtil::calculateCheckSum(3, path("empty")),
                 QStringLiteral("sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    }

    void unknownCodeDoesNotOpenTheFile_data()
    {
        QTest::addColumn<int>("code");
        // The valid codes are 1 to 4. These are the neighbours on both sides and a negative one.
        QTest::newRow("0") << 0;
        QTest::newRow("5") << 5;
        QTest::newRow("-1") << -1;
    }
    void unknownCodeDoesNotOpenTheFile()
    {
        QFETCH(int, code);
        // A missing file would be reported if it were opened.
        QTest::failOnWarning(QRegularExpression(".*"));
        QCOMPARE(FileUtil::calculateCheckSum(code, path("missing")), QString());
    }

    void missingFileGivesEmptyTextAndLogs()
    {
        // Both messages must arrive: the warning does without the path, which appears in the debug
        // message only.
        QTest::ignoreMessage(QtWarningMsg, "FileUtil::calculateCheckSum: Failed to open local file");
        QTest::ignoreMessage(
            QtDebugMsg, qPrintable("FileUtil::calculateCheckSum: Failed to open local file '" + path("missing") + "'"));
        QCOMPARE(FileUtil::calculateCheckSum(3, path("missing")), QString());
    }

    void namesAreMatchedExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("md5") << "md5" << 1;
        QTest::newRow("sha1") << "sha1" << 2;
        QTest::newRow("sha256") << "sha256" << 3;
        QTest::newRow("sha512") << "sha512" << 4;
        // Names are compared with their case, and the colon that separates them from the digest is
        // not part of them. Code 0 stands for an unknown name.
        QTest::newRow("capitals") << "SHA256" << 0;
        QTest::newRow("with colon") << "sha256:" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("other") << "crc32" << 0;
    }
    void namesAreMatchedExactly()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QCOMPARE(FileUtil::hashAlgorithm(name), code);
        writeFile(path("f"), "x");
        // The two functions have to agree: a name has code 0 exactly when no checksum can be made
        // with it.
        QCOMPARE(FileUtil::calculateCheckSumLike(name, path("f")).isEmpty(), code == 0);
    }

    void checksumText_data()
    {
        QTest::addColumn<QString>("checksum");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<bool>("empty");
        QTest::newRow("prefixed") << "sha256:ab12"
                                  << "sha256" << false;
        // Without a prefix the algorithm is unknown, yet the checksum is not empty. A colon with
        // nothing before it gives the same answers.
        QTest::newRow("no prefix") << "ab12"
                                   << "" << false;
        QTest::newRow("colon only") << ":ab12"
                                    << "" << false;
        // A known algorithm with no digits after the colon counts as empty, so a text with some
        // length is not always a checksum.
        QTest::newRow("prefix only") << "sha256:"
                                     << "sha256" << true;
        QTest::newRow("empty") << ""
                               << "" << true;
        QTest::newRow("word characters") << "x_9:1"
                                         << "x_9" << false;
        // "ä" is not among the characters allowed in a prefix, unlike the underscore and digit of
        // the row before, so no algorithm is recognised although there is a colon.
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("sh\xc3\xa4:1") << "" << false;
    }
    void checksumText()
    {
        QFETCH(QString, checksum);
        QFETCH(QString, algorithm);
        QFETCH(bool, empty);
        QCOMPARE(FileUtil::checksumAlgorithm(checksum), algorithm);
        QCOMPARE(FileUtil::isChecksumEmpty(checksum), empty);
    }

    void sameChecksumAlgorithm_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("md5 both") << "md5:a"
                                  << "md5:b" << true;
        QTest::newRow("md5 and sha1") << "md5:a"
                                      << "sha1:a" << false;
        // Two checksums without a prefix are not taken for the same algorithm, even if their texts
        // are equal: nothing says how either was made.
        QTest::newRow("no prefixes") << "a"
                                     << "a" << false;
        QTest::newRow("case differs") << "MD5:a"
                                      << "md5:a" << false;
        QTest::newRow("one without") << "md5:a"
                                     << "a" << false;
    }
    void sameChecksumAlgorithm()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(FileUtil::sameChecksumAlgorithm(a, b), same);
    }

    // Files before and after rotating "x.log" into 3 copies; each value is the content, "-" for none.
    void rotateFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("copies");
        // The four entries stand for x, x.1, x.2 and x.3, each with the suffix of the row.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QStringList logNames{"x.log", "x.1.log", "x.2.log", "x.3.log"};
        // Each file moves up by one number: cur to 1 and two from 2 to 3. The gap is not filled
        // but moves along to 2.
        QTest::newRow("gap at 1") << "x.log" << 3 << QStringList{"cur", "-", "two", "-"}
                                  << QStringList{"-", "cur", "-", "two"};
        // With three copies allowed, the one at 3 has no place to go and is lost; the others move
        // up.
        QTest::newRow("oldest dropped") << "x.log" << 3 << QStringList{"cur", "one", "two", "three"}
                                        << QStringList{"-", "cur", "one", "two"};
        // With one copy allowed, cur replaces one. The file at 2 lies beyond the limit and is
        // neither moved nor deleted.
        QTest::newRow("full chain of 1") << "x.log" << 1 << QStringList{"cur", "one", "two", "-"}
                                         << QStringList{"-", "cur", "two", "-"};
        // Zero copies means no rotation at all: even the current file stays where it is.
        QTest::newRow("no copies") << "x.log" << 0 << QStringList{"cur", "one", "-", "-"}
                                   << QStringList{"cur", "one", "-", "-"};
        QTest::newRow("bak") << "x.bak" << 2 << QStringList{"cur", "one", "two", "-"}
                             << QStringList{"-", "cur", "one", "-"};
    }
    void rotateFile()
    {
        QFETCH(QString, name);
        QFETCH(int, copies);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        // Works because ".log" and ".bak" both have four characters; a row with a longer suffix
        // would need another way.
        const QString suffix = name.right(4);
        const QStringList names{"x" + suffix, "x.1" + suffix, "x.2" + suffix, "x.3" + suffix};
        for (int i = 0; i < names.size(); ++i) {
            if (before[i] != "-")
                writeFile(path(names[i]), before[i].toUtf8());
        }
        FileUtil::rotateFile(path(name), copies);
        for (int i = 0; i < names.size(); ++i) {
            const QString expected = after[i] == "-" ? QStringLiteral("<missing>") : after[i];
            QCOMPARE(QString::fromUtf8(readFile(path(names[i]))), expected);
        }
    }

    void rotateUnknownSuffixNumbersAtTheEnd()
    {
        // Suffixes are matched with their case, so ".LOG" is not recognised and the number goes
        // behind the whole name, as in x.LOG.1, and not before the suffix.
        writeFile(path("x.LOG"), "cur");
        writeFile(path("x.LOG.1"), "one");
        FileUtil::rotateFile(path("x.LOG"), 2);
        QVERIFY(!QFile::exists(path("x.LOG")));
        QCOMPARE(readFile(path("x.LOG.1")), QByteArray("cur"));
        QCOMPARE(readFile(path("x.LOG.2")), QByteArray("one"));
        QVERIFY(!QFile::exists(path("x.1.LOG")));
    }

    void deleteRotatedFilesStopsAtGap()
    {
        for (const char *name : {"x.log", "x.1.log", "x.2.log", "x.4.log"})
            writeFile(path(name), name);
        // The path comes without its suffix, which is given separately. Deleting starts at 1 and
        // ends at the first missing number: 1 and 2 go, 3 is missing, so 4 stays. The file without
        // a number is not a copy and stays too.
        QVERIFY(FileUtil::deleteRotatedFiles(path("x"), ".log"));
        QVERIFY(QFile::exists(path("x.log")));
        QVERIFY(!QFile::exists(path("x.1.log")));
        QVERIFY(!QFile::exists(path("x.2.log")));
        QVERIFY(QFile::exists(path("x.4.log")));
    }

    void deleteRotatedFilesReportsFailure()
    {
        // A non-empty folder in the place of copy 1 cannot be deleted as a file.
        QVERIFY(QDir().mkpath(path("x.1.log/inner")));
        writeFile(path("x.2.log"), "two");
        QTest::ignoreMessage(QtWarningMsg, "FileUtil::deleteRotatedFiles: Failed to delete file");
        // The last part of the pattern demands some text after the file name, so the reason of the
        // failure must be logged as well.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^FileUtil::deleteRotatedFiles: Failed to delete file '.*"
                                                            "x\\.1\\.log': .+"));
        QVERIFY(!FileUtil::deleteRotatedFiles(path("x"), ".log"));
        // Deleting stops at the first failure, so copy 2 is still there.
        QVERIFY(QFile::exists(path("x.2.log")));
    }

    void removeFile()
    {
        // Removing a file that does not exist counts as a failure, not as already done.
        QVERIFY(!FileUtil::removeFile(path("missing")));
        writeFile(path("f"), "x");
        QVERIFY(FileUtil::removeFile(path("f")));
        QVERIFY(!QFile::exists(path("f")));
    }

    void moveFileReplacesTarget()
    {
        writeFile(path("source"), "new");
        writeFile(path("target"), "old");
        // An existing target is no obstacle here, in contrast to the linkNoReplace test below.
        QVERIFY(FileUtil::moveFile(path("source"), path("target")));
        QVERIFY(!QFile::exists(path("source")));
        QCOMPARE(readFile(path("target")), QByteArray("new"));
    }

    void linkNoReplaceGivesASecondNameOnly()
    {
        writeFile(path("file"), "content");
        writeFile(path("taken"), "other");
        QVERIFY(FileUtil::linkNoReplace(path("file"), path("copy")));
        QCOMPARE(readFile(path("file")), QByteArray("content"));
        QCOMPARE(readFile(path("copy")), QByteArray("content"));
        // A taken name is refused and its file kept. A missing source is refused as well and must
        // leave nothing under the new name.
        QVERIFY(!FileUtil::linkNoReplace(path("file"), path("taken")));
        QCOMPARE(readFile(path("taken")), QByteArray("other"));
        QVERIFY(!FileUtil::linkNoReplace(path("missing"), path("new")));
        QVERIFY(!QFile::exists(path("new")));
    }

    void exchangeSwapsTwoFiles()
    {
        writeFile(path("first"), "one");
        writeFile(path("second"), "two");
        // Both files must exist, as the second half of the test shows: with one of them missing,
        // nothing is moved.
        QVERIFY(FileUtil::exchange(path("first"), path("second")));
        QCOMPARE(readFile(path("first")), QByteArray("two"));
        QCOMPARE(readFile(path("second")), QByteArray("one"));
        // Nothing to swap with: both stay as they were.
        QVERIFY(!FileUtil::exchange(path("first"), path("missing")));
        QCOMPARE(readFile(path("first")), QByteArray("two"));
        QVERIFY(!QFile::exists(path("missing")));
    }

    void moveFileFromMissingSourceKeepsTarget()
    {
        writeFile(path("target"), "old");
        // The target may not be removed before the source is known to be there, or a failed move
        // would cost the old file.
        QVERIFY(!FileUtil::moveFile(path("missing"), path("target")));
        QCOMPARE(readFile(path("target")), QByteArray("old"));
        QVERIFY(QDir().mkpath(path("folder")));
        // A folder is refused as a source in the same way; only files are moved.
        QVERIFY(!FileUtil::moveFile(path("folder"), path("target")));
        QCOMPARE(readFile(path("target")), QByteArray("old"));
    }

    void failedMoveLosesNothing()
    {
        // The source gets a folder of its own, because the lock may take away the write right on
        // it. The target's folder stays writable, so it is the source alone that makes the move
        // fail.
        const QString sourceFolder = path("locked");
        QVERIFY(QDir().mkpath(sourceFolder));
        const QString source = sourceFolder + "/source";
        writeFile(source, "new");
        writeFile(path("target"), "old");
        // Undone at the end of the test on each way out, also after a skip or a failed comparison.
        SourceLock lock(sourceFolder, source);
        if (!lock.locked)
            QSKIP("cannot make the source unmovable here");

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^FileUtil::moveFile: Failed to move file: .+"));
        QVERIFY(!FileUtil::moveFile(source, path("target")));
        // The target could have been replaced here, so this catches a move that first removes or
        // overwrites it and only then finds that the source cannot go.
        QCOMPARE(readFile(path("target")), QByteArray("old"));
        QCOMPARE(readFile(source), QByteArray("new"));
    }

    void moveFileAcrossFileSystemsReplacesTarget()
    {
        QTemporaryDir otherVolume(QStringLiteral("/dev/shm/kelvara-fileutil-XXXXXX"));
        if (!otherVolume.isValid())
            QSKIP("no second file system at /dev/shm");
        struct stat here = {}, there = {};
        QCOMPARE(::stat(QFile::encodeName(m_dir.path()).constData(), &here), 0);
        QCOMPARE(::stat(QFile::encodeName(otherVolume.path()).constData(), &there), 0);
        // A rename cannot cross file systems, so the move has to copy the content and delete the
        // source. On a single device a plain rename would do, and this test would show nothing
        // about copying.
        if (here.st_dev == there.st_dev)
            QSKIP("/dev/shm is on the same file system as the test folder");

        const QString source = otherVolume.filePath("source");
        // 3145733 bytes: large and not a round number, so that a copy made in pieces has a partial
        // one at its end.
        const QByteArray content(3 * 1024 * 1024 + 5, 'n');
        writeFile(source, content);
        writeFile(path("target"), "old");
        QVERIFY(FileUtil::moveFile(source, path("target")));
        QCOMPARE(readFile(path("target")), content);
        QVERIFY(!QFile::exists(source));
        // No temporary file is left beside the target.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target"});
    }

    void deleteDirContentsRemovesEverything()
    {
        const QString root = path("root");
        // Hidden names are left out of a folder listing unless asked for. One that was missed
        // would keep its folder from being removed, hence hidden entries at two levels.
        QVERIFY(QDir().mkpath(root + "/a/b/.hidden dir"));
        writeFile(root + "/.hidden", "h");
        writeFile(root + "/plain", "p");
        writeFile(root + "/a/b/.hidden dir/deep", "d");
        writeFile(root + "/a/file", "f");
        QVERIFY(FileUtil::deleteDirContents(root));
        // Despite its name, the function removes the given folder too, not just what is in it.
        QVERIFY(!QFileInfo::exists(root));
    }

    void deleteDirContentsNeverFollowsLinks()
    {
        const QString outside = path("outside");
        QVERIFY(QDir().mkpath(outside + "/sub"));
        writeFile(outside + "/keep", "k");
        writeFile(outside + "/sub/keep", "k");

        const QString root = path("root");
        QVERIFY(QDir().mkpath(root + "/nested"));
        // The four links cover a folder, a hidden name further down, a file and a target that does
        // not exist. Following one of the first three could destroy something in outside.
        QVERIFY(QFile::link(outside, root + "/linkToFolder"));
        QVERIFY(QFile::link(outside, root + "/nested/.hiddenLink"));
        QVERIFY(QFile::link(outside + "/keep", root + "/linkToFile"));
        QVERIFY(QFile::link(path("nowhere"), root + "/dangling"));

        QVERIFY(FileUtil::deleteDirContents(root));
        QVERIFY(!QFileInfo::exists(root));
        // exists follows links and says no for a dangling one even while it is still there, so the
        // link itself has to be asked for.
        QVERIFY(!QFileInfo(root + "/dangling").isSymLink());
        QCOMPARE(readFile(outside + "/keep"), QByteArray("k"));
        QCOMPARE(readFile(outside + "/sub/keep"), QByteArray("k"));

        // A link given as the folder itself is removed as a link.
        QVERIFY(QFile::link(outside, path("topLink")));
        QVERIFY(FileUtil::deleteDirContents(path("topLink")));
        QVERIFY(!QFileInfo(path("topLink")).isSymLink());
        QCOMPARE(readFile(outside + "/sub/keep"), QByteArray("k"));
    }

    void deleteDirContentsRefusesEmptyPath()
    {
        // An empty path would otherwise mean the working directory.
        const QString previous = QDir::currentPath();
        // Lies in the folder that becomes the working directory, so it would be gone if the empty
        // path were taken for that directory.
        writeFile(path("bystander"), "b");
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QTest::ignoreMessage(QtCriticalMsg, "FileUtil::deleteDirContents: empty path!");
        const bool result = FileUtil::deleteDirContents(QString());
        // Set back before the checks, since a failed one leaves the function and later tests would
        // run in the wrong folder.
        QDir::setCurrent(previous);
        QVERIFY(!result);
        QCOMPARE(readFile(path("bystander")), QByteArray("b"));
    }

    void renameFolder()
    {
        QVERIFY(QDir().mkpath(path("parent/old")));
        // Both names are relative to the given parent folder.
        QVERIFY(FileUtil::renameFolder(QDir(path("parent")), "old", "new"));
        QVERIFY(QFileInfo(path("parent/new")).isDir());
        QVERIFY(!QFileInfo::exists(path("parent/old")));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^FileUtil::renameFolder: folder .* does not exist$"));
        // Here the parent is already missing. The call must fail and log it.
        QVERIFY(!FileUtil::renameFolder(QDir(path("absent")), "new", "other"));
    }

    void setFileTimesSetsWhatStatSees()
    {
        writeFile(path("f"), "x");
        // The two times differ in each part, so mixing them up would show. The 789 and 250
        // milliseconds check that fractions of a second are not cut off.
        const QDateTime read(QDate(2001, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
        const QDateTime modified(QDate(2002, 3, 4), QTime(5, 6, 7, 250), Qt::UTC);
        QCOMPARE(FileUtil::setFileTimes(path("f"), read, modified), 0);
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(path("f")).constData(), &info), 0);
        // Brings seconds and nanoseconds together as milliseconds: 789000000 ns divided by 1000000
        // gives the 789 ms set above.
        QCOMPARE(qint64(info.st_atim.tv_sec) * 1000 + info.st_atim.tv_nsec / 1000000, read.toMSecsSinceEpoch());
        QCOMPARE(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, modified.toMSecsSinceEpoch());

        // An invalid time keeps what the file had.
        const QDateTime later = modified.addDays(1);
        QCOMPARE(FileUtil::setFileTimes(path("f"), QDateTime(), later), 0);
        // The first argument was invalid, so the access time is still the one from the first call,
        // while the modification time has moved on by a day.
        QCOMPARE(QFileInfo(path("f")).fileTime(QFileDevice::FileAccessTime), read);
        QCOMPARE(QFileInfo(path("f")).lastModified().toUTC(), later);
    }

    void setFileTimesReportsTheError()
    {
        const QDateTime time(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        // The result is the system's error number, 0 meaning success. Here the folder "absent"
        // does not exist, which gives ENOENT.
        QCOMPARE(FileUtil::setFileTimes(path("absent/f"), time, time), ENOENT);
    }

    void svgToPixmap_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("pixels");
        QTest::newRow("1.0") << 1.0 << 50;
        QTest::newRow("1.5") << 1.5 << 75;
        // The size in pixels is the size asked for times the ratio, with the fraction dropped: 50
        // * 1.25 = 62.5 gives 62.
        QTest::newRow("1.25") << 1.25 << 62;
    }
    void svgToPixmap()
    {
        QFETCH(double, ratio);
        QFETCH(int, pixels);
        // The drawing is 10 by 10 and has to be scaled up to the 50 by 50 asked for, so a picture
        // left at its own size would leave the middle uncovered.
        writeFile(path("square.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                      "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>");
        const QPixmap pixmap = FileUtil::svgToPixmap(path("square.svg"), QRect(0, 0, 50, 50), ratio);
        QCOMPARE(pixmap.width(), pixels);
        QCOMPARE(pixmap.height(), pixels);
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        const QImage image = pixmap.toImage();
        // The whole pixmap is covered, up to the far corner.
        QCOMPARE(image.pixelColor(pixels / 2, pixels / 2), QColor(Qt::red));
        // At ratio 1.25 this is the pixel at 60, 60. A drawing that ignored the ratio would end at
        // 50 and leave it uncovered.
        QCOMPARE(image.pixelColor(pixels - 2, pixels - 2), QColor(Qt::red));
    }

    void svgToPixmapOfMissingFileIsTransparent()
    {
        const QPixmap pixmap = FileUtil::svgToPixmap(path("missing.svg"), QRect(0, 0, 20, 10), 2.0);
        // 20 by 10 at a ratio of 2 gives 40 by 20 pixels, also when there is nothing to draw.
        QCOMPARE(pixmap.size(), QSize(40, 20));
        const QImage image = pixmap.toImage();
        QCOMPARE(image.pixelColor(5, 5).alpha(), 0);
        // The last pixel of the pixmap. A new QPixmap has undefined content, so it must be filled
        // as a whole even if the file cannot be read.
        QCOMPARE(image.pixelColor(39, 19).alpha(), 0);
    }
};

// QPixmap needs a graphical application object, so the variant without one, as used for the disk
// path tests, would not do here.
QTEST_MAIN(TestFileUtil)
#include "tst_fileutil.moc"
