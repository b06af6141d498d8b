#pragma once

#include "ISettingsSyncSettingView.h"

#include <QDateTime>
#include <QString>

class IFileSystemDriverManager;
class MultiSyncher;
class ProgressInfo;

namespace Ui {
class SettingsSyncSettingView;
}

// The status tile of one sync setting: the safe's type icon, the display path with a padlock when the local copy
// is encrypted, and one status line. The line tells, by precedence, a problem of the setting, the state of its
// drive daemon, the phase of a running sync of the setting, the failure its last run ended with, or the time of
// its last synchronisation.
class SettingsSyncSettingView : public ISettingsSyncSettingView
{
    Q_OBJECT

public:
    enum StatusKind { KIND_IDLE = 0, KIND_SYNCING = 1, KIND_ENCRYPTION = 2, KIND_ERROR = 3 };

    struct Status
    {
        StatusKind kind = KIND_IDLE;
        QString text;
    };

    SettingsSyncSettingView(MultiSyncher *multiSyncher, IFileSystemDriverManager *driverManager,
                            const SyncSetting &setting, QWidget *parent);
    ~SettingsSyncSettingView() override;

    // Mode 0 (automatic) when on, else 1; only the icons are drawn again.
    void setAutoSync(bool on);
    // While running, drive-daemon statuses are dropped.
    void setConversionRunning(bool running);
    QDateTime lastSync() const { return m_lastSync; }

    int settingId() const { return m_setting.id(); }
    SyncSetting setting() const { return m_setting; }
    bool isSyncing() const { return m_syncing; }
    Status computeStatus() const;
    // The percentage of the processing phase, truncated; 64 bits wide, so that long runs cannot overflow it.
    static qint64 progressPercent(qint64 current, qint64 maximum);

public slots:
    void startSync(SyncSetting setting) override;
    void endSync(SyncSetting setting) override;
    void setDaemonStatus(SyncSetting settings, halvorn::daemon::api::status status) override;
    void setSyncProgress(bool ok, const ProgressInfo &pi);
    void stopSync();
    void finished();
    void on_styleUpdate();
    void quotaExceeded(QString safeName);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void updateIcons();
    void updatePadlock();
    void disconnectRun();
    QString elidedName() const;
    QString problemText() const;
    Status statusByDaemon() const;
    Status statusByActivity() const;

    Ui::SettingsSyncSettingView *m_ui;
    MultiSyncher *m_multiSyncher;
    SyncSetting m_setting;
    bool m_syncing = false;
    int m_activity = 0;
    int m_currentProgressValue = 0;
    int m_maxProgressValue = 0;
    QDateTime m_lastSync;
    QString m_displayPath;
    bool m_encrypted = false;
    bool m_conversionRunning = false;
    int m_daemonStatus = halvorn::daemon::api::NoDaemon;
    QMetaObject::Connection m_progressConnection;
    QMetaObject::Connection m_canceledConnection;
    QMetaObject::Connection m_finishedStopConnection;
    QMetaObject::Connection m_finishedConnection;
    QMetaObject::Connection m_quotaConnection;
};
