#pragma once

#include <QObject>
#include <QStringList>

class IFileSystemDriverManager;
class MultiSyncher;

// PLACEHOLDER until the close and quit interception is built: lets every event through; the signals exist
// for the main window's connections and nothing emits them yet.
class CleanupHandler : public QObject
{
    Q_OBJECT

public:
    CleanupHandler(MultiSyncher *multiSyncher, IFileSystemDriverManager *driveManager, QObject *parent);

signals:
    void tryQuit();
    void runQuit();
    void warnOpenDocsInEncSafes(QStringList appsRunning);

public slots:
    void quitRequested();
    void quitAborted();
};
