// The daemon's log file names the safe's files at the debug and verbose levels: whatever the umask, it is
// readable by its user alone, the first file as each one after a roll-over, and an older wider one is
// narrowed. Checked by the mode and, as root, by another user who tries to read it.
#include "Log.h"
#include "Logging.h"

#include <QtTest>

#include <spdlog/sinks/null_sink.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
int modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Whether the unprivileged user nobody can read the file.
bool readableByAnotherUser(const QString &path)
{
    QProcess reader;
    reader.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "cat", path});
    return reader.waitForFinished(10000) && reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0;
}
} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

private slots:
    void theLogIsTheUsersAlone_data()
    {
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<int>("lines");
        QTest::newRow("a new file") << QByteArray() << 10;
        QTest::newRow("an older file everyone could read") << QByteArray("an older line\n") << 10;
        QTest::newRow("rolled over") << QByteArray() << 60000; // beyond 5 MiB
    }

    void theLogIsTheUsersAlone()
    {
        QFETCH(QByteArray, older);
        QFETCH(int, lines);
        QTemporaryDir folder;
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                         QFile::ExeOther));
        const QString path = folder.filePath("daemon.log");
        if (!older.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
            file.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        const bool root = ::getuid() == 0;
        // Makes sure that what keeps the other user out below is the file's mode, not the folders.
        const QString probe = folder.filePath("probe");
        QFile(probe).open(QIODevice::WriteOnly);
        QVERIFY(::chmod(QFile::encodeName(probe).constData(), 0644) == 0);
        QVERIFY(!root || readableByAnotherUser(probe));

        qputenv("KELVARA_LOG_FILE", QFile::encodeName(path));
        qputenv("KELVARA_LOG_LEVEL", "INFO");
        const mode_t umask = ::umask(022);
        halvorn::daemon::Logging::setUp();
        spdlog::default_logger()->sinks().front()->set_level(spdlog::level::off); // the console
        const std::string filler(80, 'x');
        for (int line = 0; line < lines; ++line)
            LOG_INFO("line {} {}", line, filler);
        // The logger lets its files go.
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("none", std::make_shared<spdlog::sinks::null_sink_mt>()));
        ::umask(umask);

        const QStringList files = QDir(folder.path()).entryList({"daemon*.log"}, QDir::Files);
        QVERIFY(files.size() >= (lines > 10 ? 2 : 1));
        for (const QString &name : files) {
            const QString file = folder.filePath(name);
            QCOMPARE(modeOf(file), 0600);
            QVERIFY2(!root || !readableByAnotherUser(file), qPrintable(name));
        }
        QFile log(path);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray content = log.readAll();
        QVERIFY(content.startsWith(older));
        QVERIFY(content.contains("line " + QByteArray::number(lines - 1)));
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
