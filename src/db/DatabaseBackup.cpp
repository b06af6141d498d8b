/*
 * Makes a checked copy of the database and puts it in place as the newest backup, shifting the
 * older ones to numbered names when the rotation interval has passed. The existing backups are not
 * touched until the temporary copy has been created and found intact. The time of the last
 * rotation is kept in the configuration, so the interval also holds across program starts. A
 * separate pass brings the database and its backups to the private file permissions.
 */
#include "DatabaseBackup.h"

#include "DatabaseBackupTemporaryFile.h"
#include "DatabaseCopyCheck.h"
#include "DatabaseFilePermissions.h"
#include "FileUtil.h"
#include "IAppConfig.h"

#include <QDateTime>
#include <QFile>

namespace {

const QString lastRotationKey = QStringLiteral("app/last_db_rotation_timestamp");

QString permissionsText(QFileDevice::Permissions permissions)
{
    // Pads to four hex digits, so 0x44 is shown as 0x0044.
    return QStringLiteral("0x%1").arg(static_cast<int>(permissions), 4, 16, QLatin1Char('0'));
}

} // namespace

namespace DatabaseBackup {

// For "a.db" and generation 2 this gives "a.db.2.bak"; the newest backup has no number.
QString numberedBackupPath(const QString &dbPath, int generation)
{
    return dbPath + QLatin1Char('.') + QString::number(generation) + QStringLiteral(".bak");
}

bool tryBackup(IAppConfig *config, const QString &dbPath)
{
    return tryBackup(config, dbPath, QDateTime::currentSecsSinceEpoch());
}

// Taking the time as an argument lets a caller decide which moment the rotation interval is
// measured against.
bool tryBackup(IAppConfig *config, const QString &dbPath, qint64 nowSecsSinceEpoch)
{
    DatabaseBackupTemporaryFile temporary(dbPath);
    if (!temporary.isValid()) {
        qWarning("DatabaseBackup::tryBackup: Failed to create a temp copy of %s", qUtf8Printable(dbPath));
        return false;
    }
    // A damaged database would otherwise replace the good backups one by one, day by day.
    if (!DatabaseCopyCheck::isIntact(temporary.fileName())) {
        qWarning("DatabaseBackup::tryBackup: The copy of %s is damaged, the backups are kept as they are",
                 qUtf8Printable(dbPath));
        return false;
    }

    const QString backup = dbPath + QStringLiteral(".bak");
    const qint64 now = nowSecsSinceEpoch;
    const qint64 last = config->value(lastRotationKey, true).toLongLong();
    // A negative stored time forces a rotation. Within the interval only the unnumbered backup is
    // renewed, so frequent backups do not push the older generations out.
    if (last < 0 || now - last >= rotationIntervalSecs) {
        // Rotation has to come before the rename below, which puts the new copy under this same
        // name.
        FileUtil::rotateFile(backup, backupGenerations);
        qDebug("DatabaseBackup::tryBackup: backups rotated, storing the last rotation time: %s",
               qUtf8Printable(QDateTime::fromSecsSinceEpoch(now).toString()));
        config->setValue(lastRotationKey, now, true);
    } else {
        qDebug("DatabaseBackup::tryBackup: last rotation: %s, rotated %lld hour(s) ago",
               qUtf8Printable(QDateTime::fromSecsSinceEpoch(last).toString()),
               static_cast<long long>((now - last) / 3600));
    }

    if (!temporary.renameTo(backup)) {
        qWarning("DatabaseBackup::tryBackup: Failed to rename temp file into %s", qUtf8Printable(backup));
        return false;
    }
    qInfo("DatabaseBackup::tryBackup: backup to %s successful", qUtf8Printable(backup));
    return true;
}

// Returns true when each existing file already had the wanted permissions or could be given them.
bool updatePermissions(const QString &dbPath)
{
    qInfo("DatabaseBackup::updatePermissions");
    QStringList paths{dbPath, dbPath + QStringLiteral(".bak")};
    for (int generation = 1; generation <= backupGenerations; ++generation) {
        paths << numberedBackupPath(dbPath, generation);
    }

    const QFileDevice::Permissions wanted = DatabaseFilePermissions::privatePermissions;
    bool allSet = true;
    for (const QString &path : paths) {
        // Fewer backups than the maximum is a normal state, so a missing file is no failure.
        if (!QFile::exists(path)) {
            continue;
        }
        const QFileDevice::Permissions found = QFile::permissions(path);
        if (found == wanted) {
            continue;
        }
        qInfo("DatabaseBackup::updatePermissions for: %s expected: %s found: %s", qUtf8Printable(path),
              qUtf8Printable(permissionsText(wanted)), qUtf8Printable(permissionsText(found)));
        // The loop goes on after a failure, so one file that cannot be changed does not keep the
        // others from being set.
        if (!QFile::setPermissions(path, wanted)) {
            allSet = false;
        }
    }
    if (!allSet) {
        qWarning("DatabaseBackup::updatePermissions failed");
    }
    return allSet;
}

} // namespace DatabaseBackup
