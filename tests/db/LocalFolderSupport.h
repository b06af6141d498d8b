#pragma once

#include "FileSafeDao.h"
#include "SyncSettingsDao.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

// What the tests of resets and removals share: files on disk, a record of a tree to compare before and after,
// and a stored sync setting of the session's user.
namespace LocalFolderSupport {

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Every entry below the folder with what it holds: a file's digest, a link's target, or "folder".
inline QMap<QString, QString> manifest(const QString &folder)
{
    QMap<QString, QString> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString content = QStringLiteral("folder");
        if (info.isSymLink()) {
            content = QStringLiteral("link to ") + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                content =
                    QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        entries.insert(QDir(folder).relativeFilePath(path), content);
    }
    return entries;
}

// A team safe and its sync setting for the session's user; false when the store refused either.
inline bool addSyncSetting(DravoDatabase *database, const QString &safeId, const QString &localDir, bool encrypted)
{
    FilesafeTO safe;
    safe.safeId = safeId;
    safe.safeName = safeId;
    safe.safeType = QStringLiteral("TEAMSAFE");
    safe.expiryDate = QStringLiteral("2027-06-30 00:00:00");
    FileSafeDao(database, nullptr).addFileSafe(safe);
    SyncSetting setting;
    setting.setSafeId(safeId);
    setting.setSafeName(safeId);
    setting.setRemoteDir(QStringLiteral("/"));
    setting.setRootFolderId(QStringLiteral("R-") + safeId);
    setting.setLocalDir(localDir);
    setting.setEncryption(encrypted ? 2 : 0);
    return SyncSettingsDao(database).add(setting);
}

} // namespace LocalFolderSupport
