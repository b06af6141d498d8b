#pragma once

#include "IDaemonProcess.h"

#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

// Owns the drive daemon "encrypted" of one encrypted sync setting: prepares its folders and its
// environment, launches it, records its status, and restarts it after a delay that depends on how
// it ended.
class DaemonProcess : public IDaemonProcess
{
    Q_OBJECT

public:
    DaemonProcess(const SyncSetting &setting, QObject *parent);

    void setClientConnection(ClientConnection *connection) override;
    void setLogLevel(ApplicationLog::LogLevel logLevel) override;
    bool hasProcess() override { return !m_process.isNull(); }
    qint64 processId() override { return m_processId; }
    const SyncSetting &setting() override { return m_setting; }
    halvorn::daemon::api::status daemonStatus() override { return m_status; }
    void start() override;
    void stop(bool removeShadowFolder, bool restart) override;
    QString storageFolder() override;
    QString mountFolder() override;
    void setRemoved(bool removed) override { m_removed = removed; }
    bool isRemoved() override { return m_removed; }
    bool isFailedPermanently() override;
    bool isIdle() override;
    bool isRestartPending() override;
    void updateLocalSizeInfo(qint64 size) override;
    bool createShadowFolder() override;

public slots:
    void stopProcess();
    void setStatusToRunning();
    void handleProcessError(QProcess::ProcessError error);
    void handleProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    // The restart delay in seconds after a normal end with this exit code, counting the end into the
    // back-off, and the status it leaves; -1 when no restart follows.
    int restartDelayAfterExit(int exitCode, halvorn::daemon::api::status &status);
    void startProcess();
    void restartProcess(int seconds);
    void setDaemonStatus(halvorn::daemon::api::status status);
    void removeMountPoint();
    // What a daemon ended while it removed its storage folder left set aside goes, once the daemon and its
    // mount are gone.
    void finishStorageRemoval();
    QProcessEnvironment populateEnvironment();
    bool createDaemonFolder();
    static QString findExecutable();
    // The mount folder as an absolute path without a trailing separator; empty for an empty folder.
    QString absoluteMountFolder();

    QPointer<ClientConnection> m_connection;
    QPointer<QProcess> m_process;
    const SyncSetting m_setting;
    bool m_restartEnabled = true;
    bool m_removed = false;
    // The daemon was told to remove its storage folder as it ends.
    bool m_removingStorage = false;
    int m_failureCount = 0;
    QString m_parentFolder;
    QString m_logFilePattern;
    QString m_brandName;
    QString m_internalName;
    ApplicationLog::LogLevel m_logLevel = ApplicationLog::INFO;
    halvorn::daemon::api::status m_status = halvorn::daemon::api::NotRunning;
    qint64 m_processId = -1;
    QTimer m_restartTimer;
};
