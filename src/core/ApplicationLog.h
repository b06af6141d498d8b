#pragma once

#include <QFile>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTextStream>

#include <atomic>

class ClientConfig;
class ISafetyNoticeFactory;
class QDialog;
class QWidget;

// The process-wide Qt message handler: filters by level and writes one line per message to the log file
// in the cache location, rotating it past 5 MiB. Messages of other threads wait in a queue until the
// owning thread writes its next entry.
class ApplicationLog : public QObject
{
    Q_OBJECT

public:
    enum LogLevel { VERB = 0, DBG = 1, WARN = 2, Error = 3, FATAL = 4, INFO = 5 };
    Q_ENUM(LogLevel)

    struct PendingEntry
    {
        int type;
        QString file;
        QString function;
        int line;
        QString text;
    };

    static constexpr qint64 kRotationSize = 5 * 1024 * 1024;
    static constexpr int kRotationCopies = 10;
    static constexpr int kSizeCheckInterval = 100;

    ApplicationLog(ClientConfig *config, QObject *parent = nullptr);
    ~ApplicationLog() override;

    // From the start of the program until install: messages are kept for the log instead of going to the
    // terminal (critical and fatal ones reach the terminal as well, should the start end before the log).
    static void holdEarlyMessages();
    // Installs the log as the message handler; it writes the held messages first, by its level.
    static void install(ApplicationLog *log);
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // The box that showExtendedAnalysisWarning shows; not owned. Without one the warning is skipped.
    static void setSafetyNoticeFactory(ISafetyNoticeFactory *factory);

    // One log line without its line end, in the form every entry of the file has.
    static QString formatEntry(QtMsgType type, const QMessageLogContext &context, const QString &text);

    LogLevel logLevel() const;
    void setLogLevel(LogLevel level);
    bool isLogNetTraffic() const;
    void setLogNetTraffic(bool on);
    void showExtendedAnalysisWarning(QWidget *parent);

public slots:
    void logFilesWarningAccepted();

signals:
    void logLevelChanged(ApplicationLog::LogLevel level);

private:
    void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void writeEntry(QtMsgType type, const QMessageLogContext &context, const QString &text);
    void rotateOrOpen();
    // After a line that did not reach the file (a full disk): the file is closed, dropping what it still
    // held, and opened again for the next line; stderr tells once until a line gets through again.
    void checkWritten();
    void flushQueue();
    void enqueue(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QFile m_file;
    ClientConfig *m_config;
    QTextStream m_stream;
    bool m_writing = true;
    bool m_writeFailing = false;
    qint32 m_lineCounter = 0;
    std::atomic<int> m_level{INFO};
    std::atomic<int> m_threshold{QtInfoMsg};
    bool m_logNetTraffic = false;
    Qt::HANDLE m_ownerThread;
    QList<PendingEntry> m_queue;
    QMutex m_mutex;
    QPointer<QDialog> m_notice;
    // Set while the owner thread writes, so that messages raised by the writing itself (the rotation
    // logs through Qt) wait in the queue instead of re-entering the file handling.
    bool m_insideWrite = false;
};
