/*
 * Assembles the client's stores, controllers and main window in one test process, over a service
 * that is either a fake started here or one named by its URL. build() makes the objects from the
 * bottom up, since later ones hold raw pointers to earlier ones, and createWindow() puts the
 * window on top. Tests then drive it through calls such as logIn(), waitForPage() and
 * startHeldRun(), which turn the event loop until a state is reached or the time runs out. The
 * destructor ends the drive daemons first, then takes the window down before the controllers and
 * stores.
 */
#include "MainWindowFixture.h"

#include "ApiTarvekRI.h"
#include "BiometricConfig.h"
#include "ClientConfig.h"
#include "ClientConnection.h"
#include "DaemonCleanup.h"
#include "DaemonProcess.h"
#include "DatabaseTestSupport.h"
#include "DeviceInfo.h"
#include "DirUtil.h"
#include "DravoDBcleaner.h"
#include "DravoPasswordRI.h"
#include "DravoSession.h"
#include "ErrorCode.h"
#include "FakeFaults.h"
#include "FakeFileSafes.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FileSystemDriverManager.h"
#include "FilesafeRI.h"
#include "GlobalActions.h"
#include "ISyncher.h"
#include "LocalDataRemover.h"
#include "LocalServer.h"
#include "LockPolicy.h"
#include "LoginController.h"
#include "LoginForcedLogout.h"
#include "LoginProcess.h"
#include "LoopbackSession.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MultiSyncher.h"
#include "PasswordController.h"
#include "Request.h"
#include "ServerEntry.h"
#include "ServerList.h"
#include "SettingsStorage.h"
#include "SyncHistoryDao.h"
#include "SyncSettingsDao.h"
#include "SyncherFactory.h"
#include "TarvekPasswordRI.h"
#include "TestApplication.h"
#include "Uninstaller.h"
#include "UserCredUtil.h"
#include "UserDao.h"
#include "WizardView.h"
#include "platform/DaemonPlatform.h"

#include "../../daemon/MountInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <csignal>

#include <sys/mount.h>

namespace {
const QString collectStatisticsKey = QStringLiteral("app/collect_statistics");

DravoSession *session()
{
    return DravoSession::instance();
}

// The running processes whose kernel name (the program's file name, cut to 15 characters), parent and command line
// the filter accepts, each as its id and command line; from /proc.
template <typename Filter>
QStringList processesWhere(Filter accepts)
{
    QStringList found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process can end between the listing and the reading; it is then left out like one that
        // never ran.
        if (!stat.open(QIODevice::ReadOnly) || !commandLine.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state parent ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // The first "(" and the last ")" enclose the name whatever it holds. From "42 (a (b) c) S
        // 7 ..." the name is "a (b) c"; nameEnd + 2 skips the ")" and the space, so the fields
        // start with "S", the state, and "7", the parent.
        const qsizetype nameStart = line.indexOf('(');
        const qsizetype nameEnd = line.lastIndexOf(')');
        if (nameStart < 0 || nameEnd < nameStart)
            continue;
        const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
        // A zombie has ended and only waits to be reaped, so it does not count as running.
        if (fields.size() < 2 || fields.at(0) == "Z")
            continue;
        // The kernel ends each argument with a zero byte, so the split leaves an empty piece at
        // the end. It has to go, because mountWatchers() takes the last argument for the mount
        // point.
        QList<QByteArray> arguments = commandLine.readAll().split('\0');
        if (!arguments.isEmpty() && arguments.last().isEmpty())
            arguments.removeLast();
        if (accepts(line.mid(nameStart + 1, nameEnd - nameStart - 1), fields.at(1).toLongLong(), arguments))
            found << entry + QLatin1Char(' ') + QString::fromLocal8Bit(arguments.join(' '));
    }
    return found;
}

// Takes the id back out of a line made by processesWhere(): "4711 fusermount3 /x" gives 4711.
qint64 processId(const QString &described)
{
    return described.section(QLatin1Char(' '), 0, 0).toLongLong();
}

// The drive daemons this program started that still run.
QStringList daemonChildren()
{
    // The kernel keeps 15 characters of the name, so the file name is cut the same way before the
    // two are compared; a name of 20 characters would otherwise never match.
    const QByteArray daemonName =
        QFile::encodeName(QFileInfo(DaemonPlatform::executableFileName()).fileName()).left(15);
    const qint64 self = QCoreApplication::applicationPid();
    return processesWhere([&](const QByteArray &name, qint64 parent, const QList<QByteArray> &) {
        return name == daemonName && parent == self;
    });
}

// The mount helpers that watch a drive below this program's HOME. A daemon's mount asks the helper to unmount it
// once the daemon is gone: the helper leaves its session, ignores every signal but SIGKILL and waits for the
// daemon's end of their socket to close.
QStringList mountWatchers()
{
    // With the slash at the end, a HOME of /home/a does not take in mounts below /home/ab.
    const QString home = QDir::homePath() + QLatin1Char('/');
    return processesWhere([&](const QByteArray &name, qint64, const QList<QByteArray> &arguments) {
        return name == "fusermount3" && !arguments.isEmpty() &&
               QFile::decodeName(arguments.last()).startsWith(home);
    });
}
} // namespace

// renewWindow() clears the window pointer until createWindow() has set the new one, so a call that
// comes in between does nothing.
void WindowApplicationController::enableDebugAccess()
{
    if (window)
        window->enableDebugAccess();
}

void WindowApplicationController::disableDebugAccess()
{
    if (window)
        window->disableDebugAccess();
}

QWidget *WindowApplicationController::getMainWindow()
{
    return window;
}

void WindowApplicationController::setStatusMessage(const QString &message)
{
    if (window)
        window->setStatusMessage(message);
}

void WindowApplicationController::raiseMainWindow()
{
    if (window)
        window->raiseApplication();
}

bool WindowApplicationController::setPrivateSafeUsesTarvekFlag(bool flag)
{
    // False tells the caller that the flag reached nobody, which is the case until build() has
    // made the password controller.
    if (!passwords)
        return false;
    passwords->on_features(true, flag);
    return true;
}

// Sets what is shared by the whole process and not by one fixture, so it runs before the fixture
// is built. The meta types have to be registered for signals carrying them to be queued or
// recorded by a spy.
void MainWindowFixture::prepareProcess(const QString &brand)
{
    TestApplication::loadBuiltInConfiguration(brand);
    // The brand's texts, as the program's start installs them.
    TestApplication::useLanguage(QStringLiteral("en"));
    qRegisterMetaType<ErrorCode>("ErrorCode");
    ISyncher::registerMetaTypes();
    DeviceInfo::setCurrent(DeviceInfo("1", "device-0001", "Kelvara on desk", "2026-01-01", QByteArray()));
}

MainWindowFixture::MainWindowFixture(IDeepLinkRI *deepLinkRI, IBiometricAuthImpl *biometricImpl, Drives drives)
{
    // The certificates come into being with the start of the service, so the start has to succeed
    // before the CA can be trusted and the account and safe added. A failure returns before
    // build(), which leaves the controllers and the window unmade; the destructor checks for that.
    if (!m_certificates.isValid() || !m_service.start(m_certificates.filePath(QStringLiteral("certificates")))) {
        m_error = QStringLiteral("fake service: ") + m_service.errorString();
        return;
    }
    LoopbackSession::trustCaCertificate(m_service.certificates().caCertificate());
    // A salt with a leading zero byte, as the service may hand out.
    m_service.login().addAccount(QString::fromLatin1(accountName), QString::fromLatin1(password),
                                 QByteArray::fromHex("00a1b2c3d4e5f60718293a4b"),
                                 {QStringLiteral("1000"), QStringLiteral("2000")});
    // A login that finds no safe on the service would count as the first one each time.
    m_service.fileSafes().addSafe(QStringLiteral("PRIVATE"), QString::fromLatin1(privateSafeName));
    build(m_service.baseUrl(), deepLinkRI, biometricImpl, drives);
}

// The service runs elsewhere, so the fake one is not started here and gets no account or safe;
// logIn() works only if that service knows the built-in account.
MainWindowFixture::MainWindowFixture(const QString &serviceUrl, const QSslCertificate &serviceCa)
{
    LoopbackSession::trustCaCertificate(serviceCa);
    build(serviceUrl, nullptr, nullptr, Drives::Scripted);
}

void MainWindowFixture::build(const QString &serviceUrl, IDeepLinkRI *deepLinkRI, IBiometricAuthImpl *biometricImpl,
                              Drives drives)
{
    m_servers = std::make_unique<ServerList>();
    m_servers->setCustomUrl(serviceUrl);
    // The session keeps a pointer to an entry of m_servers, which is why the destructor gives it
    // another entry before the list goes.
    session()->setServer(m_servers->selectedServer());
    m_database = DatabaseTestSupport::openFreshDatabase();
    if (!m_database) {
        m_error = QStringLiteral("the database did not open");
        return;
    }
    IAppConfig *settings = ClientConfig::instance()->appConfig();
    m_filesafeRI = std::make_unique<FilesafeRI>(session(), nullptr);
    m_fileSafes = std::make_unique<FileSafeDao>(m_database.get(), m_filesafeRI.get());
    m_syncSettings = std::make_unique<SyncSettingsDao>(m_database.get());
    m_users = std::make_unique<UserDao>(m_database.get());
    m_history = std::make_unique<SyncHistoryDao>(m_database.get());
    m_fileObjects = std::make_unique<FileObjectDao>(m_database.get());
    // One cleanup object for the drive control and the uninstaller, as in the program: the daemons it hears of
    // are not programs holding files open.
    m_daemonCleanup = std::make_unique<DaemonCleanup>();
    // This has to come before the syncher factory and the scheduler are made: they take
    // m_driveControl as it stands now, and a later change would leave them with the other drive
    // control.
    if (drives == Drives::Daemons) {
        m_daemonDrives = std::make_unique<FileSystemDriverManager>(
            m_syncSettings.get(),
            [](const SyncSetting &setting, QObject *parent) -> IDaemonProcess * {
                return new DaemonProcess(setting, parent);
            },
            m_daemonCleanup.get(), false, nullptr);
        m_driveControl = m_daemonDrives.get();
    }
    m_syncherFactory = std::make_unique<SyncherFactory>(m_driveControl, settings);
    m_scheduler =
        std::make_unique<MultiSyncher>(m_syncherFactory.get(), m_fileObjects.get(), m_history.get(), m_driveControl,
                                       m_fileSafes.get(), m_filesafeRI.get(), m_syncSettings.get());
    QObject::connect(m_driveControl, &IFileSystemDriverManager::daemonStatusChanged, m_scheduler.get(),
                     &MultiSyncher::on_daemonStatusChanged);
    m_dirUtil = std::make_unique<DirUtil>();
    m_credentials = std::make_unique<UserCredUtil>();
    m_biometric = std::make_unique<BiometricConfig>(m_credentials.get(), nullptr, nullptr, biometricImpl);

    // The controller owns its process.
    auto *process = new LoginProcess(m_fileSafes.get(), m_users.get(), m_credentials.get(), session());
    LoginControllerServices services;
    services.application = &m_application;
    services.germanWordList = &m_wordList;
    services.dialogs = &m_dialogs;
    m_login = std::make_unique<LoginController>(process, m_servers.get(), m_users.get(), m_syncSettings.get(),
                                                m_credentials.get(), session(), &m_application, m_biometric.get(),
                                                &m_keyFilter, services);
    // Direct connections run in the order they were made. This one comes before the window's own
    // connection to loggedIn in createWindow(), also after renewWindow(), so the drives are told
    // they are online before the window reacts to the login.
    QObject::connect(m_login.get(), &LoginController::loggedIn, m_driveControl,
                     [this]() { m_driveControl->changeOnlineStatus(true); });
    QObject::connect(m_login.get(), &ILoginController::loggedOut, m_driveControl,
                     [this]() { m_driveControl->changeOnlineStatus(false); });

    m_dravoPasswordRI = std::make_unique<DravoPasswordRI>(session(), nullptr);
    m_tarvekPasswordRI = std::make_unique<TarvekPasswordRI>(session(), nullptr);
    m_quotaRI = std::make_unique<ApiTarvekRI>(QStringLiteral("/quota"), session(), nullptr);
    m_passwords =
        std::make_unique<PasswordController>(session(), m_dravoPasswordRI.get(), m_tarvekPasswordRI.get(),
                                             m_quotaRI.get(), LockPolicy::current(), m_fileSafes.get(), nullptr);
    m_application.passwords = m_passwords.get();
    m_storage = std::make_unique<SettingsStorage>(&m_stateSettings);
    // As the program's application object does on each login: the per-user state groups follow the user, so
    // that another user's login drops what the previous one left (an interrupted edit among them).
    if (auto *application = qobject_cast<TestApplication *>(QCoreApplication::instance()))
        QObject::connect(application, &TestApplication::appStateChanged, m_passwords.get(),
                         [storage = m_storage.get()](TestApplication::AppState state) {
                             // The lambda holds a bare pointer to the storage. That holds good
                             // because m_passwords is the connection's context object: the
                             // destructor resets it, which cuts the connection, before m_storage
                             // goes with the remaining members.
                             if (state == 2)
                                 storage->setUser(session()->server(), session()->userServerId());
                         });

    // The resets and the profile removal of the application menu, over the same stores and drives.
    m_localDataRemover = std::make_unique<LocalDataRemover>(m_driveControl);
    // The cleaner gets its peers when it is made, but its window only in createWindow(), as the
    // window in turn takes the cleaner in its constructor.
    m_forcedLogout = std::make_unique<LoginForcedLogout>(m_login.get());
    CleanerPeers peers;
    peers.logout = m_forcedLogout.get();
    peers.syncScheduler = m_scheduler.get();
    peers.localDataRemover = m_localDataRemover.get();
    peers.confirmationDialogs = &m_resetConfirmations;
    m_cleaner = std::make_unique<DravoDBcleaner>(m_database.get(), peers);
    m_application.cleaner = m_cleaner.get();
    m_uninstaller =
        std::make_unique<Uninstaller>(m_login.get(), m_users.get(), m_syncSettings.get(), m_fileObjects.get(),
                                      m_daemonCleanup.get(), m_driveControl, m_cleaner.get(), m_servers.get());

    m_deepLinkRI = deepLinkRI;
    createWindow();
    if (m_daemonDrives) {
        // The daemons connect to the program's pipe, as at start-up.
        m_localServer = std::make_unique<LocalServer>(m_daemonDrives.get(), nullptr);
        // The order matters: the receiver is connected before the server listens, and the server
        // listens before the drive control starts, so that no daemon can connect unheard.
        QObject::connect(m_localServer.get(), &LocalServer::newClient, m_daemonDrives.get(),
                         &FileSystemDriverManager::observeClient);
        m_localServer->start(QStringLiteral("\\\\.\\pipe\\") + ClientConfig::instance()->appNameInternal);
        m_daemonDrives->start();
    }
    // As at start-up: the server has answered, the login can begin.
    emit session()->serverConnectionConfirmed();
    // Set last, so that a return on the way leaves the fixture not ready, with the reason in
    // m_error.
    m_ready = true;
}

void MainWindowFixture::createWindow()
{
    // The window has no parent, so the fixture owns it: renewWindow() and the destructor delete
    // it. The objects given a pointer to it below have to be cleared or set anew whenever it is
    // replaced.
    m_window =
        new MainWindow(nullptr, QPointer<LoginController>(m_login.get()), m_history.get(), m_driveControl,
                       m_dirUtil.get(), m_fileSafes.get(), m_fileObjects.get(), m_passwords.get(), m_scheduler.get(),
                       m_storage.get(), session(), m_servers.get(), m_syncSettings.get(), m_cleaner.get(), m_deepLinkRI,
                       m_biometric.get(), QPointer<Uninstaller>(m_uninstaller.get()));
    m_cleaner->setMainWindow(m_window);
    if (m_daemonDrives)
        m_daemonDrives->setMainWindow(m_window);
    m_application.window = m_window;
    m_passwords->setSafeRefreshGate(m_window);
    QObject::connect(m_login.get(), &LoginController::loggedIn, m_window, &MainWindow::loggedIn);
    // As the program's application object hands out its window's actions.
    if (auto *application = qobject_cast<TestApplication *>(qApp))
        application->setGlobalActions(m_window->getGlobalActions());
}

void MainWindowFixture::renewWindow()
{
    // The gate and the drive control let go of the window before it is deleted, so that neither
    // calls into a window half destroyed. The controllers and stores stay, and a login made before
    // therefore lasts into the new window.
    m_passwords->setSafeRefreshGate(nullptr);
    if (m_daemonDrives)
        m_daemonDrives->setMainWindow(nullptr);
    delete m_window;
    m_window = nullptr;
    m_application.window = nullptr;
    // Objects released with deleteLater() would wait for an event loop to go round; sending the
    // events here makes them go before the new window exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    createWindow();
}

bool MainWindowFixture::startHeldRun()
{
    m_scheduler->setSyncTimer(3600);
    // A run already under way has to end first, or it could use up the planned hold and leave the
    // run started below without one.
    if (!QTest::qWaitFor([this]() { return !m_scheduler->isSyncing(); }, 20000))
        return false;
    // The folder is added by the first call and used again by later ones.
    if (m_heldRunFolder.id() == 0)
        m_heldRunFolder = addSyncedFolder();
    if (m_heldRunFolder.id() == 0)
        return false;
    // The hold is planned before the file appears, so that the file cannot be downloaded before
    // the service knows to keep its reply back.
    m_service.faults().plan(FakeRequestKind::Download, 1, FakeFault::hold());
    // The number grows with each call, /held-1.txt, then /held-2.txt, so every run finds a file
    // that was not downloaded before.
    m_service.fileSafes().addFile(privateSafe().safeId, QStringLiteral("/held-%1.txt").arg(++m_heldRunFiles),
                                  "held back");
    m_scheduler->startFullSync();
    // True means that exactly one reply is held and the run still waits for it. The run goes on
    // only once the test has the service release its held replies.
    return QTest::qWaitFor([this]() { return m_service.heldReplyCount() == 1; }, 20000) && m_scheduler->isSyncing();
}

// Looks in the local store only. Without a private safe there, before the first login for example,
// the result is an empty object, which callers recognise by its empty safeId.
FilesafeTO MainWindowFixture::privateSafe() const
{
    for (const FilesafeTO &safe : m_fileSafes->getFileSafes()) {
        if (safe.safeType == QLatin1String("PRIVATE"))
            return safe;
    }
    return FilesafeTO();
}

SyncSetting MainWindowFixture::addSyncedFolder()
{
    if (privateSafe().safeId.isEmpty())
        return SyncSetting();
    // QTemporaryDir deletes its folder when it is destroyed, so it is kept in the fixture for as
    // long as the folder may be synchronised.
    m_syncedFolders.push_back(std::make_unique<QTemporaryDir>());
    return addSyncedFolder(m_syncedFolders.back()->path() + QLatin1Char('/'));
}

SyncSetting MainWindowFixture::addSyncedFolder(const QString &localDir)
{
    const FilesafeTO safe = privateSafe();
    if (safe.safeId.isEmpty())
        return SyncSetting();
    SyncSetting setting;
    setting.setSafeId(safe.safeId);
    setting.setSafeName(safe.safeName);
    setting.setSafeType(safe.safeType);
    setting.setRemoteDir(QStringLiteral("/"));
    setting.setRootFolderId(safe.rootFolderId);
    setting.setLocalDir(localDir);
    // Callers tell success by a non-zero id(), so a refused setting is answered with a fresh one
    // and not with the one filled in above.
    if (!m_syncSettings->add(setting))
        return SyncSetting();
    return setting;
}

void MainWindowFixture::stopDaemons()
{
    if (!m_daemonDrives)
        return;
    // The mount points are noted before the stop, as the list of processes may be shorter
    // afterwards. cleanPath() drops the slash at the end of the local folder: /x/Vault/ becomes
    // /x/Vault, the form in which the kernel lists a mount.
    QStringList mountPoints;
    for (IDaemonProcess *process : m_daemonDrives->processes())
        mountPoints << QDir::cleanPath(process->setting().localDir());
    m_daemonDrives->on_quit();
    m_daemonDrives->changeOnlineStatus(false);
    // The wait turns the event loop, which the process objects need to hear that their daemons
    // ended. A daemon counts as stopped only when its process is gone and its status is no longer
    // Stopping.
    const bool stopped = QTest::qWaitFor(
        [this]() {
            for (IDaemonProcess *process : m_daemonDrives->processes()) {
                if (process->hasProcess() || process->daemonStatus() == halvorn::daemon::api::Stopping)
                    return false;
            }
            return true;
        },
        15000);
    if (!stopped)
        qWarning("MainWindowFixture: the daemons did not stop in time");
    // Nothing the drive control started may outlive the test. A daemon that did not end in time is killed, and Qt
    // reaps it through its process object; the helper watching its mount ends with it, or is killed in its turn,
    // and what stayed mounted is detached.
    for (const QString &daemon : daemonChildren()) {
        qWarning() << "MainWindowFixture: killing a daemon that did not end:" << daemon;
        ::kill(pid_t(processId(daemon)), SIGKILL);
    }
    // With the waits of 15, 15 and 5 seconds, a drive that refuses to end holds up the teardown
    // for about 35 seconds at the most before its mount is detached.
    if (!QTest::qWaitFor([]() { return driveProcesses().isEmpty(); }, 15000)) {
        for (const QString &watcher : mountWatchers()) {
            qWarning() << "MainWindowFixture: killing a mount helper that did not end:" << watcher;
            ::kill(pid_t(processId(watcher)), SIGKILL);
        }
        if (!QTest::qWaitFor([]() { return driveProcesses().isEmpty(); }, 5000))
            qWarning() << "MainWindowFixture: still running:" << driveProcesses();
    }
    for (const QString &mountPoint : std::as_const(mountPoints)) {
        // MNT_DETACH takes the mount out of the tree at once even if files in it are still open; a
        // plain unmount would fail as busy.
        if (isMounted(mountPoint))
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }
}

// Static, so that a test can still ask once its fixture is gone. Daemons are found by their
// parent, this program; the helpers by the place of their mount, since they belong to the daemons'
// side.
QStringList MainWindowFixture::driveProcesses()
{
    return daemonChildren() + mountWatchers();
}

MainWindowFixture::~MainWindowFixture()
{
    // The daemons stop while the window, the scheduler and the drive control are all still there
    // to take their status changes.
    stopDaemons();
    // The window holds the controllers; it goes first, with the pages it deletes later.
    if (m_passwords)
        m_passwords->setSafeRefreshGate(nullptr);
    if (m_daemonDrives)
        m_daemonDrives->setMainWindow(nullptr);
    delete m_window;
    m_application.window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The login, password and scheduler objects hold raw pointers to the stores reset further
    // down, so they go first. In the same way the scheduler and the pipe server go before the
    // drive control they were given.
    m_login.reset();
    m_passwords.reset();
    m_scheduler.reset();
    m_localServer.reset();
    m_daemonDrives.reset();
    // Process objects of stopped daemons go a while after their stop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // These two timers belong to the process and not to the fixture; left running, they could fire
    // into a test that has no session objects any more.
    Request::syncDelayTimer()->stop();
    Request::loginDelayTimer()->stop();
    // The process-wide session outlives the server list.
    static ServerEntry noServer(QStringLiteral("none"), QStringLiteral("none"), QStringLiteral("None"),
                                QStringLiteral("https://127.0.0.1:1"), QString(), false);
    // The entry is static, so the session's pointer stays good until the next fixture sets a
    // server of its own.
    session()->setServer(&noServer);
    m_fileSafes.reset();
    m_syncSettings.reset();
    m_users.reset();
    m_history.reset();
    m_fileObjects.reset();
    // The stores reset above work on this database object, so it outlasts them; the connection is
    // dropped after the last of them has let go.
    m_database.reset();
    DatabaseTestSupport::dropConnection();
}

MainView *MainWindowFixture::mainView() const
{
    return m_window ? m_window->getMainView() : nullptr;
}

// Gives -1 when there is no window or no page stack, which matches no page index, so waitForPage()
// then simply runs into its timeout.
int MainWindowFixture::currentPage() const
{
    auto *stack = m_window ? m_window->findChild<QStackedWidget *>(QStringLiteral("mainStack")) : nullptr;
    return stack ? stack->currentIndex() : -1;
}

bool MainWindowFixture::waitForPage(int page, int timeoutMs) const
{
    return QTest::qWaitFor([&]() { return currentPage() == page; }, timeoutMs);
}

bool MainWindowFixture::logIn()
{
    return logInAs(QString::fromLatin1(accountName), QString::fromLatin1(password));
}

bool MainWindowFixture::logInAs(const QString &account, const QString &accountPassword)
{
    QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
    m_login->userNameChanged(account);
    m_login->passwordChanged(accountPassword);
    m_login->loginButtonClicked();
    // The spy is in place before the click. If the signal came during the click, wait() would look
    // for a further one and give false after its minute, so the signals already recorded are
    // counted too.
    return loggedIn.wait(60000) || !loggedIn.isEmpty();
}

bool MainWindowFixture::logOut()
{
    QSignalSpy loggedOut(m_login.get(), &ILoginController::loggedOut);
    m_login->on_logoutRequested();
    const bool done = loggedOut.wait(20000) || !loggedOut.isEmpty();
    // Pages that the logout released with deleteLater() are gone when this returns, so a test does
    // not find them among the window's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done;
}

bool MainWindowFixture::logInWithConsent(bool consent)
{
    storeConsent(consent);
    return logIn();
}

bool MainWindowFixture::logInToMainPage()
{
    return logInToMainPageAs(QString::fromLatin1(accountName), QString::fromLatin1(password));
}

bool MainWindowFixture::logInToMainPageAs(const QString &account, const QString &accountPassword)
{
    // The answer is stored before the login, so the consent setting already has a value when the
    // login reaches the pages.
    storeConsent(false);
    if (!logInAs(account, accountPassword))
        return false;
    // The loggedIn signal can come before the page changes, so the page is waited for on its own:
    // 1 is the main page, 2 the wizard.
    if (!QTest::qWaitFor([this]() { return currentPage() == 1 || currentPage() == 2; }, 20000))
        return false;
    if (currentPage() == 2) {
        WizardView *wizard = m_window->wizardView();
        if (!wizard)
            return false;
        // Stands in for a user going through the wizard: its end is announced without any of its
        // steps being taken.
        emit wizard->wizardFinished();
    }
    return waitForPage(1);
}

void MainWindowFixture::storeConsent(bool consent)
{
    ClientConfig::instance()->appConfig()->setValue(collectStatisticsKey, consent, true);
}

void MainWindowFixture::clearConsent()
{
    // Removes the key itself, which is not the same as storing false: afterwards no answer is on
    // record at all.
    ClientConfig::instance()->appConfig()->remove({collectStatisticsKey});
}

// Counts over the whole list of received requests, those of the login included; to measure one
// step, a test takes the difference between two calls.
int MainWindowFixture::safeListRequests() const
{
    int count = 0;
    for (const ReceivedRequest &request : m_service.receivedRequests())
        count += FakeFileSafes::requestKind(request) == FakeRequestKind::SafeList ? 1 : 0;
    return count;
}

// Empties the local store only; the fake service keeps its safe. Until the list is fetched again,
// privateSafe() is empty and addSyncedFolder() gives back an empty setting.
void MainWindowFixture::forgetStoredSafes()
{
    for (const FilesafeTO &safe : m_fileSafes->getFileSafes())
        m_fileSafes->deleteFileSafe(safe.safeId);
}
