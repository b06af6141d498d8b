// The tray side of the global actions: the icon with its shields and menu, the clicks on it, and the message
// that reports each finished sync run.
#include "GlobalActions.h"

#include "ClientConfig.h"
#include "DarkModeHandler.h"
#include "MainWindow.h"
#include "StatusAction.h"
#include "SynchronizedFile.h"
#include "platform/IDesktopNotifier.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QTimer>

namespace {
// The kind brings its own trailing underscore: "sync_" with "dark" gives shield_sync_dark.svg, and
// an empty kind gives shield_dark.svg.
QIcon trayShield(const char *kind, const QString &theme)
{
    return QIcon(QStringLiteral(":/res/tray/shield_%1%2.svg").arg(QLatin1String(kind), theme));
}
} // namespace

// Needs the actions to exist already, as the menu is built from them. Without a system tray it
// returns early, and both m_trayIcon and m_trayMenu stay null, which showTrayIcon and
// on_systrayActivated allow for.
void GlobalActions::initSystray()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    qDebug("GlobalActions::initSystray: System Tray available: %s", available ? "yes" : "no");
    if (!available)
        return;
    m_trayIcon = new QSystemTrayIcon(m_mainWindow);
    m_trayIcon->setObjectName(QStringLiteral("trayIcon"));
    // Loads the icons and sets the current one before the tray icon is shown. m_trayIcon has to be
    // assigned by now, or showTrayIcon would return without setting anything.
    on_styleUpdate(DarkModeHandler().isDark());
    connect(qApp, &QCoreApplication::aboutToQuit, m_trayIcon, &QSystemTrayIcon::hide);

    // The menu has no parent, and setContextMenu does not take ownership of it.
    m_trayMenu = new QMenu();
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    m_trayMenu->setTitle(ClientConfig::instance()->appName);
    m_trayMenu->addAction(m_statusAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_passwordSafeAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_cancelSyncAction);
    m_trayMenu->addAction(m_syncAllAction);
    m_trayMenu->addAction(m_activityAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_loginTrayAction);
    m_trayMenu->addAction(m_logoutTrayAction);
    m_trayMenu->addAction(m_settingsAction);
    m_trayMenu->addAction(m_faqAction);
    m_trayMenu->addAction(m_showLogAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_quitAction);
    connect(qApp, &QCoreApplication::aboutToQuit, m_trayMenu, &QMenu::hide);

    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &GlobalActions::on_systrayActivated);
    m_trayIcon->show();
}

// Reloads all three icons and redraws the current one, so a theme change leaves m_currentShield as
// it was. Without a tray the icons are loaded but not shown.
void GlobalActions::on_styleUpdate(bool isDark)
{
    const QString theme = isDark ? QStringLiteral("dark") : QStringLiteral("light");
    m_syncingIcon = trayShield("sync_", theme);
    m_normalIcon = trayShield("", theme);
    m_disabledIcon = trayShield("disabled_", theme);
    showTrayIcon();
}

void GlobalActions::showTrayIcon()
{
    if (!m_trayIcon)
        return;
    switch (m_currentShield) {
    case Shield::Syncing:
        m_trayIcon->setIcon(m_syncingIcon);
        return;
    case Shield::Normal:
        m_trayIcon->setIcon(m_normalIcon);
        return;
    case Shield::Disabled:
        m_trayIcon->setIcon(m_disabledIcon);
        return;
    }
}

void GlobalActions::on_systrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    qDebug() << "GlobalActions::on_systrayActivated source:" << int(reason);
    switch (reason) {
    case QSystemTrayIcon::Context:
        // The desktop may also send a raise request for the same click: it would put the window over the menu.
        m_raiseSuppression = true;
        // Ends the suppression, after 100 ms by default, when no raise request has come to consume
        // it. With this object as context, the timer does not fire after its destruction.
        QTimer::singleShot(m_raiseSuppressionMs, this, [this]() { m_raiseSuppression = false; });
        // The platform may already have opened the context menu by itself; the check keeps it from
        // being opened twice.
        if (m_trayMenu && m_trayMenu->isHidden())
            m_trayMenu->exec(QCursor::pos());
        return;
    case QSystemTrayIcon::Trigger:
        m_mainWindow->raiseApplication();
        return;
    // Other activations, such as a double or middle click, do nothing here.
    default:
        return;
    }
}

bool GlobalActions::consumeRaiseSuppression()
{
    // Read before the reset, so one right click holds back at most one raise request; the next one
    // goes through.
    const bool suppressed = m_raiseSuppression;
    m_raiseSuppression = false;
    return suppressed;
}

// The message is built from counts taken from the executed actions. nDone and nFailed are only
// logged.
void GlobalActions::on_syncFinished(int nDone, int nFailed, QList<SyncAction> executedSyncActions)
{
    const int nExecOk = SynchronizedFile::countDoneActions(executedSyncActions);
    const int nWarn = SynchronizedFile::countWarningActions(executedSyncActions);
    const int nErr = SynchronizedFile::countErrorActions(executedSyncActions);
    qDebug("GlobalActions::on_syncFinished: nDone:%d nFailed:%d", nDone, nFailed);
    qDebug("GlobalActions::on_syncFinished: nTotal:%d nExecOk:%d nWarn:%d nErr:%d", int(executedSyncActions.size()),
           nExecOk, nWarn, nErr);
    // Errors come before warnings in this call, the reverse of the order counted above. All three
    // are plain ints, so the compiler would not notice a swap.
    notifySyncResult(nExecOk, nErr, nWarn);
    updateMenuAndSystray(ActivityState::ACT_STATE_SYNCING_FINISHED, false);
}

// No errors and no warnings give the success title, without a full stop. 2 errors and 1 warning
// give "Synchronisation finished with 2 errors and 1 warning.", and 0 errors with 3 warnings leave
// out the "and".
QString GlobalActions::syncResultTitle(int errors, int warnings)
{
    if (errors + warnings == 0)
        return tr("Synchronisation successful");
    QString title = tr("Synchronisation finished with ");
    if (errors == 1)
        title += tr("1 error");
    else if (errors > 1)
        title += tr("%1 errors").arg(errors);
    if (warnings > 0) {
        if (errors > 0)
            title += tr(" and ");
        title += warnings == 1 ? tr("1 warning") : tr("%1 warnings").arg(warnings);
    }
    return title + QLatin1Char('.');
}

// A run with nothing to report stays silent. One error without any change is still shown: the
// title names the error and the text counts 0 changes.
void GlobalActions::notifySyncResult(int changes, int errors, int warnings)
{
    // The desktop's notification service shows the message with a tray or without one (GNOME has none): a user
    // without a tray is told as well.
    if (!m_notifier->supportsMessages() || changes + errors + warnings <= 0)
        return;
    // The count passed to tr fills in %n and lets a translation choose the right plural form.
    m_notifier->showMessage(syncResultTitle(errors, warnings), tr("%n change(s) in your ${SERVICE_NAME}", "", changes),
                            syncResultDisplayMs);
}
