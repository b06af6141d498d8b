#pragma once

#include "ISyncherFactory.h"

class IAppConfig;
class IFileSystemDriverManager;

// Makes a real Syncher. The drive control, when given, tells the syncher whether the drive daemon of an
// encrypted setting still runs; the settings are where the Mail-In notice remembers it was shown.
class SyncherFactory : public ISyncherFactory
{
public:
    explicit SyncherFactory(IFileSystemDriverManager *drives = nullptr, IAppConfig *appConfig = nullptr)
        : m_drives(drives), m_appConfig(appConfig)
    {
    }

    ISyncher *createSyncher(FileObjectDao *fileObjectDao, SyncHistoryDao *historyDao, FileSafeDao *fileSafeDao,
                            FilesafeRI *filesafeRI, SyncSettingsDao *settingsDao, QObject *parent) override;

private:
    IFileSystemDriverManager *m_drives;
    IAppConfig *m_appConfig;
};
