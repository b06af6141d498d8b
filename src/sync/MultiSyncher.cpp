/*
 * Runs sync settings in series: the settings are queued, one syncher is created, the list of safes
 * is refreshed where possible, and then the settings are taken off the queue one at a time. A
 * setting passes through analysis, a check for mass deletions and execution, and its result
 * handler starts the next one until the queue is empty. The syncher pointer marks a running
 * series, and a counter raised for each new series exposes late callbacks. Signals and the
 * deletion prompt can run code that stops or restarts a series, so state read before them may be
 * stale afterwards.
 */
#include "MultiSyncher.h"

#include <QTimer>

#include "AppConfig.h"
#include "ClientConfig.h"
#include "FileSafeDao.h"
#include "IDeletionPrompt.h"
#include "IFileSystemDriverManager.h"
#include "ISyncherFactory.h"
#include "Request.h"
#include "SafeConversionFlag.h"
#include "StorageUtil.h"
#include "StringUtil.h"
#include "SyncSettingsDao.h"

namespace {

// From this many planned remote file deletions on, the user is asked first.
constexpr int deletionsToConfirm = 50;
// At most this many settings are examined in one search for the next setting.
constexpr int maxSettingPasses = 10000;
constexpr int defaultSyncIntervalMinutes = 15;

const char *yesNo(bool value)
{
    return value ? "yes" : "no";
}

int countErrors(const QList<SyncAction> &actions)
{
    int errors = 0;
    for (const SyncAction &action : actions)
        errors += action.isError() ? 1 : 0;
    return errors;
}

// Without a client config, encryption counts as not forced.
bool isEncryptionForced()
{
    ClientConfig *config = ClientConfig::instance();
    return config && config->isForceEncryption();
}

} // namespace

// Values out of range are replaced, not clamped: a stored 3 or 600 yields 15, while 5 and 480
// themselves are accepted. Without a config or its settings object the result is 15 as well.
int MultiSyncher::storedSyncIntervalMinutes()
{
    ClientConfig *config = ClientConfig::instance();
    IAppConfig *settings = config ? config->appConfig() : nullptr;
    if (!settings)
        return defaultSyncIntervalMinutes;
    bool ok = false;
    const int minutes = settings->value(QStringLiteral("app/sync_interval_minutes"), true).toInt(&ok);
    // A damaged value must not make the timer fire every second, nor stop it.
    if (!ok || minutes < minSyncIntervalMinutes || minutes > maxSyncIntervalMinutes)
        return defaultSyncIntervalMinutes;
    return minutes;
}

// The objects passed in are kept as plain pointers and not deleted here, so they must stay valid
// for as long as the scheduler uses them.
MultiSyncher::MultiSyncher(ISyncherFactory *factory, FileObjectDao *fileObjectDao, SyncHistoryDao *historyDao,
                           IFileSystemDriverManager *driverManager, FileSafeDao *fileSafeDao, FilesafeRI *filesafeRI,
                           SyncSettingsDao *settingsDao, QObject *parent)
    : QObject(parent), m_fileObjectDao(fileObjectDao), m_historyDao(historyDao), m_filesafeRI(filesafeRI),
      m_driverManager(driverManager), m_fileSafeDao(fileSafeDao), m_factory(factory), m_settingsDao(settingsDao),
      m_settings(settingsDao)
{
    // Done before a syncher is connected, because queued connections carry only argument types
    // known to Qt's meta-type system.
    ISyncher::registerMetaTypes();
    qInfo("MultiSyncher::MultiSyncher: init");
}

MultiSyncher::~MultiSyncher()
{
    // The syncher is a child of the scheduler; it must not report into a half-destroyed object.
    if (m_syncher)
        disconnect(m_syncher.data(), nullptr, this, nullptr);
}

// The result -1 means that no timer exists, as before the first login and after a logout.
int MultiSyncher::syncTimerInterval() const
{
    return m_syncTimer ? m_syncTimer->interval() : -1;
}

bool MultiSyncher::isSyncTimerActive() const
{
    return m_syncTimer && m_syncTimer->isActive();
}

// Timer and automatic synchronisation

void MultiSyncher::loggedIn(bool firstTime)
{
    qInfo() << "MultiSyncher::loggedIn firstTime:" << firstTime;
    if (m_syncTimer) {
        // A login without a logout in between keeps one timer.
        m_syncTimer->stop();
        m_syncTimer->deleteLater();
    }
    m_syncTimer = new QTimer(this);
    m_syncTimer->setSingleShot(false);
    // A timer run takes in the automatic settings anyway, so ids still waiting from the wizard are
    // dropped. That also returns on_daemonStatusChanged to its normal handling, which is held back
    // while such ids exist.
    connect(m_syncTimer, &QTimer::timeout, this, [this]() {
        m_wizardPendingIds.clear();
        startAutoSync(0);
    });
    // After an ordinary login the timer fires after one second, and startAutoSync then stretches
    // the interval to the stored one. After a first login the timer exists but stays stopped until
    // setSyncTimer is called, for example through startWizardSync.
    if (!firstTime)
        setSyncTimer(1);
    else
        qInfo("MultiSyncher::loggedIn auto sync is delayed until new safes are added from the wizard");
}

// Calling start on a running timer begins its interval anew. The argument is in seconds and the
// timer counts milliseconds: 15 minutes arrive as 900 and become 900000. Without a timer, or with
// zero or less, nothing changes.
void MultiSyncher::setSyncTimer(int seconds)
{
    if (!m_syncTimer || seconds <= 0)
        return;
    if (seconds < 60)
        qInfo() << "MultiSyncher::setSyncTimer: restart sync timer" << seconds << "s";
    else
        qInfo() << "MultiSyncher::setSyncTimer: restart sync timer" << seconds / 60 << "m";
    m_syncTimer->start(seconds * 1000);
}

void MultiSyncher::setSynchronize(bool synchronize)
{
    if (synchronize != m_synchronize) {
        if (synchronize)
            qInfo("MultiSyncher::setSynchronize: Automatic synchronization allowed on current WiFi.");
        else
            qInfo("MultiSyncher::setSynchronize: Automatic synchronization forbidden on current WiFi.");
    }
    m_synchronize = synchronize;
}

void MultiSyncher::startAutoSync(int syncSettingId)
{
    // Every automatic start restarts the interval, also one that goes no further.
    setSyncTimer(storedSyncIntervalMinutes() * 60);
    // Giving up here leaves the automatic/manual flags as they were and emits no signal. The timer
    // restarted above makes the next attempt after a full interval.
    if (Request::isDelayActive() || isSafeConversionActive()) {
        qInfo("MultiSyncher::startAutoSync: AUTO SYNC DELAYED");
        return;
    }
    qInfo("MultiSyncher::startAutoSync: started");
    // The last kind of start is kept beside the current one so that endSeriesWithoutSafeList can
    // recognise an automatic series that follows a manual one.
    m_previousSyncWasAuto = m_currentSyncIsAuto;
    m_currentSyncIsAuto = true;
    // A setting built from the bare id is enough, since nextSyncSettingAnalyze uses the id of a
    // queued entry to read the stored setting again.
    if (syncSettingId != 0)
        startSyncOf({SyncSetting(syncSettingId)});
    else
        startSyncOf(m_settings->getAutoSyncSettings());
}

// Unlike startAutoSync, a manual start is not put off by a request delay or a safe conversion. In
// that state canRefreshSafes merely makes the series work with the safes already stored.
void MultiSyncher::startSync(int syncSettingId)
{
    m_previousSyncWasAuto = m_currentSyncIsAuto;
    m_currentSyncIsAuto = false;
    startSyncOf({m_settings->getSetting(syncSettingId)});
}

void MultiSyncher::startFullSync()
{
    m_previousSyncWasAuto = m_currentSyncIsAuto;
    m_currentSyncIsAuto = false;
    startSyncOf(m_settings->getSettings());
}

void MultiSyncher::startWizardSync()
{
    // Mode 0 is the automatic mode. These settings are encrypted, and mustSkip passes over them
    // while their daemon is not running, so their ids are remembered and on_daemonStatusChanged
    // can start them as their daemons come up.
    for (const SyncSetting &setting : m_settings->getEncryptedSettings()) {
        if (setting.mode() == 0)
            m_wizardPendingIds.append(setting.id());
    }
    qInfo() << "MultiSyncher::startWizardSync encrypted ssIds to auto sync:" << m_wizardPendingIds;
    startAutoSync(0);
}

// Starting a series

void MultiSyncher::startSyncOf(QList<SyncSetting> settings)
{
    qInfo() << "MultiSyncher::startSyncOf " << settings.size() << "sync settings, isSyncing:" << isSyncing();
    if (settings.isEmpty())
        return;
    // There is one syncher at a time: settings asked for during a series join its queue, and no
    // second syncStarted is emitted for them.
    if (isSyncing()) {
        for (const SyncSetting &setting : settings)
            addToCurrentSync(setting);
        return;
    }
    m_queue = settings;
    // Raised before the list is requested, so the callback carries the number of its own series.
    // If series 4 is stopped and series 5 starts before the list arrives, the 4 no longer matches
    // and the list is dropped.
    const quint64 series = ++m_series;
    m_syncher =
        m_factory->createSyncher(m_fileObjectDao, m_historyDao, m_fileSafeDao, m_filesafeRI, m_settingsDao, this);
    emit syncStarted();
    if (canRefreshSafes()) {
        // The answer comes in through the same slot that the other branch calls directly, so both
        // ways continue in on_getFilesafesForStartSync.
        m_fileSafeDao->fetchFileSafes(Callback<FileSafes>(this, &MultiSyncher::on_getFilesafesForStartSync, series));
    } else {
        // The series goes on with the safes already stored.
        on_getFilesafesForStartSync(Result<FileSafes>(ERR_NONE, QStringLiteral("Cannot refresh safes")), series);
    }
}

bool MultiSyncher::canRefreshSafes() const
{
    const bool delayActive = Request::isDelayActive();
    const bool conversionActive = isSafeConversionActive();
    if (!delayActive && !conversionActive)
        return true;
    qInfo() << "MultiSyncher::canRefreshSafes: No - delayActive:" << delayActive
            << "conversionActive:" << conversionActive;
    return false;
}

// Settings are compared by id, and the one now being handled counts as scheduled. With 7 running
// and 8 and 9 waiting, a request for 7 or 8 is dropped, while 12 goes to the end of the queue.
void MultiSyncher::addToCurrentSync(const SyncSetting &setting)
{
    bool queued = setting.id() == m_currentSetting.id();
    for (const SyncSetting &waiting : m_queue)
        queued = queued || waiting.id() == setting.id();
    if (queued) {
        qInfo("MultiSyncher::addToCurrentSync ss already scheduled for syncing");
        return;
    }
    qInfo("MultiSyncher::addToCurrentSync adding ss to the sync queue");
    m_queue.append(setting);
}

void MultiSyncher::on_getFilesafesForStartSync(const Result<FileSafes> &fileSafes, quint64 series)
{
    // The stop that ended the series has told its receivers; another series may run by now.
    if (series != m_series || !m_syncher) {
        qInfo("MultiSyncher::on_getFilesafesForStartSync: the series that asked for the list is over, list dropped");
        return;
    }
    if (fileSafes.isSuccess()) {
        qInfo("MultiSyncher::on_getFilesafesForStartSync: ## MultiSyncher::startSync");
        // Reset once per series, after which results add up over its settings. The signals are
        // connected before the first analysis so that its reports find a receiver.
        m_executedActions.clear();
        m_seriesDone = 0;
        m_seriesFailed = 0;
        connectSyncher();
        // Receivers have already been told syncStarted, so a series without a runnable setting
        // still needs its end: syncFinished then reports 0 done, 0 failed and no actions.
        if (!nextSyncSettingAnalyze())
            finishSeries("MultiSyncher::on_getFilesafesForStartSync: no setting to synchronise, destroy");
        return;
    }
    endSeriesWithoutSafeList(fileSafes);
}

void MultiSyncher::endSeriesWithoutSafeList(const Result<FileSafes> &fileSafes)
{
    // No analysis has begun, so the syncher is removed without a stop request. It goes before the
    // signals below so that their receivers find isSyncing() false.
    deleteSyncher(false);
    qInfo() << "MultiSyncher::on_getFilesafesForStartSync: _previousSyncWasAuto:" << m_previousSyncWasAuto;
    qInfo() << "MultiSyncher::on_getFilesafesForStartSync: _currentSyncIsAuto:" << m_currentSyncIsAuto;
    // The run failed before any setting: the views that follow the run show its error phase.
    ProgressInfo failed;
    failed.activity = ProgressInfo::Activity_Error_Canceled;
    failed.message = QStringLiteral("The list of safes could not be fetched: ") + fileSafes.message();
    emit syncProgress(false, failed);
    // An automatic series right after a manual one fails quietly: the user has just been told.
    if (!(m_currentSyncIsAuto && !m_previousSyncWasAuto))
        emit syncFailed(fileSafes.errorCode(), m_currentSyncIsAuto, m_currentSetting.id());
    emit syncCouldNotStart();
    qWarning("MultiSyncher::on_getFilesafesForStartSync: fileSafes update failed");
    // Receivers that follow only the end of a series leave their running state too.
    emit syncCanceled();
}

void MultiSyncher::finishSeries(const char *destroyLine)
{
    if (!m_syncher) {
        qInfo("MultiSyncher::finishSeries: the series was ended meanwhile");
        return;
    }
    qInfo() << destroyLine << m_syncher.data();
    // Deleted before the signal, so a receiver of syncFinished can start a new series; with the
    // syncher still set, startSyncOf would only add to the old queue.
    deleteSyncher(false);
    emit syncFinished(m_seriesDone, m_seriesFailed, m_executedActions);
}

// A stop does not change m_series, so a report that arrives after a stop but before the next start
// passes this test. The handlers' own test of m_syncher catches that case; both tests are needed.
bool MultiSyncher::isOfEndedSeries(quint64 series, const char *report) const
{
    if (series == m_series)
        return false;
    qWarning("MultiSyncher::%s: a report of a series that is over, dropped", report);
    return true;
}

void MultiSyncher::connectSyncher()
{
    if (!m_syncher)
        return;
    ISyncher *syncher = m_syncher.data();
    // Queued reports can still be on their way when their series has ended and the next one runs: each names
    // the series it belongs to.
    const quint64 series = m_series;
    // Queued delivery runs the handler from the event loop and not from within the syncher's emit.
    // The handler can therefore start the next analysis or drop the syncher without nesting inside
    // its code.
    connect(
        syncher, &ISyncher::syncAnalyzed, this,
        [this, series](bool ok, QString msg, QList<SyncAction> syncActionList) {
            if (!isOfEndedSeries(series, "on_syncAnalyzed"))
                on_syncAnalyzed(ok, msg, syncActionList);
        },
        Qt::QueuedConnection);
    connect(
        syncher, &ISyncher::syncExecutedOne, this,
        [this, series](bool ok, QString msg, SyncAction sa) {
            if (!isOfEndedSeries(series, "on_syncExecutedOne"))
                on_syncExecutedOne(ok, msg, sa);
        },
        Qt::QueuedConnection);
    connect(
        syncher, &ISyncher::syncExecutedAll, this,
        [this, series](int nTotal, int nDone, int nFailed, QList<SyncAction *> syncActionList,
                       qlonglong currentLocalSize) {
            if (!isOfEndedSeries(series, "on_syncExecutedAll"))
                on_syncExecutedAll(nTotal, nDone, nFailed, syncActionList, currentLocalSize);
        },
        Qt::QueuedConnection);
    // With the default connection type these handlers run directly inside the emit when both
    // objects live in the same thread. A handler that ends the series then returns into the
    // syncher's code, which is why deleteSyncher uses deleteLater.
    connect(syncher, &ISyncher::syncProgress, this, &MultiSyncher::on_syncProgress);
    connect(syncher, &ISyncher::quotaExceeded, this, &MultiSyncher::on_quotaExceeded);
    connect(syncher, &ISyncher::sessionError, this, &MultiSyncher::on_sessionError);
    connect(syncher, &ISyncher::syncFailed, this, &MultiSyncher::on_syncFailed);
}

// Choosing the next setting

bool MultiSyncher::mustSkip(int queuedId, const SyncSetting &setting) const
{
    if (setting.isNew()) {
        // The id asked for: the setting read back has none.
        qCritical("MultiSyncher::nextSyncSettingAnalyze: Failed to retrieve sync setting from settings db (id:%d)",
                  queuedId);
        return true;
    }
    if (setting.isLocked()) {
        qInfo("MultiSyncher::nextSyncSettingAnalyze: %s is locked, skipping.", qUtf8Printable(setting.safeName()));
        return true;
    }
    if (isEncryptionForced() && !setting.isEncrypted()) {
        qCritical("MultiSyncher::nextSyncSettingAnalyze: encryption forced but the safe is not encrypted, skip sync!");
        return true;
    }
    if (!setting.isReadableAndValid())
        return true;
    if (setting.isEncrypted()) {
        // Without a driver manager the status is NoDaemon, so encrypted settings are skipped. A
        // skipped setting is not put back into the queue; it can return through
        // on_daemonStatusChanged when its daemon runs.
        const halvorn::daemon::api::status status =
            m_driverManager ? m_driverManager->getDaemonStatus(setting) : halvorn::daemon::api::NoDaemon;
        if (status != halvorn::daemon::api::Running) {
            qInfo("Sync skipped as the FS daemon for sync setting: %d is not running (%d).", setting.id(), int(status));
            return true;
        }
    }
    return false;
}

// Returns true once an analysis has been requested and false when none was, which callers take as
// the cue to end the series. Skipped settings are consumed on the way and produce no signal.
bool MultiSyncher::nextSyncSettingAnalyze()
{
    if (m_queue.isEmpty()) {
        qInfo("MultiSyncher::nextSyncSettingAnalyze: No more sync settings to process.");
        return false;
    }
    if (!m_syncher) {
        qWarning("MultiSyncher::nextSyncSettingAnalyze: syncer not available");
        return false;
    }
    const quint64 series = m_series;
    SyncSetting setting;
    // Each pass removes one entry. With 4, 5 and 6 queued, 4 locked and 5 without its daemon, the
    // third pass leaves the loop with 6.
    for (int pass = 1;; ++pass) {
        if (m_queue.isEmpty()) {
            qInfo("MultiSyncher::nextSyncSettingAnalyze: No more valid sync settings to process.");
            return false;
        }
        if (pass > maxSettingPasses) {
            qCritical("MultiSyncher::nextSyncSettingAnalyze: Bail out from endless loop (settings#:%lld)",
                      static_cast<long long>(m_queue.size()));
            return false;
        }
        const int queuedId = m_queue.takeFirst().id();
        // Read again because the setting may have changed while it waited, for example by being
        // locked.
        setting = m_settings->getSetting(queuedId);
        if (!mustSkip(queuedId, setting))
            break;
    }
    qInfo("MultiSyncher::nextSyncSettingAnalyze: next: [%.4s]'%s' (syncsetting id: %d)",
          qUtf8Printable(StringUtil::escapeNonPrintable(setting.safeType())),
          qUtf8Printable(StringUtil::escapeNonPrintable(setting.safeName())), setting.id());
    emit startSyncSafe(setting);
    // A receiver of startSyncSafe may have stopped the series, or even started another one.
    if (!m_syncher || m_series != series) {
        qWarning("MultiSyncher::nextSyncSettingAnalyze: syncher is gone in the loop, done");
        return false;
    }
    // Must be set before syncAnalyze: the result handlers take the setting they report on from
    // this field, and some of them are connected directly.
    m_currentSetting = setting;
    m_syncher->syncAnalyze(setting);
    return true;
}

// After the analysis

void MultiSyncher::on_syncAnalyzed(bool ok, QString msg, QList<SyncAction> syncActionList)
{
    if (!m_syncher) {
        qWarning("MultiSyncher::on_syncAnalyzed: sync not in progress");
        return;
    }
    const int errors = countErrors(syncActionList);
    qInfo("MultiSyncher::on_syncAnalyzed: ok:%s nTotal:%lld nErr:%d", yesNo(ok),
          static_cast<long long>(syncActionList.size()), errors);
    if (!ok) {
        endFailedAnalysis(msg, syncActionList, errors);
        return;
    }
    // Stays true when the user declines, so that the syncher is asked to stop. It becomes false
    // when syncExecute could not start, as there is then no execution to stop.
    bool askStop = true;
    const quint64 series = m_series;
    const bool proceed = shouldProceedWithSync(m_currentSetting.displaySafeName(), syncActionList);
    // The question runs the event loop: a stop or a logout may have ended the series meanwhile, and told
    // the receivers so; the sync timer or a drive that came up may even have started the next series.
    if (!m_syncher || m_series != series) {
        qInfo("MultiSyncher::on_syncAnalyzed: the series ended while the deletions were asked about");
        return;
    }
    if (proceed) {
        // True means that execution is under way; the series then continues in on_syncExecutedAll.
        if (m_syncher->syncExecute(syncActionList))
            return;
        qInfo("MultiSyncher::on_syncAnalyzed: failed to start sync execution. Safe name: %s",
              qUtf8Printable(m_currentSetting.displaySafeName()));
        askStop = false;
    } else {
        // Declining ends the whole series, not just this setting: what is still queued does not
        // run, and syncFinished follows from endSeriesAfterAnalysis.
        emit syncCanceled();
    }
    endSeriesAfterAnalysis(askStop, 0, errors, syncActionList);
}

void MultiSyncher::endSeriesAfterAnalysis(bool askStop, int nDone, int nFailed, const QList<SyncAction> &actions)
{
    if (askStop) {
        // A receiver of an earlier signal may have ended the series.
        if (!m_syncher) {
            qInfo("MultiSyncher::on_syncAnalyzed: _syncher object was destroyed");
            return;
        }
        m_syncher->requestToStop();
    }
    qInfo() << "MultiSyncher::on_syncAnalyzed: destroy" << m_syncher.data();
    deleteSyncher(false);
    emit syncFinished(nDone, nFailed, actions);
}

void MultiSyncher::endFailedAnalysis(const QString &msg, const QList<SyncAction> &syncActionList, int errors)
{
    qWarning("MultiSyncher::on_syncAnalyzed: error: '%s'", qUtf8Printable(msg));
    // Has to come before the next setting is chosen, because it reads m_currentSetting, which
    // nextSyncSettingAnalyze replaces.
    reportFailedRun(msg);
    // The refused setting belongs to the series' report, also when other settings follow it.
    m_executedActions.append(syncActionList);
    m_seriesFailed += errors;
    // Errors of type NoAction are counted but not announced one by one. With three failed actions,
    // one of them NoAction, the failed count rises by 3 and syncExecutedOne is emitted twice.
    for (const SyncAction &action : syncActionList) {
        if (action.isError() && action.actionType != SyncAction::NoAction)
            emit syncExecutedOne(false, msg, action);
    }
    // One failed analysis does not end the series while another setting can start. Otherwise the
    // totals gathered so far go into the final report.
    if (nextSyncSettingAnalyze())
        return;
    endSeriesAfterAnalysis(true, m_seriesDone, m_seriesFailed, m_executedActions);
}

bool MultiSyncher::shouldProceedWithSync(const QString &safeName, const QList<SyncAction> &actions)
{
    int deletions = 0;
    // Only DeleteRemoteFile actions count: 49 of them among 300 actions go ahead without a
    // question, 50 bring up the prompt.
    for (const SyncAction &action : actions)
        deletions += action.actionType == SyncAction::DeleteRemoteFile ? 1 : 0;
    if (deletions < deletionsToConfirm)
        return true;
    qWarning("MultiSyncher::shouldProceedWithSync: Too many files to delete (%d) warning invoked for filesafe '%s'",
             deletions, qUtf8Printable(safeName));
    // Nobody to ask: so many deletions do not go ahead unconfirmed.
    return m_deletionPrompt && m_deletionPrompt->promptForTooManyFilesDeleted(safeName, unsigned(deletions));
}

// Execution results

void MultiSyncher::on_syncExecutedOne(bool ok, QString msg, SyncAction sa)
{
    if (!m_syncher) {
        qWarning("MultiSyncher::on_syncExecutedOne: sync not in progress");
        return;
    }
    qInfo("MultiSyncher::on_syncExecutedOne: ok:%s msg: '%s' sync action:%s status:%s", yesNo(ok), qUtf8Printable(msg),
          qUtf8Printable(sa.actionTypeText(true)), qUtf8Printable(sa.statusText(true)));
    emit syncExecutedOne(ok, msg, sa);
}

void MultiSyncher::on_syncProgress(bool ok, const ProgressInfo &pi)
{
    if (!m_syncher) {
        qWarning("MultiSyncher::on_syncProgress: sync not in progress");
        return;
    }
    emit syncProgress(ok, pi);
}

void MultiSyncher::on_quotaExceeded(SyncAction sa)
{
    if (!m_syncher) {
        qWarning("MultiSyncher::on_quotaExceeded: sync not in progress");
        return;
    }
    emit quotaExceeded(sa.safeName);
}

void MultiSyncher::on_syncExecutedAll(int nTotal, int nDone, int nFailed, QList<SyncAction *> syncActionList,
                                      qlonglong currentLocalSize)
{
    m_seriesDone += nDone;
    m_seriesFailed += nFailed;
    if (!m_syncher) {
        qWarning("MultiSyncher::on_syncExecutedAll: sync not in progress");
        return;
    }
    if (nFailed < 1)
        qInfo("MultiSyncher::on_syncExecutedAll: nTotal:%d nDone:%d nFailed:%d", nTotal, nDone, nFailed);
    else
        qWarning("MultiSyncher::on_syncExecutedAll: nTotal:%d nDone:%d nFailed:%d", nTotal, nDone, nFailed);
    // The actions are copied by value, so the series' report does not depend on the pointed-to
    // objects once the syncher is gone.
    for (const SyncAction *action : syncActionList) {
        if (action)
            m_executedActions.append(*action);
    }
    // A negative size becomes 0 first, as the cast to an unsigned type would turn -1 into an
    // enormous number.
    const qint64 size = qMax<qlonglong>(0, currentLocalSize);
    StorageUtil::setSyncSettingSize(unsigned(m_currentSetting.id()), quint64(size));
    if (m_currentSetting.isEncrypted()) {
        qInfo() << "MultiSyncher::on_syncExecutedAll updating local size info ssid:" << m_currentSetting.id()
                << "size (bytes):" << size;
        if (m_driverManager)
            m_driverManager->updateLocalSizeInfo(m_currentSetting, size);
    }
    // The run came to its end: failed actions are told one by one, the setting itself ran.
    m_failedSettingIds.remove(m_currentSetting.id());
    // A receiver of endSyncSafe may stop this series and start another. Comparing the numbers
    // afterwards keeps this handler from taking a setting out of the new series' queue.
    const quint64 series = m_series;
    emit endSyncSafe(m_currentSetting);
    if (isOfEndedSeries(series, "on_syncExecutedAll") || nextSyncSettingAnalyze())
        return;
    finishSeries("MultiSyncher::on_syncExecutedAll: destroy");
}

void MultiSyncher::on_syncFailed(ErrorCode error)
{
    qInfo() << "MultiSyncher::on_syncFailed err:" << int(error);
    // Reported while the series was being stopped.
    if (!m_syncher) {
        qWarning("MultiSyncher::on_syncFailed: sync not in progress");
        return;
    }
    // A failed local scan concerns one setting's folder, so the series goes on with the next
    // setting. Other errors stop the whole series below.
    if (error == ERR_LOCAL_SCAN) {
        const quint64 series = m_series;
        countFailedRun(QStringLiteral("The local folder cannot be read or written"));
        emit invalidStorage(m_currentSetting.id());
        if (isOfEndedSeries(series, "on_syncFailed") || nextSyncSettingAnalyze())
            return;
        finishSeries("MultiSyncher::on_syncFailed: destroy syncher");
        return;
    }
    reportFailedRun(QStringLiteral("Sync failed with error %1").arg(int(error)));
    // The failure is reported first, while the syncher still exists. stopSync then emits
    // syncCanceled, so receivers of syncFailed find the series already over.
    stopSync();
    emit syncFailed(error, m_currentSyncIsAuto, m_currentSetting.id());
}

void MultiSyncher::reportFailedRun(const QString &reason)
{
    // The id stays in the set until a run of this setting reaches on_syncExecutedAll or the user
    // logs out. A repeated failure adds no second entry.
    m_failedSettingIds.insert(m_currentSetting.id());
    ProgressInfo failed;
    failed.activity = ProgressInfo::Activity_Error_Canceled;
    failed.message = reason;
    failed.safeName = m_currentSetting.safeName();
    failed.safeType = m_currentSetting.safeType();
    failed.remoteDir = m_currentSetting.remoteDir();
    failed.localDir = m_currentSetting.localDir();
    emit syncProgress(false, failed);
}

void MultiSyncher::countFailedRun(const QString &reason)
{
    reportFailedRun(reason);
    // No action of the setting ran: one in its place carries the failure into the series' report.
    SyncAction failed;
    failed.shoid = failed.tempId;
    failed.actionType = SyncAction::NoAction;
    failed.setSetting(m_currentSetting);
    failed.setResult(SyncAction::ERR_GENERIC, reason, QString());
    m_executedActions.append(failed);
    // Rises by one to match the single entry appended above. If a series has 2 actions done and
    // one folder that cannot be read, it reports 2 done and 1 failed.
    ++m_seriesFailed;
}

void MultiSyncher::on_sessionError(ISession::SessionState errCode, ErrorCode netErrCode)
{
    // The codes make no difference here: whatever the session error, the running series is
    // stopped.
    Q_UNUSED(errCode)
    Q_UNUSED(netErrCode)
    if (!m_syncher) {
        qWarning("MultiSyncher::on_sessionError: sync not in progress");
        return;
    }
    qInfo() << "MultiSyncher::on_sessionError: destroy" << m_syncher.data();
    // The series ends as a stopped one: the views that show it running are told.
    stopSync();
}

// Stopping

void MultiSyncher::stopSync()
{
    // Cleared even when no series runs; otherwise a daemon that comes up after the stop would
    // still trigger a wizard start.
    m_wizardPendingIds.clear();
    // What was still queued belongs to the series that ends here.
    m_queue.clear();
    // A repeated stop returns here, so syncCanceled is not sent twice for one series.
    if (!m_syncher)
        return;
    qInfo() << "MultiSyncher::stopSync: request to stop sync" << m_syncher.data();
    deleteSyncher(true);
    emit syncCanceled();
}

void MultiSyncher::loggedOut()
{
    qInfo("MultiSyncher::loggedOut");
    m_queue.clear();
    m_failedSettingIds.clear();
    m_wizardPendingIds.clear();
    if (m_syncher) {
        qInfo("MultiSyncher::loggedOut: request to stop sync");
        deleteSyncher(true);
    }
    // Without the timer setSyncTimer does nothing, so no automatic run is scheduled until the next
    // login. deleteLater allows a logout that happens while the timer's own signal is being
    // handled.
    if (m_syncTimer) {
        m_syncTimer->stop();
        m_syncTimer->deleteLater();
        m_syncTimer = nullptr;
    }
}

void MultiSyncher::deleteSyncher(bool stopSync)
{
    // Turns away a nested call: requestToStop can emit signals whose handlers try to end the
    // series again.
    static bool working = false;
    qDebug() << "MultiSyncher::deleteSyncher: START: stopSync:" << stopSync << "_syncher:" << m_syncher.data()
             << "working:" << working;
    if (working || !m_syncher) {
        qDebug("MultiSyncher::deleteSyncher: END: already working or _syncher is nullptr");
        return;
    }
    working = true;
    // The destructor clears the flag when the function is left, after the stop request and the
    // disconnect, so no separate reset is needed.
    struct Guard
    {
        QPointer<ISyncher> &syncher;
        ~Guard()
        {
            working = false;
            qDebug() << "MultiSyncher::deleteSyncher: END: _syncher:" << syncher.data() << "working:" << working;
        }
    } guard{m_syncher};
    // Out of the series first: what the stop itself calls forth (the answer of an aborted request) finds the
    // series over.
    const QPointer<ISyncher> syncher = m_syncher;
    m_syncher = nullptr;
    if (stopSync)
        syncher->requestToStop();
    // The stop may have ended the syncher already.
    if (syncher) {
        // Disconnecting cuts off further signals, and deleteLater postpones the destruction to the
        // event loop, since this code may have been called from one of the syncher's own signals.
        disconnect(syncher.data(), nullptr, this, nullptr);
        syncher->deleteLater();
    }
}

// Drive daemon status

void MultiSyncher::on_daemonStatusChanged(SyncSetting setting, halvorn::daemon::api::status status, bool reSync)
{
    const bool automatic = setting.mode() == 0;
    const bool up = status == halvorn::daemon::api::Running;
    qInfo() << "MultiSyncher::on_daemonStatusChanged ssId:" << setting.id() << "daemonUp:" << up
            << "mode:" << (automatic ? "auto" : "manual") << "wizardSyncPending:" << m_wizardPendingIds.size()
            << "reSync:" << reSync;
    if (!up)
        return;
    // With 3 and 5 pending, the daemon of 3 coming up leaves 5 in the list and starts setting 3,
    // or queues it if a series is running. The test is for a non-empty list, so an automatic
    // setting that is not listed takes this way too.
    if (automatic && !m_wizardPendingIds.isEmpty()) {
        m_wizardPendingIds.removeAll(setting.id());
        qInfo() << "MultiSyncher::on_daemonStatusChanged encrypted ssIds to auto sync:" << m_wizardPendingIds;
        startAutoSync(setting.id());
        return;
    }
    // Reached with pending ids only for settings that are not automatic; they are left alone until
    // the list is empty.
    if (!m_wizardPendingIds.isEmpty())
        return;
    // A running series takes in automatic settings and those with reSync set. When idle, only
    // reSync starts a series, and it counts as a manual one because it goes through startSync.
    if (isSyncing() && (automatic || reSync))
        addToCurrentSync(setting);
    else if (!isSyncing() && reSync)
        startSync(setting.id());
}
