/*
 * Runs one drive daemon as a child process and keeps it going. start checks the folders, passes
 * the settings in the environment and launches; the daemon counts as running once its client
 * connection is handed over. When the process ends, its exit code picks the status and the restart
 * delay, and a single-shot timer leads back to startProcess. stop asks the daemon to close over
 * the connection, while timers end a process that does not go by itself. Clean-up of the mount
 * point and of storage being removed waits for the process to finish.
 */
#include "DaemonProcess.h"

#include "ClientConfig.h"
#include "ClientConnection.h"
#include "DaemonLogLevel.h"
#include "platform/DaemonPlatform.h"
#include "platform/SetAsideStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

using namespace halvorn::daemon;

namespace {
constexpr int terminateAfterMs = 2000;
constexpr int killAfterMs = 2500;
constexpr int deleteAfterMs = 3000;
constexpr int defaultRestartSeconds = 2;
constexpr int dayInSeconds = 86400;

// The daemon's path once found; shared by every daemon of the process.
QString &foundExecutable()
{
    static QString path;
    return path;
}

// Hidden and system entries count too, so a folder with nothing but a dot file in it is not empty.
bool isEmptyFolder(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Whether a file system is still mounted at the folder: it lies on another device than its parent, or, as
// the mount of a daemon ended by force does, answers no more.
bool isMountedAt(const QString &folder)
{
    struct stat mount = {};
    // Only a missing folder proves that nothing is mounted. Any other error, such as the ENOTCONN
    // of a FUSE mount whose daemon died, counts as mounted; so does an unreadable parent below.
    if (::lstat(QFile::encodeName(folder).constData(), &mount) != 0)
        return errno != ENOENT;
    struct stat parent = {};
    if (::stat(QFile::encodeName(QFileInfo(folder).path()).constData(), &parent) != 0)
        return true;
    return mount.st_dev != parent.st_dev;
}
} // namespace

DaemonProcess::DaemonProcess(const SyncSetting &setting, QObject *parent)
    : IDaemonProcess(parent), m_setting(setting), m_restartTimer(this)
{
    ClientConfig *config = ClientConfig::instance();
    m_logFilePattern = config->daemonLogFilePattern();
    m_brandName = config->appName;
    m_internalName = config->appNameInternal;
    m_restartTimer.setObjectName(QStringLiteral("restartTimer"));
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &DaemonProcess::startProcess);
}

// The launch alone leaves the status at Starting; a connection from the daemon is what turns it
// into Running.
void DaemonProcess::setClientConnection(ClientConnection *connection)
{
    m_connection = connection;
    setStatusToRunning();
}

void DaemonProcess::setLogLevel(ApplicationLog::LogLevel logLevel)
{
    // Kept for the environment of the next launch as well, since a daemon without a connection
    // cannot be told now.
    m_logLevel = logLevel;
    if (m_connection)
        m_connection->postLogLevelChangeEvent(logLevel);
}

void DaemonProcess::setStatusToRunning()
{
    setDaemonStatus(api::Running);
}

QString DaemonProcess::storageFolder()
{
    return m_setting.encryptedLocalDir();
}

QString DaemonProcess::mountFolder()
{
    return m_setting.localDir();
}

QString DaemonProcess::absoluteMountFolder()
{
    // An empty setting stays empty, which removeMountPoint refuses to act on.
    return mountFolder().isEmpty() ? QString() : QDir::cleanPath(QFileInfo(mountFolder()).absoluteFilePath());
}

bool DaemonProcess::isFailedPermanently()
{
    // startProcess sets ExecutableNotFound and FolderUnavailable without arming the restart timer,
    // and PermanentError has no delay either, so a new start call is needed to leave them.
    return m_status == api::ExecutableNotFound || m_status == api::NoDaemon || m_status == api::FolderUnavailable ||
           m_status == api::PermanentError;
}

bool DaemonProcess::isIdle()
{
    // Unmounted also stands while the restart after it is waiting; isRestartPending tells the two
    // cases apart.
    return m_status == api::NotRunning || m_status == api::Unmounted;
}

bool DaemonProcess::isRestartPending()
{
    return m_restartTimer.isActive();
}

void DaemonProcess::updateLocalSizeInfo(qint64 size)
{
    if (m_connection)
        m_connection->postSizeEvent(size);
}

QString DaemonProcess::findExecutable()
{
    QString &path = foundExecutable();
    // Only a hit is remembered. After a failed search the next start looks again, so a daemon
    // installed meanwhile is found.
    if (!path.isEmpty())
        return path;
    const QString fileName = DaemonPlatform::executableFileName();
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The order decides which copy wins: the program's own folder, then the two daemon_exe
    // folders, then PATH.
    QStringList folders{programFolder, programFolder + QStringLiteral("/../../../../daemon_exe"),
                        programFolder + QStringLiteral("/../daemon_exe")};
    folders += qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        // Folder and name are joined without a separator, so the name has to bring its own.
        if (QFileInfo::exists(folder + fileName)) {
            path = folder + fileName;
            return path;
        }
    }
    qCritical("Could not find executable: %s", qUtf8Printable(fileName));
    return QString();
}

// startProcess only checks that the storage folder exists and does not create it, so this has to
// succeed before the first start. A folder that already holds files is accepted and left
// untouched.
bool DaemonProcess::createShadowFolder()
{
    const QString folder = storageFolder();
    if (QFileInfo::exists(folder)) {
        if (!isEmptyFolder(folder))
            qWarning("DaemonProcess::createShadowFolder: folder exists and is not empty!");
        return true;
    }
    qDebug() << "DaemonProcess::createShadowFolder:" << folder;
    const bool created = QDir().mkpath(folder);
    qInfo() << "DaemonProcess::createShadowFolder:" << (created ? "created" : "failed");
    DaemonPlatform::setHidden(folder);
    return created;
}

bool DaemonProcess::createDaemonFolder()
{
    const QString folder = absoluteMountFolder();
    // Used in the log messages only; it stays empty until the first start gets this far.
    m_parentFolder = QFileInfo(folder).path();
    if (!QFileInfo::exists(folder)) {
        qDebug() << "DaemonProcess::createDaemonFolder:" << folder;
        const bool created = QDir().mkpath(folder);
        qInfo() << "DaemonProcess::createDaemonFolder:" << (created ? "created" : "failed");
        return created;
    }
    if (!isEmptyFolder(folder))
        qWarning("DaemonProcess::createDaemonFolder: folder exists and is not empty!");
    return true;
}

QProcessEnvironment DaemonProcess::populateEnvironment()
{
    qInfo("DaemonProcess::populateEnvironment: Populating environment, quota: %lld", m_setting.storageQuota());
    qDebug("DaemonProcess::populateEnvironment: mountpoint: '%s' (loaded from syncsetting - on load, credentials "
           "should be read as well)",
           qUtf8Printable(m_setting.localDir()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QByteArray key = m_setting.aesKey();
    environment.insert(QStringLiteral("KELVARA_MOUNT"), QDir::toNativeSeparators(absoluteMountFolder()));
    environment.insert(QStringLiteral("KELVARA_STORAGE"), QDir::toNativeSeparators(storageFolder()));
    // The method follows the key: every kind but the first carries a 32-byte key.
    environment.insert(QStringLiteral("KELVARA_METHOD"),
                       key.size() == 32 ? QStringLiteral("AES_CTR_256") : QStringLiteral("AES_CTR_128"));
    // Hex text, as an environment value cannot hold arbitrary bytes: a 32-byte key becomes 64
    // digits.
    environment.insert(QStringLiteral("KELVARA_KEY"), QString::fromLatin1(key.toHex()));
    environment.insert(QStringLiteral("KELVARA_LOG_FILE"), m_logFilePattern.arg(m_setting.id()));
    environment.insert(QStringLiteral("KELVARA_LOG_LEVEL"), logLevelName(m_logLevel));
    environment.insert(QStringLiteral("KELVARA_VOLUME_ICON"),
                       QCoreApplication::applicationDirPath() + QStringLiteral("/folder_icon_win.ico"));
    environment.insert(QStringLiteral("KELVARA_BRAND"), m_brandName);
    environment.insert(QStringLiteral("KELVARA_NAME_INT"), m_internalName);
    environment.insert(QStringLiteral("KELVARA_QUOTA"), QString::number(m_setting.storageQuota()));
    DaemonPlatform::addPipeLocation(environment, QStringLiteral("\\\\.\\pipe\\") + m_internalName);
    return environment;
}

void DaemonProcess::start()
{
    // A start during the delay must not cut the back-off short; the timer launches the daemon when
    // it is due. stop without restart clears the timer, so a start after that takes effect at
    // once.
    if (m_restartTimer.isActive()) {
        qInfo("DaemonProcess::start: ignored due to active restart timer");
        qDebug("for '%s'", qUtf8Printable(m_parentFolder));
        return;
    }
    m_restartEnabled = true;
    startProcess();
}

void DaemonProcess::startProcess()
{
    // The timer calls this directly, so the wish to restart is checked again here.
    if (!m_restartEnabled)
        return;
    const QString executable = findExecutable();
    api::status status = api::Starting;
    if (executable.isNull())
        status = api::ExecutableNotFound;
    else if (!QFileInfo::exists(storageFolder()) || !createDaemonFolder())
        status = api::FolderUnavailable;
    setDaemonStatus(status);
    if (status != api::Starting)
        return;

    // Without a parent, the process object is freed by its own finished signal or by the last
    // timer of stopProcess. deleteLater waits for the event loop, so handleProcessFinished still
    // runs although it is connected second.
    auto *process = new QProcess();
    m_process = process;
    // A removal asked of the previous daemon must not touch the storage this one is about to use.
    m_removingStorage = false;
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::finished, this, &DaemonProcess::handleProcessFinished);
    connect(process, &QProcess::errorOccurred, this, &DaemonProcess::handleProcessError);
    process->setProcessEnvironment(populateEnvironment());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed.
    process->setChildProcessModifier(&DaemonPlatform::closeInheritedDescriptorsOnExec);
    process->start(executable, QStringList(), QIODevice::ReadWrite);
    m_processId = process->processId();
    qInfo() << "DaemonProcess::startProcess: Launched new FS daemon:" << executable << " pid: " << m_processId;
    qDebug() << "DaemonProcess::startProcess: Launched new FS daemon for '" + m_parentFolder + "':" << executable
             << " pid: " << m_processId;
}

// With restart set, the new launch comes from handleProcessFinished and not from here, so it needs
// a process that is still running. The state is read first because stopProcess clears m_process.
void DaemonProcess::stop(bool removeShadowFolder, bool restart)
{
    // A launch that failed, or no launch at all, leaves no process whose end would follow.
    const bool endWillFollow = m_process && m_process->state() != QProcess::NotRunning;
    m_restartEnabled = restart;
    // Once asked for, the removal stays noted until the next launch, even if a second stop call
    // does not ask for it.
    m_removingStorage = m_removingStorage || removeShadowFolder;
    // A daemon waiting out its delay after an exit of its own does not come back once it is told to stop.
    if (!restart)
        m_restartTimer.stop();
    setDaemonStatus(api::Stopping);
    stopProcess();
    if (m_connection) {
        // Cleared before the close event is posted, so that no log level or size event from here
        // can follow it.
        QPointer<ClientConnection> connection = m_connection;
        m_connection.clear();
        connection->postCloseEvent(removeShadowFolder);
    }
    // Slots of the Stopping signal may have moved the status on; only an unchanged one is settled
    // here.
    if (!endWillFollow && m_status == api::Stopping)
        setDaemonStatus(api::NotRunning);
}

void DaemonProcess::stopProcess()
{
    if (!m_process)
        return;
    qInfo("DaemonProcess::stopProcess: Stopping FS daemon");
    qDebug("DaemonProcess::stopProcess: Stopping FS daemon for '%s'", qUtf8Printable(m_parentFolder));
    QProcess *process = m_process;
    // The daemon has 2 s to end by itself after the close event, then gets SIGTERM, SIGKILL at 2.5
    // s, and at 3 s the object goes. The process is the context of all three timers, so those left
    // lapse when it is deleted earlier.
    QTimer::singleShot(terminateAfterMs, Qt::PreciseTimer, process, &QProcess::terminate);
    QTimer::singleShot(killAfterMs, Qt::PreciseTimer, process, &QProcess::kill);
    QTimer::singleShot(deleteAfterMs, Qt::PreciseTimer, process, &QObject::deleteLater);
    // hasProcess answers false from now on, but the finished signal stays connected and still
    // brings the clean-up.
    m_process.clear();
}

void DaemonProcess::handleProcessError(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart:
        qCritical("DaemonProcess::handleProcessError: FS Daemon failed to start");
        qDebug("DaemonProcess::handleProcessError: FS Daemon failed to start for '%s'", qUtf8Printable(m_parentFolder));
        // QProcess sends no finished signal for a failed launch, so the status has to be set here.
        // After a crash finished does follow, and handleProcessFinished sets the status.
        setDaemonStatus(api::FailedToStart);
        break;
    case QProcess::Crashed:
        qCritical("DaemonProcess::handleProcessError: FS daemon crashed");
        qDebug("DaemonProcess::handleProcessError: FS daemon crashed for '%s'", qUtf8Printable(m_parentFolder));
        break;
    default:
        qCritical("DaemonProcess::handleProcessError: FS daemon unknown error: %d", int(error));
        qDebug("DaemonProcess::handleProcessError: FS daemon unknown error: %d for '%s'", int(error),
               qUtf8Printable(m_parentFolder));
        break;
    }
}

int DaemonProcess::restartDelayAfterExit(int exitCode, api::status &status)
{
    switch (exitCode) {
    case api::NotMounted:
    case api::MountFolderError:
    case api::DriverStartError:
    case api::DriverMountError: {
        status = api::status(exitCode);
        ++m_failureCount;
        // Each further failure of this group waits four times as long: 1, 4, 16, 64 s and so on.
        // The shift is capped at 16, so from the ninth failure on it is 65536 s, about 18 hours. A
        // successful mount does not reset the count; the exit codes below that set it to 0 do.
        return 1 << std::min(2 * (m_failureCount - 1), 16);
    }
    case api::DriverInstallError:
    case api::DriverVersionError:
        // Trying again soon would hardly help with an installation or version problem, so the next
        // attempt is a day away.
        status = api::status(exitCode);
        m_failureCount = 0;
        return dayInSeconds;
    case api::PermanentError:
        status = api::PermanentError;
        m_failureCount = 0;
        return -1;
    case api::DriverError:
    case api::Exception:
    case api::UnknownException:
        status = api::status(exitCode);
        m_failureCount = 0;
        return defaultRestartSeconds;
    case api::Unmounted:
        status = api::Unmounted;
        // Neither this end nor an unexpected one touches the failure count, so a back-off already
        // under way goes on from where it was.
        return defaultRestartSeconds;
    default:
        status = api::UnexpectedExit;
        return defaultRestartSeconds;
    }
}

void DaemonProcess::handleProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    int delay = defaultRestartSeconds;
    api::status status = api::status(exitCode);
    if (exitStatus == QProcess::CrashExit) {
        qInfo("DaemonProcess::handleProcessFinished: FS daemon crashed");
        qDebug("DaemonProcess::handleProcessFinished: FS daemon crashed for '%s'", qUtf8Printable(m_parentFolder));
        status = api::Crashed;
    } else {
        qInfo("DaemonProcess::handleProcessFinished: FS daemon finished with return value %d", exitCode);
        qDebug("DaemonProcess::handleProcessFinished: FS daemon for '%s' finished with return value %d",
               qUtf8Printable(m_parentFolder), exitCode);
        delay = restartDelayAfterExit(exitCode, status);
    }
    // The timer is armed before the status is announced, so slots of the signal already see
    // isRestartPending answer true.
    if (delay >= 0)
        restartProcess(delay);
    setDaemonStatus(status);
    // The mount point goes before the storage remains: finishStorageRemoval takes a missing folder
    // as proof that nothing is mounted.
    removeMountPoint();
    finishStorageRemoval();
}

void DaemonProcess::restartProcess(int seconds)
{
    if (!m_restartEnabled)
        return;
    qInfo("DaemonProcess::restartProcess: Restarting FS daemon in %s seconds",
          qUtf8Printable(QString::number(seconds)));
    qDebug("DaemonProcess::restartProcess: Restarting FS daemon for '%s'", qUtf8Printable(m_parentFolder));
    // The longest delay, a day, is 86,400,000 ms and fits an int.
    m_restartTimer.start(seconds * 1000);
}

void DaemonProcess::setDaemonStatus(api::status status)
{
    // A repeated status sends no signal, so listeners hear of changes only. The field is set
    // before the signal, so slots asking daemonStatus get the new value.
    if (status == m_status)
        return;
    m_status = status;
    qDebug() << "DaemonProcess::setDaemonStatus id:" << m_processId << "new status:" << int(status);
    // The process id is kept after the process has ended, which lets listeners match the final
    // status to the daemon they noted.
    emit daemonStatusChanged(m_setting, status, m_processId);
}

void DaemonProcess::finishStorageRemoval()
{
    if (!m_removingStorage)
        return;
    // Left to the next removal while the drive may still be in use.
    if (isMountedAt(absoluteMountFolder())) {
        qWarning("DaemonProcess::finishStorageRemoval: the drive is still mounted; what its removal left stays");
        return;
    }
    if (!SetAsideStorage::removeRemains(storageFolder()))
        qCritical("DaemonProcess::finishStorageRemoval: the storage folder is left half removed");
}

void DaemonProcess::removeMountPoint()
{
    const QString folder = absoluteMountFolder();
    qDebug() << "DaemonProcess::removeMountPoint: " << folder;
    if (folder.isEmpty()) {
        qCritical("DaemonProcess::removeMountPoint: empty path!");
        return;
    }
    if (!QFileInfo::exists(folder)) {
        qInfo("DaemonProcess::removeMountPoint: mount point to be removed does not exist");
        return;
    }
    // Files here are either the user's or seen through a live mount, so the folder stays. An empty
    // one is removed after each end, also before a restart, and createDaemonFolder makes it again.
    if (!isEmptyFolder(folder)) {
        qWarning("DaemonProcess::removeMountPoint: mount point to be removed is not empty");
        return;
    }
    if (!QDir().rmdir(folder))
        qWarning() << "DaemonProcess::removeMountPoint: failed to remove mount point: " << folder;
}
