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
    ScanResult result;
    const QString base = QDir::fromNativeSeparators(basePath);
    const QFileInfo baseInfo(base);
    if (!baseInfo.exists()) {
        qCritical("SyncState::scan: Local base dir does not exist");
        qDebug("SyncState::scan: Local base dir %s does not exist", qUtf8Printable(escaped(base)));
        return result;
    }
    if (!baseInfo.isDir()) {
        qCritical("SyncState::scan: Local base dir is not a folder");
        qDebug("SyncState::scan: Local base dir %s is not a folder", qUtf8Printable(escaped(base)));
        return result;
    }
    std::vector<FsObject> listed;
    qint64 totalSize = 0;
    if (!scanDir(totalSize, base, listed))
        return result;
    // In ascending order each object goes in at the end of the map, without a search; of equal
    // paths the last one listed stays, as repeated insertion would leave it.
    std::vector<const FsObject *> ordered;
    ordered.reserve(listed.size());
    for (const FsObject &object : listed)
        ordered.push_back(&object);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const FsObject *a, const FsObject *b) { return a->path() < b->path(); });
    QMap<QString, FsObject> objects;
    for (const FsObject *object : ordered)
        objects.insert(objects.cend(), object->path(), *object);
    result.ok = true;
    result.state = SyncState(std::move(objects));
    result.totalSize = totalSize;
    return result;
}

bool SyncState::scanDir(qint64 &totalSize, const QString &basePath, std::vector<FsObject> &objects)
{
    // A base with a final "/" gives keys below it; without one the keys start with its own name,
    // which then also counts as one level of depth.
    const bool keysBelowBase = basePath.endsWith(QLatin1Char('/'));
    const QString keyPrefix =
        keysBelowBase ? QString() : basePath.mid(basePath.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char('/');
    const int baseLevels = keysBelowBase ? 1 : 0;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    return listLocalTree(basePath, [&](const LocalTreeEntry &entry) {
        const QString relativePath = keyPrefix + entry.relativePath;
        if (entry.components - baseLevels >= kMaxFolderDepth) {
            qWarning("Maximum folder depth of %d was achieved", kMaxFolderDepth);
            qDebug("Maximum folder depth of %d was achieved for %s", kMaxFolderDepth,
                   qUtf8Printable(escaped(relativePath)));
            return;
        }
        totalSize += entry.size;
        // In UTC: converting each time to local time would cost more than listing the entry, and
        // the engine compares times as instants.
        objects.emplace_back(QString(), relativePath, entry.size,
                             QDateTime::fromMSecsSinceEpoch(entry.mtimeMsecs, Qt::UTC), QDateTime(), QString(),
                             entry.isDir ? FsObject::typeDir : FsObject::typeFile, QString(), QString());
        // Often enough that the window never waits noticeably, seldom enough that a large tree is not
        // held up by polling for events after every entry.
        if (sinceEvents.elapsed() >= kEventInterval) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    });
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
