// Files and folders through the mounted drive: a copied tree reads back equal, the storage folder
// holds only numbers and the name index, and each file operation gives its result or errno.
#include "DaemonConfig.h"
#include "MountedDaemon.h"
#include "PathEncryptor.h"

#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace halvorn::daemon;

namespace {
// For use directly inside a system call: the temporary byte array lives until the whole expression
// is done, and so does the pointer taken from it.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// True when the file could be opened and accepted all the bytes. The QFile closes on return, so
// the content is written out before the caller looks at it. An existing file is replaced.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened yields a marker text, so that it is not mistaken for an empty file
// in a comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// A tree with nested and empty folders, an empty and a 200 MiB file, umlauts and a name beyond the
// Basic Multilingual Plane.
void buildSourceTree(const QString &root)
{
    // mkpath() makes the three nested folders at once. With "leer" and the five files the tree has
    // nine entries, which the count of stored names relies on.
    QDir(root).mkpath(QString::fromUtf8("Ordner/Unterordner/tief"));
    QDir(root).mkpath("leer");
    writeFile(root + "/leere Datei", "");
    writeFile(root + QString::fromUtf8("/Ordner/Grüße aus Köln.txt"), "Hallo Welt\n");
    writeFile(root + QString::fromUtf8("/Ordner/Unterordner/\U0001F600 smile.txt"), QByteArray(5000, 's'));
    writeFile(root + "/Ordner/Unterordner/tief/data.bin", QByteArray(70000, '\x5a'));
    QFile big(root + "/big.bin");
    big.open(QIODevice::WriteOnly);
    // Left uninitialized because the loop fills every byte: 1048576 / 8 = 131072 random words for
    // each of the 200 blocks.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint64 *>(chunk.data());
    // The fixed seed gives the same content on each run, so a failure can be repeated.
    QRandomGenerator64 random(2026);
    for (int block = 0; block < 200; ++block) {
        for (int i = 0; i < chunk.size() / 8; ++i)
            words[i] = random.generate64();
        big.write(chunk);
    }
}

// Runs a program to its end, for ten minutes at most, and returns what it printed on both channels
// together, ready to be shown when a check fails.
QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(600000);
    // -1 stands for a crash, so that it is never taken for an exit code of 0.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

QString hex(const std::vector<unsigned char> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex();
}
} // namespace

// Works through the mount with ordinary system calls and tools, as a user's programs would. Where
// the encrypted side matters, it looks into the daemon's storage folder directly.
class TestDriveFiles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing here: the drive cannot be mounted");
    }

    void copiedTreeReadsBackEqualAndIsStoredEncrypted()
    {
        QTemporaryDir source;
        buildSourceTree(source.path());
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        int status = -1;
        // The "/." copies what is inside the folder, hidden entries included, and not the folder
        // itself, so both trees start at the same level.
        QString output = run("cp", {"-a", source.path() + "/.", daemon.mountPath()}, &status);
        QVERIFY2(status == 0, qPrintable(output));
        // diff ends with 0 only if both trees have the same names and the same content.
        output = run("diff", {"-r", source.path(), daemon.mountPath()}, &status);
        QVERIFY2(status == 0, qPrintable(output));
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);

        // Mounted again, the same tree.
        MountedDaemon again("kelvara-drive-again");
        // A new daemon on the first one's storage and mount. It has nothing in memory, so the tree
        // can only come from what was stored.
        QProcessEnvironment environment = again.environment();
        environment.insert("KELVARA_STORAGE", daemon.storagePath());
        environment.insert("KELVARA_MOUNT", daemon.mountPath());
        again.start(environment);
        QVERIFY(again.client.waitForReady().has_value());
        output = run("diff", {"-r", source.path(), daemon.mountPath()}, &status);
        QVERIFY2(status == 0, qPrintable(output));
        QVERIFY(again.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(again.waitForExit(), 4);
        QVERIFY(!isMounted(daemon.mountPath()));

        // Nothing of a clear name in the storage folder.
        QDirIterator entries(daemon.storagePath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        static const QRegularExpression number("^[0-9]+$");
        int count = 0;
        while (entries.hasNext()) {
            entries.next();
            const QString name = entries.fileName();
            // The index is allowed only at the top of the storage folder. A file of that name
            // further down would be a clear name that leaked.
            const bool index = name == ".iv_list" && entries.fileInfo().path() == daemon.storagePath();
            QVERIFY2(index || number.match(name).hasMatch(), qPrintable(entries.filePath()));
            ++count;
        }
        // Four folders, five files and the name index.
        QCOMPARE(count, 10);

        // Each stored file is its IV and the AES-CTR ciphertext of the source.
        DaemonConfig config;
        config.mode = EncryptionMode::AesCtr128;
        config.key = MountedDaemon::key;
        config.storage = daemon.storagePath().toStdString();
        // Reads the same index as the daemon did and so arrives at the same numbers. It needs the
        // storage and the key to be those of the daemon.
        PathEncryptor names(config);
        for (const QString &relative : {QString("big.bin"), QString::fromUtf8("Ordner/Grüße aus Köln.txt"),
                                        QString::fromUtf8("Ordner/Unterordner/\U0001F600 smile.txt")}) {
            // encodePath() expects the clear path with the storage folder in front and replaces
            // only what follows it.
            const QString stored = QString::fromStdString(
                names.encodePath(config.storage + "/" + relative.toStdString()));
            QFile backing(stored);
            QVERIFY2(backing.open(QIODevice::ReadOnly), qPrintable(stored));
            // The first 8 bytes are the file's own IV and the rest is ciphertext. openssl needs
            // the two apart, so the rest goes into a temporary file, piece by piece because one
            // file has 200 MiB.
            const QByteArray iv = backing.read(8);
            QTemporaryFile body;
            QVERIFY(body.open());
            while (!backing.atEnd())
                body.write(backing.read(1 << 20));
            // Closing writes out what is buffered, so openssl sees the complete file. The file
            // itself stays until the object is destroyed.
            body.close();
            QTemporaryFile clear;
            // Opened only to have the file created: a QTemporaryFile has no name before that.
            QVERIFY(clear.open());
            // AES works on 16-byte counter blocks. The 8 stored bytes come first and the 16 zero
            // digits add 8 zero bytes, so the block counter starts at 0. The key goes through
            // decodeContentKey(), since its digits are not ordinary hexadecimal.
            output = run("openssl", {"enc", "-d", "-aes-128-ctr", "-K", hex(decodeContentKey(config.key)), "-iv",
                                     iv.toHex() + QByteArray(16, '0'), "-in", body.fileName(), "-out",
                                     clear.fileName()},
                         &status);
            QVERIFY2(status == 0, qPrintable(output));
            QVERIFY2(readFile(clear.fileName()) == readFile(source.path() + "/" + relative), qPrintable(relative));
        }
    }

    // All cases share one mounted drive and run in the order of the list. Each uses file names of
    // its own, and a failure is noted and not fatal, so one run reports all that is broken.
    void operations()
    {
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        const QString m = daemon.mountPath();
        // The system call runs as the argument, and errno is read right after it, before the
        // temporaries of the call are freed or anything else can change it.
        const auto errnoOf = [](int result) { return result == 0 ? 0 : errno; };
        // Gives -1 when there is no status, which no expected size can match.
        const auto size = [](const QString &path) {
            struct stat status;
            return ::stat(encoded(path), &status) == 0 ? qint64(status.st_size) : qint64(-1);
        };
        struct Case
        {
            const char *name;
            std::function<QString()> check; // empty when the operation did what it should
        };
        // Success is a null string. The explanation is built by the caller even when it is not
        // needed.
        const auto expect = [](bool good, const QString &what) { return good ? QString() : what; };
        // The order matters in one place: the case with the early close lists the folder that the
        // long listing before it has filled.
        const QList<Case> cases = {
            {"mv of a folder keeps its content",
             [&] {
                 QDir(m).mkpath("a/b");
                 writeFile(m + "/a/b/f", "inside");
                 // Names are encrypted one by one, so a moved folder keeps the stored names of
                 // what it holds. The file must be readable under the new path at once, and the
                 // old path must be gone.
                 const int moved = errnoOf(::rename(encoded(m + "/a"), encoded(m + "/c")));
                 return expect(moved == 0 && readFile(m + "/c/b/f") == "inside" && !QFileInfo::exists(m + "/a"),
                               QString("rename errno %1").arg(moved));
             }},
            {"rm removes the file",
             [&] {
                 writeFile(m + "/gone", "x");
                 const int removed = errnoOf(::unlink(encoded(m + "/gone")));
                 return expect(removed == 0 && !QFileInfo::exists(m + "/gone"), QString("errno %1").arg(removed));
             }},
            {"rmdir of a non-empty folder is ENOTEMPTY, of an empty one works",
             [&] {
                 QDir(m).mkpath("full/inner");
                 // The first rmdir must fail and leave everything in place, otherwise the second
                 // one would have nothing to remove.
                 const int full = errnoOf(::rmdir(encoded(m + "/full")));
                 const int empty = errnoOf(::rmdir(encoded(m + "/full/inner")));
                 return expect(full == ENOTEMPTY && empty == 0 && QFileInfo::exists(m + "/full"),
                               QString("%1 %2").arg(full).arg(empty));
             }},
            {"rm of a folder is EISDIR, rmdir of a file ENOTDIR",
             [&] {
                 QDir(m).mkpath("folder");
                 writeFile(m + "/plain", "x");
                 // The two calls are crossed on purpose: each kind has its own errno, and neither
                 // the folder nor the file may be removed by the wrong call.
                 const int unlinked = errnoOf(::unlink(encoded(m + "/folder")));
                 const int removed = errnoOf(::rmdir(encoded(m + "/plain")));
                 return expect(unlinked == EISDIR && removed == ENOTDIR, QString("%1 %2").arg(unlinked).arg(removed));
             }},
            {"truncate up reads zeros, down cuts",
             [&] {
                 writeFile(m + "/t", "abc");
                 // Growing from 3 to 10 bytes must add 7 that read as zero. Zeros written
                 // unencrypted into the storage would come back as noise. Cutting to 2 then leaves
                 // "ab".
                 const int up = errnoOf(::truncate(encoded(m + "/t"), 10));
                 const QByteArray grown = readFile(m + "/t");
                 const int down = errnoOf(::truncate(encoded(m + "/t"), 2));
                 return expect(up == 0 && down == 0 && grown == QByteArray("abc") + QByteArray(7, '\0') &&
                                   readFile(m + "/t") == "ab",
                               "content " + grown.toHex());
             }},
            {"O_APPEND writes at the end",
             [&] {
                 writeFile(m + "/append", "12");
                 const int fd = ::open(encoded(m + "/append"), O_WRONLY | O_APPEND);
                 // On Linux a descriptor opened with O_APPEND appends even when pwrite() names an
                 // offset. So "34" goes behind "12" although 0 was given, and "56" follows.
                 const bool wrote = ::pwrite(fd, "34", 2, 0) == 2 && ::write(fd, "56", 2) == 2;
                 ::close(fd);
                 return expect(wrote && readFile(m + "/append") == "123456", readFile(m + "/append"));
             }},
            {"O_TRUNC empties the file",
             [&] {
                 writeFile(m + "/trunc", "long content");
                 const int fd = ::open(encoded(m + "/trunc"), O_WRONLY | O_TRUNC);
                 // Measured while the file is open and before the write, to show that the open
                 // itself emptied it.
                 const qint64 empty = size(m + "/trunc");
                 const bool wrote = ::write(fd, "x", 1) == 1;
                 ::close(fd);
                 return expect(fd >= 0 && empty == 0 && wrote && readFile(m + "/trunc") == "x", readFile(m + "/trunc"));
             }},
            {"O_CREAT|O_EXCL on an existing file is EEXIST, O_CREAT opens it",
             [&] {
                 writeFile(m + "/exists", "kept");
                 const int exclusive = ::open(encoded(m + "/exists"), O_WRONLY | O_CREAT | O_EXCL, 0644);
                 // Saved at once, because the next open() may overwrite errno.
                 const int error = errno;
                 // Without O_EXCL the existing file is simply opened, and creating must not empty
                 // it.
                 const int plain = ::open(encoded(m + "/exists"), O_RDONLY | O_CREAT, 0644);
                 ::close(plain);
                 return expect(exclusive < 0 && error == EEXIST && plain >= 0 && readFile(m + "/exists") == "kept",
                               QString("errno %1").arg(error));
             }},
            {"a write past the end leaves zeros",
             [&] {
                 const int fd = ::open(encoded(m + "/sparse"), O_RDWR | O_CREAT, 0644);
                 // One byte at offset 100 makes a file of 101 bytes, and the 100 bytes never
                 // written must read as zeros after decryption.
                 const bool wrote = ::pwrite(fd, "z", 1, 100) == 1;
                 ::close(fd);
                 return expect(wrote && readFile(m + "/sparse") == QByteArray(100, '\0') + "z", "content");
             }},
            {"touch sets the times",
             [&] {
                 writeFile(m + "/touched", "t");
                 int status = -1;
                 run("touch", {"-d", "2001-02-03 04:05:06 UTC", m + "/touched"}, &status);
                 struct stat info;
                 ::stat(encoded(m + "/touched"), &info);
                 // The expected number is the given UTC time in seconds since the epoch, so the
                 // result does not depend on the time zone of the machine.
                 return expect(status == 0 && info.st_mtim.tv_sec == 981173106, QString::number(info.st_mtim.tv_sec));
             }},
            {"chmod changes the mode",
             [&] {
                 writeFile(m + "/mode", "m");
                 const int changed = errnoOf(::chmod(encoded(m + "/mode"), 0640));
                 struct stat info;
                 ::stat(encoded(m + "/mode"), &info);
                 // The mask drops the bits for the file type and keeps the permissions. A failure
                 // prints them in octal.
                 return expect(changed == 0 && (info.st_mode & 07777) == 0640, QString::number(info.st_mode, 8));
             }},
            {"two handles on one file see each other's writes",
             [&] {
                 const int first = ::open(encoded(m + "/shared"), O_RDWR | O_CREAT, 0644);
                 const int second = ::open(encoded(m + "/shared"), O_RDWR);
                 char buffer[16] = {};
                 // The second handle was opened while the file was still empty, and it asks for 16
                 // bytes but must get the 5 that exist. A size remembered from the time of opening
                 // would give none.
                 const bool ok = ::pwrite(first, "hello", 5, 0) == 5 && ::pread(second, buffer, 16, 0) == 5;
                 ::close(first);
                 ::close(second);
                 return expect(ok && QByteArray(buffer) == "hello", buffer);
             }},
            {"a truncating open renews the IV for the other handles too",
             [&] {
                 writeFile(m + "/renewed", "old content");
                 const int older = ::open(encoded(m + "/renewed"), O_RDWR);
                 // Truncating gives the file a new IV while the older handle is still open. If
                 // that handle went on with the old IV, its three bytes would be encrypted for the
                 // wrong key stream and "old" would read back as noise.
                 const int newer = ::open(encoded(m + "/renewed"), O_RDWR | O_TRUNC);
                 const bool ok = ::write(newer, "new", 3) == 3 && ::pwrite(older, "old", 3, 3) == 3;
                 ::close(older);
                 ::close(newer);
                 return expect(ok && readFile(m + "/renewed") == "newold", readFile(m + "/renewed").toHex());
             }},
            {"an unlinked open file keeps working",
             [&] {
                 const int fd = ::open(encoded(m + "/open-unlinked"), O_RDWR | O_CREAT, 0644);
                 ::write(fd, "still", 5);
                 // After this the file has no name, but the descriptor must go on reading its 5
                 // bytes. Once it is closed, nothing may be left in the folder.
                 const int removed = errnoOf(::unlink(encoded(m + "/open-unlinked")));
                 char buffer[8] = {};
                 const bool read = ::pread(fd, buffer, 8, 0) == 5;
                 ::close(fd);
                 return expect(removed == 0 && read && QByteArray(buffer) == "still" &&
                                   !QFileInfo::exists(m + "/open-unlinked"),
                               buffer);
             }},
            {"rename without replace onto an existing name is EEXIST, other flags EINVAL",
             [&] {
                 writeFile(m + "/one", "1");
                 writeFile(m + "/two", "2");
                 // Both attempts with flags fail and must leave the two files untouched, so that
                 // the plain rename afterwards still finds "one" and replaces "two" with it.
                 const int noReplace = errnoOf(::renameat2(AT_FDCWD, encoded(m + "/one"), AT_FDCWD,
                                                           encoded(m + "/two"), RENAME_NOREPLACE));
                 const int exchange = errnoOf(::renameat2(AT_FDCWD, encoded(m + "/one"), AT_FDCWD,
                                                          encoded(m + "/two"), RENAME_EXCHANGE));
                 const int replace = errnoOf(::rename(encoded(m + "/one"), encoded(m + "/two")));
                 return expect(noReplace == EEXIST && exchange == EINVAL && replace == 0 &&
                                   readFile(m + "/two") == "1",
                               QString("%1 %2 %3").arg(noReplace).arg(exchange).arg(replace));
             }},
            {"the name index cannot be reached through the drive",
             [&] {
                 // The index lies in the storage folder under its clear name, so a file of that
                 // name on the drive would collide with it. Creating, making a folder, renaming
                 // onto it and deleting are all refused with EACCES.
                 const int created = ::open(encoded(m + "/.iv_list"), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                 // Kept in a variable because the calls that follow set errno again.
                 const int createError = errno;
                 const int folder = errnoOf(::mkdir(encoded(m + "/.iv_list"), 0755));
                 writeFile(m + "/victim", "v");
                 const int renamed = errnoOf(::rename(encoded(m + "/victim"), encoded(m + "/.iv_list")));
                 const int unlinked = errnoOf(::unlink(encoded(m + "/.iv_list")));
                 return expect(created < 0 && createError == EACCES && folder == EACCES && renamed == EACCES &&
                                   unlinked == EACCES,
                               QString("%1 %2 %3 %4").arg(createError).arg(folder).arg(renamed).arg(unlinked));
             }},
            {"preallocation is not supported",
             [&] {
                 const int fd = ::open(encoded(m + "/allocated"), O_RDWR | O_CREAT, 0644);
                 // Mode 0 would extend the file to 4096 bytes. The refusal has to come without a
                 // side effect, so the length must still be 0.
                 const int result = errnoOf(::fallocate(fd, 0, 0, 4096));
                 const qint64 length = size(m + "/allocated");
                 ::close(fd);
                 return expect(result == EOPNOTSUPP && length == 0, QString("%1 %2").arg(result).arg(length));
             }},
            {"the listing shows clear names and sizes without the IV",
             [&] {
                 QDir(m).mkpath("listed");
                 writeFile(m + "/listed/ä.txt", QByteArray(1000, 'x'));
                 const QFileInfoList listed = QDir(m + "/listed").entryInfoList(QDir::Files);
                 // The stored file has 8 bytes more for its IV, and the listing must show the 1000
                 // bytes of the content. The umlaut shows that the name came back through UTF-8
                 // whole.
                 return expect(listed.size() == 1 && listed.first().fileName() == QString::fromUtf8("ä.txt") &&
                                   listed.first().size() == 1000,
                               "listing");
             }},
            {"a listing longer than one reply names each entry once with its size, resumes where telldir was "
             "and shows changes made through the mount",
             [&] {
                 // Enough entries that the kernel asks for them in several replies.
                 constexpr int count = 600;
                 QDir(m).mkpath("long");
                 for (int i = 0; i < count; ++i) {
                     // The size of each entry equals the number in its name, so a size delivered
                     // with the wrong name is noticed.
                     if (!writeFile(m + QString("/long/entry-%1").arg(i), QByteArray(i, 'e')))
                         return QString("cannot write entry %1").arg(i);
                 }
                 DIR *folder = ::opendir(encoded(m + "/long"));
                 if (!folder)
                     return QString("cannot list: %1").arg(errno);
                 QMap<QString, qint64> sizes;
                 QString named;
                 // The position after the 300th entry and the name of the 301st are remembered
                 // during the pass. Going back to that position must bring up the same name again.
                 long resumeAt = -1;
                 QString resumedName;
                 int listed = 0;
                 while (const dirent *entry = ::readdir(folder)) {
                     const QString name = QString::fromUtf8(entry->d_name);
                     if (name == "." || name == "..")
                         continue;
                     struct stat status;
                     // Asks for the status relative to the open folder while the listing is under
                     // way, which is when the kernel may use what came along with the names.
                     if (::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                         named += name + " has no status; ";
                     else if (sizes.contains(name))
                         named += name + " twice; ";
                     sizes[name] = status.st_size;
                     if (++listed == count / 2)
                         resumeAt = ::telldir(folder);
                     else if (listed == count / 2 + 1)
                         resumedName = name;
                 }
                 ::seekdir(folder, resumeAt);
                 // readdir() reuses its buffer, so this entry has to be compared before the next
                 // call.
                 const dirent *resumed = ::readdir(folder);
                 const bool resumesRight = resumed && QString::fromUtf8(resumed->d_name) == resumedName;
                 ::rename(encoded(m + "/long/entry-1"), encoded(m + "/long/renamed"));
                 ::unlink(encoded(m + "/long/entry-2"));
                 ::rewinddir(folder);
                 // One entry was renamed and one deleted since the first pass. After rewinddir()
                 // the same handle must show the folder as it is now and not a list kept from
                 // before.
                 QSet<QString> again;
                 while (const dirent *entry = ::readdir(folder))
                     again.insert(QString::fromUtf8(entry->d_name));
                 ::closedir(folder);
                 // 600 different names, and each with the size its number says. A name that is
                 // missing counts as -1 and fails the comparison.
                 bool sized = sizes.size() == count;
                 for (int i = 0; i < count; ++i)
                     sized = sized && sizes.value(QString("entry-%1").arg(i), -1) == i;
                 // entry-3 was not touched. It shows that the fresh pass still lists the rest and
                 // did not merely lose the two changed names.
                 const bool fresh = again.contains("renamed") && !again.contains("entry-1") &&
                                    !again.contains("entry-2") && again.contains("entry-3");
                 return expect(named.isEmpty() && sized && resumesRight && fresh,
                               QString("%1 listed %2 sized %3 resumed %4 fresh %5")
                                   .arg(named)
                                   .arg(sizes.size())
                                   .arg(sized)
                                   .arg(resumesRight)
                                   .arg(fresh));
             }},
            {"a listing closed after its first entries leaves the drive answering, and the next one is whole",
             [&] {
                 DIR *folder = ::opendir(encoded(m + "/long"));
                 if (!folder)
                     return QString("cannot list: %1").arg(errno);
                 // Three entries are read and the rest is dropped by closing the handle.
                 const bool someRead = ::readdir(folder) && ::readdir(folder) && ::readdir(folder);
                 ::closedir(folder);
                 // The folder is left from the case before: 600 files less the deleted one make
                 // 599, and the renamed one still counts.
                 const int listed = QDir(m + "/long").entryList(QDir::Files).size();
                 return expect(someRead && listed == 599, QString("listed %1").arg(listed));
             }},
            {"the root lists neither the index nor the dot entries",
             [&] {
                 // Turns false as soon as the name index or ".." comes up, and stays false.
                 bool clean = true;
                 DIR *root = ::opendir(encoded(m));
                 if (!root)
                     return QString("cannot list: %1").arg(errno);
                 while (const dirent *entry = ::readdir(root))
                     clean = clean && QByteArray(entry->d_name) != ".iv_list" && QByteArray(entry->d_name) != "..";
                 ::closedir(root);
                 return expect(clean, "root listing");
             }},
        };
        QStringList failures;
        for (const Case &test : cases) {
            const QString failure = test.check();
            // A check that succeeded returned a null string. An empty text that is not null would
            // count as a failure.
            if (!failure.isNull())
                failures << QString("%1: %2").arg(test.name, failure);
        }
        // All failures are reported together, with the daemon's output behind them.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n') + "\n" + daemon.process.readAll()));
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);
    }

    // Enough entries for several rounds of reading and several threads describing them.
    void aLargeFolderListsEveryEntryOnceWithItsSize()
    {
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        const QString folder = daemon.mountPath() + "/big";
        QVERIFY(QDir().mkpath(folder));
        constexpr int count = 8300;
        // Sizes repeat from 0 to 6 and can be worked out from the name, so no table of them is
        // needed.
        for (int i = 0; i < count; ++i)
            QVERIFY(writeFile(folder + QString("/entry-%1").arg(i), QByteArray(i % 7, 'e')));

        DIR *listing = ::opendir(encoded(folder));
        QVERIFY(listing);
        // Two passes over one handle: the second must be as complete as the first and neither
        // shorter nor doubled.
        for (int pass = 0; pass < 2; ++pass) {
            ::rewinddir(listing);
            QSet<QString> seen;
            int entries = 0;
            while (const dirent *entry = ::readdir(listing)) {
                const QString name = QString::fromUtf8(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                ++entries;
                seen.insert(name);
                struct stat status;
                QCOMPARE(::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW), 0);
                // mid(6) cuts off "entry-", so entry-8299 must have 8299 % 7 = 4 bytes.
                QCOMPARE(int(status.st_size), name.mid(6).toInt() % 7);
            }
            QCOMPARE(entries, count);
            // The first number counts what was delivered and the second the different names. Only
            // if both are 8300 is nothing missing and nothing listed twice.
            QCOMPARE(seen.size(), count);
        }
        ::closedir(listing);
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);
    }

    // A folder of a few hundred entries is described by several threads: after changes made through
    // other paths of the mount, a new pass and a new listing show each entry as it is now.
    void aListingAfterChangesShowsThemAll()
    {
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        const QString folder = daemon.mountPath() + "/some";
        QVERIFY(QDir().mkpath(folder + "/inner"));
        constexpr int count = 300;
        // Maps each name to its size, with -1 for a folder. Every change made below is entered
        // here as well, so the map always says what a listing should show.
        QMap<QString, qint64> expected;
        for (int i = 0; i < count; ++i) {
            const QString name = QString("file-%1").arg(i);
            QVERIFY(writeFile(folder + "/" + name, QByteArray(i % 11, 'f')));
            expected[name] = i % 11;
        }
        expected["inner"] = -1;
        // Rewinds the handle, then reads a full pass with the status of each entry. An entry
        // without a status becomes -2, which is never expected. Folders become -1 because their
        // own size depends on the host.
        const auto listing = [](DIR *open) {
            QMap<QString, qint64> seen;
            ::rewinddir(open);
            while (const dirent *entry = ::readdir(open)) {
                const QString name = QString::fromUtf8(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                struct stat status;
                if (::fstatat(::dirfd(open), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    seen[name] = -2;
                else
                    seen[name] = S_ISDIR(status.st_mode) ? -1 : qint64(status.st_size);
            }
            return seen;
        };
        DIR *kept = ::opendir(encoded(folder));
        QVERIFY(kept);
        // The first pass gives the daemon the chance to remember all the entries. The changes that
        // follow make any such memory outdated.
        QCOMPARE(listing(kept), expected);

        // Changes go through full paths and not through the open handle, so the handle can learn
        // of them only from the daemon.
        QVERIFY(QFile::rename(folder + "/file-7", folder + "/moved-7"));
        // take() removes the old name and hands over its size, just as the rename keeps the
        // content.
        expected["moved-7"] = expected.take("file-7");
        QVERIFY(QFile::remove(folder + "/file-8"));
        expected.remove("file-8");
        QVERIFY(writeFile(folder + "/new", QByteArray(4321, 'n')));
        expected["new"] = 4321;
        // The same name with 70000 bytes in place of 9: the listing must not show the size from
        // the first pass.
        QVERIFY(writeFile(folder + "/file-9", QByteArray(70000, 'g')));
        expected["file-9"] = 70000;
        QVERIFY(QFile::rename(folder + "/inner", folder + "/inner-moved"));
        expected["inner-moved"] = expected.take("inner");
        // Moves the file out of the folder, so it has to vanish from the listing although it still
        // exists on the drive.
        QVERIFY(QFile::rename(folder + "/file-10", daemon.mountPath() + "/file-10"));
        expected.remove("file-10");

        // First the handle that already made a pass, then a newly opened one: both must show the
        // same current state.
        QCOMPARE(listing(kept), expected);
        ::closedir(kept);
        DIR *fresh = ::opendir(encoded(folder));
        QVERIFY(fresh);
        QCOMPARE(listing(fresh), expected);
        ::closedir(fresh);
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);
    }

    // A large folder is read on a thread of its own while its first entries go out: a handle closed
    // after a few entries, operations in the middle of a pass, and passes started one after another.
    void aLargeFolderPassCanBeLeftMidway()
    {
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        const QString folder = daemon.mountPath() + "/wide";
        QVERIFY(QDir().mkpath(folder));
        constexpr int count = 5000;
        for (int i = 0; i < count; ++i)
            QVERIFY(writeFile(folder + QString("/e-%1").arg(i), QByteArray(i % 5, 'w')));
        // The folder's storage side is large enough to be read on a thread.
        const QStringList stored = QDir(daemon.storagePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The drive has one folder, so the storage folder has one too. The name index is a file
        // and is not counted.
        QCOMPARE(stored.size(), 1);
        // This is the size of the directory itself and not of its files. If it were smaller, the
        // pass would not take the path this test is for.
        QVERIFY(QFileInfo(daemon.storagePath() + "/" + stored.first()).size() >= 64 * 1024);

        // Reads three entries and stops, which leaves the rest of the pass pending.
        const auto readSome = [](DIR *listing) {
            return ::readdir(listing) && ::readdir(listing) && ::readdir(listing);
        };
        DIR *closedEarly = ::opendir(encoded(folder));
        QVERIFY(closedEarly && readSome(closedEarly));
        ::closedir(closedEarly);

        DIR *reused = ::opendir(encoded(folder));
        QVERIFY(reused && readSome(reused));
        // Written and read back while the listing has been started but not finished: a pass under
        // way must not block other operations or disturb them.
        QVERIFY(writeFile(folder + "/meanwhile", "made during a pass"));
        QCOMPARE(readFile(folder + "/meanwhile"), QByteArray("made during a pass"));
        QVERIFY(QFile::rename(folder + "/e-1", folder + "/renamed"));
        ::rewinddir(reused);
        QSet<QString> seen;
        while (const dirent *entry = ::readdir(reused))
            seen.insert(QString::fromUtf8(entry->d_name));
        // 5000 files and "meanwhile", plus "." and "..", which this loop does not leave out. The
        // rename changes no count.
        QCOMPARE(seen.size(), count + 1 + 2);
        QVERIFY(seen.contains("meanwhile") && seen.contains("renamed") && !seen.contains("e-1"));
        // A new pass starts while the last one may still be reading, and is left midway.
        ::rewinddir(reused);
        QVERIFY(readSome(reused));
        ::rewinddir(reused);
        // The pass before was given up after three entries, and closing the handle next leaves
        // this one unfinished too. The daemon must still answer, unmount and end with 4.
        QVERIFY(readSome(reused));
        ::closedir(reused);
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);
        QVERIFY(!isMounted(daemon.mountPath()));
    }

    // A listing names some entries with their status and others by name and kind alone, after what
    // the callers before it asked for: whichever it is, each entry shows its kind in the listing and
    // its own size and kind to a status call, whether made while the folder is open or after.
    void everyListingShowsEachEntrysKindAndStatus()
    {
        MountedDaemon daemon;
        QVERIFY2(daemon.startMounted(), qPrintable(daemon.log()));
        // -1 marks a folder. The files run from empty to more than 64 KiB, and one name has an
        // umlaut.
        const QMap<QString, qint64> sizes = {{"empty", 0},    {"one", 1},     {"some", 5000},      {"more", 70001},
                                             {"fünf.txt", 5}, {"folder", -1}, {"other folder", -1}};
        // The kind in the listing and the status of every entry, as "name kind size".
        const auto describe = [](const QString &name, unsigned char type, const struct stat *status) {
            const QString kind = type == DT_DIR ? "folder" : type == DT_REG ? "file" : QString("type %1").arg(type);
            // A missing status becomes a text of its own, so that it shows up as a difference in
            // the list and does not stop the test early.
            if (!status)
                return QString("%1 %2 unreadable").arg(name, kind);
            const qint64 size = S_ISDIR(status->st_mode) ? -1 : qint64(status->st_size);
            return QString("%1 %2 %3 %4").arg(name, kind, S_ISDIR(status->st_mode) ? "folder" : "file").arg(size);
        };
        QStringList expected;
        for (auto entry = sizes.begin(); entry != sizes.end(); ++entry) {
            const unsigned char type = entry.value() < 0 ? DT_DIR : DT_REG;
            // The expected lines are built by the same describe() from a made-up status, so the
            // two sides can differ only in what the drive reported and not in how it is written.
            struct stat status = {};
            status.st_mode = entry.value() < 0 ? S_IFDIR : S_IFREG;
            status.st_size = entry.value();
            expected << describe(entry.key(), type, &status);
        }
        // The order of a listing is not fixed, so both sides are sorted before they are compared.
        expected.sort();
        const auto makeFolder = [&](const QString &folder) {
            if (!QDir().mkpath(folder))
                return false;
            for (auto entry = sizes.begin(); entry != sizes.end(); ++entry) {
                if (entry.value() < 0 ? !QDir().mkpath(folder + "/" + entry.key())
                                      : !writeFile(folder + "/" + entry.key(), QByteArray(entry.value(), 'k')))
                    return false;
            }
            return true;
        };
        // Three habits of real programs: only reading names, asking for each status during the
        // listing, and asking for them after it is closed.
        enum Caller { NamesAlone, StatusWhileOpen, StatusAfterClosing };
        // Lists folder as the caller does; what it saw of each entry, or of the names alone.
        const auto list = [&](const QString &folder, Caller caller) {
            QStringList seen;
            QList<QPair<QString, unsigned char>> names;
            DIR *listing = ::opendir(encoded(folder));
            if (!listing)
                return QStringList{"cannot open " + folder};
            while (const dirent *entry = ::readdir(listing)) {
                const QString name = QString::fromUtf8(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                // The status call comes between two reads of the folder. The other two callers
                // only collect names here and go on once the handle is closed.
                if (caller == StatusWhileOpen) {
                    struct stat status;
                    const bool read = ::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
                    seen << describe(name, entry->d_type, read ? &status : nullptr);
                } else {
                    names.append({name, entry->d_type});
                }
            }
            ::closedir(listing);
            for (const auto &[name, type] : names) {
                struct stat status;
                // This caller makes no status call at all, so its lines hold the name and the kind
                // from the listing.
                if (caller == NamesAlone)
                    seen << name + (type == DT_DIR ? " folder" : type == DT_REG ? " file" : " other");
                else
                    seen << describe(name, type,
                                     ::lstat(encoded(folder + "/" + name), &status) == 0 ? &status : nullptr);
            }
            seen.sort();
            return seen;
        };
        QStringList namesAlone;
        for (auto entry = sizes.begin(); entry != sizes.end(); ++entry)
            namesAlone << entry.key() + (entry.value() < 0 ? " folder" : " file");
        namesAlone.sort();

        // Callers one after another, each over a folder of its own and over one listed before.
        const QList<Caller> callers = {NamesAlone, StatusWhileOpen,    StatusWhileOpen,
                                       NamesAlone, StatusAfterClosing, StatusAfterClosing,
                                       NamesAlone, NamesAlone,         StatusWhileOpen};
        // The sequence puts each habit after different ones, since what earlier callers asked for
        // can decide how the next listing is filled.
        for (int round = 0; round < callers.size(); ++round) {
            const QString fresh = daemon.mountPath() + QString("/round %1").arg(round);
            QVERIFY(makeFolder(fresh));
            // In round 0 the first two are the same folder, listed twice in a row. Later rounds
            // return to round 0, which has been listed by other callers by then.
            for (const QString &folder : {fresh, daemon.mountPath() + "/round 0", fresh + "/folder"}) {
                // The inner folder is filled only now, after its parent was listed. The parent's
                // expected lines stay valid because folders are described with -1 and not with a
                // size.
                if (folder.endsWith("/folder"))
                    QVERIFY(makeFolder(folder));
                const QStringList seen = list(folder, callers.at(round));
                QCOMPARE(seen, callers.at(round) == NamesAlone ? namesAlone : expected);
            }
        }
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);
    }

    void freeSpaceFollowsQuotaAndUsedSize()
    {
        MountedDaemon daemon;
        QProcessEnvironment environment = daemon.environment();
        environment.insert("KELVARA_QUOTA", "10485760");
        daemon.start(environment);
        QVERIFY(daemon.client.waitForReady().has_value());
        // Total and available bytes as statvfs gives them, both in units of f_frsize.
        const auto figures = [&] {
            struct statvfs volume;
            ::statvfs(encoded(daemon.mountPath()), &volume);
            return qMakePair(quint64(volume.f_blocks) * volume.f_frsize, quint64(volume.f_bavail) * volume.f_frsize);
        };
        // No used size has been reported yet, so the whole quota is free.
        QCOMPARE(figures(), qMakePair(quint64(10485760), quint64(10485760)));
        QVERIFY(daemon.client.sendEvent({{"event", "size_info"}, {"size", "4194304"}}));
        // The event is handled some time after it was sent, so the figures are asked for
        // repeatedly: 10485760 - 4194304 = 6291456.
        QTRY_COMPARE(figures(), qMakePair(quint64(10485760), quint64(6291456)));
        QVERIFY(daemon.client.sendEvent({{"event", "size_info"}, {"size", "20000000"}}));
        // 20000000 is more than the quota. The free space stops at 0, and the total stays the
        // quota.
        QTRY_COMPARE(figures(), qMakePair(quint64(10485760), quint64(0)));
        // df shows the same.
        const QString df = run("df", {"-B1", "--output=size,avail", daemon.mountPath()});
        QVERIFY2(df.contains(QRegularExpression("10485760\\s+0")), qPrintable(df));

        // The key is nowhere in the daemon's environment.
        QFile environ(QString("/proc/%1/environ").arg(daemon.process.processId()));
        QVERIFY(environ.open(QIODevice::ReadOnly));
        const QByteArray block = environ.readAll();
        // An empty block would pass the two checks below without proving anything.
        QVERIFY(!block.isEmpty());
        QVERIFY(!block.contains(MountedDaemon::key));
        // The first eight characters are looked for as well, to catch a key that was only partly
        // overwritten.
        QVERIFY(!block.contains(QByteArray(MountedDaemon::key).left(8)));
        QVERIFY(daemon.client.sendEvent({{"event", "exit"}}));
        QCOMPARE(daemon.waitForExit(), 4);
    }
};

QTEST_GUILESS_MAIN(TestDriveFiles)
#include "tst_drivefiles.moc"
