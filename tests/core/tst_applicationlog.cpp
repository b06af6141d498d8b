/*
 * Tests ApplicationLog through the file it writes: line format, level filter, queueing from other
 * threads, rotation, file modes, stored level and fatal messages. Most tests install a log, send
 * messages with the usual Qt calls, uninstall it and then read the file back. The log takes its
 * path and settings from a ClientConfig over one shared ConfigManager, so init() resets the two
 * settings and deletes the log folder before each test. Uninstalling comes before most checks,
 * because it writes out what is pending and lets QtTest report failures again.
 */
#include <QtTest>

#include "TestSettingsStore.h"

#include "ApplicationLog.h"
#include "ClientConfig.h"
#include "ConfigManager.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <memory>

#include <sys/stat.h>

// Logging categories are switched by name, so a category declared here under the same name follows
// the log's network traffic switch.
Q_LOGGING_CATEGORY(testNetTraffic, "net.traffic")

namespace {
// Right-aligned in at least five characters, as the log writes it: 123 becomes two blanks and 123,
// while a longer id keeps its full length.
QString pidField()
{
    return QStringLiteral("%1").arg(QCoreApplication::applicationPid(), 5);
}

// The time stamp of a line, as a pattern.
const QString kStamp = QStringLiteral("\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] ");

// A file that cannot be opened gives an empty list, the same as an empty file, so callers that
// need content must check for it. Blank lines are dropped.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Keeps only the permission bits, so the result compares directly with octal values such as 0600.
// It is -1 if stat fails, which no real mode can equal.
int unixMode(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
} // namespace

class TestApplicationLog : public QObject
{
    Q_OBJECT

private:
    // Declared before m_config, which holds a pointer to it: members are destroyed in reverse
    // order, so the tree outlives its user.
    ConfigManager m_tree;
    std::unique_ptr<ClientConfig> m_config;
    QtMessageHandler m_testHandler = nullptr;

    QString logPath() const { return m_config->logFilePath(); }

    // The caller owns the log and must keep the pointer until uninstall(), because the installed
    // handler works on this object. A level put into m_tree beforehand is picked up by the
    // constructor.
    std::unique_ptr<ApplicationLog> installLog()
    {
        auto log = std::make_unique<ApplicationLog>(m_config.get());
        ApplicationLog::install(log.get());
        return log;
    }

    // Gives the test framework its handler back, so failures are reported as usual.
    void uninstall(std::unique_ptr<ApplicationLog> &log)
    {
        // Destroying the log writes the messages still queued and its closing line, so the file is
        // complete once this returns.
        log.reset();
        qInstallMessageHandler(m_testHandler);
    }

    void writeLines(int count, const QString &text)
    {
        for (int i = 0; i < count; ++i)
            qInfo().noquote() << text;
    }

private slots:
    void initTestCase()
    {
        nameSettingsStore();
        m_tree.load(QStringLiteral(":/config.json"));
        m_config = std::make_unique<ClientConfig>(&m_tree);
        // Qt hands out the current message handler only when another is installed, so it is
        // swapped out and put straight back on the next line.
        m_testHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(m_testHandler);
    }

    // m_tree lives for the whole run, so a level or traffic switch set by one test would otherwise
    // change the next. Without the folder, each test also starts with no log file and no numbered
    // copies.
    void init()
    {
        m_tree.deleteValue(QStringLiteral("app/log_level"));
        m_tree.deleteValue(QStringLiteral("net/log_net_traffic"));
        QDir cache(QFileInfo(logPath()).absolutePath());
        if (cache.exists())
            QVERIFY(cache.removeRecursively());
    }

    void logFileIsTheOwnersOnly()
    {
        // The folder does not exist yet (init removed it); the process has the usual umask.
        const mode_t previous = ::umask(022);
        auto log = installLog();
        qInfo("first line");
        uninstall(log);
        // Under umask 022 a folder asked for with 0777 would get 0755 and a file asked for with
        // 0666 would get 0644. The exact values 0700 and 0600 therefore show that the log narrows
        // the modes itself.
        QCOMPARE(unixMode(QFileInfo(logPath()).absolutePath()), 0700);
        QCOMPARE(unixMode(logPath()), 0600);

        // A file an earlier version left readable for everyone is narrowed when it is opened again.
        QVERIFY(::chmod(QFile::encodeName(logPath()).constData(), 0644) == 0);
        log = installLog();
        qInfo("second line");
        uninstall(log);
        ::umask(previous);
        QCOMPARE(unixMode(logPath()), 0600);
        QVERIFY(!readLines(logPath()).filter(QStringLiteral(" INFO second line")).isEmpty());
    }

    // What the start says before the log exists reaches the log once it is installed, in order and by its level,
    // and not the terminal; a critical message reaches the handler that was there before as well.
    void writesWhatTheStartSaidBeforeIt()
    {
        // Static because a lambda can become a plain function pointer, which Qt needs as handler,
        // only if it captures nothing. It keeps its content between calls, hence the clear().
        static QStringList earlierHandler;
        earlierHandler.clear();
        qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { earlierHandler << text; });
        ApplicationLog::holdEarlyMessages();
        qInfo("early info");
        qDebug("early debug");
        qCritical("early critical");
        // Of the three held messages only the critical one is passed on at once; info and debug
        // wait for the log.
        QCOMPARE(earlierHandler, QStringList{QStringLiteral("early critical")});
        // Set before the install, since held messages are filtered by the level the log starts
        // with; at INFO the debug line would be lost.
        m_tree.writeString(QStringLiteral("app/log_level"), QStringLiteral("DBG"));
        auto log = installLog();
        qInfo("after the install");
        uninstall(log);
        // Still one entry: writing the held messages into the log does not send the critical one
        // to the earlier handler a second time.
        QCOMPARE(earlierHandler, QStringList{QStringLiteral("early critical")});

        QStringList found;
        for (const QString &line : readLines(logPath())) {
            for (const char *text :
                 {"early info", "early debug", "early critical", "Log Level set to:", "after the install"})
                if (line.contains(QLatin1String(text)))
                    found << QString::fromLatin1(text);
        }
        // The level line comes from the log itself and stands after the three held messages, so
        // these are written before anything the new log has to say.
        QCOMPARE(found, QStringList(
                            {"early info", "early debug", "early critical", "Log Level set to:", "after the install"}));
        // At the level INFO the held debug line stays out, as any other would.
        earlierHandler.clear();
        ApplicationLog::holdEarlyMessages();
        qDebug("held debug");
        m_tree.writeString(QStringLiteral("app/log_level"), QStringLiteral("INFO"));
        log = installLog();
        uninstall(log);
        QVERIFY(readLines(logPath()).filter(QStringLiteral("held debug")).isEmpty());
        QVERIFY(earlierHandler.isEmpty());
    }

    void formatsEachMessageType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("withContext");
        QTest::addColumn<QString>("withoutContext");
        const QString suffix = QStringLiteral(" [tst_file.cpp:42] [void f(int)]");
        const QString empty = QStringLiteral(" [.:0] []");
        QTest::newRow("debug") << int(QtDebugMsg) << "DBG  text"
                               << "DBG  text";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO text"
                              << "INFO text";
        QTest::newRow("warning") << int(QtWarningMsg) << "WARN  text" + suffix << "WARN  text" + empty;
        QTest::newRow("critical") << int(QtCriticalMsg) << "ERROR text" + suffix << "ERROR text" + empty;
        QTest::newRow("fatal") << int(QtFatalMsg) << "FATAL text" + suffix << "FATAL text" + empty;
    }

    void formatsEachMessageType()
    {
        QFETCH(int, type);
        QFETCH(QString, withContext);
        QFETCH(QString, withoutContext);
        const QMessageLogContext context("/src/some/dir/tst_file.cpp", 42, "void f(int)", "default");
        const QString line = ApplicationLog::formatEntry(QtMsgType(type), context, QStringLiteral("text"));
        // The pattern is anchored at both ends, so extra text in the line fails too. The parts are
        // escaped because the brackets and parentheses of the source place would otherwise act as
        // pattern syntax.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^%1%2 %3$")
                         .arg(kStamp, QRegularExpression::escape(pidField()), QRegularExpression::escape(withContext)))
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
        const QString bare = ApplicationLog::formatEntry(QtMsgType(type), QMessageLogContext(), QStringLiteral("text"));
        QVERIFY2(bare.endsWith(QStringLiteral(" ") + withoutContext), qPrintable(bare));
    }

    void padsTheProcessIdToFiveCharacters()
    {
        const QString line = ApplicationLog::formatEntry(QtInfoMsg, QMessageLogContext(), QStringLiteral("x"));
        const QString pid = QString::number(QCoreApplication::applicationPid());
        // The first "] " closes the time stamp, so the id field starts two characters after its
        // position. The field is five wide or as long as the id: a seven-digit id takes seven
        // characters, and " INFO " must follow directly.
        const int pidStart = line.indexOf(QLatin1String("] ")) + 2;
        const QString field = line.mid(pidStart, qMax(5, int(pid.size())));
        QCOMPARE(field.trimmed(), pid);
        QVERIFY(field.size() >= 5);
        QCOMPARE(line.mid(pidStart + field.size(), 6), QStringLiteral(" INFO "));
        // A three-digit id is written with two leading blanks.
        QCOMPARE(QStringLiteral("%1").arg(qint64(123), 5), QStringLiteral("  123"));
    }

    // Guards against building the line with chained arg() calls, which would take the %1 and %2
    // inside the message for place markers.
    void keepsPercentSignsOfTheText()
    {
        const QString line = ApplicationLog::formatEntry(QtInfoMsg, QMessageLogContext(), QStringLiteral("100% %1 %2"));
        QVERIFY(line.endsWith(QStringLiteral(" INFO 100% %1 %2")));
    }

    // The levels do not form one rising scale. Info passes at each of them, INFO lets through
    // nothing else, Error drops warnings, and FATAL writes as much as VERB and DBG. A number
    // outside the enum filters like WARN.
    void filtersByLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("written");
        const QStringList all{"debug", "info", "warning", "critical"};
        QTest::newRow("VERB") << int(ApplicationLog::VERB) << all;
        QTest::newRow("DBG") << int(ApplicationLog::DBG) << all;
        QTest::newRow("WARN") << int(ApplicationLog::WARN) << QStringList{"info", "warning", "critical"};
        QTest::newRow("Error") << int(ApplicationLog::Error) << QStringList{"info", "critical"};
        QTest::newRow("FATAL") << int(ApplicationLog::FATAL) << all;
        QTest::newRow("INFO") << int(ApplicationLog::INFO) << QStringList{"info"};
        QTest::newRow("out of range") << 9 << QStringList{"info", "warning", "critical"};
    }

    void filtersByLevel()
    {
        QFETCH(int, level);
        QFETCH(QStringList, written);
        auto log = installLog();
        log->setLogLevel(ApplicationLog::LogLevel(level));
        qDebug("message debug");
        qInfo("message info");
        qWarning("message warning");
        qCritical("message critical");
        uninstall(log);

        QStringList found;
        for (const QString &line : readLines(logPath())) {
            const int at = line.indexOf(QLatin1String("message "));
            // Skips the eight characters of "message " and takes the word up to the next blank,
            // which cuts off the source place: "message warning [tst_..." gives "warning". Lines
            // the log writes about itself lack the marker and are passed over.
            if (at >= 0)
                found.append(line.mid(at + 8).section(QLatin1Char(' '), 0, 0));
        }
        QCOMPARE(found, written);
    }

    void writesHeadlinesAtEveryLevel_data()
    {
        QTest::addColumn<int>("level");
        // Relies on VERB being the lowest value and INFO the highest with no gap between them, as
        // each number needs an enum name for its row.
        for (int level = ApplicationLog::VERB; level <= ApplicationLog::INFO; ++level)
            QTest::newRow(QMetaEnum::fromType<ApplicationLog::LogLevel>().valueToKey(level)) << level;
    }

    // Text starting with two hash signs passes the filter at each level, even a debug line at
    // INFO. The signs and the blanks after them are removed, while the line keeps its own type. A
    // single hash sign is ordinary text.
    void writesHeadlinesAtEveryLevel()
    {
        QFETCH(int, level);
        auto log = installLog();
        log->setLogLevel(ApplicationLog::LogLevel(level));
        qDebug("##   Headline debug");
        qWarning("##Headline warning");
        qDebug("# not a headline");
        uninstall(log);

        const QString text = readLines(logPath()).join(QLatin1Char('\n'));
        QVERIFY2(text.contains(QStringLiteral(" DBG  Headline debug")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral(" WARN  Headline warning [")));
        QVERIFY(!text.contains(QStringLiteral("##")));
        // The same three levels at which filtersByLevel() expects debug lines.
        const bool debugWritten =
            level == ApplicationLog::VERB || level == ApplicationLog::DBG || level == ApplicationLog::FATAL;
        QCOMPARE(text.contains(QStringLiteral("# not a headline")), debugWritten);
    }

    // Messages from other threads are only queued; the thread that owns the log writes them when
    // it next logs. A worker therefore never touches the file, and its lines appear late but
    // before the line that triggers the writing.
    void queuesMessagesOfOtherThreads()
    {
        auto log = installLog();
        constexpr int kThreads = 4;
        constexpr int kMessages = 500;
        QList<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.append(QThread::create([t] {
                for (int i = 0; i < kMessages; ++i)
                    qInfo("worker %d message %d", t, i);
            }));
            threads.last()->start();
        }
        for (QThread *thread : std::as_const(threads)) {
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        // Nothing of the workers is written before the owner thread logs.
        const QStringList before = readLines(logPath());
        // wait() has returned for the four workers, so their 2000 messages have been sent by now;
        // their absence shows they are queued and not just slow.
        QVERIFY(!before.join(QLatin1Char('\n')).contains(QStringLiteral("worker")));

        // This call empties the queue first and then writes its own line, so the file can be read
        // while the log is still installed.
        qInfo("main marker");
        const QStringList lines = readLines(logPath());
        uninstall(log);

        // Holds the message number expected next from each worker. Lines of different workers may
        // mix freely, but those of one worker must come in order, without a gap or a repeat.
        QList<int> next(kThreads, 0);
        int markerAt = -1;
        const QRegularExpression form(QStringLiteral("^%1%2 INFO worker (\\d) message (\\d+)$")
                                          .arg(kStamp, QRegularExpression::escape(pidField())));
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].endsWith(QLatin1String(" INFO main marker"))) {
                markerAt = i;
                continue;
            }
            if (!lines[i].contains(QLatin1String("worker")))
                continue;
            const QRegularExpressionMatch match = form.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            // Fails as soon as a worker line stands after the marker, since markerAt is set when
            // the marker has been read.
            QCOMPARE(markerAt, -1);
            const int thread = match.captured(1).toInt();
            QCOMPARE(match.captured(2).toInt(), next[thread]);
            ++next[thread];
        }
        QVERIFY(markerAt > 0);
        // Each counter must have reached 500, so a message lost at the end of the queue is noticed
        // too.
        QCOMPARE(next, QList<int>(kThreads, kMessages));
    }

    void writesPendingMessagesWhenDestroyed()
    {
        auto log = installLog();
        qInfo("first");
        std::unique_ptr<QThread> worker(QThread::create([] { qInfo("late worker"); }));
        worker->start();
        // The worker has to be finished before the log goes, otherwise its message might come too
        // late to be queued.
        QVERIFY(worker->wait(10000));
        uninstall(log);
        const QStringList lines = readLines(logPath());
        QVERIFY(lines.size() >= 3);
        // Nobody logs on the main thread after the worker, so only the destructor can have written
        // this line, just ahead of its own closing line.
        QVERIFY(lines[lines.size() - 2].endsWith(QLatin1String(" INFO late worker")));
        QVERIFY(lines.last().endsWith(QLatin1String(" INFO ApplicationLog::~ApplicationLog: this is the end")));
        // Once gone, the log drops messages instead of touching a dead object.
        ApplicationLog::messageHandler(QtInfoMsg, QMessageLogContext(), QStringLiteral("after the end"));
        QCOMPARE(readLines(logPath()).size(), lines.size());
    }

    // The size must be above the limit, not equal to it: 5242881 bytes rotate and 5242880 do not.
    // It is looked at with the hundredth entry, not with each one.
    void rotatesPastFiveMebibytesAtTheHundredthEntry_data()
    {
        QTest::addColumn<qint64>("sizeAtCheck");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("one byte over") << ApplicationLog::kRotationSize + 1 << true;
        QTest::newRow("exactly 5 MiB") << ApplicationLog::kRotationSize << false;
    }

    void rotatesPastFiveMebibytesAtTheHundredthEntry()
    {
        QFETCH(qint64, sizeAtCheck);
        QFETCH(bool, rotated);
        const QString entry = QStringLiteral("entry text");
        // The added byte is the line break. Each entry has the same length, as the time stamp has
        // a fixed width, the process id does not change and info lines carry no source place.
        const qint64 lineSize = ApplicationLog::formatEntry(QtInfoMsg, QMessageLogContext(), entry).toUtf8().size() + 1;

        // Filled so that the 99 entries before the check bring the file to the wanted size.
        QDir().mkpath(QFileInfo(logPath()).absolutePath());
        {
            QFile file(logPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // resize() fills the file up without writing megabytes of text. It leaves room for
            // exactly 99 lines, which then end at sizeAtCheck.
            QVERIFY(file.resize(sizeAtCheck - 99 * lineSize));
        }
        auto log = installLog();
        writeLines(99, entry);
        // Holds only if installing the log writes no line of its own, and also confirms that none
        // of the 99 entries caused a rotation.
        QCOMPARE(QFileInfo(logPath()).size(), sizeAtCheck);
        qInfo("hundredth entry");
        uninstall(log);

        const QString copy = QFileInfo(logPath()).path() + QStringLiteral("/kelvara.1.log");
        QCOMPARE(QFile::exists(copy), rotated);
        if (rotated) {
            QFile first(copy);
            QVERIFY(first.open(QIODevice::ReadOnly));
            // The closing line is short, so the last 200 bytes are enough and the 5 MiB before
            // them stay unread.
            first.seek(first.size() - 200);
            QVERIFY(first.readAll().endsWith(" INFO Log file ends here.\n"));
            const QStringList fresh = readLines(logPath());
            // The check runs before the entry is written, so the hundredth entry opens the new
            // file instead of ending the old one.
            QVERIFY(fresh.first().endsWith(QLatin1String(" INFO hundredth entry")));
        } else {
            QVERIFY(QFileInfo(logPath()).size() > sizeAtCheck);
        }
    }

    // Each copy moves up by one and the current file becomes number 1. The text "copy 1" thus ends
    // in kelvara.2.log and "copy 9" in kelvara.10.log, while the old tenth copy is dropped and no
    // eleventh appears.
    void keepsTenNumberedCopies()
    {
        const QString folder = QFileInfo(logPath()).absolutePath();
        QDir().mkpath(folder);
        for (int n = 1; n <= ApplicationLog::kRotationCopies; ++n) {
            QFile copy(QStringLiteral("%1/kelvara.%2.log").arg(folder).arg(n));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write(QByteArray("copy ") + QByteArray::number(n));
        }
        {
            QFile file(logPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(ApplicationLog::kRotationSize + 1));
        }
        auto log = installLog();
        // Exactly one check interval of lines, so the last one triggers a single rotation; a
        // second would shift the copies again and break the numbers below.
        writeLines(ApplicationLog::kSizeCheckInterval, QStringLiteral("line"));
        uninstall(log);

        auto contentOf = [&](int n) {
            QFile copy(QStringLiteral("%1/kelvara.%2.log").arg(folder).arg(n));
            // Sixteen bytes hold the longest marker, "copy 10". A missing copy gives an empty
            // array, which matches no expected text.
            return copy.open(QIODevice::ReadOnly) ? copy.read(16) : QByteArray();
        };
        QVERIFY(QFileInfo(QStringLiteral("%1/kelvara.1.log").arg(folder)).size() > ApplicationLog::kRotationSize);
        for (int n = 2; n <= ApplicationLog::kRotationCopies; ++n)
            QCOMPARE(contentOf(n), QByteArray("copy ") + QByteArray::number(n - 1));
        QVERIFY(!QFile::exists(QStringLiteral("%1/kelvara.11.log").arg(folder)));
    }

    void createsTheLogFileForItsOwnerOnly()
    {
        auto log = installLog();
        qInfo("something");
        uninstall(log);
        // Masks out the group and other bits and expects none of them, under whatever umask the
        // test process was started with.
        QCOMPARE(QFileInfo(logPath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                       QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(QFileInfo(logPath()).permissions().testFlag(QFileDevice::WriteOwner));
    }

    void appendsAcrossRuns()
    {
        auto log = installLog();
        qInfo("first run");
        uninstall(log);
        log = installLog();
        qInfo("second run");
        uninstall(log);
        const QString text = readLines(logPath()).join(QLatin1Char('\n'));
        QVERIFY(text.contains(QStringLiteral("first run")));
        QVERIFY(text.contains(QStringLiteral("second run")));
    }

    // Logging must neither crash nor remove what blocks the path: the messages are lost and the
    // folder is still there afterwards. The next init() removes it.
    void goesOnWithoutAFileThatCannotBeOpened()
    {
        // A folder where the file should be makes every open fail.
        QVERIFY(QDir().mkpath(logPath()));
        auto log = installLog();
        qInfo("lost");
        qInfo("lost again");
        uninstall(log);
        QVERIFY(QFileInfo(logPath()).isDir());
    }

    void storesTheLevelByName_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("stored");
        QTest::newRow("VERB") << int(ApplicationLog::VERB) << "VERB";
        QTest::newRow("DBG") << int(ApplicationLog::DBG) << "DBG";
        QTest::newRow("WARN") << int(ApplicationLog::WARN) << "WARN";
        QTest::newRow("Error") << int(ApplicationLog::Error) << "ERROR";
        QTest::newRow("FATAL") << int(ApplicationLog::FATAL) << "FATAL";
        QTest::newRow("INFO") << int(ApplicationLog::INFO) << "INFO";
        // A number without a name is stored as an empty text, which the constructor reads as INFO
        // at the next start.
        QTest::newRow("no name") << 7 << "";
    }

    void storesTheLevelByName()
    {
        QFETCH(int, level);
        QFETCH(QString, stored);
        // Not installed as message handler: setting and storing the level works on the object
        // alone.
        ApplicationLog log(m_config.get());
        QSignalSpy changed(&log, &ApplicationLog::logLevelChanged);
        log.setLogLevel(ApplicationLog::LogLevel(level));
        // The fallback "unset" separates a stored empty text from a key that was never written,
        // which matters for the row without a name.
        QCOMPARE(m_tree.readString(QStringLiteral("app/log_level"), QStringLiteral("unset")), stored);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<ApplicationLog::LogLevel>(), ApplicationLog::LogLevel(level));
    }

    void restoresTheStoredLevelAfterARestart()
    {
        QSettings store;
        {
            ConfigManager tree;
            tree.load(QStringLiteral(":/config.json"));
            tree.attachSettings(&store);
            ClientConfig config(&tree);
            ApplicationLog log(&config);
            QCOMPARE(log.logLevel(), ApplicationLog::INFO);
            log.setLogLevel(ApplicationLog::Error);
        }
        ConfigManager tree;
        tree.load(QStringLiteral(":/config.json"));
        tree.attachSettings(&store);
        ClientConfig config(&tree);
        ApplicationLog log(&config);
        QCOMPARE(log.logLevel(), ApplicationLog::Error);
        // Leaves nothing behind, since the first log above expects INFO from a store without a
        // level.
        store.clear();
    }

    // A name that is unknown or empty falls back to INFO. The constructor also writes the name it
    // settled on back to the tree, so "dbg" becomes "DBG" and "LOUD" becomes "INFO".
    void readsStoredLevelNamesWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("storedBack");
        QTest::newRow("lower case") << "dbg" << int(ApplicationLog::DBG) << "DBG";
        QTest::newRow("mixed case") << "Verb" << int(ApplicationLog::VERB) << "VERB";
        QTest::newRow("unknown") << "LOUD" << int(ApplicationLog::INFO) << "INFO";
        QTest::newRow("empty") << "" << int(ApplicationLog::INFO) << "INFO";
    }

    void readsStoredLevelNamesWithoutRegardToCase()
    {
        QFETCH(QString, stored);
        QFETCH(int, level);
        QFETCH(QString, storedBack);
        m_tree.writeString(QStringLiteral("app/log_level"), stored);
        ApplicationLog log(m_config.get());
        QCOMPARE(int(log.logLevel()), level);
        QCOMPARE(m_tree.readString(QStringLiteral("app/log_level")), storedBack);
    }

    void switchesTheNetworkTrafficCategory()
    {
        // Stored as text on purpose, as the switch must understand it in this form;
        // setLogNetTraffic() later stores a real bool.
        m_tree.writeString(QStringLiteral("net/log_net_traffic"), QStringLiteral("true"));
        auto log = installLog();
        QVERIFY(log->isLogNetTraffic());
        // Traffic dumps are debug messages, so they need both the category switched on and a level
        // that lets debug lines through. The level stays at DBG below, which leaves the category
        // as the only reason for the second dump to be missing.
        log->setLogLevel(ApplicationLog::DBG);
        qCDebug(testNetTraffic, "request dump one");
        log->setLogNetTraffic(false);
        QVERIFY(!log->isLogNetTraffic());
        QCOMPARE(m_tree.readValue(QStringLiteral("net/log_net_traffic")), QVariant(false));
        qCDebug(testNetTraffic, "request dump two");
        uninstall(log);
        const QString text = readLines(logPath()).join(QLatin1Char('\n'));
        QVERIFY(text.contains(QStringLiteral(" DBG  request dump one")));
        QVERIFY(!text.contains(QStringLiteral("request dump two")));
    }

    void fatalMessageIsWrittenBeforeTheProcessEnds_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("written");
        QTest::newRow("DBG") << int(ApplicationLog::DBG) << true;
        QTest::newRow("FATAL") << int(ApplicationLog::FATAL) << true;
        // Filtered out, yet the process still ends.
        QTest::newRow("INFO") << int(ApplicationLog::INFO) << false;
    }

    // qFatal() ends the process, so the test starts its own program again for just this function
    // and data row. The environment variable tells the child its role and carries the level; the
    // parent then reads the file the child left.
    void fatalMessageIsWrittenBeforeTheProcessEnds()
    {
        QFETCH(int, level);
        QFETCH(bool, written);
        if (qEnvironmentVariableIsSet("KELVARA_LOG_FATAL_CHILD")) {
            // The child: the log stays installed until the process ends.
            ApplicationLog *log = installLog().release();
            log->setLogLevel(ApplicationLog::LogLevel(qEnvironmentVariableIntValue("KELVARA_LOG_FATAL_CHILD")));
            qFatal("fatal last words");
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KELVARA_LOG_FATAL_CHILD"), QString::number(level));
        environment.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QTEST_DISABLE_CORE_DUMP"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("fatalMessageIsWrittenBeforeTheProcessEnds:%1").arg(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(60000));
        // qFatal() aborts, which QProcess reports as a crash; a normal exit would mean the message
        // did not end the child.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList lines = readLines(logPath());
        // Holds at INFO as well, because setLogLevel() writes an info line before the fatal
        // message is sent.
        QVERIFY(!lines.isEmpty());
        const bool found =
            QRegularExpression(QStringLiteral(" FATAL fatal last words \\[tst_applicationlog\\.cpp:\\d+\\] "
                                              "\\[void TestApplicationLog::"
                                              "fatalMessageIsWrittenBeforeTheProcessEnds\\(\\)\\]$"))
                .match(lines.last())
                .hasMatch();
        // The fatal line has to be the last one in the file. At INFO it is filtered out, and the
        // last line is then a different one.
        QVERIFY2(found == written, qPrintable(lines.last()));
    }

    // The change is reported as an info message, which passes at each level, so it can be read
    // even after switching to WARN.
    void logsTheLevelChange()
    {
        auto log = installLog();
        log->setLogLevel(ApplicationLog::WARN);
        uninstall(log);
        QVERIFY(
            readLines(logPath())
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral(" INFO ApplicationLog::setLogLevel: Log Level set to: ApplicationLog::WARN")));
    }
};

QTEST_GUILESS_MAIN(TestApplicationLog)
#include "tst_applicationlog.moc"
