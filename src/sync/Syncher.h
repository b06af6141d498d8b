#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "DownloadedFile.h"
#include "ExclusionMatcher.h"
#include "FilesafeObjectsTO.h"
#include "FilesafeTO.h"
#include "ISyncher.h"
#include "Nothing.h"
#include "ProgressInfo.h"
#include "Result.h"
#include "RunRecordGroup.h"
#include "StorageUtil.h"
#include "SyncHistory.h"
#include "SyncSetting.h"
#include "SyncState.h"
#include "UploadedFile.h"

class FileObjectDao;
class LinkedPaths;
class LocalScanJob;
class FileSafeDao;
class FilesafeRI;
class IAppConfig;
class SyncHistoryDao;
class SyncSettingsDao;
class SynchronizedFile;
struct SyncHistoryStep;

// Owns the actions of one execution queue until the event loop deletes it.
class ExecutionQueueOwner : public QObject
{
public:
    ~ExecutionQueueOwner() override { qDeleteAll(actions); }

    // Filled when the queue is released.
    QList<SyncAction *> actions;
};

// Carries out the sync runs of one series, one setting at a time: the analysis joins the server's
// list, the local scan and the stored state into an ordered action list; every recorded action
// updates the stored state and the history.
class Syncher : public ISyncher
{
    Q_OBJECT
public:
    // Whether the drive daemon of an encrypted setting still runs; without a probe it counts as running.
    using DaemonProbe = std::function<bool(const SyncSetting &)>;
    // What the disk check learns of the volume of a path; without a probe the volume is examined.
    using VolumeProbe = std::function<StorageUtil::VolumeState(const QString &)>;

    Syncher(FileObjectDao *fileObjectDao, SyncHistoryDao *historyDao, FileSafeDao *fileSafeDao, FilesafeRI *filesafeRI,
            SyncSettingsDao *settingsDao, QObject *parent = nullptr);
    ~Syncher() override;

    bool syncExecute(QList<SyncAction> actions) override;
    bool syncAnalyze(SyncSetting setting) override;
    void requestToStop() override;

    // Reads one list file: each pattern line becomes "^line$"; invalid lines are dropped with a warning.
    static QList<QRegularExpression> loadExcludePatterns(const QString &path);
    // Fills each process-wide list from its built-in file while it is empty.
    static void ensureExcludePatternsLoaded();

    // Where the Mail-In rule reads and clears "ui/show_mail_in_warning"; not owned.
    void setAppConfig(IAppConfig *config) { m_appConfig = config; }
    void setDaemonProbe(DaemonProbe probe) { m_daemonProbe = std::move(probe); }
    void setVolumeProbe(VolumeProbe probe) { m_volumeProbe = std::move(probe); }

    // Records what one action did in the stored state and the run's history.
    void updateSyncState(SyncAction *action);

    // The checks after planning.
    void failUploadsToDeletedFolders(QList<SyncAction> &actions, const QStringList &deletedFolders) const;
    void checkSafeQuota(QList<SyncAction> &actions);
    bool checkIVListUpload(QList<SyncAction> &actions);

    const SyncSetting &setting() const { return m_setting; }
    const SyncState &localState() const { return m_localState; }
    const SyncState &lastState() const { return m_lastState; }
    const SyncState &remoteState() const { return m_remoteState; }
    const SyncHistory &history() const { return m_history; }
    void setViews(const SyncState &local, const SyncState &last, const SyncState &remote);
    // For recording and checking outside an analysis: the setting, history row and safe of the run.
    void setRun(const SyncSetting &setting, const SyncHistory &history, const FilesafeTO &filesafe = FilesafeTO());
    const ProgressInfo &progress() const { return m_progress; }

    // The object id of a path in the last view, else in the local view, else empty.
    QString objectIdOfPath(const QString &relativePath) const;

private slots:
    void on_analyzeStep2(const Result<FilesafeObjectsTO> &result);
    void on_remoteDeleteFileFinished(const EmptyResult &result);
    void on_downloadFileFinished(const Result<DownloadedFile> &result);
    void on_uploadFileFinished(const Result<UploadedFile> &result);
    void on_remoteCreateDirFinished(const Result<FilesafeObjectsTO> &result);
    void on_remoteDeleteDirFinished(const EmptyResult &result);
    void on_downloadFileProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void on_uploadFileProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void on_moveRenameFileFinished(const EmptyResult &result);
    void on_moveRenameDirFinished(const EmptyResult &result);
    void on_sessionError(ISession::SessionState errCode, ErrorCode netErrCode);

private:
    void analyzeStep1();
    // The stored state of the setting, or false when it could not be loaded.
    bool collectLastStatus(SyncState &view);
    // The scan of the local folder, or false when it must not stand for the local side.
    bool collectLocalStatus(SyncState &view);
    // The folder the local scan lists, with a final "/".
    QString localScanBase() const;
    // Loads the last and local view after the remote one; false when the analysis ended.
    void collectRemainingViews();
    // Ends the analysis: the listed record lies outside the remote folder or could leave it.
    void refuseObjectOutsideBase(const RemoteObjectRecord &record, const FsObject &object);
    void collectStatusInfoFinished(const SyncState &local, const SyncState &last, const SyncState &remote);
    // False when planning stopped before its end.
    bool buildSyncActions(const SyncState &local, const SyncState &last, const SyncState &remote,
                          QList<SyncAction> &actions);
    // Plans one action per path; false when planning stopped before its end.
    bool planActions(const QStringList &paths, QList<SyncAction> &actions, QStringList &deletedFolders);
    // Fills a new action with what the views know of its path.
    void prepareAction(SyncAction &action, const SynchronizedFile &file, const QString &name,
                       const QString &folder) const;
    bool defineSyncAction(SyncAction &action, SynchronizedFile &file) const;
    // Turns an action on a path behind a symbolic link in the local folder into a warning.
    void refuseBehindLink(SyncAction &action, const SynchronizedFile &file, LinkedPaths &links) const;
    void detectMovesAndRenames(const QStringList &paths, QList<SyncAction> &actions);
    void logActionCounts(const QList<SyncAction> &actions) const;
    int checkLocalDisk(qint64 needed) const;
    SyncAction finishedAction(SyncAction::ActionType type, SyncAction::ActionStatus status, const QString &message,
                              const FsObject *object) const;
    void showIvListNotice();

    void emitProgress(bool ok, ProgressInfo::Activity activity, const QString &text, const SyncAction *action);
    bool emitProgressAndProcessEvents(bool ok, ProgressInfo::Activity activity, const QString &text,
                                      const SyncAction *action);
    bool safelyProcessEvents();
    void checkErrorCode(ErrorCode code);
    void canceledSync();
    void finishSync();
    void releaseExecutionQueue();
    // The pair's stored rows by path, kept for the lookups of this run (see FileObjectDao).
    void keepStoredRows();
    void forgetStoredRows();

    // Execution: the walk over the queue, one action at a time.
    void executeNextAction();
    // What the walk does at the end of the queue.
    void finishExecution();
    // The skip tests; false when the action is not to be carried out.
    bool applySkipTests(SyncAction *action);
    // Carries the action out; false when it failed or was refused before anything was sent.
    bool executeByType(SyncAction *action);
    bool refuseSkipped(SyncAction *action, const QString &skipText, SyncAction::ActionStatus nameStatus);
    bool refuseWithoutAccess(SyncAction *action, const QString &letter, SyncAction::ActionStatus status,
                             const QString &text);
    bool isPostboxSafe() const;
    bool isPostboxUpload(SyncAction *action);
    // The action in flight, or null; with a stop request the run ends here first.
    SyncAction *currentAction();
    // Checks a finished request's error code, which may end the run and even delete this object, then
    // gives the action in flight. Null when this object is gone (touch nothing then) or no action
    // waits; `alive` tells the two apart.
    SyncAction *actionOfReply(ErrorCode code, bool *alive = nullptr);
    // The end of every completion slot: record, recount, report, hand back to the walk.
    void completeAction(SyncAction *action, bool ok, const QString &progressText, bool processEvents);
    void completeMove(const EmptyResult &result, bool folder);
    void continueWalk();

    // The senders of the remote requests.
    void requestRemoteDeleteFile(SyncAction *action, bool trashMode);
    // False (with the action's result) when the local file may not be replaced.
    bool requestDownloadFile(SyncAction *action);
    bool requestUploadFile(SyncAction *action);
    void requestCreateRemoteDir(SyncAction *action);
    void requestRemoteDeleteDir(SyncAction *action, bool trashMode);
    bool requestMoveRenameRemoteFile(SyncAction *action);
    bool requestMoveRenameRemoteDir(SyncAction *action);
    bool requestMoveRename(SyncAction *action, bool folder);
    QString destinationFolderId(const SyncAction &action) const;
    // Where the server version of a conflicting file arrives before the local file gives way.
    static QString conflictDownloadPath(const QString &folderPath);
    // Puts a finished conflict download in place; false (with the action's result) when it cannot.
    bool placeConflictDownload(SyncAction *action);
    // Judges an upload reply against the local file; false (with the action's result) when it does not fit.
    bool acceptUploadReply(SyncAction *action, const UploadedFile &uploaded);

    // Recording, by kind of action.
    QString parentIdOf(const SyncAction &action) const;
    void storeRow(const SyncAction &action, const QString &parentId);
    void replaceRow(const SyncAction &action);
    void recordMove(SyncAction &action, bool remoteMove);
    // The state an upload leaves that the server stored but that failed its check.
    void recordUnfinishedUpload(const SyncAction &action);
    void recordHistory(SyncAction &action);
    // The stored state and history of one action, as updateSyncState records it.
    void recordAction(SyncAction *action);
    void logMismatch(const SyncAction &action, const char *expected) const;
    static SyncHistoryStep historyStepOf(const SyncAction &action);

    FileObjectDao *m_fileObjectDao;
    SyncHistoryDao *m_historyDao;
    FilesafeRI *m_filesafeRI;
    FileSafeDao *m_fileSafeDao;
    QList<SyncAction *> m_executionQueue;
    // Lives as long as the actions of m_executionQueue; null while the queue has none.
    ExecutionQueueOwner *m_queueOwner = nullptr;
    int m_nextAction = 0;
    // The element the walk handed out last: the action in flight; -1 before the first.
    int m_currentAction = -1;
    // A reply that arrives while the walk that sent its request still runs the event loop is
    // recorded by its slot, and the walk itself goes on: the nesting of walks stays bounded.
    enum class ReplyInWalk { None, Awaited, Completed, RunEnded };
    ReplyInWalk m_replyInWalk = ReplyInWalk::None;
    bool m_runEnded = false;
    // The temporary download of the conflict in flight.
    QString m_conflictDownload;
    // The local scan started while the stored state loads; null when none runs.
    std::shared_ptr<LocalScanJob> m_localScan;
    SyncState m_localState;
    SyncState m_lastState;
    SyncState m_remoteState;
    ProgressInfo m_progress;
    bool m_stopRequested = false;
    SyncSetting m_setting;
    FilesafeTO _filesafe;
    SyncHistory m_history;
    SyncSettingsDao *m_settingsDao;
    QElapsedTimer m_progressTimer;

    // The database writes of the run, committed in groups.
    RunRecordGroup m_records;
    // The exclusion lists of this run, each compiled once.
    ExclusionMatcher m_silentExclusions;
    ExclusionMatcher m_exclusions;

    IAppConfig *m_appConfig = nullptr;
    DaemonProbe m_daemonProbe;
    VolumeProbe m_volumeProbe;
};
