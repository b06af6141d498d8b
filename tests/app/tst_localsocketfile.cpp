/*
 * A socket path may be reused only when nothing of value is there, and removeStale answers that:
 * true when the path is free afterwards, false when the file had to stay. Each case is set up with
 * a real file or server in its own temporary folder. The last test checks how Windows pipe names
 * map to socket paths.
 */
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "platform/LocalSocketFile.h"
#include "platform/PipeSocketPath.h"

// Socket files in the runtime folder: stale ones of this user go, a listening server or another
// user's file stays.
class TestLocalSocketFile : public QObject
{
    Q_OBJECT
private slots:
    void staleFileOfThisUserIsRemoved()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("stale"));
        // What a killed server leaves behind: a file that nothing listens on.
        QFile file(path);
        // A plain file is enough here, as it has no listener either.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(LocalSocketFile::removeStale(path));
        QVERIFY(!QFile::exists(path));
        QVERIFY(LocalSocketFile::removeStale(path)); // nothing there is fine too
    }

    void listeningServerKeepsItsSocket()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("live"));
        QLocalServer server;
        QVERIFY(server.listen(path));
        // The server object must still be listening at this point; once it was closed, the path
        // would no longer be in use.
        QVERIFY(!LocalSocketFile::removeStale(path));
        QVERIFY(QFile::exists(path));
    }

    void fileOfAnotherUserIsLeftAlone()
    {
        // Skipped for ordinary users, who can't set up this case.
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("foreign"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        QVERIFY(!LocalSocketFile::isOwnedByCurrentUser(path));
        // The refusal must also be logged, not just returned.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("belongs to another user")));
        QVERIFY(!LocalSocketFile::removeStale(path));
        QVERIFY(QFile::exists(path));
    }

    void pipeNamesBecomeSocketsOfTheRuntimeFolder_data()
    {
        QTest::addColumn<QString>("pipe");
        QTest::addColumn<QString>("name");
        QTest::newRow("crash pipe") << R"(\\.\pipe\kvra-breakpad)"
                                    << "kvra-breakpad";
        // Each slash becomes an underscore, so the ".." is only part of a file name and can't lead
        // out of the runtime folder.
        QTest::newRow("slash stays one component") << R"(\\.\pipe\a/../b)"
                                                   << "a_.._b";
    }
    void pipeNamesBecomeSocketsOfTheRuntimeFolder()
    {
        QFETCH(QString, pipe);
        QFETCH(QString, name);
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QCOMPARE(PipeSocketPath::localPath(pipe), runtime + QLatin1Char('/') + name);
    }
};

QTEST_GUILESS_MAIN(TestLocalSocketFile)
#include "tst_localsocketfile.moc"
