#include "FileUtil.h"

#include "FolderListing.h"
#include "StringUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An invalid time leaves that time of the file as it is.
struct timespec fileTime(const QDateTime &time)
{
    struct timespec stamp = {};
    if (!time.isValid()) {
        stamp.tv_nsec = UTIME_OMIT;
        return stamp;
    }
    const qint64 msecs = time.toMSecsSinceEpoch();
    stamp.tv_sec = static_cast<time_t>(msecs / 1000);
    stamp.tv_nsec = static_cast<long>(msecs % 1000) * 1000000L;
    if (stamp.tv_nsec < 0) {
        // Times before 1970 round towards the past, as the nanoseconds must not be negative.
        stamp.tv_sec -= 1;
        stamp.tv_nsec += 1000000000L;
    }
    return stamp;
}

struct HashKind
{
    const EVP_MD *(*digest)();
    const char *name;
};

// Indexed by FileUtil::HashAlgorithm minus 1.
const HashKind hashKinds[] = {
    {EVP_md5, "md5"},
    {EVP_sha1, "sha1"},
    {EVP_sha256, "sha256"},
    {EVP_sha512, "sha512"},
};

// Large enough that reading costs little beside the digest itself.
constexpr qint64 digestReadSize = 1024 * 1024;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The digest of everything the open file still holds; empty when reading or digesting fails half-way.
QByteArray digestOf(QFile &file, const EVP_MD *digest)
{
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1)
        return {};
    // A small file needs no buffer of a whole read: one more byte than it holds ends it in two reads.
    const qint64 left = file.isSequential() ? digestReadSize : std::max<qint64>(file.size() - file.pos(), 0) + 1;
    QByteArray buffer(std::min(left, digestReadSize), Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return {};
        if (read == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.constData(), std::size_t(read)) != 1)
            return {};
    }
    QByteArray result(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char *>(result.data()), &length) != 1)
        return {};
    result.truncate(int(length));
    return result;
}

// The checksum text ("name:hex") of everything the open file still holds; empty when reading fails half-way.
QString checksumTextOf(QFile &file, const HashKind &kind)
{
    const QByteArray digest = digestOf(file, kind.digest());
    if (digest.isEmpty())
        return {};
    return QLatin1String(kind.name) + QLatin1Char(':') + QString::fromLatin1(digest.toHex());
}

// The algorithm's name with its colon, as "^\w+:" finds it (\w: ASCII letters, digits and "_"); empty
// without one. Looked at twice per file of a run, so without an expression.
QString prefixOf(const QString &checksum)
{
    const auto isWordCharacter = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    };
    qsizetype length = 0;
    while (length < checksum.size() && isWordCharacter(checksum.at(length)))
        ++length;
    if (length == 0 || length == checksum.size() || checksum.at(length) != QLatin1Char(':'))
        return QString();
    return checksum.left(length + 1);
}

} // namespace

QString FileUtil::calculateCheckSum(int algorithm, const QString &path)
{
    if (algorithm < Md5 || algorithm > Sha512)
        return {};
    const HashKind &kind = hashKinds[algorithm - 1];

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("FileUtil::calculateCheckSum: Failed to open local file");
        qDebug("FileUtil::calculateCheckSum: Failed to open local file '%s'", path.toUtf8().constData());
        return {};
    }
    const QString checksum = checksumTextOf(file, kind);
    file.close();
    if (checksum.isEmpty()) {
        // A read error half-way must not pass for the checksum of a shorter file.
        qWarning("FileUtil::calculateCheckSum: Failed to read local file");
        qDebug("FileUtil::calculateCheckSum: Failed to read local file '%s'", path.toUtf8().constData());
    }
    return checksum;
}

QString FileUtil::calculateCheckSumLike(const QString &algorithmName, const QString &path)
{
    return calculateCheckSum(hashAlgorithm(algorithmName), path);
}

QString FileUtil::calculateCheckSumLike(const QString &algorithmName, QFile &file)
{
    const int algorithm = hashAlgorithm(algorithmName);
    if (algorithm == UnknownHash || !file.isReadable())
        return {};
    return checksumTextOf(file, hashKinds[algorithm - 1]);
}

int FileUtil::hashAlgorithm(const QString &algorithmName)
{
    for (int code = Md5; code <= Sha512; ++code) {
        if (algorithmName == QLatin1String(hashKinds[code - 1].name))
            return code;
    }
    return UnknownHash;
}

QString FileUtil::checksumAlgorithm(const QString &checksum)
{
    QString name = prefixOf(checksum);
    name.chop(1);
    return name;
}

bool FileUtil::isChecksumEmpty(const QString &checksum)
{
    return checksum.size() == prefixOf(checksum).size();
}

bool FileUtil::sameChecksumAlgorithm(const QString &a, const QString &b)
{
    const QString prefixA = prefixOf(a);
    return !prefixA.isEmpty() && prefixA == prefixOf(b);
}

QString FileUtil::rotatedName(const QString &base, int number, const QString &suffix)
{
    return base + QLatin1Char('.') + QString::number(number) + suffix;
}

void FileUtil::rotateFile(const QString &path, int copies)
{
    if (copies < 1)
        return;
    QString base = path;
    QString suffix;
    if (path.endsWith(QLatin1String(".log")) || path.endsWith(QLatin1String(".bak"))) {
        suffix = path.right(4);
        base.chop(4);
    }
    const auto copyName = [&](int k) { return k == 0 ? path : rotatedName(base, k, suffix); };

    if (QFile::exists(copyName(copies)))
        QFile::remove(copyName(copies));
    // Missing copies and failed renames are passed over; QFile::rename never overwrites, so nothing is lost.
    for (int k = copies; k >= 1; --k) {
        if (QFile::exists(copyName(k - 1)))
            QFile::rename(copyName(k - 1), copyName(k));
    }
}

bool FileUtil::deleteRotatedFiles(const QString &base, const QString &suffix)
{
    for (int k = 1;; ++k) {
        QFile file(rotatedName(base, k, suffix));
        if (!file.exists())
            return true;
        if (!file.remove()) {
            qWarning("FileUtil::deleteRotatedFiles: Failed to delete file");
            qDebug("FileUtil::deleteRotatedFiles: Failed to delete file '%s': %s",
                   StringUtil::escapeNonPrintable(file.fileName()).toLocal8Bit().constData(),
                   file.errorString().toLocal8Bit().constData());
            return false;
        }
    }
}

bool FileUtil::removeFile(const QString &path)
{
    return QFile::exists(path) && QFile::remove(path);
}

bool FileUtil::moveFile(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        return false;
    // rename(2) replaces the target atomically, so the target is never gone while the move can still fail.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    const int error = errno;
    if (error == EXDEV)
        return copyOverAndRemove(source, target);
    qWarning("FileUtil::moveFile: Failed to move file: %s", std::strerror(error));
    qDebug("FileUtil::moveFile: Failed to move file '%s' to '%s'", source.toUtf8().constData(),
           target.toUtf8().constData());
    return false;
}

bool FileUtil::renameNoReplace(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link cannot replace anything either.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    if (::unlink(from.constData()) != 0) {
        ::unlink(to.constData());
        return false;
    }
    return true;
}

bool FileUtil::linkNoReplace(const QString &source, const QString &target)
{
    return ::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

bool FileUtil::exchange(const QString &first, const QString &second)
{
    const QByteArray a = QFile::encodeName(first);
    const QByteArray b = QFile::encodeName(second);
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
}

bool FileUtil::copyOverAndRemove(const QString &source, const QString &target)
{
    // Across file systems: copy into a temporary file beside the target, which then replaces it in one step.
    QFile in(source);
    QSaveFile out(target);
    bool copied = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    while (copied && !in.atEnd()) {
        const QByteArray chunk = in.read(1024 * 1024);
        copied = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    if (!copied || !out.commit()) {
        out.cancelWriting();
        qWarning("FileUtil::moveFile: Failed to copy file to another volume");
        qDebug("FileUtil::moveFile: Failed to copy file '%s' to '%s'", source.toUtf8().constData(),
               target.toUtf8().constData());
        return false;
    }
    in.close();
    if (!in.remove()) {
        qWarning("FileUtil::moveFile: Copied file to another volume, but failed to remove the source");
        qDebug("FileUtil::moveFile: Failed to remove '%s'", source.toUtf8().constData());
        return false;
    }
    return true;
}

bool FileUtil::deleteDirContents(const QString &folder)
{
    // QDir("") is the working directory: an empty path must never reach the listing below.
    if (folder.isEmpty()) {
        qCritical("FileUtil::deleteDirContents: empty path!");
        return false;
    }
    const QFileInfo folderInfo(folder);
    if (folderInfo.isSymLink()) {
        // A link to a folder is removed as a link; what it points to belongs to someone else.
        if (QFile::remove(folder))
            return true;
        qWarning() << "FileUtil::deleteDirContents: Failed to remove dir:" << folder;
        return false;
    }

    bool result = true;
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        if (!QFile::remove(file.absoluteFilePath())) {
            result = false;
            qWarning() << "FileUtil::deleteDirContents: Failed to remove file:" << file.fileName();
        }
    }

    QStringList folders = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    folders.append(folder);
    for (const QString &entry : folders) {
        const QString path = dir.absoluteFilePath(entry);
        if (path.isEmpty()) {
            qCritical("FileUtil::deleteDirContents: empty path!");
            continue;
        }
        if (!removeTree(path)) {
            result = false;
            qWarning() << "FileUtil::deleteDirContents: Failed to remove dir:" << entry;
        }
    }
    return result;
}

namespace {
// Unlinks the files of the open folder and collects the names of its subfolders. The listing is closed before
// the subfolders are entered, so a deep tree holds two descriptors per level, not three.
bool removeFilesOf(int folderFd, std::vector<std::string> &subfolders)
{
    FolderListing listing(folderFd);
    if (!listing.isOpen())
        return false;
    bool removed = true;
    while (const dirent *entry = listing.next()) {
        const char *name = entry->d_name;
        if (entry->d_type == DT_DIR) {
            subfolders.emplace_back(name);
        } else if (::unlinkat(folderFd, name, 0) != 0) {
            // A file system that leaves the type open tells a folder by the refusal.
            if (errno == EISDIR || (entry->d_type == DT_UNKNOWN && errno == EPERM))
                subfolders.emplace_back(name);
            else
                removed = false;
        }
    }
    return listing.error() == 0 && removed;
}

// Removes everything inside the open folder. Entries are removed by name relative to the folder, and a
// subfolder is entered through a descriptor opened without following links, so a link anywhere in the
// tree, or one put in place while the removal runs, is unlinked and never leads outside.
bool removeFolderContents(int folderFd)
{
    std::vector<std::string> subfolders;
    bool removed = removeFilesOf(folderFd, subfolders);
    for (const std::string &name : subfolders) {
        const int subfolderFd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subfolderFd < 0) {
            // Replaced by a link or a file since it was listed: that is unlinked, not entered.
            removed = ::unlinkat(folderFd, name.c_str(), 0) == 0 && removed;
            continue;
        }
        removed = removeFolderContents(subfolderFd) && removed;
        ::close(subfolderFd);
        removed = ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && removed;
    }
    return removed;
}
} // namespace

bool FileUtil::removeTree(const QString &path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    const int folderFd = ::open(nativePath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return ::unlink(nativePath.constData()) == 0;
    bool removed = removeFolderContents(folderFd);
    ::close(folderFd);
    return ::rmdir(nativePath.constData()) == 0 && removed;
}

bool FileUtil::removeContentsOf(int folderFd)
{
    return removeFolderContents(folderFd);
}

bool FileUtil::renameFolder(QDir folder, const QString &oldName, const QString &newName)
{
    if (!folder.exists()) {
        qWarning() << "FileUtil::renameFolder: folder" << folder.path() << "does not exist";
        return false;
    }
    return folder.rename(oldName, newName);
}

int FileUtil::setFileTimes(const QString &path, const QDateTime &lastAccess, const QDateTime &lastModification)
{
    const struct timespec times[2] = {fileTime(lastAccess), fileTime(lastModification)};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0)
        return 0;
    return errno;
}

QPixmap FileUtil::svgToPixmap(const QString &path, const QRect &rect, double ratio)
{
    QSvgRenderer renderer(path);
    const int width = static_cast<int>(rect.width() * ratio);
    const int height = static_cast<int>(rect.height() * ratio);
    QPixmap pixmap(width, height);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(rect));
    }
    return pixmap;
}
