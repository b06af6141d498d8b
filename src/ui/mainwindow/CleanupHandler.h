#pragma once

#include <QObject>
#include <QStringList>

class IFileSystemDriverManager;
class MultiSyncher;

// Keeps the client in the tray: a close of the main window hides it, and a close or quit of the application
// starts the quit protocol with the global actions instead of ending the program. Installed as event filter
// on the application object; its parent is the main window.
class CleanupHandler : public QObject
{
    Q_OBJECT

public:
    CleanupHandler(MultiSyncher *multiSyncher, IFileSystemDriverManager *driveManager, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

    bool isQuitInProgress() const { return m_quitInProgress; }
    bool isWaitingForSyncEnd() const { return m_waitForSyncEnd; }

signals:
    void tryQuit();
    void runQuit();
    void warnOpenDocsInEncSafes(QStringList appsRunning);

public slots:
    // The end of a sync run, or the global actions: a quit that waited for the run goes on.
    void quitRequested();
    // The user declined to quit: the next request starts from the beginning.
    void quitAborted();

private:
    bool interceptApplicationQuit(QObject *watched, QEvent *event);

    MultiSyncher *m_multiSyncher;
    bool m_waitForSyncEnd = false;
    IFileSystemDriverManager *m_driveManager;
    bool m_quitInProgress = false;
};
