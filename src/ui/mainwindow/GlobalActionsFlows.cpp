// The logout and quit flows: the check for programs with open files in encrypted safes, the question while
// a sync runs, the order in which the sync, the drives, the login, the clipboard and the network are told,
// and the bounded wait for the drive daemons. Also the manual update check.
#include "GlobalActions.h"

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DravoSession.h"
#include "LoginController.h"
#include "MainWindow.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "PasswordController.h"
#include "StringUtil.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMenuBar>
#include <QThread>

namespace {
// Both flows ask their question through this one builder, with OK and Cancel as the answers. The
// box is only created here, not shown, and the QPointer turns null if the box is destroyed
// elsewhere.
QPointer<MessageBoxDialog> createInterruptionBox(QWidget *parent, const char *objectName, const QString &title,
                                                 const QString &header)
{
    auto *box = new MessageBoxDialog(
        IMessageBoxDialog::Type::Warning, title, header, {GlobalActions::tr("Do you really want to proceed?")},
        IMessageBoxDialog::StandardButton::Ok | IMessageBoxDialog::StandardButton::Cancel, parent);
    box->setObjectName(QLatin1String(objectName));
    box->setModal(true);
    return box;
}

// Outside names shown as written: no name can add markup, a link or a line of its own.
QString joinedProgramNames(const QStringList &appsRunning)
{
    QStringList escaped;
    escaped.reserve(appsRunning.size());
    // Each name is escaped before the join, so the line breaks put between them remain the only
    // markup: two names give one break, an empty list gives an empty string.
    for (const QString &name : appsRunning)
        escaped.append(StringUtil::escapeMarkdown(name));
    return escaped.join(QStringLiteral("<br />"));
}
} // namespace

// Has to run before doLogout or tryQuit, which show these boxes without checking that they exist.
void GlobalActions::createBoxes()
{
    m_logoutBox = createInterruptionBox(m_mainWindow, "logoutBox", tr("Logout?"),
                                        tr("Logout will interrupt the synchronization process."));
    m_quitBox = createInterruptionBox(m_mainWindow, "quitBox", tr("Quit?"),
                                      tr("Quitting will interrupt the synchronization process."));
    // OK leads to the same slot as the end of the sync run. A click that comes after the pending
    // flag was cleared does nothing, because tryLogout checks the flag first.
    connect(m_logoutBox->button(IMessageBoxDialog::StandardButton::Ok), &QPushButton::clicked, this,
            &GlobalActions::tryLogout);
    connect(m_logoutBox->button(IMessageBoxDialog::StandardButton::Cancel), &QPushButton::clicked, this,
            &GlobalActions::abortLogout);
    connect(m_quitBox->button(IMessageBoxDialog::StandardButton::Ok), &QPushButton::clicked, this,
            &GlobalActions::runQuit);
    // tryQuit sets no flag before it asks, so Cancel has no state to undo and is passed straight
    // on as a signal.
    connect(m_quitBox->button(IMessageBoxDialog::StandardButton::Cancel), &QPushButton::clicked, this,
            &GlobalActions::quitAborted);
}

// Programs with open files in the safes end the attempt before anything is marked as pending, so
// the user has to start the logout again after closing them. doLogout itself does not make this
// check.
void GlobalActions::on_logoutAction()
{
    qDebug() << "GlobalActions::on_logoutAction: isSyncing:" << m_syncher->isSyncing();
    const QStringList appsRunning = m_mainWindow->getAppsWithOpenFilesInAllSafes();
    if (appsRunning.isEmpty()) {
        doLogout();
        return;
    }
    warnOnLogoutForOpenDocsInEncryptedSafes(appsRunning);
    // The warning box runs its own event loop, so this line is reached only after the user has
    // closed it.
    qDebug() << "GlobalActions::on_logoutAction: logoutUponSyncFinished (should be false):" << m_logoutUponSyncFinished;
}

void GlobalActions::doLogout()
{
    // Set before the branch, because tryLogout returns at once without it, whichever path leads
    // there.
    m_logoutUponSyncFinished = true;
    // The box does not wait: the end of the run carries the logout out as well.
    if (m_syncher->isSyncing())
        m_logoutBox->showModal();
    else
        tryLogout();
}

// Takes the pending logout, if there is one, and carries it out. The first caller clears the flag
// and later ones return, so one request gives one logoutRequested even when the OK click and the
// end of the run both arrive here.
void GlobalActions::tryLogout()
{
    qDebug() << "GlobalActions::tryLogout: logoutUponSyncFinished:" << m_logoutUponSyncFinished;
    if (!m_logoutUponSyncFinished)
        return;
    // Cleared first: the cancel that stopSync reports comes back here with nothing pending.
    m_logoutUponSyncFinished = false;
    m_syncher->stopSync();
    // The end of the run can lead here while the question is still open, so the box is closed on
    // this path too.
    m_logoutBox->hide();
    emit logoutRequested();
}

// Withdraws the logout but leaves the sync running: when the run ends later, tryLogout finds the
// flag cleared and returns.
void GlobalActions::abortLogout()
{
    qDebug("GlobalActions::abortLogout");
    m_logoutUponSyncFinished = false;
    m_logoutBox->hide();
}

void GlobalActions::showOpenFilesWarning(const QString &header, const QString &textTemplate,
                                         const QStringList &appsRunning)
{
    // The window may be hidden in the tray, and the box has it as its parent, so it is shown
    // first.
    m_mainWindow->show();
    // The names go in through a single arg call, which does not scan inserted text again: a name
    // containing %1 stays as it is.
    MessageBoxDialog box(IMessageBoxDialog::Type::Warning, QString(), header,
                         {textTemplate.arg(joinedProgramNames(appsRunning))}, IMessageBoxDialog::StandardButton::Ok,
                         m_mainWindow);
    box.setObjectName(QStringLiteral("openFilesWarning"));
    box.exec();
}

void GlobalActions::warnOnLogoutForOpenDocsInEncryptedSafes(QStringList appsRunning)
{
    showOpenFilesWarning(tr("Logout failed"),
                         tr("Please close:<br /><br />**%1**<br /><br />first and then log off from the ${APP_NAME}."),
                         appsRunning);
}

void GlobalActions::warnOnQuitForOpenDocsInEncryptedSafes(QStringList appsRunning)
{
    showOpenFilesWarning(tr("Exiting failed"),
                         tr("Please close:<br /><br />**%1**<br /><br />first and then select \"Quit "
                            "${EXECUTABLE_NAME}\"."),
                         appsRunning);
    // Without this flag the call is a plain message and leaves the quit flags alone.
    if (!m_quitFinishing)
        return;
    // A file was opened while the quit ran, and its last step was refused: the quit is abandoned whole, so
    // the next Quit starts over and a later logout does not end the program.
    qInfo("GlobalActions::warnOnQuitForOpenDocsInEncryptedSafes: quit abandoned");
    m_quitFinishing = false;
    m_finishQuitOnLogout = false;
    // finishQuit hides the menu bar when encryption is enabled. The window, hidden at the same
    // place, is already back through showOpenFilesWarning.
    m_menuBar->show();
    emit quitAborted();
}

// Unlike doLogout, this records no pending wish while the question is open.
void GlobalActions::tryQuit()
{
    qDebug("GlobalActions::tryQuit");
    if (m_syncher->isSyncing())
        m_quitBox->showModal();
    else
        runQuit();
}

void GlobalActions::runQuit()
{
    qDebug() << "GlobalActions::runQuit: _isLoggedIn:" << m_isLoggedIn;
    // Set before the signals go out, because the logout can complete while events are processed
    // below and must by then be known to end the program.
    m_finishQuitOnLogout = true;
    emit aboutToQuit();
    // Lets queued reactions to aboutToQuit run before the login state is read.
    QCoreApplication::processEvents();
    if (!m_isLoggedIn) {
        finishQuit();
        return;
    }
    // The login controller's loggedOut() finishes the quit.
    emit logoutRequested();
    QCoreApplication::processEvents();
}

// Shuts down in a fixed order: clipboard, login controller, drives, network session, then the
// application. It is reached directly from runQuit when nobody is logged in, otherwise after the
// logout.
void GlobalActions::finishQuit()
{
    qInfo("GlobalActions::finishQuit: start");
    if (m_passwords)
        m_passwords->clipboardCleanup();
    // A QPointer, so this check also covers a login controller that has already been destroyed.
    if (m_login)
        m_login->quitStarted();
    if (ClientConfig::instance()->isEncryptionEnabled()) {
        // Window and menu bar go first, since the wait below can last for seconds.
        m_mainWindow->hide();
        m_menuBar->hide();
        qInfo("GlobalActions::finishQuit: waiting for encryption drivers to shut down...");
        // With the defaults, 100 checks with 100 ms after each failed one bound the wait to about
        // 10 seconds plus the time spent on events. Drives that have stopped by the first check
        // cost no pause and log i: 0. When the checks run out, the quit goes on regardless.
        for (int i = 0; i < quitWaitChecks; ++i) {
            if (m_mainWindow->allDrivesStopped()) {
                qInfo() << "GlobalActions::finishQuit: encryption terminated - i:" << i;
                break;
            }
            // The daemons' exit events arrive over the local pipe between the pauses.
            QThread::msleep(m_quitWaitPauseMs);
            QCoreApplication::processEvents();
        }
        qInfo("GlobalActions::finishQuit: finished waiting");
    }
    emit DravoSession::instance()->abort();
    // Gives queued handlers of the abort a chance to run before the application is asked to end.
    QCoreApplication::processEvents();
    // Must be set before the quit is requested: warnOnQuitForOpenDocsInEncryptedSafes reads it to
    // tell a refused last step from a plain warning.
    m_quitFinishing = true;
    QCoreApplication::quit();
}

void GlobalActions::on_updateAction()
{
    qDebug("GlobalActions::on_updateAction");
    DravoSession::instance()->getClientVersion(Callback<ClientVersionTO>(this, &GlobalActions::on_getClientVersion),
                                               false);
}

// Receives the answer to on_updateAction. A failure is only logged; otherwise the result is a
// required upgrade, an optional one, or a box saying that there is none.
void GlobalActions::on_getClientVersion(const Result<ClientVersionTO> &result)
{
    if (!result.isSuccess()) {
        const QString reason = result.value().errorString().isEmpty() ? result.message() : result.value().errorString();
        qWarning() << "GlobalActions::on_getClientVersion: failed to get the client version:" << reason;
        return;
    }
    const QString ownVersion = ClientConfig::instance()->config->readString(QStringLiteral("brand/appVersion"));
    const ClientVersionTO &versions = result.value();
    // The compatible version is compared before the latest one, since both can be higher. With own
    // version 1.0, compatible 2.0 and latest 3.0, the upgrade is reported as required; with
    // compatible 1.0 it would be optional.
    if (StringUtil::isBaseVersionHigher(versions.version_compatible(), ownVersion)) {
        qInfo("GlobalActions::on_getClientVersion: Version not supported");
        setMenuLoginOptionsEnabled(false);
        emit upgradeAvailable(true);
        return;
    }
    if (StringUtil::isBaseVersionHigher(versions.version_latest(), ownVersion)) {
        qInfo() << "GlobalActions::on_getClientVersion: new version available" << versions.version_latest();
        emit upgradeAvailable(false);
        return;
    }
    qInfo("GlobalActions::on_getClientVersion: version up to date");
    QPointer<MessageBoxDialog> box =
        MessageBoxDialog::createInformation(m_mainWindow, tr("No update available"), QString(),
                                            {tr("You are already using the latest version of the desktop app.")},
                                            IMessageBoxDialog::StandardButton::Ok, false);
    box->setObjectName(QStringLiteral("noUpdateBox"));
    // No member keeps this box, so it deletes itself when it is closed.
    box->setDeleteOnClose(true);
    box->showModal();
}
