/*
 * Checks which programs are reported as using a folder, first by the path rule on plain strings,
 * then with real tail and sleep processes. The processes differ in what ties them to the folder:
 * an open file, a working folder in it, or nothing but a neighbour with a similar name. The same
 * folder is then asked for through DaemonCleanup, which must give the same number of programs.
 * Children are stopped at the end and the scan must come back empty.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "DaemonCleanup.h"
#include "SyncSetting.h"
#include "platform/OpenFileScan.h"

// Which programs of this user hold something open below a folder, found in /proc for real child processes.
class TestOpenFileScan : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    QString folder() const { return m_root.filePath(QStringLiteral("Safe")); }
    // A child that keeps running until the test ends it.
    static bool startChild(QProcess &child, const QString &program, const QStringList &arguments,
                           const QString &workingFolder)
    {
        // A working folder counts as use, so it is set for each child. The reader runs in the root
        // folder and is found by its open file alone.
        child.setWorkingDirectory(workingFolder);
        child.start(program, arguments);
        return child.waitForStarted(30000);
    }
    static void stop(QProcess &child)
    {
        child.kill();
        // Waits for the exit so that the process is reaped and its /proc entry is gone.
        child.waitForFinished(30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir().mkpath(folder() + QStringLiteral("/inner")));
        // Begins with the same letters as the watched folder, so a plain prefix comparison would
        // wrongly count the process started there.
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("Safe-other"))));
        QFile file(folder() + QStringLiteral("/inner/report.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("text\n");
    }

    void pathsAtOrBelowTheFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("below");
        QTest::newRow("the folder") << "/home/u/Safe" << "/home/u/Safe" << true;
        QTest::newRow("a file below") << "/home/u/Safe/a/b.txt" << "/home/u/Safe" << true;
        QTest::newRow("a sibling sharing the prefix") << "/home/u/Safe-other/x" << "/home/u/Safe" << false;
        QTest::newRow("the parent") << "/home/u" << "/home/u/Safe" << false;
        // Links under /proc/<pid>/fd read like this for sockets, so the rule has to cope with text
        // that is no path.
        QTest::newRow("a socket") << "socket:[12345]" << "/home/u/Safe" << false;
        QTest::newRow("empty") << "" << "/home/u/Safe" << false;
    }

    void pathsAtOrBelowTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, below);
        QCOMPARE(OpenFileScan::isAtOrBelow(path, folder), below);
    }

    void findsAnOpenFileAndAWorkingFolderEachProgramOnce()
    {
        QVERIFY(OpenFileScan::programsUsing(folder(), {QCoreApplication::applicationPid()}).isEmpty());
        QProcess reader;
        QVERIFY(startChild(reader, QStringLiteral("tail"),
                           {QStringLiteral("-f"), folder() + QStringLiteral("/inner/report.txt")}, QDir::rootPath()));
        QProcess sitter;
        QVERIFY(startChild(sitter, QStringLiteral("sleep"), {QStringLiteral("60")}, folder() + QStringLiteral("/inner")));
        QProcess secondSitter;
        QVERIFY(startChild(secondSitter, QStringLiteral("sleep"), {QStringLiteral("60")}, folder()));
        QProcess outsider;
        QVERIFY(startChild(outsider, QStringLiteral("sleep"), {QStringLiteral("61")},
                           m_root.filePath(QStringLiteral("Safe-other"))));

        QStringList programs;
        // The child may still be opening the file when it reports being started.
        QTRY_VERIFY_WITH_TIMEOUT((programs = OpenFileScan::programsUsing(folder(), {}), programs.size() == 2), 20000);
        QStringList names;
        for (const QString &program : programs)
            names << QFileInfo(program).fileName();
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("sleep"), QStringLiteral("tail")}));
        for (const QString &program : programs)
            QVERIFY2(QFileInfo(program).isAbsolute(), qPrintable(program));

        // Left out by process id, as the client and its daemons are.
        const QStringList withoutReader = OpenFileScan::programsUsing(folder(), {reader.processId()});
        // Both sleeps still run, yet they remain a single entry.
        QCOMPARE(withoutReader.size(), 1);
        QCOMPARE(QFileInfo(withoutReader.first()).fileName(), QStringLiteral("sleep"));

        // The drive clean-up answers with the same scan for a setting's folder.
        SyncSetting setting(7);
        setting.setLocalDir(folder());
        QTRY_COMPARE(DaemonCleanup().appsWithOpenFiles(setting).size(), 2);
        QCOMPARE(DaemonCleanup().appsHoldingFiles(setting).size(), 2);

        stop(reader);
        stop(sitter);
        stop(secondSitter);
        QTRY_VERIFY(OpenFileScan::programsUsing(folder(), {}).isEmpty());
        stop(outsider);
    }

    void settingWithoutFolderHasNoPrograms()
    {
        // Without a folder the answer must be empty, not a list of everything that has files open.
        QVERIFY(DaemonCleanup().appsWithOpenFiles(SyncSetting(3)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOpenFileScan)
#include "tst_openfilescan.moc"
