#pragma once

#include "FileSafeDao.h"
#include "FilesafeTO.h"
#include "SyncSetting.h"

// The team safe "Projects" (or another name) of the conversion tests, and a plain setting of it.
namespace ConversionFixture {

inline void addTeamSafe(DravoDatabase *database, const QString &name)
{
    FilesafeTO safe;
    safe.safeId = QStringLiteral("S-1");
    safe.safeName = name;
    safe.safeType = QStringLiteral("TEAMSAFE");
    safe.expiryDate = QStringLiteral("2030-06-30 00:00:00");
    FileSafeDao(database, nullptr).addFileSafe(safe);
}

// Not encrypted: kind 0 as a new setting has it.
inline SyncSetting plainSetting(const QString &name, const QString &localDir)
{
    SyncSetting setting;
    setting.setSafeId(QStringLiteral("S-1"));
    setting.setSafeName(name);
    setting.setRemoteDir(QStringLiteral("/"));
    setting.setRootFolderId(QStringLiteral("R-1"));
    setting.setLocalDir(localDir);
    setting.setStorageQuota(1000000000000LL);
    setting.setEncryption(0);
    return setting;
}
} // namespace ConversionFixture
