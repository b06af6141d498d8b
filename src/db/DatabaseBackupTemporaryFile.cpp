#include "DatabaseBackupTemporaryFile.h"

#include "DatabaseFilePermissions.h"
#include "FileUtil.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {
constexpr qint64 copyChunkSize = 1 << 20;
}

DatabaseBackupTemporaryFile::DatabaseBackupTemporaryFile(const QString &dbPath)
{
    // A predictable name in the shared temporary folder could be pre-created or read by other
    // users; a unique 0600 file in the database's own folder avoids both.
    const QString nameTemplate = QFileInfo(dbPath).absolutePath() + QLatin1Char('/') +
                                 QCoreApplication::applicationName() + QLatin1Char('.') +
                                 QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".XXXXXX.db.bkp");
    QTemporaryFile temporary(nameTemplate);
    temporary.setAutoRemove(false);
    if (!temporary.open()) {
        qWarning("DatabaseBackupTemporaryFile: Failed to back up the DB file %s to %s", qUtf8Printable(dbPath),
                 qUtf8Printable(nameTemplate));
        return;
    }
    temporary.close();
    setFileName(temporary.fileName());
    qDebug("DatabaseBackupTemporaryFile: tmp file: %s", qUtf8Printable(fileName()));

    if (setPermissions(DatabaseFilePermissions::privatePermissions) && copyFrom(dbPath)) {
        qDebug("DatabaseBackupTemporaryFile: Copied %s to %s", qUtf8Printable(dbPath), qUtf8Printable(fileName()));
        m_valid = true;
        return;
    }
    qWarning("DatabaseBackupTemporaryFile: Failed to back up the DB file %s to %s", qUtf8Printable(dbPath),
             qUtf8Printable(fileName()));
    remove();
}

DatabaseBackupTemporaryFile::~DatabaseBackupTemporaryFile()
{
    if (m_valid) {
        remove();
    }
}

bool DatabaseBackupTemporaryFile::copyFrom(const QString &source)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        return false;
    }
    if (!open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    bool ok = true;
    while (ok && !input.atEnd()) {
        const QByteArray chunk = input.read(copyChunkSize);
        ok = !chunk.isEmpty() && write(chunk) == chunk.size();
    }
    ok = ok && flush() && size() == input.size();
    close();
    return ok;
}

bool DatabaseBackupTemporaryFile::renameTo(const QString &target)
{
    const QString temporaryName = fileName();
    // Replaces the target in one step: removing it first would lose the newest backup whenever the
    // rename then fails. A target left from before is no success.
    bool moved = false;
    if (m_valid) {
        moved = FileUtil::moveFile(temporaryName, target);
        m_valid = !moved;
    }
    return moved && !QFile::exists(temporaryName) && QFile::exists(target);
}
