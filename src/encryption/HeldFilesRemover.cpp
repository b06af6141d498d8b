#include "HeldFilesRemover.h"

#include "FileUtil.h"
#include "FolderListing.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString composed(const QString &path)
{
    // Most names are plain ASCII, which every normal form leaves as it is.
    const bool ascii = std::all_of(path.cbegin(), path.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? path : path.normalized(QString::NormalizationForm_C);
}

// The names in the folder, without "." and "..".
bool listNames(int folderFd, std::vector<std::string> &names)
{
    FolderListing listing(folderFd);
    if (!listing.isOpen())
        return false;
    while (const dirent *entry = listing.next())
        names.emplace_back(entry->d_name);
    return listing.error() == 0;
}

// The modification second as the sync compares it: from the milliseconds the local scan reads.
qint64 modificationSecond(const struct stat &status)
{
    const qint64 msecs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(msecs).toSecsSinceEpoch();
}

// Whether the regular file found under the name is the content stored for it: size and modification second, and
// the checksum when one was stored, read from the very file that was looked at.
bool matchesStored(int folderFd, const char *name, const struct stat &found, const FsObject &stored)
{
    if (qint64(found.st_size) != stored.size() || !stored.localMtime().isValid() ||
        modificationSecond(found) != stored.localMtime().toSecsSinceEpoch())
        return false;
    if (FileUtil::isChecksumEmpty(stored.checksum()))
        return true;
    const QString algorithm = FileUtil::checksumAlgorithm(stored.checksum());
    if (FileUtil::hashAlgorithm(algorithm) == FileUtil::UnknownHash)
        return false;
    const int fileFd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fileFd < 0)
        return false;
    struct stat opened = {};
    if (::fstat(fileFd, &opened) != 0 || opened.st_dev != found.st_dev || opened.st_ino != found.st_ino) {
        ::close(fileFd);
        return false;
    }
    QFile file;
    if (!file.open(fileFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fileFd);
        return false;
    }
    return FileUtil::calculateCheckSumLike(algorithm, file) == stored.checksum();
}

} // namespace

HeldFilesRemover::HeldFilesRemover(const QHash<QString, FsObject> &synced)
{
    for (auto it = synced.cbegin(); it != synced.cend(); ++it)
        m_synced.insert(composed(it.key()), it.value());
}

const FsObject *HeldFilesRemover::storedFile(const QString &relativePath) const
{
    const auto found = m_synced.constFind(composed(relativePath));
    if (found == m_synced.cend() || !found->isFile() || found->objectId().isEmpty())
        return nullptr;
    return &found.value();
}

bool HeldFilesRemover::removeBelow(int folderFd)
{
    return removeBelow(folderFd, QString());
}

bool HeldFilesRemover::holdsOnlyHeld(int folderFd, const QHash<QString, FsObject> &synced)
{
    HeldFilesRemover inspection(synced);
    inspection.m_removing = false;
    return inspection.removeBelow(folderFd, QString()) && inspection.m_failures == 0;
}

bool HeldFilesRemover::keep(const QString &relativePath)
{
    m_kept << relativePath;
    return m_removing;
}

bool HeldFilesRemover::removeBelow(int folderFd, const QString &relativeFolder)
{
    std::vector<std::string> names;
    if (!listNames(folderFd, names)) {
        // What could not be listed is not known to be held.
        ++m_failures;
        return false;
    }
    bool empty = true;
    for (const std::string &name : names) {
        const QString decoded = QFile::decodeName(QByteArray::fromStdString(name));
        const QString relativePath = relativeFolder.isEmpty() ? decoded : relativeFolder + QLatin1Char('/') + decoded;
        struct stat found = {};
        if (::fstatat(folderFd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone meanwhile, or not to be looked at: either way not removed here.
            if (errno != ENOENT) {
                empty = false;
                if (!keep(relativePath))
                    return false;
            }
            continue;
        }
        if (S_ISDIR(found.st_mode)) {
            const int subfolderFd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (subfolderFd < 0) {
                // Replaced by a link or a file since it was looked at: left as it is.
                empty = false;
                if (!keep(relativePath))
                    return false;
                continue;
            }
            const bool subfolderEmpty = removeBelow(subfolderFd, relativePath);
            ::close(subfolderFd);
            if (!subfolderEmpty) {
                empty = false;
                if (!m_removing)
                    return false;
            } else if (m_removing && ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) {
                ++m_failures;
                empty = false;
            }
            continue;
        }
        const FsObject *stored = S_ISREG(found.st_mode) ? storedFile(relativePath) : nullptr;
        if (!stored || !matchesStored(folderFd, name.c_str(), found, *stored)) {
            empty = false;
            if (!keep(relativePath))
                return false;
        } else if (m_removing && ::unlinkat(folderFd, name.c_str(), 0) != 0) {
            ++m_failures;
            empty = false;
        }
    }
    return empty;
}
