#include "SyncState.h"

#include "StringUtil.h"
#include "platform/DirectoryAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

QString escaped(const QString &path)
{
    return StringUtil::escapeNonPrintable(path);
}

} // namespace

SyncState::ScanResult SyncState::scan(const QString &basePath)
{
    ScanResult result;
    const QString base = QDir::fromNativeSeparators(basePath);
    const QFileInfo baseInfo(base);
    if (!baseInfo.isDir()) {
        if (!baseInfo.exists()) {
            qCritical("SyncState::scan: Local base dir does not exist");
            qDebug("SyncState::scan: Local base dir %s does not exist", qUtf8Printable(escaped(base)));
        } else {
            qCritical("SyncState::scan: Local base dir is not a folder");
            qDebug("SyncState::scan: Local base dir %s is not a folder", qUtf8Printable(escaped(base)));
        }
        return result;
    }
    if (!canListDirectory(base)) {
        qCritical("SyncState::scan: Local base dir is not readable");
        qDebug("SyncState::scan: Local base dir %s is not readable", qUtf8Printable(escaped(base)));
        return result;
    }
    QMap<QString, FsObject> objects;
    qint64 totalSize = 0;
    if (!scanDir(totalSize, base, objects))
        return result;
    result.ok = true;
    result.state = SyncState(std::move(objects));
    result.totalSize = totalSize;
    return result;
}

bool SyncState::scanDir(qint64 &totalSize, const QString &basePath, QMap<QString, FsObject> &objects)
{
    const int baseSlashes = static_cast<int>(basePath.count(QLatin1Char('/')));
    // Without System the listing leaves out FIFOs, sockets, device files and broken links.
    QDirIterator entries(basePath, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    bool complete = true;
    while (entries.hasNext()) {
        const QString fullPath = entries.next();
        const QFileInfo info = entries.fileInfo();
        const QString relativePath = fullPath.section(QLatin1Char('/'), baseSlashes);
        if (fullPath.count(QLatin1Char('/')) - baseSlashes >= kMaxFolderDepth) {
            qWarning("Maximum folder depth of %d was achieved", kMaxFolderDepth);
            qDebug("Maximum folder depth of %d was achieved for %s", kMaxFolderDepth,
                   qUtf8Printable(escaped(relativePath)));
            continue;
        }
        // The iterator passes over folders it cannot open without a word; the view would then
        // lack their contents, which the planning takes for deletions.
        if (info.isDir() && !canListDirectory(fullPath)) {
            qCritical("SyncState::scanDir: Local folder cannot be listed");
            qDebug("SyncState::scanDir: Local folder %s cannot be listed", qUtf8Printable(escaped(relativePath)));
            complete = false;
        }
        totalSize += info.size();
        const FsObject object(QString(), relativePath, info.size(), info.lastModified(), QDateTime(), QString(),
                              info.isFile() ? FsObject::typeFile : FsObject::typeDir, QString(), QString());
        objects.insert(object.path(), object);
        QCoreApplication::processEvents();
    }
    return complete;
}

int SyncState::countFiles() const
{
    int count = 0;
    for (const FsObject &object : m_objects) {
        if (object.isFile())
            ++count;
    }
    return count;
}

int SyncState::countDirs() const
{
    int count = 0;
    for (const FsObject &object : m_objects) {
        if (object.isDir())
            ++count;
    }
    return count;
}

bool SyncState::updateObjectId(const QString &path, const QString &parentId, const QString &objectId)
{
    const auto found = m_objects.find(path);
    if (found == m_objects.end())
        return false;
    const FsObject stored = found.value();
    const QString keptParentId = stored.parentId().isEmpty() ? parentId : stored.parentId();
    // Erase and insert anew: assigning over the stored object would warn about views without a local time.
    m_objects.erase(found);
    m_objects.insert(path, FsObject(objectId, stored.path(), stored.size(), stored.localMtime(),
                                    stored.remoteMtime(), stored.access(), stored.type(), stored.checksum(),
                                    keptParentId));
    return true;
}
