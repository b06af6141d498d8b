#pragma once

#include "Factory.h"
#include "IFileSyncSettingsView.h"
#include "ISettingsSyncSettingView.h"

#include <QItemSelection>
#include <QModelIndex>
#include <QPointer>

class FileSafeDao;
class ISafeConversionHost;
class MainFileSafeView;
class MultiSyncher;
class QAction;
class QMenu;
class QSortFilterProxyModel;
class QStandardItemModel;
class QItemSelectionModel;
class SettingsSyncSettingView;
class SyncSettingsDao;

namespace Ui {
class FileSyncSettingsView;
}

// The "Synchronized Folders" page of the files tab: one status tile per sync setting of the user on the left,
// the details of the selected setting with its two switches on the right, and the actions on a setting (sync,
// open, add, remove, automatic synchronisation, local encryption). Exactly one row is selected while there are
// rows; controls that would start a change are off while a sync runs.
class FileSyncSettingsView : public IFileSyncSettingsView
{
    Q_OBJECT

public:
    // Item data of a row.
    enum Role { SortKeyRole = Qt::UserRole + 1, SyncSettingRole = Qt::UserRole + 2 };

    // The parent is the files tab, whose Sync button this view keeps in step.
    FileSyncSettingsView(ISafeConversionHost *conversionHost, MultiSyncher *multiSyncher,
                         SyncSettingsDao *syncSettingsDao, FileSafeDao *fileSafeDao,
                         Factory<ISettingsSyncSettingView, const SyncSetting &> tileFactory, bool encryptionEnabled,
                         QWidget *parent);
    ~FileSyncSettingsView() override;

    bool isSyncSettingEmpty() override;
    int selectedRow() const;
    void selectSetting(int id);
    bool isSyncRunning() const { return m_syncRunning; }
    // The tile of a displayed row; null for a row that does not exist.
    SettingsSyncSettingView *tileOfRow(int row) const;
    QMenu *contextMenu() const { return m_menu; }

public slots:
    void on_syncStarted() override;
    void reloadSyncSettings() override;
    void syncFinished(int nDone, int nFailed, QList<SyncAction> executedSyncActions) override;
    void syncCanceled() override;
    void syncCouldNotStart() override;
    SyncSetting getCurrentSyncSetting() override;
    void on_syncSettingsSortOrderChanged(int col, Qt::SortOrder order);
    void on_addSettingButtonClicked();
    void on_deleteSettingButtonClicked();
    void on_tableViewSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_syncSettingNowButtonClicked();
    void on_openFolderInFileManager();
    void on_tableView_customContextMenuRequested(const QPoint &pos);
    void on_clickSetting(const QModelIndex &index);
    void on_doubleClickSetting(const QModelIndex &index);
    void on_remoteStateChanged(int settingId, SyncSetting::RemoteState remoteState);
    void on_showLocalFolderButtonClicked();
    void on_conversionInfoButtonClicked();
    void on_autoSyncInfoButtonClicked();
    void on_conversionChanged(int value);
    void on_autoSyncChanged(int value);
    void on_SelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void on_localFolderWidgetToggled();
    void on_remoteFolderWidgetToggled();
    SyncSetting getSyncSettingFromCell(const QModelIndex &cellIndex);
    SyncSetting getSyncSettingFromRow(int rowIndex);
    void deactivationLocalEncryptionWarningAccepted(int value);
    void deleteSyncSettingAccepted(SyncSetting syncSetting);
    void on_styleUpdate();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createModel();
    void createContextMenu();
    void fillModel(const QList<SyncSetting> &settings);
    void createTiles();
    void selectRow(int row);
    void showDetails(const SyncSetting &setting, bool localDirReadable);
    void clearDetails();
    // Which controls may start a change now: the same rule after a details fill and after a run.
    void applyControlStates();
    void setFilesTabSyncButtonEnabled(bool enabled);
    void openLocalFolder(const SyncSetting &setting);
    QString errorStyle() const;

    Ui::FileSyncSettingsView *m_ui;
    QMenu *m_menu = nullptr;
    QAction *m_syncAction = nullptr;
    QAction *m_removeAction = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_showAction = nullptr;
    QAction *m_cancelSyncAction = nullptr;
    QString m_showMenuTemplate;
    QString m_spaceIconKey;
    bool m_syncRunning = false;
    bool m_lockedSetting = false;
    bool m_converting = false;
    bool m_remoteProblem = false;
    bool m_localDirReadable = false;
    ISafeConversionHost *m_conversionHost;
    MultiSyncher *m_multiSyncher;
    SyncSettingsDao *m_syncSettingsDao;
    Factory<ISettingsSyncSettingView, const SyncSetting &> m_tileFactory;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QItemSelectionModel *m_selectionModel = nullptr;
    QMetaObject::Connection m_tableSelectionConnection;
    QPointer<MainFileSafeView> m_filesTab;
};
