#include "SyncherFactory.h"

#include <QPointer>

#include "IFileSystemDriverManager.h"
#include "Syncher.h"

ISyncher *SyncherFactory::createSyncher(FileObjectDao *fileObjectDao, SyncHistoryDao *historyDao,
                                        FileSafeDao *fileSafeDao, FilesafeRI *filesafeRI, SyncSettingsDao *settingsDao,
                                        QObject *parent)
{
    auto *syncher = new Syncher(fileObjectDao, historyDao, fileSafeDao, filesafeRI, settingsDao, parent);
    syncher->setAppConfig(m_appConfig);
    if (m_drives) {
        // The drive control lives as long as the application; the guard keeps a late call harmless all the same.
        QPointer<IFileSystemDriverManager> drives(m_drives);
        syncher->setDaemonProbe([drives](const SyncSetting &setting) {
            return drives && drives->getDaemonStatus(setting) == halvorn::daemon::api::Running;
        });
    }
    return syncher;
}
