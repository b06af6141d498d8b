#include "Migration.h"

#include "ClientConfig.h"
#include "FileUtil.h"

#include <QDir>
#include <QFileInfo>

void Migration::run(const ClientConfig &config)
{
    removeOldLogFiles(config.legacyLogFilePath(), config.logFilePath());
    removeOldLogFiles(config.oldCacheLogFilePath(), config.logFilePath());
    // The older location was used by the more recent versions, so its database holds the newer data and
    // moves first; the one from the oldest location then finds the current file and is put aside.
    migrateFile(config.oldDatabasePath(), config.databasePath());
    migrateFile(config.legacyDatabasePath(), config.databasePath());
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
        keepBeside(oldPath);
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

void Migration::keepBeside(const QString &oldPath)
{
    // The user's data is never deleted here: an old database that cannot take the current place stays
    // beside itself under a name no version opens, where it can still be recovered by hand.
    const QString keptPath = oldPath + QStringLiteral(".old");
    const QByteArray oldLocal = oldPath.toLocal8Bit();
    const QByteArray keptLocal = keptPath.toLocal8Bit();
    if (QFileInfo::exists(keptPath)) {
        qWarning("Migration::migrateFile: new file already exists, leaving %s as it is because %s exists",
                 oldLocal.constData(), keptLocal.constData());
        return;
    }
    qInfo("Migration::migrateFile: new file already exists, renaming %s to %s", oldLocal.constData(),
          keptLocal.constData());
    if (!FileUtil::moveFile(oldPath, keptPath))
        qWarning("Migration::migrateFile: Failed to rename file to %s", keptLocal.constData());
}
