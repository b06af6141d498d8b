// The daemon's system layer: folder removal that never follows a link, and the crash registration
// with its dump report.
#include "DaemonProcess.h"
#include "LogCapture.h"
#include "TestPipeServer.h"
#include "platform/Platform.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace halvorn::daemon;

namespace {
// Creates or truncates the file but no folders, so callers run mkpath() first. The content is
// flushed and the file closed when the QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}
} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void removesFolderButNotWhatLinksPointTo()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath("storage/1/2/3");
        QDir(root.path()).mkpath("outside/keep");
        writeFile(root.filePath("storage/1/2/3/file"), "content");
        // A dot file: a listing that left out hidden entries would miss it, and the folder could
        // not be removed.
        writeFile(root.filePath("storage/.iv_list"), "index");
        writeFile(root.filePath("outside/keep/precious"), "precious");
        // One link to a folder and one to a file, both inside the tree: the links themselves have
        // to go, their targets have to stay.
        QVERIFY(QFile::link(root.filePath("outside"), root.filePath("storage/1/link-to-folder")));
        QVERIFY(QFile::link(root.filePath("outside/keep/precious"), root.filePath("storage/link-to-file")));
        // Deleting needs write permission on the containing folder, not on the file, so a
        // read-only file must not stop the removal.
        QVERIFY(QFile::setPermissions(root.filePath("storage/1/2/3/file"), QFileDevice::ReadOwner));
        LogCapture log;
        // Trailing slashes are accepted, and the log repeats the path exactly as it was given.
        Platform::removeFolder((root.filePath("storage") + "//").toStdString());
        QVERIFY(!QFileInfo::exists(root.filePath("storage")));
        QVERIFY(QFileInfo::exists(root.filePath("outside/keep/precious")));
        QVERIFY(log.contains("successfully removed directory: " + root.filePath("storage") + "//"));
    }

    // Here the path itself is a link, not an entry below it. The removal counts as failed and the
    // target keeps its content.
    void linkInPlaceOfTheFolderIsNotFollowed()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath("real/inner");
        writeFile(root.filePath("real/inner/file"), "content");
        QVERIFY(QFile::link(root.filePath("real"), root.filePath("storage")));
        LogCapture log;
        Platform::removeFolder(root.filePath("storage").toStdString());
        QVERIFY(QFileInfo::exists(root.filePath("real/inner/file")));
        QVERIFY(log.contains("failed to remove directory: " + root.filePath("storage")));
        // removeFolderTree() tells failure by its return value, where removeFolder() writes it to
        // the log; a missing folder counts as failure.
        QVERIFY(!Platform::removeFolderTree(root.filePath("missing").toStdString()));
    }

    // The storage folder is moved aside before it is emptied, so that a daemon ended during the removal leaves
    // only a folder under the set-aside name; the next removal takes that along.
    void storageRemovalSetsTheFolderAsideAndTakesAnEarlierRemainder()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath(".Safe-encrypted/1/2");
        writeFile(root.filePath(".Safe-encrypted/1/2/3"), "content");
        writeFile(root.filePath(".Safe-encrypted/.iv_list"), "index");
        // The remainder has content, and a folder cannot be renamed onto one that is not empty, so
        // it has to be cleared before the storage folder can take the name.
        QDir(root.path()).mkpath(".Safe-encrypted.removing/4");
        writeFile(root.filePath(".Safe-encrypted.removing/4/5"), "left by an ended daemon");
        LogCapture log;
        // The suffix has to follow the name without the slash: ".Safe-encrypted/" becomes
        // ".Safe-encrypted.removing", a neighbour and not an entry inside.
        Platform::removeStorageFolder(root.filePath(".Safe-encrypted/").toStdString());
        // Both names start with a dot, so without QDir::Hidden the list would be empty even if
        // they were still there.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(log.contains("removed what an earlier removal left: .Safe-encrypted.removing"));
        QVERIFY(log.contains("storage folder set aside as .Safe-encrypted.removing"));
        // The final message names the path the caller gave, not the set-aside name.
        QVERIFY(log.contains("successfully removed directory: " + root.filePath(".Safe-encrypted/")));
    }

    // A link under the set-aside name is no remainder of ours: it and what it points to stay, and the storage
    // folder is removed where it is.
    void aLinkUnderTheSetAsideNameIsLeftAlone()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath(".Safe-encrypted/1");
        writeFile(root.filePath(".Safe-encrypted/1/2"), "content");
        QDir(root.path()).mkpath("outside");
        writeFile(root.filePath("outside/precious"), "precious");
        QVERIFY(QFile::link(root.filePath("outside"), root.filePath(".Safe-encrypted.removing")));
        LogCapture log;
        Platform::removeStorageFolder(root.filePath(".Safe-encrypted").toStdString());
        QVERIFY(!QFileInfo::exists(root.filePath(".Safe-encrypted")));
        // isSymLink() looks at the link itself, while exists() would follow it to the target.
        QVERIFY(QFileInfo(root.filePath(".Safe-encrypted.removing")).isSymLink());
        QVERIFY(QFileInfo::exists(root.filePath("outside/precious")));
        QVERIFY(log.contains("successfully removed directory: " + root.filePath(".Safe-encrypted")));
    }

    void entryThatCannotGoFailsTheRemoval()
    {
        if (::getuid() != 0)
            QSKIP("needs root to run the removal as another user");
        // A user other than root is stopped by folder permissions.
        QTemporaryDir root(QDir::tempPath() + "/kelvara-remove-XXXXXX");
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
        // The tree is handed to user 65534 below, so the one obstacle is the missing write
        // permission on "locked": the file inside cannot be deleted, and so neither can the
        // folders above it.
        QDir(root.path()).mkpath("storage/a/locked");
        writeFile(root.filePath("storage/a/locked/file"), "stays");
        writeFile(root.filePath("storage/a/other"), "x");
        for (const char *entry :
             {"storage", "storage/a", "storage/a/locked", "storage/a/locked/file", "storage/a/other"})
            QVERIFY(::chown(QFile::encodeName(root.filePath(entry)).constData(), 65534, 65534) == 0);
        ::chmod(QFile::encodeName(root.filePath("storage/a/locked")).constData(), 0555);
        // Dropping root cannot be undone, so a child process does it and the parent keeps the
        // rights to clean up. The child leaves through _exit(), which runs no destructors, so
        // root's folder is not deleted by it.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, since after setuid() the process may no longer change it.
            // Status 3 keeps a failed drop apart from 1, the failed removal the test expects.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            ::_exit(Platform::removeFolderTree(root.filePath("storage").toStdString()) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);
        QVERIFY(QFileInfo::exists(root.filePath("storage/a/locked/file")));
        ::chmod(QFile::encodeName(root.filePath("storage/a/locked")).constData(), 0755);
    }

    void crashIsDumpedAndReported()
    {
        TestPipeServer server("kvra-breakpad");
        QTemporaryDir dumps;
        // The server already exists at this point, so the child can connect at once. It then waits
        // for the answer to "register", which the parent sends below.
        const pid_t child = ::fork();
        if (child == 0) {
            // Statuses 3 and 4 mean a normal exit, either without a handler or with the signal
            // survived; WIFSIGNALED below rejects both.
            if (!Platform::startCrashHandler("\\\\.\\pipe\\kvra-breakpad", dumps.path().toStdString()))
                ::_exit(3);
            ::raise(SIGSEGV);
            ::_exit(4);
        }
        QVERIFY(server.accept());
        QCOMPARE(server.readLine(), QByteArray("register"));
        server.send("registered\n");
        const QByteArray line = server.readLine(10000);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY2(WIFSIGNALED(status), qPrintable(QString("child status %1").arg(status)));
        // Writing the dump must not swallow the crash: the process still ends by the original
        // signal.
        QCOMPARE(WTERMSIG(status), SIGSEGV);
        QVERIFY2(line.startsWith("dump " + QFile::encodeName(dumps.path()) + "/encrypted-"), line.constData());
        // Drops the five characters of "dump ", leaving the path.
        QFile dump(QString::fromUtf8(line.mid(5)));
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray content = dump.readAll();
        // Signal 11 is SIGSEGV on Linux, and the pid is that of the crashed child, not of the
        // server's process.
        QVERIFY(content.contains("signal: 11\npid: " + QByteArray::number(child)));
        // A dump can hold memory contents, so group and others get no read permission.
        QCOMPARE(int(dump.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)), 0);
    }

    void serverThatDoesNotRegisterMeansNoHandler()
    {
        TestPipeServer server("kvra-breakpad");
        // startCrashHandler() waits for the answer in the test's own thread, so the server has to
        // reply from another.
        std::thread silent([&server] {
            // Takes the request and answers something else.
            if (server.accept() && server.readLine() == "register")
                server.send("refused\n");
        });
        LogCapture log;
        QVERIFY(!Platform::startCrashHandler("\\\\.\\pipe\\kvra-breakpad", "/tmp"));
        silent.join();
        QVERIFY(log.contains("Could not start out-of-process exception handler."));
        // The success message must be absent as well: an answer other than "registered" is a
        // refusal, even though the connection worked.
        QVERIFY(!log.contains("Started out-of-process exception handler."));
    }

    // With nobody listening, the outcome is the same false and the same message as after a
    // refusal.
    void noCrashServerMeansNoHandler()
    {
        LogCapture log;
        QVERIFY(!Platform::startCrashHandler("\\\\.\\pipe\\kvra-nothing", "/tmp"));
        QVERIFY(log.contains("Could not start out-of-process exception handler."));
    }

    void daemonRegistersWithCrashServer()
    {
        TestPipeServer server("kvra-breakpad");
        QByteArray request;
        std::thread registrar([&] {
            // If the daemon never connects, the thread ends after ten seconds and request stays
            // empty, so the comparison below fails instead of the test hanging in join().
            if (!server.accept(10000))
                return;
            request = server.readLine();
            server.send("registered\n");
        });
        // Returns once the daemon has ended, so its registration has to be answered by the thread
        // above in the meantime.
        const DaemonRun run = DaemonRun::start(DaemonRun::validEnvironment());
        registrar.join();
        QCOMPARE(request, QByteArray("register"));
        QCOMPARE(run.exitCode, 217);
        QVERIFY2(run.output.contains("Started out-of-process exception handler."), qPrintable(run.output));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
