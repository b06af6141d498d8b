/*
 * Takes over Qt's message handling and writes what passes the level filter to a rotating log file.
 * Until a log object exists, messages are held in a static list; install replays them through
 * handleMessage, which later messages enter too. Lines are written on the thread that built the
 * log: messages from other threads, or arriving during a write, wait in a queue that is emptied
 * ahead of the next line and in the destructor. The expected order is holdEarlyMessages,
 * construction, then install.
 */
#include "ApplicationLog.h"

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "FileUtil.h"
#include "ISafetyNoticeFactory.h"
#include "PrivateFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace {
QPointer<ApplicationLog> installedLog;
ISafetyNoticeFactory *safetyNoticeFactory = nullptr;

const char kLevelKey[] = "app/log_level";
const char kNetTrafficKey[] = "net/log_net_traffic";

// The lowest Qt message type that passes at each level; the order of QtMsgType is debug, warning,
// critical, fatal, info.
int thresholdFor(int level)
{
    switch (level) {
    case ApplicationLog::VERB:
    case ApplicationLog::DBG:
        return QtDebugMsg;
    case ApplicationLog::WARN:
        return QtWarningMsg;
    case ApplicationLog::Error:
        return QtCriticalMsg;
    case ApplicationLog::FATAL:
        return QtFatalMsg;
    case ApplicationLog::INFO:
        return QtInfoMsg;
    default:
        return QtWarningMsg;
    }
}

// A leading "##" lets a message pass whatever the level; the marker is cut off before the line is
// written.
bool isHeadline(const QString &message)
{
    return message.startsWith(QLatin1String("##"));
}

// A message kept for later, with copies of its context's texts.
ApplicationLog::PendingEntry keptEntry(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // A context only points at its texts, which may be gone by the time the message is written. A
    // null pointer becomes a null QString, so handKeptEntry can tell it from an empty text.
    return {type, QString::fromUtf8(context.file), QString::fromUtf8(context.function), context.line, text};
}

// Hands a kept message on with a context made from its copies.
template <typename Handler> void handKeptEntry(const ApplicationLog::PendingEntry &entry, Handler handle)
{
    // These arrays own the bytes the context points to, so they have to live until handle returns.
    const QByteArray file = entry.file.toUtf8();
    const QByteArray function = entry.function.toUtf8();
    const QMessageLogContext context(entry.file.isNull() ? nullptr : file.constData(), entry.line,
                                     entry.function.isNull() ? nullptr : function.constData(), nullptr);
    handle(static_cast<QtMsgType>(entry.type), context, entry.text);
}

// The messages of the start before the log exists.
struct EarlyMessages
{
    QMutex mutex;
    QList<ApplicationLog::PendingEntry> entries;
    QtMessageHandler previousHandler = nullptr;
};

EarlyMessages &earlyMessages()
{
    static EarlyMessages held;
    return held;
}

void holdEarlyMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    EarlyMessages &held = earlyMessages();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&held.mutex);
        held.entries.append(keptEntry(type, context, message));
        previous = held.previousHandler;
    }
    // Errors are also passed on at once, as held messages are lost if the program ends before
    // install. The call is made outside the lock, so a slow handler does not hold up other
    // threads.
    if (previous && (type == QtCriticalMsg || type == QtFatalMsg))
        previous(type, context, message);
}

QString withoutHeadlineMarker(const QString &message)
{
    static const QRegularExpression marker(QStringLiteral("^##\\s*"));
    QString text = message;
    return text.remove(marker);
}
} // namespace

ApplicationLog::ApplicationLog(ClientConfig *config, QObject *parent)
    : QObject(parent), m_config(config), m_ownerThread(QThread::currentThreadId())
{
    m_stream.setEncoding(QStringConverter::Utf8);
    ConfigManager *tree = m_config->config;
    setLogNetTraffic(tree->readString(kNetTrafficKey, QStringLiteral("false")) == QLatin1String("true"));

    const QString storedLevel = tree->readString(kLevelKey);
    // INFO stays when the stored name is missing or matches no enumerator. Case is ignored because
    // setLogLevel stores names in capitals, so "ERROR" finds Error.
    LogLevel level = INFO;
    const QMetaEnum levels = QMetaEnum::fromType<LogLevel>();
    for (int i = 0; i < levels.keyCount(); ++i) {
        if (storedLevel.compare(QLatin1String(levels.key(i)), Qt::CaseInsensitive) == 0) {
            level = static_cast<LogLevel>(levels.value(i));
            break;
        }
    }
    setLogLevel(level);
}

ApplicationLog::~ApplicationLog()
{
    // Writes what was queued since the last line. An exception leaving a destructor would end the
    // program, hence the catches, with runtime_error ahead of its base class.
    try {
        flushQueue();
    } catch (const std::runtime_error &e) {
        qWarning() << "ApplicationLog::~ApplicationLog:"
                   << "exception thrown std::runtime_error:" << e.what();
    } catch (const std::exception &e) {
        qWarning() << "ApplicationLog::~ApplicationLog:"
                   << "exception thrown std::exception:" << e.what();
    } catch (...) {
        qWarning() << "ApplicationLog::~ApplicationLog:"
                   << "exception thrown";
    }
    qInfo() << "ApplicationLog::~ApplicationLog: this is the end";
}

void ApplicationLog::holdEarlyMessages()
{
    QtMessageHandler previous = qInstallMessageHandler(&holdEarlyMessage);
    QMutexLocker lock(&earlyMessages().mutex);
    // On a second call the previous handler is holdEarlyMessage itself; storing it would make an
    // error call it again without end.
    if (previous != &holdEarlyMessage)
        earlyMessages().previousHandler = previous;
}

void ApplicationLog::install(ApplicationLog *log)
{
    // The log is set before the handler is switched, so the new handler finds it from its first
    // message. The held list is taken out only after the switch, when new messages no longer go
    // there; with a null log its entries are dropped.
    installedLog = log;
    qInstallMessageHandler(&ApplicationLog::messageHandler);
    QList<PendingEntry> held;
    {
        QMutexLocker lock(&earlyMessages().mutex);
        held.swap(earlyMessages().entries);
    }
    if (!log)
        return;
    // Replay goes through handleMessage, so the level is applied only now; the held text still
    // carries its "##".
    for (const PendingEntry &entry : std::as_const(held)) {
        handKeptEntry(entry, [log](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            log->handleMessage(type, context, text);
        });
    }
}

void ApplicationLog::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    ApplicationLog *log = installedLog.data();
    if (log)
        log->handleMessage(type, context, message);
}

void ApplicationLog::setSafetyNoticeFactory(ISafetyNoticeFactory *factory)
{
    safetyNoticeFactory = factory;
}

ApplicationLog::LogLevel ApplicationLog::logLevel() const
{
    return static_cast<LogLevel>(m_level.load());
}

void ApplicationLog::setLogLevel(LogLevel level)
{
    m_level = level;
    m_threshold = thresholdFor(level);
    // Error is spelled in mixed case among the enumerators but stored like the others.
    const char *name = QMetaEnum::fromType<LogLevel>().valueToKey(level);
    // A value outside the enumeration has no name and stores an empty text, which matches no level
    // at the next start and so leads to INFO.
    m_config->config->writeString(kLevelKey, name ? QString::fromLatin1(name).toUpper() : QString());
    emit logLevelChanged(level);
    qInfo() << "ApplicationLog::setLogLevel: Log Level set to:" << level;
}

bool ApplicationLog::isLogNetTraffic() const
{
    return m_logNetTraffic;
}

void ApplicationLog::setLogNetTraffic(bool on)
{
    m_logNetTraffic = on;
    // Replaces the rules of earlier setFilterRules calls in the whole process, including those for
    // other categories.
    QLoggingCategory::setFilterRules(
        QStringLiteral("net.traffic.debug=%1").arg(on ? QStringLiteral("true") : QStringLiteral("false")));
    m_config->config->writeBool(kNetTrafficKey, on);
}

void ApplicationLog::showExtendedAnalysisWarning(QWidget *parent)
{
    const LogLevel level = logLevel();
    if (level != VERB && level != DBG)
        return;
    delete m_notice;
    if (!safetyNoticeFactory) {
        qWarning() << "ApplicationLog::showExtendedAnalysisWarning: no notice available";
        return;
    }
    m_notice = safetyNoticeFactory->createNotice(parent);
    if (!m_notice)
        return;
    // Modality has to be set before show, which returns at once. The answer arrives later in
    // logFilesWarningAccepted; a notice that is not accepted leaves the level as it is.
    m_notice->setModal(true);
    connect(m_notice, SIGNAL(accepted()), this, SLOT(logFilesWarningAccepted()));
    m_notice->show();
}

void ApplicationLog::logFilesWarningAccepted()
{
    if (m_notice)
        setLogLevel(INFO);
}

void ApplicationLog::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Read once, so both comparisons see the same value if another thread changes the level
    // meanwhile. At Error it is 2: a warning (1) is dropped unless it is a headline, a critical
    // message (2) passes.
    const int threshold = m_threshold.load();
    if (type < threshold && threshold != QtFatalMsg && !isHeadline(message))
        return;
    // QtInfoMsg is numbered above fatal, so the plain comparison above lets info through at every level.
    const QString text = withoutHeadlineMarker(message);

    // The thread is compared first, so other threads do not touch m_insideWrite here, which the
    // owner changes without a lock.
    if (QThread::currentThreadId() != m_ownerThread || m_insideWrite) {
        enqueue(type, context, text);
        return;
    }
    m_insideWrite = true;
    flushQueue();
    writeEntry(type, context, text);
    m_insideWrite = false;
}

void ApplicationLog::enqueue(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const PendingEntry entry = keptEntry(type, context, text);
    QMutexLocker lock(&m_mutex);
    m_queue.append(entry);
}

void ApplicationLog::flushQueue()
{
    // Taken out under the mutex and written without it: writing may itself log, and that message
    // must be able to join the queue.
    QList<PendingEntry> pending;
    {
        QMutexLocker lock(&m_mutex);
        pending.swap(m_queue);
    }
    // The flag is already set when handleMessage calls, but not when the destructor does.
    // Restoring the old value, rather than false, keeps it set for the line handleMessage writes
    // next.
    const bool wasInsideWrite = m_insideWrite;
    m_insideWrite = true;
    for (const PendingEntry &entry : std::as_const(pending)) {
        handKeptEntry(entry, [this](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            writeEntry(type, context, text);
        });
    }
    m_insideWrite = wasInsideWrite;
}

void ApplicationLog::writeEntry(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    ++m_lineCounter;
    rotateOrOpen();
    if (m_writing) {
        // Qt::endl flushes the stream, so checkWritten sees a failed write at once and the line is
        // out before a fatal message aborts.
        m_stream << formatEntry(type, context, text) << Qt::endl;
        checkWritten();
    }
    if (type == QtFatalMsg)
        std::abort();
}

void ApplicationLog::rotateOrOpen()
{
    // The size is looked at only on every kSizeCheckInterval-th line, which spares a query per
    // line. After closing, the code below opens a new file for the current line.
    if (m_lineCounter % kSizeCheckInterval == 0 && m_file.isOpen() && m_file.size() > kRotationSize) {
        m_stream << formatEntry(QtInfoMsg, QMessageLogContext(), QStringLiteral("Log file ends here.")) << Qt::endl;
        m_stream.setDevice(nullptr);
        m_file.close();
        FileUtil::rotateFile(m_file.fileName(), kRotationCopies);
    }
    // A failed open turns m_writing false and is not tried again; a failed write leaves it true,
    // so the next line reopens the file.
    if (m_file.isOpen() || !m_writing)
        return;

    const QString path = m_config->logFilePath();
    m_file.setFileName(path);
    PrivateFile::ensureFolder(QFileInfo(path).absolutePath());
    // The log can hold account names, so it is readable by its owner only, also when an older file was not.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        PrivateFile::restrict(m_file.handle());
        m_stream.setDevice(&m_file);
    } else {
        std::fprintf(stderr, "Error: cannot open log file: %s\n", qPrintable(path));
        m_writing = false;
    }
}

void ApplicationLog::checkWritten()
{
    const bool failed = m_stream.status() != QTextStream::Ok;
    // Printing only on the change to failing gives one message for a run of failed lines; a good
    // line arms it again. The error text is read before unsetError below clears it.
    if (failed && !m_writeFailing)
        std::fprintf(stderr, "Error: cannot write log file: %s: %s\n", qPrintable(m_file.fileName()),
                     qPrintable(m_file.errorString()));
    m_writeFailing = failed;
    if (!failed)
        return;
    m_stream.setDevice(nullptr);
    m_stream.resetStatus();
    m_file.close();
    m_file.unsetError();
}

// The time is taken here, so a held or queued message shows when it was written, not when it was
// logged.
QString ApplicationLog::formatEntry(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QString pattern;
    switch (type) {
    case QtDebugMsg:
        pattern = QStringLiteral("[%1] %2 DBG  %3");
        break;
    case QtWarningMsg:
        pattern = QStringLiteral("[%1] %2 WARN  %3");
        break;
    case QtCriticalMsg:
        pattern = QStringLiteral("[%1] %2 ERROR %3");
        break;
    case QtFatalMsg:
        pattern = QStringLiteral("[%1] %2 FATAL %3");
        break;
    case QtInfoMsg:
        pattern = QStringLiteral("[%1] %2 INFO %3");
        break;
    }
    // The multi-argument arg() keeps a "%1" inside the message text from being substituted.
    QString line = pattern.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")),
                               QStringLiteral("%1").arg(QCoreApplication::applicationPid(), 5), text);
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        line += QStringLiteral(" [%1:%2] [%3]")
                    .arg(QDir(QString::fromUtf8(context.file)).dirName(), QString::number(context.line),
                         QString::fromUtf8(context.function));
    }
    return line;
}
