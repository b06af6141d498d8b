#pragma once

#include <QFrame>

// The files tab of the main view: the synchronised folders and the sync activity as two sub-tabs.
class IMainFileSafeView : public QFrame
{
    Q_OBJECT

public:
    // The indexes of the sub-tabs.
    enum FILE_SAFE_TAB {
        FILE_SAFE_TAB_SYNC_FOLDERS = 0,
        FILE_SAFE_TAB_ACTIVITY = 1,
    };

    explicit IMainFileSafeView(QWidget *parent = nullptr) : QFrame(parent) {}

signals:
    void warningCountChanged(int syncSettingsWarningCount);
    void syncAllRequested();
    void stopSyncRequested();
    void doReloadSyncSettings();

public slots:
    virtual void setSelectedTab(FILE_SAFE_TAB tab) = 0;
    // Loads the activity again for the user now logged in.
    virtual void cleanup() = 0;
};
