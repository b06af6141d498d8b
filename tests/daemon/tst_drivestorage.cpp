// What the drive daemon stores for one fixed workload, against what an earlier build of it stored: the
// storage folder is described without what differs from run to run (IVs, name ciphertexts, times, inode
// numbers) and the text compared with tests/daemon/data/drive_storage.golden. Work on speed must leave
// it as it was; a change of the stored format on purpose makes a new one (scripts/make-storage-golden.sh).
//
// KELVARA_STORAGE_DAEMON names a daemon program to run in place of the one built beside the test;
// KELVARA_STORAGE_DESCRIPTION_OUT names a file to write the description to instead of comparing it.
#include "../GoldenText.h"
#include "DaemonConfig.h"
#include "MountedDaemon.h"
#include "NameBytes.h"
#include "NameIndexBytes.h"

#include <QtTest>

#include <openssl/evp.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>

using namespace halvorn::daemon;

namespace {
constexpr qsizetype contentIvSize = 8; // AES_CTR_128

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Fixed bytes, the same on every machine: mt19937's sequence is the standard's.
QByteArray pattern(qsizetype size, quint32 seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator() & 0xff);
    return bytes;
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// AES in counter mode from the given counter block, done here apart from the daemon's code.
QByteArray counterMode(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &counter,
                       const QByteArray &input)
{
    QByteArray output(input.size(), '\0');
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int written = 0;
    const bool done =
        EVP_EncryptInit_ex(context, cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(counter.constData())) == 1 &&
        (input.isEmpty() ||
         EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(output.data()), &written,
                           reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) == 1);
    EVP_CIPHER_CTX_free(context);
    return done && written == input.size() ? output : QByteArray("<cipher failed>");
}

// The clear side of the drive: every folder, and every file with its content, by path below the mount.
struct ClearTree
{
    QStringList folders;
    QMap<QString, QByteArray> files;
};

// What differs between two clear trees, one line a path; empty when they are equal.
QString treeDifference(const ClearTree &expected, const ClearTree &found)
{
    QStringList lines;
    QStringList expectedFolders = expected.folders;
    QStringList foundFolders = found.folders;
    expectedFolders.sort();
    foundFolders.sort();
    for (const QString &folder : expectedFolders) {
        if (!foundFolders.contains(folder))
            lines << "folder missing: " + folder;
    }
    for (const QString &folder : foundFolders) {
        if (!expectedFolders.contains(folder))
            lines << "folder not expected: " + folder;
    }
    for (auto file = expected.files.begin(); file != expected.files.end(); ++file) {
        if (!found.files.contains(file.key()))
            lines << "file missing: " + file.key();
        else if (found.files.value(file.key()) != file.value())
            lines << QString("file %1 holds %2 bytes, SHA-256 %3; expected %4 bytes, SHA-256 %5")
                         .arg(file.key())
                         .arg(found.files.value(file.key()).size())
                         .arg(QString(sha256Hex(found.files.value(file.key()))))
                         .arg(file.value().size())
                         .arg(QString(sha256Hex(file.value())));
    }
    for (auto file = found.files.begin(); file != found.files.end(); ++file) {
        if (!expected.files.contains(file.key()))
            lines << "file not expected: " + file.key();
    }
    return lines.join('\n');
}

// The workload's steps act on the mounted folder through plain system calls, one at a time, and on the
// tree they should leave.
class Workload
{
public:
    explicit Workload(const QString &mount) : m_mount(mount) {}

    ClearTree expected;
    QString failure; // what the last failed step met

    bool makeFolder(const QString &path)
    {
        if (::mkdir(at(path), 0755) != 0)
            return failed("mkdir " + path);
        expected.folders << path;
        return true;
    }

    // A new file, written in pieces as a copy writes it.
    bool writeNew(const QString &path, const QByteArray &content)
    {
        const int fd = ::open(at(path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return failed("create " + path);
        expected.files[path] = content;
        return writeAll(fd, content, 0, path);
    }

    // The file emptied on opening and written anew.
    bool rewrite(const QString &path, const QByteArray &content)
    {
        const int fd = ::open(at(path), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            return failed("open to truncate " + path);
        expected.files[path] = content;
        return writeAll(fd, content, 0, path);
    }

    bool overwrite(const QString &path, qint64 offset, const QByteArray &bytes)
    {
        const int fd = ::open(at(path), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return failed("open " + path);
        QByteArray &content = expected.files[path];
        if (content.size() < offset + bytes.size())
            content.resize(offset + bytes.size(), '\0');
        content.replace(offset, bytes.size(), bytes);
        return writeAll(fd, bytes, offset, path);
    }

    bool append(const QString &path, const QByteArray &bytes)
    {
        const int fd = ::open(at(path), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return failed("open to append " + path);
        expected.files[path] += bytes;
        return writeAll(fd, bytes, -1, path);
    }

    bool truncate(const QString &path, qint64 size)
    {
        if (::truncate(at(path), size) != 0)
            return failed("truncate " + path);
        expected.files[path].resize(size, '\0');
        return true;
    }

    // A file or a folder with all it holds.
    bool rename(const QString &from, const QString &to)
    {
        if (::rename(at(from), at(to)) != 0)
            return failed("rename " + from);
        const auto moved = [&](const QString &path) {
            if (path == from)
                return to;
            return path.startsWith(from + "/") ? to + path.mid(from.size()) : path;
        };
        for (QString &folder : expected.folders)
            folder = moved(folder);
        QMap<QString, QByteArray> files;
        for (auto file = expected.files.begin(); file != expected.files.end(); ++file)
            files.insert(moved(file.key()), file.value());
        expected.files = files;
        return true;
    }

    bool removeFile(const QString &path)
    {
        if (::unlink(at(path)) != 0)
            return failed("unlink " + path);
        expected.files.remove(path);
        return true;
    }

    bool removeFolder(const QString &path)
    {
        if (::rmdir(at(path)) != 0)
            return failed("rmdir " + path);
        expected.folders.removeAll(path);
        return true;
    }

private:
    QByteArray at(const QString &path) const { return encoded(m_mount + "/" + path); }

    bool failed(const QString &what)
    {
        failure = what + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }

    // At offset, or at the end for -1; in pieces of 128 KiB. The close is checked: the drive reports a
    // failed flush there.
    bool writeAll(int fd, const QByteArray &bytes, qint64 offset, const QString &path)
    {
        constexpr qsizetype piece = 128 * 1024;
        for (qsizetype done = 0; done < bytes.size();) {
            const qsizetype length = std::min(piece, bytes.size() - done);
            const ssize_t count = offset < 0 ? ::write(fd, bytes.constData() + done, size_t(length))
                                             : ::pwrite(fd, bytes.constData() + done, size_t(length), offset + done);
            if (count <= 0) {
                failed("write " + path);
                ::close(fd);
                return false;
            }
            done += count;
        }
        return ::close(fd) == 0 || failed("close " + path);
    }

    QString m_mount;
};

// A record of the name index, as read here on its own.
struct IndexRecord
{
    quint32 number = 0;
    QByteArray clearName;       // UTF-8
    qsizetype storedLength = 0; // of the stored (CESU-8) name
    bool intact = false;
};

// The records of an index in file order; trailing is what is left after the last whole record.
QList<IndexRecord> readIndex(const QByteArray &index, const QByteArray &hexKey, qsizetype *trailing)
{
    QList<IndexRecord> records;
    const QByteArray key = NameIndexBytes::nameKey(hexKey);
    qsizetype position = 0;
    while (index.size() - position >= NameIndexBytes::headerSize) {
        const char *header = index.constData() + position;
        const quint32 length = qFromLittleEndian<quint32>(header + 48);
        if (quint64(index.size() - position - NameIndexBytes::headerSize) < length)
            break;
        IndexRecord record;
        record.number = qFromLittleEndian<quint32>(header);
        const QByteArray checksum(header + 4, 32);
        const QByteArray iv(header + 36, 12);
        const QByteArray clear = counterMode(EVP_aes_256_ctr(), key, iv + QByteArray::fromHex("00000002"),
                                             index.mid(position + NameIndexBytes::headerSize, length));
        record.storedLength = length;
        record.intact = QCryptographicHash::hash(clear, QCryptographicHash::Sha256) == checksum;
        try {
            record.clearName = QByteArray::fromStdString(NameBytes::utf8FromCesu8(clear.toStdString()));
        } catch (const std::range_error &) {
            record.clearName = "<not CESU-8: " + clear.toHex() + ">";
        }
        records.append(record);
        position += NameIndexBytes::headerSize + length;
    }
    *trailing = index.size() - position;
    return records;
}

QString quoted(const QByteArray &utf8)
{
    return '"' + QString::fromUtf8(utf8) + '"';
}

// The storage folder as text that is the same on every run of the same workload, and the clear tree it
// decodes to.
struct StorageDescription
{
    QString text;
    ClearTree tree;
};

StorageDescription describeStorage(const QString &storage)
{
    StorageDescription description;
    QStringList lines;
    qsizetype trailing = 0;
    const QByteArray index = NameIndexBytes::contentOf(storage + "/.iv_list");
    const QList<IndexRecord> records = readIndex(index, MountedDaemon::key, &trailing);
    lines << QString("index bytes=%1 records=%2 trailing=%3").arg(index.size()).arg(records.size()).arg(trailing);
    QMap<quint32, QByteArray> clearNames; // a later record of a number wins, as the daemon reads them
    for (const IndexRecord &record : records) {
        lines << QString("record %1 %2 stored=%3 %4")
                     .arg(record.number)
                     .arg(quoted(record.clearName))
                     .arg(record.storedLength)
                     .arg(record.intact ? "intact" : "damaged");
        clearNames[record.number] = record.clearName;
    }

    // The entries by clear path; a stored name the index does not know stands for itself, marked.
    QList<std::pair<QByteArray, QString>> entries;
    // The content key reads its hexadecimal digits in a way of its own: the daemon's reading is taken.
    const std::vector<unsigned char> keyBytes = decodeContentKey(MountedDaemon::key);
    const QByteArray contentKey(reinterpret_cast<const char *>(keyBytes.data()), qsizetype(keyBytes.size()));
    QDirIterator it(storage, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    static const QRegularExpression number("^[0-9]{1,10}$");
    while (it.hasNext()) {
        const QString path = it.next();
        const QString stored = QDir(storage).relativeFilePath(path);
        if (stored == ".iv_list")
            continue;
        QByteArrayList clear;
        for (const QString &component : stored.split('/')) {
            const bool known = number.match(component).hasMatch() && clearNames.contains(component.toUInt());
            clear << (known ? clearNames.value(component.toUInt()) : "?" + component.toUtf8());
        }
        const QByteArray clearPath = clear.join('/');
        struct stat status;
        if (::lstat(encoded(path), &status) != 0) {
            entries.append({clearPath, quoted(clearPath) + " unreadable stored=" + stored});
            continue;
        }
        QString line = QString("%1 depth=%2 stored=%3 mode=%4")
                           .arg(quoted(clearPath))
                           .arg(clear.size())
                           .arg(stored)
                           .arg(status.st_mode & 07777, 4, 8, QChar('0'));
        if (S_ISDIR(status.st_mode)) {
            line += QString(" folder entries=%1")
                        .arg(QDir(path)
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                                 .size());
            description.tree.folders << QString::fromUtf8(clearPath);
        } else if (S_ISREG(status.st_mode)) {
            // The file's IV, then its content in AES-CTR from the counter block IV || block number.
            const QByteArray bytes = NameIndexBytes::contentOf(path);
            const QByteArray content =
                bytes.size() < contentIvSize
                    ? QByteArray()
                    : counterMode(EVP_aes_128_ctr(), contentKey, bytes.left(contentIvSize) + QByteArray(8, '\0'),
                                  bytes.mid(contentIvSize));
            line += QString(" file bytes=%1 content=%2 sha256=%3")
                        .arg(bytes.size())
                        .arg(content.size())
                        .arg(QString(sha256Hex(content)));
            description.tree.files.insert(QString::fromUtf8(clearPath), content);
        } else {
            line += QString(" other type=%1").arg(status.st_mode & S_IFMT, 0, 8);
        }
        entries.append({clearPath, line});
    }
    std::sort(entries.begin(), entries.end());
    for (const auto &entry : entries)
        lines << entry.second;
    description.text = lines.join('\n') + '\n';
    return description;
}

// The names of a folder as readdir gives them, sorted; "<errno N>" when the listing failed.
QStringList listing(const QString &folder)
{
    QStringList names;
    DIR *entries = ::opendir(encoded(folder).constData());
    if (!entries)
        return {QString("<errno %1>").arg(errno)};
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(entries);
        if (!entry) {
            if (errno != 0)
                names << QString("<errno %1>").arg(errno);
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(entries);
    names.sort();
    return names;
}

// The tree as read back through a mount: every folder's listing, every file's content.
ClearTree readBack(const QString &mount)
{
    ClearTree tree;
    QStringList pending{QString()};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        for (const QString &name : listing(mount + "/" + folder)) {
            const QString path = folder.isEmpty() ? name : folder + "/" + name;
            struct stat status;
            if (::stat(encoded(mount + "/" + path), &status) == 0 && S_ISDIR(status.st_mode)) {
                tree.folders << path;
                pending << path;
            } else {
                tree.files.insert(path, NameIndexBytes::contentOf(mount + "/" + path));
            }
        }
    }
    return tree;
}

// Qt Test cuts a failure's message short: a long one goes to the log whole.
bool reported(bool good, const QString &message)
{
    if (!good)
        qWarning().noquote() << message;
    return good;
}

bool unmount(MountedDaemon &daemon)
{
    return daemon.client.sendEvent({{"event", "exit"}}) && daemon.waitForExit() == 4 && !isMounted(daemon.mountPath());
}

QString daemonProgram()
{
    return qEnvironmentVariableIsSet("KELVARA_STORAGE_DAEMON") ? qEnvironmentVariable("KELVARA_STORAGE_DAEMON")
                                                               : QStringLiteral(KELVARA_DAEMON_PROGRAM);
}
} // namespace

class TestDriveStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!fuseAvailable())
            QSKIP("/dev/fuse is missing here: the drive cannot be mounted");
        // The stored modes follow the caller's mask: the same one for every run.
        ::umask(022);
        QVERIFY2(QFileInfo(daemonProgram()).isExecutable(), qPrintable(daemonProgram()));
    }

    void storesWhatTheEarlierBuildStored()
    {
        const QString program = daemonProgram();
        MountedDaemon daemon(QString("kelvara-storage-%1").arg(getpid()));
        daemon.start(daemon.environment(), program);
        QVERIFY2(daemon.client.waitForReady().has_value() && isMounted(daemon.mountPath()), qPrintable(daemon.log()));

        Workload workload(daemon.mountPath());
        // NFC names: spaces, umlauts, a character of three UTF-8 bytes and one beyond the Basic
        // Multilingual Plane (six bytes once stored as CESU-8), and one of 200 bytes.
        const QString drafts = QString::fromUtf8("Projekte/Entwürfe 2024");
        const QString renamedDrafts = QString::fromUtf8("Projekte/Entwürfe 2025");
        const QString cafe = QString::fromUtf8("Café ☕ Plan.txt");
        const QString photos = QString::fromUtf8("Archiv/\U0001F4C1 Fotos.txt");
        const QString big = QString::fromUtf8("tief unten/großes Archiv.bin");
        QByteArray longName = QString::fromUtf8("Überlanger Name ").toUtf8();
        longName += QByteArray(200 - longName.size() - 4, 'x') + ".txt";
        QCOMPARE(longName.size(), 200);
        const QString longPath = "Archiv/" + QString::fromUtf8(longName);
        for (const QString &path : {drafts, cafe, photos, big, longPath})
            QCOMPARE(path, path.normalized(QString::NormalizationForm_C));

        struct Step
        {
            const char *what;
            std::function<bool()> act;
        };
        Workload &w = workload;
        const QList<Step> steps = {
            {"nested folders",
             [&] {
                 return w.makeFolder("Projekte") && w.makeFolder(drafts) && w.makeFolder(drafts + "/tief unten") &&
                        w.makeFolder("Archiv") && w.makeFolder("Papierkorb") && w.makeFolder("Papierkorb/alt");
             }},
            {"an empty file", [&] { return w.writeNew("leer", {}); }},
            {"a small file", [&] { return w.writeNew("Notiz mit Leerzeichen.txt", "Einkaufen: Brot, Käse, Äpfel\n"); }},
            {"a file of 300 KiB", [&] { return w.writeNew("Projekte/bericht.bin", pattern(300 * 1024 + 5, 1)); }},
            {"a file over 1 MiB", [&] { return w.writeNew(drafts + "/" + big, pattern(3 * 512 * 1024 + 333, 2)); }},
            {"names of several bytes a character",
             [&] { return w.writeNew(drafts + "/" + cafe, "Kaffee") && w.writeNew(photos, pattern(1000, 3)); }},
            {"a name of 200 bytes", [&] { return w.writeNew(longPath, pattern(4096, 4)); }},
            {"files to delete", [&] { return w.writeNew("Papierkorb/wegwerfen.txt", "weg damit"); }},
            // Across the content's 64 KiB chunk boundary, at an offset inside an AES block.
            {"part of a file overwritten",
             [&] { return w.overwrite("Projekte/bericht.bin", 100003, pattern(70000, 5)); }},
            {"appended to", [&] { return w.append("Notiz mit Leerzeichen.txt", pattern(5000, 6)); }},
            {"truncated down", [&] { return w.truncate(drafts + "/" + big, 1024 * 1024 + 4097); }},
            {"truncated up", [&] { return w.truncate(drafts + "/" + cafe, 70000); }},
            {"emptied on opening and written anew", [&] { return w.rewrite(photos, pattern(2000, 7)); }},
            {"renamed within its folder",
             [&] { return w.rename("Projekte/bericht.bin", "Projekte/Bericht (final).bin"); }},
            {"moved to another folder",
             [&] { return w.rename("Notiz mit Leerzeichen.txt", "Archiv/Notiz mit Leerzeichen.txt"); }},
            {"a folder holding files renamed", [&] { return w.rename(drafts, renamedDrafts); }},
            {"written below the renamed folder", [&] { return w.append(renamedDrafts + "/" + cafe, "!"); }},
            // The old path was translated before: the new folder of that name is a folder of its own.
            {"the old folder name taken again",
             [&] { return w.makeFolder(drafts) && w.writeNew(drafts + "/neu.txt", "neu"); }},
            {"a file deleted", [&] { return w.removeFile("Papierkorb/wegwerfen.txt"); }},
            {"a folder deleted", [&] { return w.removeFolder("Papierkorb/alt"); }},
        };
        for (const Step &step : steps)
            QVERIFY2(step.act(), qPrintable(QString("%1: %2").arg(step.what, workload.failure)));
        QVERIFY2(unmount(daemon), qPrintable(daemon.log()));

        const StorageDescription stored = describeStorage(daemon.storagePath());
        const QString decoded = treeDifference(workload.expected, stored.tree);
        QVERIFY2(reported(decoded.isEmpty(), "The storage folder decodes to another tree:\n" + decoded),
                 "the storage folder decodes to another tree than the workload made");

        // Mounted again, the same program reads the tree back and stores nothing for it.
        {
            MountedDaemon again(QString("kelvara-storage-%1-again").arg(getpid()));
            QProcessEnvironment environment = again.environment();
            environment.insert("KELVARA_STORAGE", daemon.storagePath());
            environment.insert("KELVARA_MOUNT", daemon.mountPath());
            again.start(environment, program);
            QVERIFY2(again.client.waitForReady().has_value(), qPrintable(again.log()));
            const QString read = treeDifference(workload.expected, readBack(daemon.mountPath()));
            QVERIFY2(reported(read.isEmpty(), "The mount reads back another tree:\n" + read),
                     "the mount reads back another tree than the workload made");
            QVERIFY2(unmount(again), qPrintable(again.log()));
        }
        const QString afterReading = describeStorage(daemon.storagePath()).text;
        if (afterReading != stored.text)
            GoldenText::logDifference(stored.text.split('\n'), afterReading.split('\n'));
        QVERIFY2(afterReading == stored.text,
                 "reading the tree back changed the storage folder (the difference is above: '-' written, "
                 "'+' read back)");

        const QStringList description = GoldenText::comparedLines(stored.text.split('\n'));
        if (GoldenText::writeWhereAsked("KELVARA_STORAGE_DESCRIPTION_OUT", description))
            return;
        const QStringList golden =
            GoldenText::comparedLines(QStringLiteral(KELVARA_TEST_DATA_DIR "/drive_storage.golden"));
        QVERIFY2(!golden.isEmpty(), "the golden description cannot be read");
        if (description != golden)
            GoldenText::logDifference(golden, description);
        QVERIFY2(description == golden,
                 "the daemon stores otherwise than the golden says (the difference is above: '-' golden, '+' "
                 "now); a change of the stored format made on purpose needs a new golden: "
                 "scripts/make-storage-golden.sh");
    }
};

QTEST_GUILESS_MAIN(TestDriveStorage)
#include "tst_drivestorage.moc"
