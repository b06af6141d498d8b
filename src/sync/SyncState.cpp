#include "SyncState.h"

#include "StringUtil.h"
#include "platform/LocalTreeLister.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

QString escaped(const QString &path)
{
    return StringUtil::escapeNonPrintable(path);
}

} // namespace

SyncState::ScanResult SyncState::scan(const QString &basePath)
{
    ScanLog log;
    return scan(basePath, log);
}

SyncState::ScanResult SyncState::scan(const QString &basePath, ScanLog &log)
{
    ScanResult result;
    const QString base = QDir::fromNativeSeparators(basePath);
    const QFileInfo baseInfo(base);
    if (!baseInfo.exists()) {
        log.critical(QStringLiteral("SyncState::scan: Local base dir does not exist"));
        log.debug(QStringLiteral("SyncState::scan: Local base dir %1 does not exist").arg(escaped(base)));
        return result;
    }
    if (!baseInfo.isDir()) {
        log.critical(QStringLiteral("SyncState::scan: Local base dir is not a folder"));
        log.debug(QStringLiteral("SyncState::scan: Local base dir %1 is not a folder").arg(escaped(base)));
        return result;
    }
    QMap<QString, FsObject> objects;
    qint64 totalSize = 0;
    if (!scanDir(totalSize, base, objects, log))
        return result;
    result.ok = true;
    result.state = SyncState(std::move(objects));
    result.totalSize = totalSize;
    return result;
}

bool SyncState::scanDir(qint64 &totalSize, const QString &basePath, QMap<QString, FsObject> &objects, ScanLog &log)
{
    // A base with a final "/" gives keys below it; without one the keys start with its own name,
    // which then also counts as one level of depth.
    const bool keysBelowBase = basePath.endsWith(QLatin1Char('/'));
    const QString keyPrefix =
        keysBelowBase ? QString() : basePath.mid(basePath.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char('/');
    const int baseLevels = keysBelowBase ? 1 : 0;
    // A scan away from the event loop's thread has no events of its own to poll.
    const bool pollEvents = !log.holdsBack();
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    return listLocalTree(basePath, [&](const LocalTreeEntry &entry) {
        const QString relativePath = keyPrefix + entry.relativePath;
        if (entry.components - baseLevels >= kMaxFolderDepth) {
            log.warning(QStringLiteral("Maximum folder depth of %1 was achieved").arg(kMaxFolderDepth));
            log.debug(QStringLiteral("Maximum folder depth of %1 was achieved for %2")
                          .arg(QString::number(kMaxFolderDepth), escaped(relativePath)));
            return;
        }
        totalSize += entry.size;
        // In UTC: converting each time to local time would cost more than listing the entry, and
        // the engine compares times as instants.
        FsObject object(QString(), relativePath, entry.size, QDateTime::fromMSecsSinceEpoch(entry.mtimeMsecs, Qt::UTC),
                        QDateTime(), QString(), entry.isDir ? FsObject::typeDir : FsObject::typeFile, QString(),
                        QString());
        // The lister gives ascending paths, so each object goes in at the end without a search. Of
        // paths that normalise alike the one listed last stays.
        const QString key = object.path();
        objects.insert(objects.cend(), key, std::move(object));
        // Often enough that the window never waits noticeably, seldom enough that a large tree is not
        // held up by polling for events after every entry.
        if (pollEvents && sinceEvents.elapsed() >= kEventInterval) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }, log);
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
