#include <QtTest>

#include <QProcess>

#include "PreloadedClient.h"
#include "SyncFaultWorkload.h"

using namespace StoreTestSupport;

namespace {
const QString internalName = QStringLiteral("kelvara-tst-syncnospace");

enum class Target { Database, Log };
} // namespace

Q_DECLARE_METATYPE(Target)

// A disk that fills up under the client (another process, on the same database and folders): from the n-th
// write on, every write into the database's files or into the log fails with ENOSPC. The client says so
// clearly and ends; no commit is taken as whole that was not, the log keeps whole lines, and the next
// series, in this process, completes with nothing lost.
class TestSyncNoSpace : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;

    static QString folderOf(Target target)
    {
        const QString file =
            target == Target::Database ? DatabaseTestSupport::databasePath() : ClientConfig::instance()->logFilePath();
        return QFileInfo(file).absolutePath();
    }

    struct Client
    {
        bool ended = false;
        bool crashed = false;
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };

    // failFrom 0 fails no write and leaves the count of writes in countsFile.
    Client runClient(Target target, long failFrom, const QString &countsFile = QString())
    {
        Client result;
        QProcess client;
        QProcessEnvironment environment = PreloadedClient::environment(QStringLiteral(KELVARA_NO_SPACE_AT_WRITE));
        QDir().mkpath(folderOf(target));
        environment.insert(QStringLiteral("KELVARA_NO_SPACE_IN"), QDir(folderOf(target)).canonicalPath());
        environment.insert(QStringLiteral("KELVARA_NO_SPACE_FROM"), QString::number(failFrom));
        if (!countsFile.isEmpty())
            environment.insert(QStringLiteral("KELVARA_CALL_COUNTS"), countsFile);
        client.setProcessEnvironment(environment);
        QStringList arguments{internalName, fixture->service().baseUrl(),
                              fixture->service().certificates().caCertificatePath()};
        if (target == Target::Log)
            arguments << QStringLiteral("log");
        client.start(QStringLiteral(KELVARA_SYNC_CLIENT), arguments);
        // The fake answers from this process's event loop, which must keep running meanwhile.
        result.ended = client.waitForStarted() &&
                       QTest::qWaitFor([&]() { return client.state() == QProcess::NotRunning; }, 120000);
        if (!result.ended) {
            client.kill();
            client.waitForFinished(10000);
        }
        result.crashed = client.exitStatus() == QProcess::CrashExit;
        result.exitCode = client.exitCode();
        result.output = client.readAllStandardOutput();
        result.errors = client.readAllStandardError();
        return result;
    }

    // KELVARA_NO_SPACE_SHARD="k/m" keeps the rows whose index is k modulo m.
    static int shardIndex()
    {
        return qEnvironmentVariable("KELVARA_NO_SPACE_SHARD", QStringLiteral("0/1")).section('/', 0, 0).toInt();
    }
    static int shardCount()
    {
        return qMax(1,
                    qEnvironmentVariable("KELVARA_NO_SPACE_SHARD", QStringLiteral("0/1")).section('/', 1, 1).toInt());
    }

    void freshFixture()
    {
        fixture.reset();
        QFile::remove(ClientConfig::instance()->logFilePath());
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addTwoPairs();
    }

    long writesOfASeries(Target target)
    {
        freshFixture();
        SyncFaultWorkload work(*fixture);
        work.prepare();
        QTemporaryDir countsFolder;
        const QString countsFile = countsFolder.filePath(QStringLiteral("counts"));
        const Client client = runClient(target, 0, countsFile);
        if (!client.ended || client.crashed || client.exitCode != 0)
            return -1;
        return PreloadedClient::countIn(countsFile, QStringLiteral("write"));
    }

    // Every line of the log is one whole entry.
    static void checkWholeLines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray content = file.readAll();
        QVERIFY(content.isEmpty() || content.endsWith('\n'));
        static const QRegularExpression entry(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\dT"));
        int line = 0;
        for (const QByteArray &text : content.split('\n')) {
            ++line;
            if (text.isEmpty())
                continue;
            QVERIFY2(entry.match(QString::fromUtf8(text)).hasMatch(),
                     qPrintable(QStringLiteral("line %1: %2").arg(line).arg(QString::fromUtf8(text.left(80)))));
        }
    }

private slots:
    void initTestCase()
    {
        SyncRunFixture::prepareProcess(internalName);
        QVERIFY(QFileInfo(QStringLiteral(KELVARA_SYNC_CLIENT)).isExecutable());
        QVERIFY(QFileInfo::exists(QStringLiteral(KELVARA_NO_SPACE_AT_WRITE)));
    }

    void cleanup() { fixture.reset(); }

    // A run whose stored state did not reach the database (here every new row is refused) must not mark
    // the safe's state as synchronised: the next run would take the stale rows for the server's and skip
    // asking it.
    void aRunWhoseStateIsNotStoredDoesNotMarkTheSafeSynchronised()
    {
        if (shardIndex() != 0)
            QSKIP("the first shard runs this");
        freshFixture();
        SyncFaultWorkload work(*fixture);
        work.prepare();
        if (QTest::currentTestFailed())
            return;
        QSqlDatabase db = QSqlDatabase::database(DravoDatabase::connectionName, false);
        QSqlQuery refuse(db);
        QVERIFY(refuse.exec(QStringLiteral("CREATE TRIGGER refuse_rows BEFORE INSERT ON fs_object BEGIN SELECT "
                                           "RAISE(FAIL, 'database or disk is full'); END")));
        fixture->runSeries();
        for (const auto &pair : std::as_const(fixture->pairs))
            QCOMPARE(fixture->settings->getSetting(pair.settingId).syncedLastEvent(), QString());
        QVERIFY(refuse.exec(QStringLiteral("DROP TRIGGER refuse_rows")));
        QVERIFY(work.recover());
        work.checkNothingLost(true);
    }

    void diskFillsUp_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<int>("eighths");
        // The failures start at the given eighth of the writes a series makes (0: at the first one).
        const QList<QPair<Target, int>> rows{{Target::Database, 0}, {Target::Database, 2}, {Target::Database, 4},
                                             {Target::Database, 6}, {Target::Database, 8}, {Target::Log, 0},
                                             {Target::Log, 4}};
        for (int row = 0; row < rows.size(); ++row) {
            const auto &[target, eighths] = rows.at(row);
            if (row % shardCount() == shardIndex())
                QTest::addRow("%s, from %d/8 of its writes", target == Target::Database ? "database" : "log", eighths)
                    << target << eighths;
        }
    }

    void diskFillsUp()
    {
        QFETCH(Target, target);
        QFETCH(int, eighths);
        const long writes = writesOfASeries(target);
        QVERIFY2(writes > 0, "the series writes nothing there");
        const long failFrom = qMax(1L, writes * eighths / 8);

        freshFixture();
        SyncFaultWorkload work(*fixture);
        work.prepare();
        if (QTest::currentTestFailed())
            return;
        const Client client = runClient(target, failFrom);
        QVERIFY2(client.ended, "the client hung on the full disk");
        QVERIFY2(!client.crashed, client.errors.right(2000).constData());
        if (target == Target::Database) {
            QVERIFY2(client.errors.contains("database or disk is full"), client.errors.right(2000).constData());
            // SQLite rolled the cut commit back: the file is whole.
            QSqlDatabase db = QSqlDatabase::database(DravoDatabase::connectionName, false);
            QVERIFY(fixture->database->integrityCheck(db));
        } else {
            // The sync does not depend on its log.
            QCOMPARE(client.exitCode, 0);
            QVERIFY(client.output.contains("series done"));
            QCOMPARE(client.errors.count("Error: cannot write log file"), 1);
            checkWholeLines(ClientConfig::instance()->logFilePath());
        }
        qInfo("disk full from write %ld of %ld: exit %d", failFrom, writes, client.exitCode);

        // The client's login took the server's transfer key: this process logs in anew.
        QVERIFY(fixture->login.logIn(*fixture->loginRI).isSuccess());
        QVERIFY(work.recover());
        work.checkNothingLost(true);
    }
};

QTEST_MAIN(TestSyncNoSpace)
#include "tst_syncnospace.moc"
