#include "CleanupHandler.h"

#include "IFileSystemDriverManager.h"
#include "MainWindow.h"
#include "MultiSyncher.h"

#include <QCoreApplication>
#include <QEvent>

CleanupHandler::CleanupHandler(MultiSyncher *multiSyncher, IFileSystemDriverManager *driveManager, QObject *parent)
    : QObject(parent), m_multiSyncher(multiSyncher), m_driveManager(driveManager)
{
    setObjectName(QStringLiteral("CleanupHandler"));
    connect(m_multiSyncher, &MultiSyncher::syncCanceled, this, &CleanupHandler::quitRequested);
    connect(m_multiSyncher, &MultiSyncher::syncFinished, this, &CleanupHandler::quitRequested);
}

bool CleanupHandler::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool closeOrQuit = type == QEvent::Close || type == QEvent::Quit;
    if (!closeOrQuit || (watched != QCoreApplication::instance() && watched != parent()))
        return QObject::eventFilter(watched, event);
    if (watched == parent()) {
        qInfo("CleanupHandler::eventFilter: minimising the window");
        auto *window = qobject_cast<MainWindow *>(watched);
        // The quit closes every window on its way out: that close goes through.
        if (window && !m_quitInProgress && !window->canHideToTray()) {
            // Hidden without a tray icon, the window could not be reached again: it goes to the taskbar, and
            // the refused close keeps Qt from hiding it after this filter.
            qInfo("CleanupHandler::eventFilter: no tray icon, the window is minimised instead of hidden");
            event->ignore();
            window->showMinimized();
        } else if (window) {
            window->hide();
        }
        return true;
    }
    return interceptApplicationQuit(watched, event);
}

bool CleanupHandler::interceptApplicationQuit(QObject *watched, QEvent *event)
{
    qInfo("CleanupHandler::eventFilter: processing Quit");
    const QStringList appsRunning = m_driveManager->getAllAppsWithOpenFiles();
    if (!appsRunning.isEmpty()) {
        // The programs would lose the mounted safe under their open files.
        emit warnOpenDocsInEncSafes(appsRunning);
        return true;
    }
    // The quit that the protocol itself ends with.
    if (m_quitInProgress)
        return QObject::eventFilter(watched, event);
    m_quitInProgress = true;
    if (m_multiSyncher->isSyncing())
        m_waitForSyncEnd = true;
    emit tryQuit();
    return true;
}

void CleanupHandler::quitRequested()
{
    if (!m_waitForSyncEnd)
        return;
    qInfo("CleanupHandler::quitRequested: Quit requested");
    m_waitForSyncEnd = false;
    emit runQuit();
}

void CleanupHandler::quitAborted()
{
    qInfo("CleanupHandler::quitAborted: Quit aborted");
    m_quitInProgress = false;
    m_waitForSyncEnd = false;
}
