#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "CrashClient.h"
#include "CrashDumpCollector.h"
#include "CrashDumpFolder.h"
#include "CrashStart.h"
#include "IExceptionHandler.h"

namespace {
// Installs nothing and only remembers its arguments. An empty folder means not installed, and -1
// means that no server socket was attached.
class CountingHandler : public IExceptionHandler
{
public:
    bool install(const QString &folder) override
    {
        installedFor = folder;
        return true;
    }
    bool isInstalled() const override { return !installedFor.isEmpty(); }
    void attachServer(int socketDescriptor) override { attachedSocket = socketDescriptor; }
    QString installedFor;
    int attachedSocket = -1;
};

// QVERIFY returns only from this helper: if the file cannot be created, the test is marked as
// failed but its next lines still run.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

class TestCrashDumps : public QObject
{
    Q_OBJECT
private slots:
    void newDumpIsRenamedAndReportedOnce()
    {
        QTemporaryDir folder;
        touch(folder.filePath("crash-12-345.dmp"));
        // Already carries the product prefix and the crash_dump part, so it counts as reported
        // although its version is older than the collector's.
        touch(folder.filePath("kelvara_2.24.0_crash_dump_old.dmp"));
        touch(folder.filePath("notes.txt"));
        const CrashDumpCollector collector(folder.path(), QStringLiteral("kelvara"), QStringLiteral("2.25.1"));
        QVERIFY(collector.collect());
        QStringList names = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        // The new name joins product, version and old name: "kelvara", "2.25.1" and
        // "crash-12-345.dmp" give "kelvara_2.25.1_crash_dump_crash-12-345.dmp". Files that are not
        // dumps keep their name.
        QCOMPARE(names, (QStringList{"kelvara_2.24.0_crash_dump_old.dmp", "kelvara_2.25.1_crash_dump_crash-12-345.dmp",
                                     "notes.txt"}));
        // The renamed file is no longer new, so a second run reports nothing and does not add the
        // prefix again.
        QVERIFY(!collector.collect());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), names);
    }

    // A folder that does not exist is treated like an empty one: no new dump.
    void emptyFolderHasNoNewDump()
    {
        QTemporaryDir folder;
        QVERIFY(!CrashDumpCollector(folder.path(), QStringLiteral("kelvara"), QStringLiteral("1")).collect());
        QVERIFY(
            !CrashDumpCollector(folder.filePath("missing"), QStringLiteral("kelvara"), QStringLiteral("1")).collect());
    }

    void dumpFolderChecks()
    {
        QTemporaryDir folder;
        // Both missing levels are created, not just the last one.
        QVERIFY(halvorn::crash::ensurePathExists(folder.filePath("a/b")));
        QVERIFY(QFileInfo(folder.filePath("a/b")).isDir());
        touch(folder.filePath("file"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to create dump directory")));
        // No folder can be created below a regular file, whereas the last case finds the path
        // itself occupied by a file and gives a different warning.
        QVERIFY(!halvorn::crash::ensurePathExists(folder.filePath("file/sub")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Dump location is not a directory")));
        QVERIFY(!halvorn::crash::ensurePathExists(folder.filePath("file")));
    }

    void clientWithoutUsableFolderRunsWithoutHandler()
    {
        QTemporaryDir folder;
        touch(folder.filePath("file"));
        auto handler = std::make_unique<CountingHandler>();
        // The client takes over the handler, so this plain pointer is valid only as long as the
        // client lives.
        CountingHandler *seen = handler.get();
        // "file" is a regular file, so "file/dumps" cannot be created and the client must leave
        // its handler uninstalled.
        halvorn::crash::Client client(QStringLiteral("\\\\.\\pipe\\kvra-breakpad"), folder.filePath("file/dumps"),
                                      std::move(handler));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to create dump directory")));
        client.startInProcess();
        QVERIFY(!client.hasHandler());
        QVERIFY(seen->installedFor.isEmpty());
    }

    void clientInstallsItsHandlerForTheFolder()
    {
        QTemporaryDir folder;
        auto handler = std::make_unique<CountingHandler>();
        CountingHandler *seen = handler.get();
        halvorn::crash::Client client(QStringLiteral("\\\\.\\pipe\\kvra-breakpad"), folder.path(), std::move(handler));
        QTest::ignoreMessage(QtInfoMsg,
                             "halvorn::crash::Client::startInProcess: Started in-process exception handler.");
        client.startInProcess();
        QVERIFY(client.hasHandler());
        QCOMPARE(seen->installedFor, folder.path());
        // Without a crash server the registration keeps the in-process handler.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("using in-process")));
        client.startOutOfProcess();
        QVERIFY(!client.isRegisteredWithServer());
        QVERIFY(client.hasHandler());
    }

    void crashServerInvocationIsExactlyOneOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("server");
        QTest::newRow("alone") << QStringList{"-oop"} << true;
        // The match must be exact and alone: with a further option the program starts normally,
        // and so it does for the mere prefix "-oo".
        QTest::newRow("with more") << QStringList{"-oop", "-dl"} << false;
        QTest::newRow("other") << QStringList{"-dl"} << false;
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("prefix only") << QStringList{"-oo"} << false;
    }
    void crashServerInvocationIsExactlyOneOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, server);
        QList<QByteArray> storage{QByteArrayLiteral("Kelvara")};
        for (const QString &argument : arguments)
            storage.append(argument.toUtf8());
        QList<char *> argv;
        // The pointers are taken once the list is complete and only borrow its bytes, so storage
        // has to stay unchanged until the call is over.
        for (QByteArray &argument : storage)
            argv.append(argument.data());
        // The count includes the program name, so the row "alone" passes 2.
        QCOMPARE(isCrashServerInvocation(int(argv.size()), argv.data()), server);
    }
};

QTEST_GUILESS_MAIN(TestCrashDumps)
#include "tst_crashdumps.moc"
