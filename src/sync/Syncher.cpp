/*
 * Plans a sync run by comparing three views of a folder pair: the local scan, the stored state of
 * the last run and the server's listing. syncAnalyze starts the chain; it asks the server for its
 * objects only when the safe has changed, and on_analyzeStep2 takes the answer. Both routes join
 * in collectRemainingViews, which adds the local scan and hands the views to buildSyncActions,
 * where the merged paths become a list of actions sent out with syncAnalyzed. Setting, views and
 * progress are members shared by these steps. Progress reports run the event loop, in which this
 * object may be deleted or told to stop, so callers return at once on false and check a QPointer
 * before touching members.
 */
#include "Syncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "CleanPath.h"
#include "ConversionJournal.h"
#include "ExcludePatterns.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FilesafeRI.h"
#include "LinkedPaths.h"
#include "LocalScanJob.h"
#include "MailInSyncUtil.h"
#include "MoveRename.h"
#include "PathEncryptor.h"
#include "StringUtil.h"
#include "SyncHistoryDao.h"
#include "SyncSettingsDao.h"
#include "SynchronizedFile.h"
#include "platform/LargePages.h"

namespace {

// The returned bytes are a temporary that lives until the end of the full expression, so
// constData() may be passed straight to a log call but must not be kept in a pointer beyond it.
QByteArray escaped(const QString &text)
{
    return StringUtil::escapeNonPrintable(text).toUtf8();
}

// Progress reports that come once per object or path and so are spaced out.
bool isThrottled(ProgressInfo::Activity activity)
{
    return activity == ProgressInfo::Activity_CollectStatusInfo_Progress ||
           activity == ProgressInfo::Activity_BuildSyncActions_Progress ||
           activity == ProgressInfo::Activity_ProcessSyncActions_Progress;
}

// Least distance between two throttled reports: at 50 ms elapsed a report is still dropped, at 51
// ms it goes out.
constexpr qint64 kProgressIntervalMs = 50;

// Every path of the three views once, in ascending order: the views are ordered maps, so their keys
// are merged instead of being gathered in a set and sorted.
QStringList unitedPaths(const QMap<QString, FsObject> &a, const QMap<QString, FsObject> &b,
                        const QMap<QString, FsObject> &c)
{
    QStringList paths;
    // The union has at least as many paths as the largest view, so this is a lower bound: views of
    // {a, b} and {b, c} reserve 2 and yield 3, and the list then grows by itself.
    paths.reserve(qMax(a.size(), qMax(b.size(), c.size())));
    auto itA = a.cbegin(), itB = b.cbegin(), itC = c.cbegin();
    while (true) {
        // A null pointer stands for "no candidate yet". The strict comparisons below let the
        // earlier view win a tie, which changes nothing, as equal keys are the same path.
        const QString *least = itA != a.cend() ? &itA.key() : nullptr;
        if (itB != b.cend() && (!least || itB.key() < *least))
            least = &itB.key();
        if (itC != c.cend() && (!least || itC.key() < *least))
            least = &itC.key();
        // No candidate means that all three iterators have reached their end.
        if (!least)
            break;
        const QString path = *least;
        paths.append(path);
        // Each view standing at this path moves on, which keeps the result free of duplicates.
        // With keys {x, z}, {x, y} and {y}, the first round takes x and moves the first two views,
        // the next takes y from the second and third, the last takes z.
        if (itA != a.cend() && itA.key() == path)
            ++itA;
        if (itB != b.cend() && itB.key() == path)
            ++itB;
        if (itC != c.cend() && itC.key() == path)
            ++itC;
    }
    return paths;
}

// Reads one view along ascending paths: each object is found by moving forward, not by a lookup.
class ViewCursor
{
public:
    // Holds iterators into the map and no copy of it, so the map has to outlive the cursor and
    // stay unchanged while it is read.
    explicit ViewCursor(const QMap<QString, FsObject> &objects) : m_it(objects.cbegin()), m_end(objects.cend()) {}

    // The object at the path, or an empty one; paths must be asked in ascending order.
    FsObject objectAt(const QString &path)
    {
        // Keys before the path are passed for good. With keys a and c, asking for b stops at c and
        // gives an empty object, and asking for c then finds it; asking for a after that would
        // give an empty object although the key exists.
        while (m_it != m_end && m_it.key() < path)
            ++m_it;
        return m_it != m_end && m_it.key() == path ? m_it.value() : FsObject();
    }

private:
    QMap<QString, FsObject>::const_iterator m_it;
    QMap<QString, FsObject>::const_iterator m_end;
};

// Splits the views' paths into folder and name as QDir::cleanPath gives them. Files of one folder come
// one after another, so each takes the folder text of the one before instead of a copy of its own.
class PathSplitter
{
public:
    void split(const QString &path, QString &folder, QString &name)
    {
        // The slow way, for paths that cleaning may change: "a//b" becomes "a/b", which gives the
        // name "b" and the folder "a/", and the second cleaning takes off the final slash. It
        // leaves m_lastFolder alone, so the next clean path can still share its text.
        if (!isCleanPath(path)) {
            const QString cleaned = QDir::cleanPath(path);
            name = cleaned.section(QLatin1Char('/'), -1);
            folder = cleaned;
            folder.truncate(cleaned.size() - name.size());
            folder = QDir::cleanPath(folder);
            if (folder == QLatin1String("."))
                folder.clear();
            return;
        }
        // Without a slash the index is -1, so mid(0) takes the whole path as the name and the
        // folder is empty. For "docs/a.txt" the index is 4, giving "a.txt" and "docs".
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        name = path.mid(slash + 1);
        const QStringView parent = slash < 0 ? QStringView() : QStringView(path).left(slash);
        // The view is compared without allocating; a new string is made only when the folder
        // changes. The assignment below then shares that string's buffer through Qt's implicit
        // sharing.
        if (parent != m_lastFolder)
            m_lastFolder = parent.toString();
        folder = m_lastFolder;
    }

private:
    QString m_lastFolder;
};

} // namespace

void ISyncher::registerMetaTypes()
{
    // Qt can carry custom argument types through queued connections only once they are registered,
    // so this has to run before such a signal is sent.
    registerSyncActionMetaTypes();
    ErrorCodes::registerMetaType();
    qRegisterMetaType<ISession::SessionState>("ISession::SessionState");
}

Syncher::Syncher(FileObjectDao *fileObjectDao, SyncHistoryDao *historyDao, FileSafeDao *fileSafeDao,
                 FilesafeRI *filesafeRI, SyncSettingsDao *settingsDao, QObject *parent)
    : ISyncher(parent), m_fileObjectDao(fileObjectDao), m_historyDao(historyDao), m_filesafeRI(filesafeRI),
      m_fileSafeDao(fileSafeDao), m_settingsDao(settingsDao),
      m_records(fileObjectDao ? fileObjectDao->database() : nullptr)
{
    qInfo("Syncher::init %p", static_cast<void *>(this));
    ensureExcludePatternsLoaded();
    // The DAO and the remote interface may both be null here: then the records get no database and
    // no session errors are forwarded.
    if (m_filesafeRI && m_filesafeRI->requestSession())
        connect(m_filesafeRI->requestSession(), &ISession::sessionError, this, &Syncher::on_sessionError);
}

Syncher::~Syncher()
{
    // A conflict download still in flight never takes the user's file's place.
    if (!m_conflictDownload.isEmpty())
        QFile::remove(m_conflictDownload);
    // The queue goes first to its deferred owner, so receivers that still hold actions keep valid
    // ones after this object is gone. The stored rows are then released for the setting of the
    // last run.
    releaseExecutionQueue();
    forgetStoredRows();
    qInfo("Syncher::destroy %p", static_cast<void *>(this));
}

void Syncher::releaseExecutionQueue()
{
    // Receivers of syncExecutedAll and callers further up the stack may still hold the actions:
    // they go with the event loop's deferred deletion of their owner.
    if (m_queueOwner) {
        m_queueOwner->actions = std::move(m_executionQueue);
        m_queueOwner->deleteLater();
        m_queueOwner = nullptr;
    }
    // Leaves the queue empty in either case: after the move above, whose source is not guaranteed
    // to be empty, and when there was no owner to take the actions.
    m_executionQueue.clear();
    m_progress.forgetQueue();
    m_nextAction = 0;
    m_currentAction = -1;
    m_replyInWalk = ReplyInWalk::None;
}

void Syncher::requestToStop()
{
    qInfo("Syncher::requestToStop");
    // Only sets the flag and aborts the requests. The analysis ends at its next check of the flag:
    // in the loops, after an event loop pass, or when the server's answer arrives.
    m_stopRequested = true;
    if (m_filesafeRI && m_filesafeRI->requestSession())
        emit m_filesafeRI->requestSession()->abort();
}

void Syncher::on_sessionError(ISession::SessionState errCode, ErrorCode netErrCode)
{
    emit sessionError(errCode, netErrCode);
}

void Syncher::setViews(const SyncState &local, const SyncState &last, const SyncState &remote)
{
    // Copying is cheap, as the views share their contents until one of them changes.
    m_localState = local;
    m_lastState = last;
    m_remoteState = remote;
}

void Syncher::setRun(const SyncSetting &setting, const SyncHistory &history, const FilesafeTO &filesafe)
{
    // The setting has to be in place before keepStoredRows, which passes m_setting on to say whose
    // rows are kept.
    m_setting = setting;
    m_history = history;
    _filesafe = filesafe;
    m_runEnded = false;
    m_progress.clear();
    keepStoredRows();
}

void Syncher::keepStoredRows()
{
    // Only this run writes the pair's rows until it ends.
    if (m_fileObjectDao)
        m_fileObjectDao->keepPathRows(m_setting);
}

void Syncher::forgetStoredRows()
{
    // Uses the current m_setting, so the rows of a pair have to be released before another setting
    // takes its place.
    if (m_fileObjectDao)
        m_fileObjectDao->forgetPathRows(m_setting);
}

// ---- progress and the event loop

void Syncher::emitProgress(bool ok, ProgressInfo::Activity activity, const QString &text, const SyncAction *action)
{
    m_progress.activity = activity;
    m_progress.message = text;
    // Without an action these fields keep what an earlier report put there, until the progress is
    // cleared.
    if (action) {
        m_progress.action = *action;
        m_progress.safeName = action->safeName;
        m_progress.safeType = action->safeType;
        m_progress.remoteDir = action->remoteDir;
        m_progress.localDir = action->localDir;
    }
    emit syncProgress(ok, m_progress);
}

bool Syncher::emitProgressAndProcessEvents(bool ok, ProgressInfo::Activity activity, const QString &text,
                                           const SyncAction *action)
{
    // False tells the caller to return at once: either this object no longer exists, or a stop was
    // requested and its deletion is scheduled. Receivers of the signal and handlers in the event
    // loop can both cause this, so the guard is checked after each.
    QPointer<Syncher> guard(this);
    // A dropped report returns true without running events or looking at the stop flag, which is
    // why long loops test m_stopRequested themselves. The timer is invalid until the first report
    // has gone out, so that one is not held back.
    if (isThrottled(activity) && m_progressTimer.isValid() && m_progressTimer.elapsed() <= kProgressIntervalMs)
        return true;
    emitProgress(ok, activity, text, action);
    if (!guard)
        return false;
    if (!safelyProcessEvents())
        return false;
    if (m_stopRequested) {
        qWarning("Syncher::emitProgressAndProcessEvents: Request to stop Syncher %p from the event loop!",
                 static_cast<void *>(this));
        // Deletion waits for the event loop, so the object is still usable while the calls on the
        // stack return, and a caller can still report the cancellation.
        deleteLater();
        return false;
    }
    // Started after the events were handled, so their time does not count towards the interval.
    // Reports that are not throttled restart it too: a progress report within 50 ms of a "started"
    // report is dropped.
    m_progressTimer.start();
    return true;
}

bool Syncher::safelyProcessEvents()
{
    QPointer<Syncher> guard(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Once the guard is null no member may be touched; even the warning uses none.
    if (!guard) {
        qWarning("Syncher::safelyProcessEvents: Syncher was deleted in the event loop!");
        return false;
    }
    return true;
}

void Syncher::checkErrorCode(ErrorCode code)
{
    qInfo("Syncher::checkErrorCode: errCode=%d", static_cast<int>(code));
    // Other codes are only logged. As a receiver of syncFailed may delete this object, callers
    // need a guard around this call.
    if (code == ERR_NETWORK_FAILURE || code == ERR_UNKNOWN_NETWORK_ERROR || code == ERR_TOO_MANY_REQUESTS) {
        // The receiver may end the series: what the run recorded is on the disk first.
        m_records.commit();
        emit syncFailed(code);
    }
}

// ---- analysis

bool Syncher::syncAnalyze(SyncSetting setting)
{
    qDebug("Syncher::syncAnalyze: syncsetting [s%d]: [%.4s]'%s':'%s' <-> '%s'", setting.id(),
           qUtf8Printable(setting.safeType()), escaped(setting.safeName()).constData(),
           escaped(setting.remoteDir()).constData(), escaped(setting.localDir()).constData());
    qInfo("Syncher::syncAnalyze: syncsetting [s%d]: [%.4s]'%s'", setting.id(), qUtf8Printable(setting.safeType()),
          escaped(setting.safeName()).constData());
    m_history = m_historyDao ? m_historyDao->startSync() : SyncHistory();
    m_runEnded = false;
    m_setting = setting;
    // Comes after m_setting is assigned, since the rows are chosen by it.
    keepStoredRows();
    m_progress.clear();
    m_progress.safeName = setting.safeName();
    m_progress.safeType = setting.safeType();
    // Emptied before anything can fail, so that an analysis which ends early does not leave the
    // views of the run before.
    m_localState = SyncState();
    m_lastState = SyncState();
    m_remoteState = SyncState();
    qInfo("Syncher::syncAnalyze: initiate sync analysis [s%d]: [%.4s]'%s':'%s' <-> '%s'", setting.id(),
          qUtf8Printable(setting.safeType()), escaped(setting.safeName()).constData(),
          escaped(setting.remoteDir()).constData(), escaped(setting.localDir()).constData());
    releaseExecutionQueue();
    // Returning true says only that the analysis was started. Its outcome comes by signal,
    // possibly before this call returns, for instance when the safe is not found. A receiver may
    // have deleted this object by then, so no member is used afterwards.
    analyzeStep1();
    return true;
}

void Syncher::analyzeStep1()
{
    qInfo("Syncher::analyzeStep1");
    const QList<FilesafeTO> safes = m_fileSafeDao->getFileSafes();
    const auto found = std::find_if(safes.cbegin(), safes.cend(),
                                    [this](const FilesafeTO &safe) { return safe.safeId == m_setting.safeId(); });
    // The list holds the safes known locally, and without a match there is no safe id to ask the
    // server about. The analysis ends with an empty action list.
    if (found == safes.cend()) {
        qWarning("Syncher::analyzeStep1: filesafe [%.4s]'%s' not found", qUtf8Printable(m_setting.safeType()),
                 escaped(m_setting.safeName()).constData());
        emit syncAnalyzed(false, QStringLiteral("FileSafe does not exists."), QList<SyncAction>());
        return;
    }
    _filesafe = *found;
    qInfo("Syncher::analyzeStep1: filesafe [id:%s,type:%.4s]'%s' access mode: '%s'",
          escaped(_filesafe.safeId).constData(), escaped(_filesafe.safeType).constData(),
          escaped(_filesafe.safeName).constData(), qUtf8Printable(_filesafe.access));
    qInfo("Syncher::analyzeStep1: filesafe [id:%s,type:%.4s]'%s' remote last event/mod: %s/%s setting: local last "
          "event: %s",
          escaped(_filesafe.safeId).constData(), escaped(_filesafe.safeType).constData(),
          escaped(_filesafe.safeName).constData(), qUtf8Printable(_filesafe.lastMod), qUtf8Printable(_filesafe.lastMod),
          qUtf8Printable(m_setting.syncedLastEvent()));

    // An empty synced last event marks a run that failed or stopped, and a safe without any event
    // has nothing to compare: both are listed again, or remote changes would go unseen.
    const bool unchanged = !_filesafe.lastMod.isEmpty() && _filesafe.lastMod == m_setting.syncedLastEvent();
    // With a lastMod of "17" and a synced last event of "17" no listing is requested; if either is
    // empty, or they read "18" and "17", the request is sent.
    if (!unchanged) {
        emitProgress(true, ProgressInfo::Activity_GetRemoteObjects_Started,
                     QStringLiteral("Get filesafe information..."), nullptr);
        // The run continues in on_analyzeStep2 when the answer arrives; until then this function
        // has nothing further to compare and returns after the report below.
        m_filesafeRI->getObjects(_filesafe.safeId, m_setting.remoteDir(), 0, QStringLiteral("any"),
                                 Callback<FilesafeObjectsTO>(this, &Syncher::on_analyzeStep2));
        emitProgress(true, ProgressInfo::Activity_GetRemoteObjects_Started, QStringLiteral("Get remote information..."),
                     nullptr);
        return;
    }
    m_progress.currentProgressValue = 0;
    m_progress.fileCount = 0;
    m_progress.folderCount = 0;
    m_progress.remoteFileCount = 0;
    m_progress.remoteFolderCount = 0;
    QPointer<Syncher> guard(this);
    SyncState last;
    // False can also mean that the object was deleted during event processing, so the guard
    // decides whether a signal can still be sent.
    if (!collectLastStatus(last)) {
        if (guard)
            emit syncFailed(ERR_LOCAL_DATA);
        return;
    }
    // With no event since the last run, the stored state also stands for the server's side. The
    // comparison then finds no remote difference, and only local changes lead to transfers.
    m_remoteState = last;
    m_lastState = last;
    collectRemainingViews();
}

SyncAction Syncher::finishedAction(SyncAction::ActionType type, SyncAction::ActionStatus status, const QString &message,
                                   const FsObject *object) const
{
    // Makes an action that is already over and only carries a result to the receivers, for
    // failures that concern the whole run and not a planned step. The object is optional; one
    // without a path is left out.
    SyncAction action;
    action.shoid = action.tempId;
    action.actionType = type;
    action.setSetting(m_setting);
    if (object && object->hasPath())
        action.setObject(*object);
    action.setResult(status, message, QString());
    return action;
}

void Syncher::on_analyzeStep2(const Result<FilesafeObjectsTO> &result)
{
    qInfo("Syncher::on_analyzeStep2");
    QPointer<Syncher> guard(this);
    // May emit syncFailed for network errors, and a receiver may delete this object in answer;
    // hence the check straight after. If the object survives, the failure is still reported below
    // through syncAnalyzed.
    checkErrorCode(result.errorCode());
    if (!guard)
        return;
    if (m_stopRequested) {
        canceledSync();
        return;
    }
    const FilesafeObjectsTO &listed = result.value();
    qInfo("Syncher::on_analyzeStep2: %lld objects", static_cast<long long>(listed.count()));
    m_progress.countRemoteObjects(listed);

    if (result.errorCode() != ERR_NONE) {
        if (!emitProgressAndProcessEvents(false, ProgressInfo::Activity_GetRemoteObjects_Finished,
                                          QStringLiteral("Received remote information"), nullptr))
            return;
        qWarning("Syncher::on_analyzeStep2: Failed to analyze this sync setting: %s", qUtf8Printable(result.message()));
        SyncAction failed;
        // Only "not found" means that the remote folder itself is gone: this is stored in the
        // settings and reported as a Resolve action. Other failures say nothing about the folder,
        // so they leave its state alone and give a NoAction entry.
        if (result.errorCode() == ERR_NOT_FOUND) {
            m_settingsDao->updateRemoteState(m_setting.id(), SyncSetting::RemoteDeleted);
            qDebug("Syncher::on_analyzeStep2: Got ERR_NOT_FOUND, will report as failed Resolve action");
            failed =
                finishedAction(SyncAction::Resolve, SyncAction::ERR_GET_FILESFE_OBJECTS, result.message(), nullptr);
            updateSyncState(&failed);
        } else {
            failed =
                finishedAction(SyncAction::NoAction, SyncAction::ERR_GET_FILESFE_OBJECTS, result.message(), nullptr);
        }
        // The failed action is sent twice, with the progress and as the sole entry of the result.
        // The second is left out when the first ended in deletion or a stop.
        if (emitProgressAndProcessEvents(false, ProgressInfo::Activity_Error_Canceled, result.message(), &failed))
            emit syncAnalyzed(false, result.message(), QList<SyncAction>{failed});
        return;
    }

    if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_GetRemoteObjects_Finished,
                                      QStringLiteral("Received remote information"), nullptr))
        return;
    m_settingsDao->updateRemoteState(m_setting.id(), SyncSetting::RemoteExists);
    // The counters start again at zero because the loop below counts the objects it takes, one by
    // one.
    m_progress.currentProgressValue = 0;
    m_progress.fileCount = 0;
    m_progress.folderCount = 0;
    m_progress.remoteFileCount = 0;
    m_progress.remoteFolderCount = 0;
    if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_CollectStatusInfo_Started,
                                      QStringLiteral("Load remote status ..."), nullptr))
        return;

    // Cleaned so that "/docs/" and "/docs" compare alike. For "/" each object lies below the base,
    // so the folder test is left out and only the leading slash is removed from the keys.
    const QString remoteFolder = QDir::cleanPath(m_setting.remoteDir());
    const bool underRoot = remoteFolder == QLatin1String("/");
    // A path with "." or ".." parts could reach outside the local folder: the whole list is refused
    // as for an object outside the remote folder.
    if (!listed.uncleanPaths.isEmpty()) {
        RemoteObjectRecord unclean;
        // One path is enough to name in the message. No object has been built for it, so an empty
        // one is passed along.
        unclean.path = listed.uncleanPaths.first();
        refuseObjectOutsideBase(unclean, FsObject());
        return;
    }
    QMap<QString, FsObject> remoteObjects;
    for (const RemoteObjectRecord &record : listed.objects) {
        if (m_stopRequested) {
            canceledSync();
            return;
        }
        FsObject object = record.toFsObject();
        // The listing can contain the base folder itself: for the remote folder "/docs" a record
        // "docs" becomes "/docs" and matches. It is no entry of the view, whose keys lie below the
        // base, but its id is kept in the database and in the setting of this run.
        if (QDir::cleanPath(QLatin1Char('/') + record.path) == remoteFolder) {
            if (object.objectId() != m_setting.rootFolderId()) {
                m_settingsDao->updateRootFolderId(m_setting.id(), object.objectId());
                m_setting.setRootFolderId(object.objectId());
            }
            continue;
        }
        // A single such record refuses the whole listing. Leaving out just that record would make
        // its path look absent on the server.
        if (!record.hasCleanPath() || (!underRoot && !object.isInFolder(m_setting.remoteDir()))) {
            refuseObjectOutsideBase(record, object);
            return;
        }
        // Under the root the key is the record's path without its leading slash, so "/a/b" becomes
        // "a/b".
        QString key = underRoot ? record.path : object.path();
        if (underRoot && key.startsWith(QLatin1Char('/')))
            key.remove(0, 1);
        // The views are matched by plain string comparison. An "é" stored as one character and one
        // stored as "e" plus a combining accent would otherwise count as two paths, one missing on
        // each side.
        key = key.normalized(QString::NormalizationForm_C);
        // Built anew so that the object's own path equals its key. When two records normalise to
        // the same key, the later one replaces the earlier.
        remoteObjects.insert(key,
                             FsObject(object.objectId(), key, object.size(), object.localMtime(), object.remoteMtime(),
                                      object.access(), object.type(), object.checksum(), object.parentId()));
        m_progress.currentProgressValue = static_cast<qint32>(remoteObjects.size());
        if (object.isFile()) {
            ++m_progress.fileCount;
            ++m_progress.remoteFileCount;
        } else if (object.isDir()) {
            ++m_progress.folderCount;
            ++m_progress.remoteFolderCount;
        }
        m_progress.currentName = key.section(QLatin1Char('/'), -1);
        m_progress.currentDir = key;
        if (!guard)
            return;
        if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_CollectStatusInfo_Progress,
                                          QStringLiteral("Load remote status ..."), nullptr))
            return;
    }
    // Set only after the whole listing has passed the checks, so a refused or stopped run leaves
    // no partial remote view.
    m_remoteState = SyncState(std::move(remoteObjects));
    SyncState last;
    if (!collectLastStatus(last)) {
        if (guard)
            emit syncFailed(ERR_LOCAL_DATA);
        return;
    }
    m_lastState = last;
    collectRemainingViews();
}

void Syncher::refuseObjectOutsideBase(const RemoteObjectRecord &record, const FsObject &object)
{
    const QString text =
        QStringLiteral("Object path '%1' is not below base path '%2'").arg(record.path, m_setting.remoteDir());
    qWarning("Syncher:on_analyzeStep2Finished: %s", escaped(text).constData());
    // Carries the path just as the server listed it, so that the report shows what was refused,
    // even when the object passed in is empty.
    const FsObject named(object.objectId(), record.path, object.size(), object.localMtime(), object.remoteMtime(),
                         object.access(), object.type(), object.checksum(), QString());
    SyncAction refused = finishedAction(SyncAction::NoAction, SyncAction::ERR_OBJECT_NOT_IN_BASE, text, &named);
    if (emitProgressAndProcessEvents(false, ProgressInfo::Activity_Error_Canceled, text, &refused))
        emit syncAnalyzed(false, text, QList<SyncAction>{refused});
}

void Syncher::collectRemainingViews()
{
    QPointer<Syncher> guard(this);
    SyncState local;
    // False covers a scan that could not be used as well as the deletion of this object, and only
    // in the first case is there something left to emit from.
    if (!collectLocalStatus(local)) {
        if (guard)
            emit syncFailed(ERR_LOCAL_SCAN);
        return;
    }
    // Local copies, cheap because they share contents. They stay valid on this stack while the
    // calls below run the event loop, whatever happens to the members meanwhile.
    const SyncState last = m_lastState;
    const SyncState remote = m_remoteState;
    collectStatusInfoFinished(local, last, remote);
}

QString Syncher::localScanBase() const
{
    // The final slash makes the scan give keys below the folder: for "/data/docs/" a file is
    // "a.txt", while "/data/docs" would give "docs/a.txt" and match no stored or remote key.
    QString base = QDir::fromNativeSeparators(m_setting.localDir());
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

bool Syncher::collectLastStatus(SyncState &view)
{
    // The local folder is scanned meanwhile on another thread. The folder of an encrypted setting
    // waits for the check of its drive daemon, so it is scanned in place later.
    m_localScan.reset();
    if (!m_setting.isEncrypted())
        m_localScan = LocalScanJob::start(localScanBase());
    qDebug("Syncher::collectLastStatus: Before call to emitProgressAndProcessEvents() ok: true");
    // This runs after the scan was started, so the time spent on events and on loading the stored
    // state overlaps with the scan.
    if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_CollectStatusInfo_Progress,
                                      QStringLiteral("Load last status ..."), nullptr))
        return false;
    bool loaded = false;
    // The flag tells an empty result from a failed one: a pair that was never synchronised has no
    // rows and still loads well.
    QMap<QString, FsObject> objects = m_fileObjectDao->loadInPathOrder(m_setting, &loaded);
    // Without the stored state every local file would look new and every remote one unknown.
    if (!loaded) {
        qWarning("Syncher::collectLastStatus: the stored state could not be loaded");
        return false;
    }
    view = SyncState(std::move(objects));
    // The general counters show the view loaded last, while lastFileCount and lastFolderCount keep
    // these numbers for the rest of the run.
    m_progress.fileCount = m_progress.lastFileCount = view.countFiles();
    m_progress.folderCount = m_progress.lastFolderCount = view.countDirs();
    return true;
}

bool Syncher::collectLocalStatus(SyncState &view)
{
    qDebug("Syncher::collectLocalStatus: Before call to emitProgressAndProcessEvents() ok: true");
    if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_CollectStatusInfo_Progress,
                                      QStringLiteral("Load local status ..."), nullptr))
        return false;
    // The local folder of an encrypted setting is the drive its daemon serves: without the daemon
    // it looks empty, and an empty view would plan the deletion of everything on the server.
    if (m_setting.isEncrypted() && m_daemonProbe && !m_daemonProbe(m_setting)) {
        qWarning("Syncher::collectLocalStatus error: the drive daemon of the setting does not run");
        return false;
    }
    // A change of the local encryption that is under way, or was cut short and not yet put right,
    // leaves the folder half moved: it may look emptied.
    if (ConversionJournal::isPending(m_setting.id())) {
        // Reading the half-moved folder would make files look deleted locally, so the run fails
        // before it scans.
        qWarning("Syncher::collectLocalStatus error: a change of the setting's local encryption is not complete");
        return false;
    }
    QPointer<Syncher> guard(this);
    const QString base = localScanBase();
    SyncState::ScanResult scanned;
    // Taken out of the member so that this function's own reference keeps the job alive, even if
    // this object is deleted while the result is awaited.
    const std::shared_ptr<LocalScanJob> started = std::move(m_localScan);
    m_localScan.reset();
    // Events have run since the scan began, and it counts only if it covers the folder still set.
    // Otherwise, and for encrypted settings, the folder is scanned here.
    if (started && started->basePath() == base) {
        if (!started->take(QPointer<QObject>(this), scanned))
            return false;
    } else {
        scanned = SyncState::scan(base);
    }
    // A scan in place can poll events as well, so the object may be gone by now.
    if (!guard)
        return false;
    // A view that is not whole must not be compared: entries of a folder that could not be listed
    // would look like local deletions.
    if (!scanned.ok) {
        qWarning("Syncher::collectLocalStatus error: the local folder could not be read");
        return false;
    }
    m_setting.setLocalSize(scanned.totalSize);
    qInfo("Syncher::collectLocalStatus total size (bytes): %lld", static_cast<long long>(scanned.totalSize));
    view = scanned.state;
    m_progress.fileCount = m_progress.localFileCount = view.countFiles();
    m_progress.folderCount = m_progress.localFolderCount = view.countDirs();
    return true;
}

void Syncher::collectStatusInfoFinished(const SyncState &local, const SyncState &last, const SyncState &remote)
{
    qInfo("Syncher::collectStatusInfoFinished: local current: %d last: %d remote: %d", local.size(), last.size(),
          remote.size());
    if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_CollectStatusInfo_Finished,
                                      QStringLiteral("Objects status loaded."), nullptr))
        return;
    if (m_stopRequested) {
        canceledSync();
        return;
    }
    QPointer<Syncher> guard(this);
    QList<SyncAction> actions;
    if (!buildSyncActions(local, last, remote, actions)) {
        // Only a stop is still to be reported here. A lack of disk space has already sent
        // syncFailed, and after deletion there is nothing to report from.
        if (guard && m_stopRequested)
            canceledSync();
        return;
    }
    if (m_stopRequested) {
        canceledSync();
        return;
    }
    // The actions go out with a false result, so receivers can show what was planned although the
    // run is refused.
    if (MailInSyncUtil::checkForRemoteWriteActions(m_appConfig, m_setting, actions)) {
        MailInSyncUtil::showProhibitedNotice();
        // The guard is asked again because the object may have been deleted while the notice was
        // shown.
        if (guard)
            emit syncAnalyzed(false, QStringLiteral("Local changes in Mail-In safe are not allowed"), actions);
        return;
    }
    // Refuses the run as a whole, in the same way as above: the list is handed over together with
    // a false result.
    if (checkIVListUpload(actions)) {
        if (guard)
            emit syncAnalyzed(false, QStringLiteral(".iv_list found"), actions);
        return;
    }
    // Comes last, since a receiver may delete this object or start another analysis from inside
    // the signal.
    emit syncAnalyzed(true, QString(), actions);
}

bool Syncher::buildSyncActions(const SyncState &local, const SyncState &last, const SyncState &remote,
                               QList<SyncAction> &actions)
{
    // planActions and detectMovesAndRenames read the views from the members, so they have to be
    // set before either runs.
    m_localState = local;
    m_lastState = last;
    m_remoteState = remote;
    m_silentExclusions = ExclusionMatcher(silentExcludePatterns);
    // Ascending, so that a run repeats exactly.
    const QStringList paths = unitedPaths(local.objects(), last.objects(), remote.objects());
    qInfo("Syncher::buildSyncActions: syncsetting[s%d]: # of paths: %lld", m_setting.id(),
          static_cast<long long>(paths.size()));
    if (m_setting.isEncrypted() && !paths.isEmpty())
        PathEncryptor(m_setting).tryToCleanup(paths);

    m_progress.currentProgressValue = 0;
    m_progress.maxProgressValue = static_cast<qint32>(paths.size());
    if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_BuildSyncActions_Started,
                                      QStringLiteral("Build to do list ..."), nullptr))
        return false;
    QStringList deletedFolders;
    QPointer<Syncher> guard(this);
    // Planning already records changes of the stored state, and these are bracketed by begin and
    // commit. The commit also follows a stopped planning, so that what was recorded up to then is
    // kept; it is skipped only when this object is gone.
    m_records.begin();
    const bool planned = planActions(paths, actions, deletedFolders);
    if (!guard)
        return false;
    m_records.commit();
    if (!planned)
        return false;
    // These passes work on the complete plan, as they relate actions of different paths to each
    // other: an upload to a folder planned for deletion, or a deletion and an upload that form one
    // move. Sorting comes after them, so it orders the actions in their final form.
    failUploadsToDeletedFolders(actions, deletedFolders);
    detectMovesAndRenames(paths, actions);
    SyncAction::sortForExecution(actions);
    checkSafeQuota(actions);

    const int diskCode = checkLocalDisk(m_progress.plannedUploadGrowth);
    if (!guard)
        return false;
    // Any result other than Allocatable ends the run here, with the code itself passed on as the
    // error.
    if (diskCode != StorageUtil::Allocatable) {
        qWarning("Syncher::buildSyncActions: cancel operation as not enough disk space is available or other storage "
                 "issue on disk");
        // The scheduler may start the next setting from inside this emission: nothing is touched after it.
        emit syncFailed(static_cast<ErrorCode>(diskCode));
        return false;
    }
    logActionCounts(actions);
    m_progress.countActions(actions);
    return emitProgressAndProcessEvents(true, ProgressInfo::Activity_BuildSyncActions_Finished,
                                        QStringLiteral("To do list built."), nullptr);
}

bool Syncher::planActions(const QStringList &paths, QList<SyncAction> &actions, QStringList &deletedFolders)
{
    // Room for an action per path: growing the list would copy every action made so far. Each action
    // is made in its place in the list, and the list's fresh memory is faulted in by huge pages.
    actions.reserve(actions.size() + paths.size());
    LargePages::prefer(actions.data() + actions.size(),
                       size_t(actions.capacity() - actions.size()) * sizeof(SyncAction));
    // The paths come in the views' own order: each view is read by a cursor instead of a lookup.
    ViewCursor localObjects(m_localState.objects());
    ViewCursor lastObjects(m_lastState.objects());
    ViewCursor remoteObjects(m_remoteState.objects());
    PathSplitter splitter;
    LinkedPaths links(m_setting.localDir(), m_localState);
    // Most actions have one of a few reasons: they share one text each instead of a copy apiece.
    QSet<QString> reasons;
    QString folder;
    QString name;
    for (const QString &path : std::as_const(paths)) {
        // Tested for each path, since a throttled progress report returns without looking at the
        // flag.
        if (m_stopRequested)
            return false;
        splitter.split(path, folder, name);
        m_progress.currentName = name;
        if (!emitProgressAndProcessEvents(true, ProgressInfo::Activity_BuildSyncActions_Progress,
                                          QStringLiteral("Build to do list ..."), nullptr))
            return false;
        ++m_progress.currentProgressValue;
        // The three cursors are asked for the same path in step, which keeps each of them in
        // ascending order. A side without the path gives an empty object.
        SynchronizedFile file(path, localObjects.objectAt(path), lastObjects.objectAt(path),
                              remoteObjects.objectAt(path));
        // The reference is valid only until the list grows or this element is removed, so it is
        // not used beyond this round.
        SyncAction &action = actions.emplaceBack();
        prepareAction(action, file, name, folder);
        if (!defineSyncAction(action, file)) {
            // Takes back the place just made, so that paths without a usable action leave no
            // entry. The reserved room stays and serves the next path.
            actions.removeLast();
            continue;
        }
        // Comes before the checks and the dispatch below, so that a refused action is already a
        // NoAction when its type is looked at and no folder is noted for deletion.
        refuseBehindLink(action, file, links);
        action.checkActionSet(file);
        // Inserting a text the set already holds returns the element stored first. A thousand
        // actions with an equal reason thus share one buffer.
        action.reason = *reasons.insert(action.reason);
        if (action.actionType == SyncAction::UpdateSyncState || action.actionType == SyncAction::RemoveSyncState) {
            // Such actions change only the stored state and are carried out at once. Working on a
            // copy keeps whatever updateSyncState writes into the action out of the planned list.
            SyncAction recorded(action);
            updateSyncState(&recorded);
        } else if (action.actionType == SyncAction::DeleteLocalDir) {
            // Noted for failUploadsToDeletedFolders, which needs the complete list and so runs
            // after the loop.
            deletedFolders << action.localFilePath();
        }
    }
    return true;
}

void Syncher::refuseBehindLink(SyncAction &action, const SynchronizedFile &file, LinkedPaths &links) const
{
    // Only what would write on either side is refused: stored rows of a path gone on both sides may go.
    switch (action.actionType) {
    case SyncAction::ActionUndefined:
    case SyncAction::NoAction:
    case SyncAction::RemoveSyncState:
    case SyncAction::Resolve:
        return;
    default:
        break;
    }
    // A path the scan found needs no test. Only one absent locally may be hidden behind a link,
    // and testing that last avoids the walk along its folders for the others.
    if (file.local.hasPath() || !links.leadsThroughLink(file.path))
        return;
    // What lies behind the link is not the user's synchronised folder: nothing is written there, and
    // its absence from the scan is no local deletion.
    action.setAction(SyncAction::NoAction, SyncAction::WARN_SKIPPED, QStringLiteral("(X) skip (symbolic link)"));
    qWarning("Syncher::buildSyncActions: the local path runs through a symbolic link");
    qDebug("Syncher::buildSyncActions: the local path runs through a symbolic link: '%s'",
           escaped(action.relativePath()).constData());
}

int Syncher::checkLocalDisk(qint64 needed) const
{
    // For an encrypted setting the space is taken where the encrypted files lie, not in the folder
    // through which they are seen.
    const QString path = m_setting.isEncrypted() ? m_setting.encryptedLocalDir() : m_setting.localDir();
    // A probe, when set, supplies the volume's data for the same check, instead of having
    // canAllocate look it up.
    if (m_volumeProbe)
        return StorageUtil::canAllocate(needed, path, m_volumeProbe(path), true);
    return StorageUtil::canAllocate(needed, path, true);
}

void Syncher::prepareAction(SyncAction &action, const SynchronizedFile &file, const QString &name,
                            const QString &folder) const
{
    action.actionType = SyncAction::ActionUndefined;
    action.status = SyncAction::STATUS_UNDEFINED;
    action.name = name;
    action.dirPath = folder;
    action.setSetting(m_setting);
    if (file.local.hasPath()) {
        action.localSize = file.local.size();
        action.localChecksum = file.local.checksum();
        action.localMtime = file.local.localMtime();
        // The stored id serves while the server has no object here. If the remote side exists, its
        // id replaces this one further down.
        if (file.last.hasPath())
            action.objectId = file.last.objectId();
    } else {
        // Tells an absent file from an empty one, whose size is 0. The remote side uses the same
        // mark.
        action.localSize = -1;
    }
    if (file.remote.hasPath()) {
        action.remoteSize = file.remote.size();
        action.remoteChecksum = file.remote.checksum();
        action.access = file.remote.access();
        action.remoteMtime = file.remote.remoteMtime();
        action.objectId = file.remote.objectId();
    } else {
        action.remoteSize = -1;
    }
}

bool Syncher::defineSyncAction(SyncAction &action, SynchronizedFile &file) const
{
    if (file.isEmpty()) {
        qDebug("Syncher::defineSyncAction: No status information for: %s", escaped(action.relativePath()).constData());
        qWarning("Syncher::defineSyncAction: No status information");
        return false;
    }
    const int types = file.checkTypes(action);
    // For a result of 0 the action is kept as checkTypes left it and no comparison follows.
    if (types == 0)
        return true;
    if (!file.defineSyncAction(action, m_silentExclusions, m_setting)) {
        qWarning("Syncher::defineSyncAction: Action undef, skipping.");
        qDebug("Syncher::defineSyncAction: Action undef for %s, skipping.", escaped(action.relativePath()).constData());
        return false;
    }
    // Only a result of 1 keeps the compared action in the plan; for other values the caller
    // removes it again.
    return types == 1;
}

void Syncher::detectMovesAndRenames(const QStringList &paths, QList<SyncAction> &actions)
{
    try {
        MoveRename moveRename;
        // Folder moves are looked for only when at least one file move was found; otherwise the
        // plan stays as it is.
        if (moveRename.findFileMoves(actions) <= 0)
            return;
        QStringList valid;
        for (const QString &path : paths) {
            // Silently excluded paths get no part in this: a leftover of that kind should not
            // decide whether a folder counts as moved.
            if (m_silentExclusions.isPathValid(path))
                valid << path;
        }
        std::sort(valid.begin(), valid.end());
        moveRename.findFolderMoves(actions, m_lastState, valid);
    } catch (const std::runtime_error &error) {
        // Finding moves is an improvement, not a condition: on such an error the plan goes on with
        // the actions as they stand. Exceptions of other types are not caught here.
        qWarning("Syncher::detectMovesAndRenames: %s", error.what());
    }
}

void Syncher::logActionCounts(const QList<SyncAction> &actions) const
{
    int noAction = 0, undefined = 0, resolve = 0, statusUndefined = 0, skipped = 0, excluded = 0, tooLong = 0,
        warnings = 0, errors = 0;
    for (const SyncAction &action : actions) {
        // Each comparison adds 0 or 1. The counts overlap and need not sum up to the total: a
        // NoAction with WARN_FILE_NAME_TOO_LONG raises both noAction and tooLong.
        noAction += action.actionType == SyncAction::NoAction;
        undefined += action.actionType == SyncAction::ActionUndefined;
        resolve += action.actionType == SyncAction::Resolve;
        statusUndefined += action.status == SyncAction::STATUS_UNDEFINED;
        skipped += action.skipped;
        excluded += action.status == SyncAction::WARN_EXCLUDED_BY_NAME;
        tooLong +=
            action.status == SyncAction::WARN_FILE_NAME_TOO_LONG || action.status == SyncAction::WARN_DIR_NAME_TOO_LONG;
        warnings += action.isWarning();
        errors += action.isError();
    }
    qInfo("Syncher::buildSyncActions: actions total:%lld noaction:%d act_undef:%d conflicts:%d to_resolve:%d "
          "st_undef:%d st_skipped:%d st_excluded:%d st_nametoolong:%d st_warn:%d st_error:%d ",
          static_cast<long long>(actions.size()), noAction, undefined, 0, resolve, statusUndefined, skipped, excluded,
          tooLong, warnings, errors);
    if (undefined > 0)
        qWarning("Syncher::buildSyncActions: Unable to find a sync action for some objects (%d)", undefined);
}
