#pragma once

class FileObjectDao;
class FileSafeDao;
class FilesafeRI;
class ISyncher;
class QObject;
class SyncHistoryDao;
class SyncSettingsDao;

// Makes the syncher of one sync series; the scheduler owns what it gets.
class ISyncherFactory
{
public:
    virtual ~ISyncherFactory() = default;

    virtual ISyncher *createSyncher(FileObjectDao *fileObjectDao, SyncHistoryDao *historyDao,
                                    FileSafeDao *fileSafeDao, FilesafeRI *filesafeRI, SyncSettingsDao *settingsDao,
                                    QObject *parent) = 0;
};
