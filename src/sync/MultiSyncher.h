#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include "DaemonStatus.h"
#include "ErrorCode.h"
#include "FileSafes.h"
#include "ISession.h"
#include "ISyncScheduler.h"
#include "ISyncher.h"
#include "ProgressInfo.h"
#include "Result.h"
#include "SyncAction.h"
#include "SyncSetting.h"

class FileObjectDao;
class FileSafeDao;
class FilesafeRI;
class IDeletionPrompt;
class IFileSystemDriverManager;
class ISyncSettingsDao;
class ISyncherFactory;
class QTimer;
class SyncHistoryDao;
class SyncSettingsDao;

// Decides when sync series run and in which order their settings are handled: one syncher per series
// analyses and executes the queued settings one after another. Owns the syncher of the running series.
// Every series that began with syncStarted ends with syncCanceled or syncFinished, whatever ends it (the last
// setting, a stop, an error, a session failure, a safe list that cannot be fetched), except a logout, whose
// receivers clear themselves; reports that belong to a series already over are dropped.
class MultiSyncher : public QObject, public ISyncScheduler
{
    Q_OBJECT
public:
    MultiSyncher(ISyncherFactory *factory, FileObjectDao *fileObjectDao, SyncHistoryDao *historyDao,
                 IFileSystemDriverManager *driverManager, FileSafeDao *fileSafeDao, FilesafeRI *filesafeRI,
                 SyncSettingsDao *settingsDao, QObject *parent = nullptr);
    ~MultiSyncher() override;

    // Who confirms 50 or more remote file deletions; without one such a run does not go ahead.
    void setDeletionPrompt(IDeletionPrompt *prompt) { m_deletionPrompt = prompt; }

    // The stored automatic-sync interval; a value that is no number or lies outside 5 to 480 minutes reads as 15.
    static int storedSyncIntervalMinutes();
    static constexpr int minSyncIntervalMinutes = 5;
    static constexpr int maxSyncIntervalMinutes = 480;

    bool isSyncing() const { return !m_syncher.isNull(); }
    // True when the latest run of the setting ended in a failure (its analysis failed or was refused, or an error
    // stopped it), until a later run of it completes. Kept for the session: a view made afresh still shows it.
    bool lastRunFailed(int syncSettingId) const { return m_failedSettingIds.contains(syncSettingId); }
    int syncTimerInterval() const;
    bool isSyncTimerActive() const;

signals:
    void syncStarted();
    void startSyncSafe(SyncSetting setting);
    void endSyncSafe(SyncSetting setting);
    void syncFinished(int nDone, int nFailed, QList<SyncAction> executedSyncActions);
    void syncProgress(bool ok, const ProgressInfo &pi);
    void syncExecutedOne(bool ok, QString msg, SyncAction sa);
    void syncCanceled();
    void syncCouldNotStart();
    void quotaExceeded(QString safeName);
    // Declared for receivers; the scheduler leaves session errors to the session.
    void sessionTimeout(ISession::SessionState errCode, ErrorCode netErrCode);
    void syncFailed(ErrorCode error, bool autoSyncFlag, int syncSettingId);
    void invalidStorage(int syncSettingId);

public slots:
    void loggedIn(bool firstTime) override;
    void loggedOut() override;
    void setSyncTimer(int seconds);
    void setSynchronize(bool synchronize);
    void startAutoSync(int syncSettingId = 0);
    void startSync(int syncSettingId);
    void startSyncOf(QList<SyncSetting> settings);
    void startFullSync();
    void startWizardSync();
    void stopSync();
    void on_daemonStatusChanged(SyncSetting setting, halvorn::daemon::api::status status, bool reSync);

private slots:
    // series: the series that asked for the list; the list of a series that is over is dropped.
    void on_getFilesafesForStartSync(const Result<FileSafes> &fileSafes, quint64 series);
    void on_syncAnalyzed(bool ok, QString msg, QList<SyncAction> syncActionList);
    void on_syncExecutedOne(bool ok, QString msg, SyncAction sa);
    void on_syncExecutedAll(int nTotal, int nDone, int nFailed, QList<SyncAction *> syncActionList,
                            qlonglong currentLocalSize);
    void on_syncProgress(bool ok, const ProgressInfo &pi);
    void on_quotaExceeded(SyncAction sa);
    void on_sessionError(ISession::SessionState errCode, ErrorCode netErrCode);
    void on_syncFailed(ErrorCode error);

private:
    bool nextSyncSettingAnalyze();
    // False when the user, asked about 50 or more remote file deletions, declined.
    bool shouldProceedWithSync(const QString &safeName, const QList<SyncAction> &actions);
    bool canRefreshSafes() const;
    void addToCurrentSync(const SyncSetting &setting);
    void deleteSyncher(bool stopSync);
    void connectSyncher();
    // True, with the report's name logged, when a report of the syncher of that series comes after its end.
    bool isOfEndedSeries(quint64 series, const char *report) const;
    // The series ran out of settings, unless a receiver ended it already (and said so); the line goes to the log
    // with the syncher.
    void finishSeries(const char *destroyLine);
    // The safe list could not be fetched: the series is over before its first setting.
    void endSeriesWithoutSafeList(const Result<FileSafes> &fileSafes);
    // True, with the reason logged, when the setting cannot be synchronised now.
    bool mustSkip(int queuedId, const SyncSetting &setting) const;
    // A failed or refused analysis: the setting's actions join the series' report and the next setting follows.
    void endFailedAnalysis(const QString &msg, const QList<SyncAction> &syncActionList, int errors);
    // Ends the series after an analysis: the syncher is asked to stop first unless its execution did not start.
    void endSeriesAfterAnalysis(bool askStop, int nDone, int nFailed, const QList<SyncAction> &actions);
    // The run of the current setting ended in a failure: its receivers see the error phase, and it is kept.
    void reportFailedRun(const QString &reason);
    // A failure that ends only this setting's run counts as one error of the series.
    void countFailedRun(const QString &reason);

    FileObjectDao *m_fileObjectDao;
    SyncHistoryDao *m_historyDao;
    FilesafeRI *m_filesafeRI;
    IFileSystemDriverManager *m_driverManager;
    FileSafeDao *m_fileSafeDao;
    QPointer<ISyncher> m_syncher;
    // Counts the series; the syncher of series m_series is m_syncher while that series runs.
    quint64 m_series = 0;
    ISyncherFactory *m_factory;
    QTimer *m_syncTimer = nullptr;
    SyncSetting m_currentSetting;
    SyncSettingsDao *m_settingsDao;
    // The same object, read through its interface.
    ISyncSettingsDao *m_settings;
    int m_seriesDone = 0;
    int m_seriesFailed = 0;
    QList<SyncAction> m_executedActions;
    QList<SyncSetting> m_queue;
    bool m_synchronize = true;
    bool m_currentSyncIsAuto = false;
    bool m_previousSyncWasAuto = false;
    QList<int> m_wizardPendingIds;
    QSet<int> m_failedSettingIds;
    IDeletionPrompt *m_deletionPrompt = nullptr;
};
