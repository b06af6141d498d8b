#pragma once

#include <QFrame>

class AdvancedStorageLocationView;
class ClickableLabel;
class QLineEdit;
class SyncSettingsDao;

// The "Local Folder" cell of the storage-location table: the row's folder in a read-only line and a "..."
// button to choose another, which the table checks against its other rows.
class LocalFolderView : public QFrame
{
    Q_OBJECT

public:
    LocalFolderView(int elideWidth, SyncSettingsDao *syncSettingsDao, QWidget *parent);

    void setPath(const QString &path);
    QString path() const { return m_folderPath; }

public slots:
    void on_changeFolder_clicked();

private:
    void showPath(int width);

    QLineEdit *m_folderLine;
    ClickableLabel *m_changeFolder;
    QString m_folderPath;
    int m_elideWidth;
    AdvancedStorageLocationView *m_storageTable;
    SyncSettingsDao *m_syncSettingsDao;
};
