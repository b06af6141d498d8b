#pragma once

#include "FilesafeTO.h"

#include <QFrame>
#include <QList>

class DirUtil;
class SyncSettingsDao;

// The wizard's choice of safes and local folders, shaped like the storage-location view of the sync settings
// views, which takes its place once it is available. Until then the page shows no rows and Finish creates no
// sync setting.
class WizardStorageLocation : public QFrame
{
    Q_OBJECT

public:
    WizardStorageLocation(DirUtil *dirUtil, int pathLength, SyncSettingsDao *syncSettingsDao, QWidget *parent);

    void setFileSafes(const QList<FilesafeTO> &safes) { m_safes = safes; }
    void setDefaultFolder(const QString &folder) { m_defaultFolder = folder; }
    void selectAll() {}
    void createSyncSettings(bool autoSync);

private:
    QList<FilesafeTO> m_safes;
    QString m_defaultFolder;
};
