#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <memory>

#include "DravoSession.h"
#include "Request.h"
#include "ServiceFixture.h"
#include "SessionTestSetup.h"

namespace {
const QString dataPath = QStringLiteral("/api/sync/1/test/data");
const char childArgument[] = "--end-the-application";

// The threads of this process that Qt's network manager started; the kernel keeps 15 characters of a name.
int networkThreads()
{
    int count = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("QNetworkAccessM"))
            ++count;
    }
    return count;
}

// The application's life in a process of its own: the process-wide session sends a request that gets its answer,
// one that is still open and a connection ahead of a server, then the application object goes. Prints what is left
// of the network afterwards, a fact a line.
int runApplicationToItsEnd(int argc, char **argv)
{
    ServerEntry unreachable(QStringLiteral("none"), QStringLiteral("none"), QStringLiteral("None"),
                            QStringLiteral("https://127.0.0.1:1"), QString(), false);
    QPointer<Request> open;
    {
        auto application = std::make_unique<QCoreApplication>(argc, argv);
        auto setup = std::make_unique<SessionTestSetup>();
        if (!setup->start()) {
            std::printf("no fake service\n");
            return 1;
        }
        DravoSession *session = DravoSession::instance();
        session->setServer(&setup->server);
        const bool answered = SessionTestSetup::get(*session, dataPath).errorCode() != ERR_INTERNAL_ERROR;
        std::printf("answered before the end: %s\n", answered ? "yes" : "no");
        std::printf("network threads before the end: %d\n", networkThreads() > 0 ? 1 : 0);
        // Sent, not yet carried: nothing runs the event loop before the application goes.
        open = Request::get(dataPath);
        ResultRecorder<Nothing> recorder;
        open->execute<Nothing>(session, Callback<Nothing>(&recorder, &ResultRecorder<Nothing>::onResult));
        session->setServer(&unreachable);
        setup.reset();
        application.reset();
        std::printf("results after the end: %d\n", int(recorder.results.size()));
    }
    std::printf("open request left: %s\n", open ? "yes" : "no");
    // A finished thread is detached: its task goes a moment after the manager stopped waiting for it.
    QElapsedTimer waited;
    waited.start();
    while (networkThreads() > 0 && waited.elapsed() < 5000)
        QThread::msleep(10);
    std::printf("network threads after the end: %d\n", networkThreads());
    std::printf("manager after the end: %s\n", DravoSession::instance()->networkAccessManager() ? "yes" : "no");
    std::fflush(stdout);
    return 0;
}
} // namespace

// The process-wide session outlives the application object; its network must not. A network manager's thread
// still carrying a request or a connection while the process takes down Qt's TLS backend reads freed memory.
class TestSessionEnd : public QObject
{
    Q_OBJECT

private slots:
    void networkEndsWithTheApplication()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childArgument)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList facts =
            QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList expected{
            QStringLiteral("answered before the end: yes"),
            QStringLiteral("network threads before the end: 1"),
            // The open request is dropped, not answered.
            QStringLiteral("results after the end: 0"),
            QStringLiteral("open request left: no"),
            QStringLiteral("network threads after the end: 0"),
            QStringLiteral("manager after the end: no"),
        };
        QCOMPARE(facts, expected);
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], childArgument) == 0)
        return runApplicationToItsEnd(argc, argv);
    QCoreApplication application(argc, argv);
    TestSessionEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionend.moc"
