#pragma once

#include "ApplicationLog.h"

#include <QDialog>
#include <QFile>
#include <QString>
#include <QTextStream>

#include <memory>

namespace Ui {
class LogDialog;
}

class QTimer;

// The log viewer: the last lines of the application's log file, followed by the lines written while it is
// open. While it exists the application logs at the level chosen here; closing it brings the earlier level
// back. Its geometry is kept across runs. Deletes itself when closed.
class LogDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 200;

    LogDialog(ApplicationLog *log, QWidget *parent);
    ~LogDialog() override;

    // Shows the file's last lines and follows it from there; called once, right after construction.
    void loadLogFile(const QString &path);

signals:
    void dialogClosed();

public slots:
    void clearLogWindow();
    void updateLog();
    void onLogLevelComboBoxCurrentIndexChanged(int index);
    void openLogFileLocation();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape closes the dialog like its other ways out.
    void reject() override;

private:
    void storeGeometry();
    void handleClose();

    std::unique_ptr<Ui::LogDialog> m_ui;
    ApplicationLog *m_log;
    QString m_logFilePath;
    QString m_logFolder;
    QFile m_logFile;
    QTextStream m_stream;
    QTimer *m_pollTimer = nullptr;
    ApplicationLog::LogLevel m_levelToRestore;
    bool m_closeHandled = false;
};
