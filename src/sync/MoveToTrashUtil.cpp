/*
 * Moves a path to the system trash through QFile::moveToTrash, once it is clear that a trash may
 * be used. A process-wide switch can turn the trash off, and a trash folder that would lie under
 * the sync root is ruled out by working out its place from the volume the path is on. In both
 * cases the file stays where it is and the caller gets the same false as for a failed move.
 */
#include "MoveToTrashUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <unistd.h>

namespace {

bool &trashAvailable()
{
    static bool available = true;
    return available;
}

// The added slash keeps out a sibling that shares the prefix: /data/sync2 is not inside
// /data/sync.
bool isInsideOrEqual(const QString &path, const QString &folder)
{
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}

} // namespace

void MoveToTrashUtil::setTrashAvailable(bool available)
{
    trashAvailable() = available;
}

bool MoveToTrashUtil::trashWouldLieInside(const QString &path, const QString &syncRoot)
{
    if (syncRoot.isEmpty())
        return false;
    // The home trash takes what lies on its own volume; anything else goes to the volume's
    // ".Trash-<uid>" (or ".Trash/<uid>") at the volume's top folder.
    const QString homeTrash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    const QStorageInfo fileVolume(QFileInfo(path).absolutePath());
    QString homeVolumeProbe = homeTrash;
    // The trash folder may not exist yet, so the probe climbs to the nearest existing parent,
    // whose volume can be queried.
    while (!QFileInfo::exists(homeVolumeProbe) && homeVolumeProbe.size() > 1)
        homeVolumeProbe = QFileInfo(homeVolumeProbe).absolutePath();
    const QStorageInfo homeVolume(homeVolumeProbe);
    if (fileVolume.isValid() && homeVolume.isValid() && fileVolume.device() == homeVolume.device() &&
        fileVolume.rootPath() == homeVolume.rootPath())
        return isInsideOrEqual(homeTrash, syncRoot);
    const QString top = fileVolume.rootPath();
    const QString volumeTrash = QDir(top).filePath(QStringLiteral(".Trash-%1").arg(::getuid()));
    // With uid 1000 and a volume mounted at /media/disk, the candidates are
    // /media/disk/.Trash-1000 and /media/disk/.Trash; one of them inside the sync root is enough.
    return isInsideOrEqual(volumeTrash, syncRoot) || isInsideOrEqual(QDir(top).filePath(QStringLiteral(".Trash")), syncRoot);
}

bool MoveToTrashUtil::moveToTrash(const QString &path, const QString &syncRoot)
{
    if (!trashAvailable() || trashWouldLieInside(path, syncRoot)) {
        qDebug() << "MoveToTrashUtil::moveToTrash: file:" << path << "moved to trash:" << false
                 << "pathInTrash:" << QString();
        return false;
    }
    QString pathInTrash;
    const bool moved = QFile::moveToTrash(path, &pathInTrash);
    qDebug() << "MoveToTrashUtil::moveToTrash: file:" << path << "moved to trash:" << moved
             << "pathInTrash:" << pathInTrash;
    return moved;
}
