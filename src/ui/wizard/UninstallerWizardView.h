#pragma once

#include <QHash>
#include <QList>
#include <QStackedWidget>
#include <QStringList>

#include "SyncSetting.h"
#include "User.h"

class QSvgWidget;
class UninstallerWizardDialog;
class QTableWidget;

namespace Ui {
class UninstallerWizardView;
}

// The nine pages of the uninstaller wizard: it shows the page and the tables the uninstaller hands over and
// reports the buttons back; what follows which page is the uninstaller's business.
class UninstallerWizardView : public QStackedWidget
{
    Q_OBJECT

public:
    enum PAGE_INDEXES {
        PAGE_INDEX_0 = 0,
        USERS_WITH_ENCRYPTED_SAFES_PAGE_INDEX = 1,
        APPS_USING_FILES_PAGE_INDEX = 2,
        CONFIRM_REMOVAL_PAGE_INDEX = 3,
        DECRYPTION_IN_PROGRESS_PAGE_INDEX = 4,
        PROFILE_REMOVAL_IN_PROGRESS_PAGE_INDEX = 5,
        OPERATION_SUCCESSFUL_PAGE_INDEX = 6,
        FINAL_INFO_PAGE_INDEX = 7,
        PAGE_INDEX_8 = 8,
        ERROR_PAGE = 8
    };
    Q_ENUM(PAGE_INDEXES)

    // The item data of a folder row.
    enum FolderRole {
        SafeIdRole = Qt::UserRole + 1,
        SafeTypeRole,
        DisplayRemotePathRole,
        RootFolderIdRole,
        ExpiredRole,
        EncryptedRole
    };
    static constexpr int folderItemType = 1000;

    explicit UninstallerWizardView(QWidget *parent = nullptr);
    ~UninstallerWizardView() override;

    void switchToWizardPageIndex(int index);
    void setUsersWithEncryptedSafes(const QHash<QString, quint32> &users);
    void setUsersToRemove(const QList<User> &users);
    void setRemovedUsers(const QList<User> &users);
    void setFoldersToKeep(const QList<SyncSetting> &settings);
    void setKeptFolders(const QList<SyncSetting> &settings);
    void populateOpenAppsList(const QStringList &appPaths);

    // A program's name and folder as the open-files page shows them.
    static QString appNameFromPath(const QString &appPath);
    static QString appLocationFromPath(const QString &appPath);

signals:
    bool collectData();
    void decrypt();
    void openFilesCheckRepeat();

public slots:
    void switchToNextWizardPage();
    void switchToPreviousWizardPage();
    void cancelUninstallerWizard();
    void processContinueButton_P7();
    void on_styleUpdate();

private:
    void fillUsers(QTableWidget *table, const QList<User> &users, int iconType);
    void fillFolders(QTableWidget *table, const QList<SyncSetting> &settings, bool bullet);
    void replaceBySpinner(const char *labelName, const char *layoutName);
    // The dialog the view lives in, which takes its title and close requests; null for a view on its own.
    UninstallerWizardDialog *holdingDialog() const;

    Ui::UninstallerWizardView *m_ui;
    QList<QSvgWidget *> m_spinners;
};
