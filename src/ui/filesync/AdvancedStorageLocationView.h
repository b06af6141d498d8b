#pragma once

#include "FilesafeTO.h"

#include <QFrame>
#include <QHash>
#include <QList>

class ClickableLabel;
class DirUtil;
class LocalFolderView;
class QCheckBox;
class QLabel;
class QTableWidget;
class SyncSettingsDao;

// An embeddable table that turns a list of file safes into sync settings in one go: per safe a tick, a
// proposed unique local folder below the default folder (changeable) and, where the brand offers it, local
// encryption. Callers: constructor, setDefaultFolder, setFileSafes, then createSyncSettings.
class AdvancedStorageLocationView : public QFrame
{
    Q_OBJECT

public:
    enum Column { EnabledColumn = 0, FileSafeColumn = 1, LocalFolderColumn = 2, EncryptedColumn = 3 };

    AdvancedStorageLocationView(DirUtil *dirUtil, int folderTextWidth, SyncSettingsDao *syncSettingsDao,
                                QWidget *parent);

    // The base folder of every row's proposed folder; proposes fresh folders for all rows, ticks kept.
    void setDefaultFolder(QString folder);
    QString defaultFolder() const { return m_defaultFolder; }
    // Replaces the rows (all unticked); expired safes become disabled rows.
    void setFileSafes(QList<FilesafeTO> safes);
    // Ticks the select-all box and every row that is not expired.
    void selectAll();
    void hideDefaultFolderSelector();
    // Creates the folders and stores one sync setting per ticked row; reports failures in boxes.
    void createSyncSettings(bool autoSync);

    // For the local-folder cells: whether a row holds the path (case ignored, the asking row included)...
    bool doesSettingWithPathExist(QString path);
    // ...whether another row's folder is the path, lies inside it or contains it...
    bool checkForSharedParentFolder(QString path, QString currentFolder);
    // ...ticks every row whose folder is the path...
    void checkRowsWithPath(QString path);
    // ...and, after the user chose the cell's folder: a folder with entries cannot be encrypted.
    void folderChosen(LocalFolderView *cell);

    QTableWidget *table() const { return m_table; }
    QCheckBox *selectAllBox() const { return m_selectAllCheckBox; }
    int rowCount() const;
    QCheckBox *enabledBox(int row) const;
    // Null without the encryption column.
    QCheckBox *encryptedBox(int row) const;
    LocalFolderView *folderCell(int row) const;

private slots:
    void on_rowCheckBoxClicked(bool checked);
    void on_changeDefaultFolderClicked();
    void on_encryptionCheckboxToggled(bool enabled);
    void on_selectAllChanged();

private:
    void generateLocalUniqueFolderPath(const QString &safeName, LocalFolderView *cell);
    void fillTable();
    void createRowWidgets();
    void setupTable();
    void applySelectAll();
    bool isExpired(int row) const;
    // Tells the user when the folder overlaps a stored setting of any user on the device.
    bool overlapsStoredSetting(const QString &folder);

    QTableWidget *m_table;
    QFrame *m_selectAllFrame;
    QCheckBox *m_selectAllCheckBox;
    QLabel *m_defaultFolderLabel;
    QLabel *m_defaultFolderValue;
    ClickableLabel *m_switchDefaultFolderButton;
    QList<FilesafeTO> m_fileSafes;
    QHash<QString, FilesafeTO> m_fileSafesById;
    QString m_defaultFolder;
    int m_folderTextWidth;
    bool m_encryptionEnabled;
    DirUtil *m_dirUtil;
    SyncSettingsDao *m_syncSettingsDao;
    bool m_updating = false;
};
