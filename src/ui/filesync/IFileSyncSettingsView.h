/*
 * Sets how the folder list and the tab around it talk: requests and changes of the list leave as
 * signals, and the start and end of a run come in through slots.
 */
#pragma once

#include "SyncAction.h"
#include "SyncSetting.h"

#include <QFrame>
#include <QList>

// The list of synchronised folders on the files tab.
class IFileSyncSettingsView : public QFrame
{
    Q_OBJECT

public:
    explicit IFileSyncSettingsView(QWidget *parent = nullptr) : QFrame(parent) {}

    virtual bool isSyncSettingEmpty() = 0;
    virtual SyncSetting getCurrentSyncSetting() = 0;

signals:
    void warningCountChanged(int syncSettingsWarningCount);
    void syncOneRequested(int syncSettingId);
    void cancelRequested();
    void syncSettingIsEmpty();
    void syncSettingIsNotEmpty();

public slots:
    virtual void on_syncStarted() = 0;
    virtual void syncFinished(int nDone, int nFailed, QList<SyncAction> executedSyncActions) = 0;
    // Can come without a run: MainFileSafeView::requestStop calls it directly when nothing is
    // syncing.
    virtual void syncCanceled() = 0;
    virtual void syncCouldNotStart() = 0;
    virtual void reloadSyncSettings() = 0;
};
