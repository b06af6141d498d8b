#include "Migration.h"

#include "ClientConfig.h"
#include "FileUtil.h"

#include <QDir>
#include <QFileInfo>

void Migration::run(const ClientConfig &config)
{
    removeOldLogFiles(config.legacyLogFilePath(), config.logFilePath());
    removeOldLogFiles(config.oldCacheLogFilePath(), config.logFilePath());
    migrateFile(config.legacyDatabasePath(), config.databasePath());
    migrateFile(config.oldDatabasePath(), config.databasePath());
}

void Migration::removeOldLogFiles(QString oldPath, QString currentPath)
{
    if (oldPath == currentPath || !QFileInfo::exists(oldPath))
        return;
    const QByteArray local = oldPath.toLocal8Bit();
    qInfo("Migration::removeOldLogFiles: Old file found: %s", local.constData());
    if (FileUtil::removeFile(oldPath))
        qInfo("Migration::removeOldLogFiles: Log file '%s' deleted", local.constData());
    else
        qWarning("Migration::removeOldLogFiles: Failed to delete log file '%s'", local.constData());
    if (FileUtil::deleteRotatedFiles(oldPath, QStringLiteral(".log")))
        qInfo("Migration::removeOldLogFiles: Log files '%s'.n.log deleted", local.constData());
    else
        qWarning("Migration::removeOldLogFiles: Failed to delete log files '%s'.n.log", local.constData());
}

void Migration::migrateFile(QString oldPath, QString newPath)
{
    if (oldPath == newPath) {
        qInfo("Migration::migrateFile: nothing to do, source = destination");
        return;
    }
    const QByteArray oldLocal = oldPath.toLocal8Bit();
    if (!QFileInfo::exists(oldPath)) {
        qInfo("Migration::migrateFile: nothing to do, %s already migrated", oldLocal.constData());
        return;
    }
    if (QFileInfo::exists(newPath)) {
        qInfo("Migration::migrateFile: new file already exists, deleting %s", oldLocal.constData());
        FileUtil::removeFile(oldPath);
        return;
    }
    qInfo("Migration::migrateFile: Old file found: %s", oldLocal.constData());
    const QByteArray newLocal = newPath.toLocal8Bit();
    // On a fresh system the current location's folder does not exist yet.
    QDir().mkpath(QFileInfo(newPath).absolutePath());
    if (FileUtil::moveFile(oldPath, newPath))
        qInfo("Migration::migrateFile: File moved to %s", newLocal.constData());
    else
        qWarning("Migration::migrateFile: Failed to move file to %s", newLocal.constData());
}
