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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPath(int width);
    // Shows the shortened folder whole, or cut in the middle where the cell is narrower than it.
    void fitShownPath();

    QLineEdit *m_folderLine;
    ClickableLabel *m_changeFolder;
    QString m_folderPath;
    // The folder as shortened to a number of characters, before it is fitted to the cell's width.
    QString m_shownPath;
    int m_elideWidth;
    AdvancedStorageLocationView *m_storageTable;
    SyncSettingsDao *m_syncSettingsDao;
};
