/*
 * Holds a list of daemon processes and brings each into the state that the current conditions ask
 * for. Changes of login, offline decryption or settings update the shared flags or the list, and
 * restartProcesses then compares what should run with what does and starts or stops the
 * difference. The daemons answer through status signals, which on_daemonStatusChanged uses to
 * report when all have settled and to carry out a postponed change to online. A removed process
 * stays in the list until its client disconnects.
 */
#include "FileSystemDriverManager.h"

#include "ClientConnection.h"
#include "DaemonCleanup.h"
#include "DravoSession.h"
#include "IEncryptionProgressView.h"
#include "SafeConversionFlag.h"
#include "SyncSettingsDao.h"

#include <QMetaEnum>
#include <QTimer>

using namespace halvorn::daemon;

namespace {
constexpr int deleteRemovedProcessAfterMs = 5000;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}
} // namespace

FileSystemDriverManager::FileSystemDriverManager(SyncSettingsDao *dao, DaemonProcessFactory factory,
                                                 DaemonCleanup *cleanup, bool decryptWhenOffline, QObject *parent)
    : IFileSystemDriverManager(parent), m_dao(dao), m_factory(std::move(factory)), m_cleanup(cleanup),
      m_decryptWhenOffline(decryptWhenOffline)
{
    m_dao->setFileSystemDriverManager(this);
    connect(m_dao, &SyncSettingsDao::settingAdded, this, &FileSystemDriverManager::addSetting);
}

IDaemonProcess *FileSystemDriverManager::processFor(int settingId) const
{
    IDaemonProcess *first = nullptr;
    for (IDaemonProcess *process : m_processes) {
        if (process->setting().id() != settingId)
            continue;
        if (!process->isRemoved())
            return process;
        // Two entries can share an id when a setting was removed and added again while its old
        // daemon was still ending. The live one wins; the removed one answers only when there is
        // no other.
        if (!first)
            first = process;
    }
    return first;
}

api::status FileSystemDriverManager::getDaemonStatus(const SyncSetting &setting)
{
    IDaemonProcess *process = processFor(setting.id());
    // Settings without encryption never get a process, so they end up here as NoDaemon too.
    return process ? process->daemonStatus() : api::NoDaemon;
}

QString FileSystemDriverManager::getStorageFolder(const SyncSetting &setting)
{
    IDaemonProcess *process = processFor(setting.id());
    return process ? process->storageFolder() : QString();
}

void FileSystemDriverManager::updateLocalSizeInfo(const SyncSetting &setting, qint64 size)
{
    if (IDaemonProcess *process = processFor(setting.id()))
        process->updateLocalSizeInfo(size);
}

QStringList FileSystemDriverManager::getAllAppsWithOpenFiles()
{
    QStringList apps;
    // The lists are joined as they come: an application reported for two drives appears twice.
    for (IDaemonProcess *process : m_processes)
        apps += m_cleanup->appsWithOpenFiles(process->setting());
    return apps;
}

QStringList FileSystemDriverManager::getAppsWithOpenFiles(const SyncSetting &setting)
{
    return m_cleanup->appsWithOpenFiles(setting);
}

void FileSystemDriverManager::start()
{
    const QList<SyncSetting> settings = m_dao->getAllSettings();
    qInfo() << "FileSystemDriverManager::start: Starting FS driver manager with" << settings.size() << "drives";
    setDriverTestStatus(NotRequired);
    for (const SyncSetting &setting : settings)
        addSetting(setting, false);
}

void FileSystemDriverManager::addSetting(SyncSetting setting, bool newSetting)
{
    qInfo() << "FileSystemDriverManager::addSetting: settingId:" << setting.id() << "encrypted:"
            << setting.isEncrypted();
    if (!setting.isEncrypted())
        return;
    IDaemonProcess *process = m_factory(setting, this);
    if (newSetting)
        process->createShadowFolder();
    m_processes.append(process);
    // The process stays in the list, marked as removed, so that shouldRun refuses it while lookups
    // by id still find it.
    if (!setting.hasValidAESKey()) {
        qWarning() << "FileSystemDriverManager::addSetting: ignored, wrong key size for settingId:" << setting.id();
        process->setRemoved(true);
        return;
    }
    // With direct connections Qt calls slots in the order they were connected, so the cleanup sees
    // a status before this manager reacts to it.
    connect(process, &IDaemonProcess::daemonStatusChanged, m_cleanup, &DaemonCleanup::daemonStatusChanged);
    connect(process, &IDaemonProcess::daemonStatusChanged, this, &FileSystemDriverManager::on_daemonStatusChanged);
    process->setLogLevel(m_logLevel);
    restartProcesses();
}

void FileSystemDriverManager::removeSetting(const SyncSetting &setting)
{
    qInfo() << "FileSystemDriverManager::removeSetting: settingId:" << setting.id();
    IDaemonProcess *process = processFor(setting.id());
    if (!process)
        return;
    // Marked before the stop, because status changes during the stop already ask shouldRun about
    // this process.
    process->setRemoved(true);
    if (process->isFailedPermanently() || process->isIdle())
        return;
    process->stop(true, false);
}

void FileSystemDriverManager::restartProcess(int settingId)
{
    qInfo() << "FileSystemDriverManager::restartProcess: ssId:" << settingId;
    if (IDaemonProcess *process = processFor(settingId)) {
        // Remembered before the stop, so that the status changes it causes are passed on as part
        // of a restart; the id is dropped once the daemon is Running.
        m_restartingIds.insert(settingId);
        process->stop(false, true);
    }
}

bool FileSystemDriverManager::isUpgradeRequired() const
{
    // Calling an empty std::function throws, so without a check set the answer is false.
    return m_upgradeRequired && m_upgradeRequired();
}

qint64 FileSystemDriverManager::loggedInUserId() const
{
    ISession *session = m_session ? m_session : DravoSession::instance();
    return session->user().id();
}

bool FileSystemDriverManager::shouldRun(IDaemonProcess *process)
{
    if (isUpgradeRequired())
        return false;
    // Offline decryption lifts both conditions, login and owner. Without it, when user 7 is logged
    // in, a drive of user 8 stays stopped; with it, both run, even offline.
    if (!m_decryptWhenOffline && (!m_isOnline || process->setting().userId() != m_currentUserId))
        return false;
    return !process->isRemoved() && !process->isFailedPermanently();
}

void FileSystemDriverManager::restartProcesses()
{
    qInfo() << "FileSystemDriverManager::restartProcesses: isOnline:" << m_isOnline
            << "_decryptWhenOffline:" << m_decryptWhenOffline;
    // A copy: stopping a daemon runs the event loop, in which a removed process may leave the list.
    const QList<IDaemonProcess *> processes = m_processes;
    for (IDaemonProcess *process : processes) {
        if (!m_processes.contains(process))
            continue;
        const bool running = process->hasProcess();
        const bool run = shouldRun(process);
        qInfo() << "FileSystemDriverManager::restartProcesses: settingId:" << process->setting().id()
                << "shouldRun:" << run;
        if (run && !running) {
            switch (m_driverTestStatus) {
            case Completed:
            case NotRequired:
                process->start();
                break;
            case NotStarted:
            case Failed:
                // The first process to be started doubles as the driver test. Connecting and
                // setting Started come before start, so that no status it emits is missed and the
                // other processes in this loop wait for the result.
                connect(process, &IDaemonProcess::daemonStatusChanged, this,
                        &FileSystemDriverManager::fileSystemDriverTestResult);
                setDriverTestStatus(Started);
                process->start();
                break;
            case Started:
                qInfo() << "FileSystemDriverManager::restartProcesses: driver test in progress, ignoring ssId"
                        << process->setting().id();
                break;
            }
        } else if (!run && (running || process->isRestartPending())) {
            // A process that is down but due to restart must be stopped as well, or it would come
            // back although it should not run.
            process->stop(false, false);
        }
    }
    reportStability(allProcessesStable());
}

// Settled means that each process that should run is Running and no other is running or on its way
// up or down. One that failed permanently should not run, so it does not hold up the rest; an
// empty list is settled.
bool FileSystemDriverManager::allProcessesStable()
{
    for (IDaemonProcess *process : m_processes) {
        const api::status status = process->daemonStatus();
        if (shouldRun(process)) {
            if (status != api::Running)
                return false;
        } else if (status == api::Running || status == api::Starting || status == api::Stopping) {
            return false;
        }
    }
    return true;
}

void FileSystemDriverManager::reportStability(bool stable)
{
    if (m_mainWindow)
        m_mainWindow->encryptionInProgress(stable);
}

void FileSystemDriverManager::changeOnlineStatus(bool isOnline)
{
    qInfo() << "FileSystemDriverManager::changeOnlineStatus: isOnline:" << isOnline;
    // A due upgrade turns a request for online into one for offline.
    if (isUpgradeRequired())
        isOnline = false;
    if (isOnline) {
        // Set before the check, because shouldRun, and through it allProcessesStable, compares
        // each drive's owner with this id.
        m_currentUserId = loggedInUserId();
        if (!allProcessesStable()) {
            qInfo("FileSystemDriverManager::changeOnlineStatus: change to online is pending");
            // Nothing is started now; on_daemonStatusChanged repeats the request once all
            // processes have settled.
            m_pendingOnline = true;
            return;
        }
    } else if (isSafeConversionActive()) {
        qInfo("FileSystemDriverManager::changeOnlineStatus: change to offline is pending");
        // m_isOnline keeps its value and restartProcesses is not called, so the daemons go on
        // running during the conversion.
        markDriverLogoutPending();
        return;
    }
    // Going offline also cancels a change to online that was still waiting.
    m_pendingOnline = false;
    m_isOnline = isOnline;
    qInfo() << "FileSystemDriverManager::changeOnlineStatus: changed status to" << (isOnline ? "online" : "offline");
    restartProcesses();
}

void FileSystemDriverManager::changeOfflineDecryption(bool decryptWhenOffline)
{
    qInfo() << "FileSystemDriverManager::changeOfflineDecryption: changed offline decryption to:"
            << boolText(decryptWhenOffline);
    m_decryptWhenOffline = decryptWhenOffline;
    restartProcesses();
}

void FileSystemDriverManager::on_newClientAvailable(bool upgradeRequired)
{
    // Being offline alone would not stop daemons kept up by offline decryption; the upgrade check
    // in shouldRun does.
    if (upgradeRequired)
        changeOnlineStatus(false);
}

void FileSystemDriverManager::on_quit()
{
    if (!m_decryptWhenOffline)
        return;
    qInfo("FileSystemDriverManager::on_quit: overriding _decryptWhenOffline flag");
    // This stops the daemons that only offline decryption kept up. Those of the logged-in user
    // still pass shouldRun while online and end with the change to offline.
    m_decryptWhenOffline = false;
    restartProcesses();
}

void FileSystemDriverManager::on_daemonStatusChanged(SyncSetting setting, api::status status)
{
    qInfo() << "FileSystemDriverManager::on_daemonStatusChanged: ssId:" << setting.id() << "status:" << int(status);
    // Emitted before the id is dropped below, so that the Running that completes a restart still
    // carries the restart flag.
    emit daemonStatusChanged(setting, status, m_restartingIds.contains(setting.id()));
    if (status == api::Running)
        m_restartingIds.remove(setting.id());
    if (!allProcessesStable())
        return;
    qInfo("FileSystemDriverManager::on_daemonStatusChanged: all processes stable");
    reportStability(true);
    if (m_pendingOnline) {
        // Cleared first, because changeOnlineStatus sets it again if the change has to wait once
        // more.
        m_pendingOnline = false;
        changeOnlineStatus(true);
    }
}

void FileSystemDriverManager::observeClient(ClientConnection *connection)
{
    connect(connection, &ClientConnection::clientConnected, this, &FileSystemDriverManager::registerClient);
    connect(connection, &ClientConnection::clientDisconnected, this, &FileSystemDriverManager::unregisterClient);
}

void FileSystemDriverManager::registerClient(ClientConnection *connection, int pid)
{
    for (IDaemonProcess *process : m_processes) {
        // The process id is the only link between a connection and its daemon; a client with an
        // unknown id is ignored.
        if (process->processId() == pid)
            process->setClientConnection(connection);
    }
}

void FileSystemDriverManager::unregisterClient(int pid)
{
    for (IDaemonProcess *process : m_processes) {
        // A daemon that is not removed keeps its entry when its client disconnects, so that it can
        // be started again.
        if (process->processId() != pid || !process->isRemoved())
            continue;
        m_cleanup->cleanupDaemon(pid, process->setting().localDir());
        // The process is the timer's context object, so the call is dropped if the process is
        // destroyed before the delay is over.
        QTimer::singleShot(deleteRemovedProcessAfterMs, process, &QObject::deleteLater);
        m_processes.removeOne(process);
        // The loop must end here, since removing the entry invalidates its iterators.
        return;
    }
}

void FileSystemDriverManager::setLogLevel(ApplicationLog::LogLevel logLevel)
{
    if (logLevel == m_logLevel)
        return;
    m_logLevel = logLevel;
    // Processes added later get the level in addSetting.
    for (IDaemonProcess *process : m_processes)
        process->setLogLevel(logLevel);
}

void FileSystemDriverManager::setDriverTestStatus(DriverTestStatus status)
{
    m_driverTestStatus = status;
    qInfo() << "Driver test status:" << QMetaEnum::fromType<DriverTestStatus>().valueToKey(status);
}

void FileSystemDriverManager::fileSystemDriverTestResult(SyncSetting setting, api::status status, qlonglong)
{
    qInfo() << "FileSystemDriverManager::fileSystemDriverTestResult: FUSE driver test returned status:" << int(status);
    IDaemonProcess *process = processFor(setting.id());
    if (!process) {
        qWarning() << "FileSystemDriverManager::fileSystemDriverTestResult: no test process found for ssId"
                   << setting.id();
        setDriverTestStatus(Failed);
        return;
    }
    qDebug() << "FileSystemDriverManager::fileSystemDriverTestResult: test process found, pid:"
             << process->processId();
    // Starting is not a result yet, so the connection stays for the next status.
    if (status == api::Starting)
        return;
    // The first other status decides the test; later ones of this process must not be taken for a
    // result.
    disconnect(process, &IDaemonProcess::daemonStatusChanged, this,
               &FileSystemDriverManager::fileSystemDriverTestResult);
    // A daemon that reports its folder as unavailable passes the driver test as well.
    if (status == api::Running || status == api::FolderUnavailable) {
        qInfo() << "FileSystemDriverManager::fileSystemDriverTestResult: FUSE driver test completed, settingId:"
                << setting.id();
        emit fileSystemDriverTestCompleted(true);
        // Must precede restartProcesses, which in the state Started would skip the waiting
        // processes again.
        setDriverTestStatus(Completed);
        restartProcesses();
        return;
    }
    setDriverTestStatus(Failed);
    reportStability(true);
    // The other drives were held back by the test and have no status of their own to report, so
    // each encrypted setting is given the one that failed it.
    for (const SyncSetting &known : m_dao->getEncryptedSettings())
        emit daemonStatusChanged(known, status, false);
}
