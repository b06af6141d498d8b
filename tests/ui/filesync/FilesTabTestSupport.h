#pragma once

#include "FileSyncSettingsView.h"
#include "MainFileSafeView.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "PushButton.h"
#include "SettingsSyncSettingView.h"
#include "SyncSettingsDao.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>

// The files tab and its parts as the real main window holds them.
struct FilesTab
{
    explicit FilesTab(MainWindowFixture &fixture) : fixture(fixture) {}

    MainFileSafeView *tab() const
    {
        MainView *view = fixture.mainView();
        return view ? view->findChild<MainFileSafeView *>() : nullptr;
    }
    FileSyncSettingsView *folders() const { return tab() ? tab()->findChild<FileSyncSettingsView *>() : nullptr; }
    PushButton *syncAll() const { return tab()->findChild<PushButton *>(QStringLiteral("syncAllButton")); }
    PushButton *syncOne() const { return tab()->findChild<PushButton *>(QStringLiteral("syncSettingNowButton")); }
    QTableView *table() const { return folders()->findChild<QTableView *>(QStringLiteral("tableView")); }
    template <typename T> T *part(const char *name) const { return folders()->findChild<T *>(QLatin1String(name)); }
    int rows() const { return table()->model()->rowCount(); }
    SettingsSyncSettingView *tile(int row) const { return folders()->tileOfRow(row); }
    QString tileText(int row) const
    {
        SettingsSyncSettingView *t = tile(row);
        return t ? t->findChild<QLabel *>(QStringLiteral("detailsLabel"))->text() : QString();
    }
    // The row that shows the setting; -1 when none does.
    int rowOf(int settingId) const
    {
        for (int row = 0; row < rows(); ++row) {
            if (folders()->getSyncSettingFromRow(row).id() == settingId)
                return row;
        }
        return -1;
    }
    // Removes every setting of the user, so that a test starts from an empty table.
    void removeAllSettings() const
    {
        for (const SyncSetting &setting : fixture.syncSettings()->getSettings())
            fixture.syncSettings()->remove(setting, true);
        if (folders())
            folders()->reloadSyncSettings();
    }

    MainWindowFixture &fixture;
};

// The open, not yet answered message box of the given object name; null when there is none.
inline MessageBoxDialog *openBox(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MessageBoxDialog *>(widget);
        if (box && box->isVisible() && box->objectName() == name)
            return box;
    }
    return nullptr;
}
