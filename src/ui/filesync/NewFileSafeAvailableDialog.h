#pragma once

#include "FilesafeTO.h"

#include <QDialog>
#include <QList>

class AdvancedStorageLocationView;
class DirUtil;
class PushButton;
class QLabel;
class SyncSettingsDao;

// The notice that offers to synchronise the file safes that appeared on the server since the last refresh:
// Save makes an automatic sync setting of each ticked row, below the brand's folder in the home folder.
class NewFileSafeAvailableDialog : public QDialog
{
    Q_OBJECT

public:
    NewFileSafeAvailableDialog(DirUtil *dirUtil, SyncSettingsDao *syncSettingsDao, QWidget *parent,
                               Qt::WindowFlags flags);

    AdvancedStorageLocationView *storageTable() const { return m_storageTable; }

public slots:
    void showForSafes(QList<FilesafeTO> safes);
    void on_saveButton_clicked();

private:
    AdvancedStorageLocationView *m_storageTable = nullptr;
    QString m_defaultFolder;
    SyncSettingsDao *m_syncSettingsDao;
};
