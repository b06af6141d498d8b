#pragma once

#include "AddSettingModel.h"
#include "FileSafes.h"
#include "FilesafeObjectsTO.h"
#include "Result.h"

#include <QDialog>
#include <QModelIndex>
#include <QPointer>

class ClickableLabel;
class ComboBox;
class DirUtil;
class FileSafeDao;
class FilesafeRI;
class ProgressIndicator;
class PushButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class RemoteFolderDialog;
class SyncSettingsDao;

// The window in which the user adds one synchronised folder: the safe, the folder in it and the local folder,
// automatic synchronisation and local encryption, page by page; Save stores the setting.
class AddSettingView : public QDialog
{
    Q_OBJECT

public:
    enum Page { SelectSpacePage = 0, SelectFoldersPage = 1, ChooseAutoSyncPage = 2, EncryptionPage = 3 };

    AddSettingView(DirUtil *dirUtil, FileSafeDao *fileSafeDao, FilesafeRI *filesafeRI, SyncSettingsDao *syncSettingsDao,
                   QWidget *parent, Qt::WindowFlags flags);
    ~AddSettingView() override;

    // Finishes the progress box while this view or its remote folder dialog waits for the server.
    void finishLoading();
    const AddSettingModel &model() const { return m_model; }
    // The remote folder dialog while it is open.
    RemoteFolderDialog *remoteFolderDialog() const;

signals:
    void synchronizeNow(int syncSettingId);

public slots:
    void on_getFilesafes(const Result<FileSafes> &safes);
    void on_tableWidget_doubleClicked(const QModelIndex &index);
    void on_tableWidget_clicked(const QModelIndex &index);
    void on_localFolderButton_clicked();
    void on_remoteFolderButton_clicked();
    void on_remoteFolderComboBox_currentIndexChanged(int index);
    void on_getRemoteFolders(const Result<FilesafeObjectsTO> &result);
    void on_remoteFolderSelected(bool ok, const QString &fullPath, const QString &folderId);
    void forward();
    void backward();
    void save();
    void updateButtonBar();
    void localEncryptionStateChanged(int state);
    void on_styleUpdate();

private:
    void buildForm();
    QWidget *buildSelectSpacePage();
    QWidget *buildSelectFoldersPage();
    QWidget *buildAutoSyncPage();
    QWidget *buildEncryptionPage();
    void fillTable(const QList<FilesafeTO> &safes);
    void createRowWidgets();
    void resizeTable();
    void resetFolderChoice();
    // Forgets the existing local folder taken, with the lock it put on encryption.
    void clearLocalFolderChoice();
    void askUseExistingFolder(const QString &path);
    void useExistingFolder(const QString &path);
    void useNewFolder();
    void lockEncryptionOff();
    // Creates the missing local folder; false, after the user was told, when he declined or it failed.
    bool createLocalFolder();
    void showLocalFolder();

    QFrame *m_topFrame = nullptr;
    QLabel *m_spaceIcon = nullptr;
    QLabel *m_spaceLabel = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    QFrame *m_loadingFrame = nullptr;
    ProgressIndicator *m_spinner = nullptr;
    QLabel *m_messageLabel = nullptr;
    QTableWidget *m_tableWidget = nullptr;
    ComboBox *m_remoteFolderComboBox = nullptr;
    QLineEdit *m_remoteFolderLineEdit = nullptr;
    ClickableLabel *m_remoteFolderButton = nullptr;
    QLineEdit *m_localFolderLineEdit = nullptr;
    ClickableLabel *m_localFolderButton = nullptr;
    QCheckBox *m_autoSyncCheckBox = nullptr;
    QLabel *m_encryptionDescriptionLabel = nullptr;
    QCheckBox *m_encryptionCheckBox = nullptr;
    PushButton *m_cancelButton = nullptr;
    PushButton *m_backButton = nullptr;
    PushButton *m_nextButton = nullptr;
    PushButton *m_saveButton = nullptr;

    AddSettingModel m_model;
    QPointer<RemoteFolderDialog> m_remoteFolderDialog;
    QModelIndex m_selectedIndex;
    bool m_waitingForFolders = false;
    bool m_createWithoutAsking = false;
    DirUtil *m_dirUtil;
    FileSafeDao *m_fileSafeDao;
    FilesafeRI *m_filesafeRI;
    SyncSettingsDao *m_syncSettingsDao;
};
