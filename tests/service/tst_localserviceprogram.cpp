// The program kelvara-local-service over data folders of its own: the first account with its two safes,
// accounts added and listed from outside, private files whatever the mask, an earlier version's account
// kept, and the folders, stores and ports it refuses, each with its message and exit status.
#include <QtTest>

#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "FilesafeRI.h"
#include "LocalServiceProcess.h"
#include "LocalServiceState.h"
#include "ServiceStore.h"

using namespace ServiceFiles;

namespace {
// folderWithStore() makes this account. The refusal test also lists it over folders that have no
// account at all, so there the folder's own fault has to be reported before the name is looked up.
const QString accountName = QStringLiteral("tester");

// How a data folder is spoilt before the service starts over it.
enum class Spoilt {
    // This kind and the next four start from a path that does not exist yet; spoil() makes the
    // folder itself.
    ForeignOwner,
    GroupAccess,
    OtherAccess,
    ForeignFiles,
    ForeignDatabase,
    // From here on the kinds alter a store that is already there, so the folder must come from
    // folderWithStore().
    NewerStore,
    UnknownLayout,
    DamagedStore,
    TruncatedStore,
    MissingContent,
};
} // namespace
// Lets a Spoilt travel in a QVariant, which addColumn and QFETCH need. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Spoilt)

class TestLocalServiceProgram : public QObject
{
    Q_OBJECT
private:
    // Removed with all its data folders when the test object is destroyed.
    QTemporaryDir root;
    // Counted up before use, so the first folder is data-1 and no two tests share one.
    int folders = 0;

    // Makes up a path and creates nothing; a test that needs the folder before the program runs
    // has to call mkpath itself.
    QString newFolder() { return root.filePath(QStringLiteral("data-%1").arg(++folders)); }
    static QString program() { return QStringLiteral(KELVARA_LOCAL_SERVICE_PROGRAM); }

    // A plain TCP connection without TLS is enough to tell whether something listens. A connection
    // not made within two seconds counts as no.
    static bool portAccepts(quint16 port)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(2000);
    }

    // A folder with a store of one account, made by the program itself.
    QString folderWithStore()
    {
        const QString folder = newFolder();
        LocalServiceProcess service(program(), folder);
        const auto added = service.run({QStringLiteral("--add-account"), accountName}, "secret\n");
        // QVERIFY expands to a bare return and cannot be used in a function with a result. The
        // failure is therefore a warning, and the folder is returned all the same.
        if (added.exitCode != 0)
            qWarning("could not add the account: %s", qPrintable(added.output));
        return folder;
    }

    // The safes the session's account sees, as "TYPE name", sorted; the failure's message when the list fails.
    static QStringList safeNames(LoopbackSession &session)
    {
        FilesafeRI files(&session, nullptr);
        const Result<FilesafesTO> safes =
            awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> callback) { files.getFilesafes(callback); });
        // The message becomes the list's one entry, so a comparison with the expected safes fails
        // and prints the reason.
        if (!safes.isSuccess())
            return {safes.message()};
        QStringList names;
        for (const FilesafeTO &safe : safes.value().filesafes)
            names << safe.safeType + QLatin1Char(' ') + safe.safeName;
        // Makes the comparison independent of the order in which the service sends the safes.
        names.sort();
        return names;
    }

    // Returns true when every step of the spoiling worked. The caller must check it, or a folder
    // left intact would be tested as a spoilt one.
    bool spoil(const QString &folder, Spoilt how)
    {
        const QString store = folder + QStringLiteral("/store.db");
        switch (how) {
        case Spoilt::ForeignOwner:
            if (::geteuid() != 0)
                return false;
            // The mode is set to 0700 first, so the owner is the one thing wrong with the folder
            // and the message can be about nothing else.
            return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0 &&
                   ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
        case Spoilt::GroupAccess:
            // The mode that mkpath gives depends on the caller's mask; chmod sets exactly 0750,
            // which the expected message quotes.
            return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0750) == 0;
        case Spoilt::OtherAccess:
            // The smallest opening to others: the single execute bit, with nothing for the group.
            return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0701) == 0;
        case Spoilt::ForeignFiles:
            // The folder is private and the test's own, so the stray file is left as the reason
            // for the refusal.
            return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0 &&
                   writeFile(folder + QStringLiteral("/notes.txt"), "mine");
        case Spoilt::ForeignDatabase:
            // A valid SQLite file under the store's name, but with a table of someone else's. An
            // empty answer from sqlite() counts as success here and below.
            return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0 &&
                   sqlite(store, QStringLiteral("CREATE TABLE notes (text TEXT)")).isEmpty();
        case Spoilt::NewerStore:
            // One above the current layout, whatever that is, so the case stays valid when
            // schemaVersion is raised. The tables themselves are untouched.
            return sqlite(store, QStringLiteral("PRAGMA user_version=%1").arg(ServiceStore::schemaVersion + 1))
                .isEmpty();
        case Spoilt::UnknownLayout:
            // 0 is also what SQLite reports for a database whose version was never set, but here
            // the tables of a real store stand beside it.
            return sqlite(store, QStringLiteral("PRAGMA user_version=0")).isEmpty();
        case Spoilt::DamagedStore:
            // The file is replaced as a whole, so not even SQLite's header is left to recognise.
            return writeFile(store, QByteArray(16384, 'x'));
        case Spoilt::TruncatedStore: {
            // The tables' pages gone, the header kept.
            const QByteArray whole = contentOf(store);
            // A store of 40960 bytes, for example, is cut to 20480. The size check leaves at least
            // 2048 bytes, well beyond SQLite's 100-byte header; a smaller store fails the test
            // rather than being cut.
            return whole.size() > 4096 && writeFile(store, whole.left(whole.size() / 2));
        }
        case Spoilt::MissingContent:
            // The row is sound as SQL, but the content it names, 'gone', was never stored. The
            // values have no column names, so they must follow the columns of the objects table in
            // number and order.
            return sqlite(store, QStringLiteral("INSERT INTO objects VALUES ('obj-7', '1000', '/a.txt', 'f', 5, "
                                                "'2026-01-01 00:00:00+0000', 'sha256:00', 'gone')"))
                .isEmpty();
        }
        // Each case returns by itself; this is reached just for a value outside the enum.
        return false;
    }

private slots:
    void initTestCase()
    {
        // Qt Test runs none of the test functions when this one fails, so they can rely on the
        // folder.
        QVERIFY(root.isValid());
        LocalServiceProcess::prepareClientProcess();
    }

    void firstStartMakesAnAccountWithTwoSafes()
    {
        LocalServiceProcess service(program(), newFolder());
        QVERIFY2(service.start(), qPrintable(service.output()));
        const QStringList lines = service.output().split(QLatin1Char('\n'));
        QVERIFY2(lines.value(0).startsWith(
                     QStringLiteral("Created the local account \"%1\"").arg(LocalServiceState::defaultAccountName())),
                 qPrintable(service.output()));
        // Trimmed because the password may be indented on its line; the value itself must match
        // exactly.
        QCOMPARE(lines.value(1).trimmed(), service.password());
        QCOMPARE(service.password().size(), 20);
        // Once it serves, its first line says where.
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("Listening on %1;").arg(service.baseUrl())),
                 qPrintable(service.output()));
        LoopbackSession session;
        const EmptyResult login = service.logIn(session, LocalServiceState::defaultAccountName(), service.password());
        QVERIFY2(login.isSuccess(), qPrintable(login.message()));
        // A requested end is status 0, unlike the refusals further down, which end with 1.
        QCOMPARE(service.stop(SIGTERM), 0);

        const auto listed = service.run({QStringLiteral("--list"), LocalServiceState::defaultAccountName()});
        QCOMPARE(listed.exitCode, 0);
        // The text stops before the id, which differs from one store to the next.
        QVERIFY2(listed.output.contains(QStringLiteral("Safe \"Private\" (PRIVATE, id ")), qPrintable(listed.output));
        QVERIFY2(listed.output.contains(QStringLiteral("Safe \"Team\" (TEAMSAFE, id ")), qPrintable(listed.output));
        // The password is printed once only.
        QVERIFY2(service.start(), qPrintable(service.output()));
        // This holds as long as output() covers the second start alone, since the first one did
        // print the password.
        QVERIFY2(!service.output().contains(service.password()), qPrintable(service.output()));
    }

    void accountsAreAddedWithTheirPasswordFromStandardInput()
    {
        LocalServiceProcess service(program(), newFolder());
        const auto added = service.run({QStringLiteral("--add-account"), QStringLiteral("Carol")}, "carol's secret\n");
        QVERIFY2(added.exitCode == 0, qPrintable(added.output));
        QVERIFY2(!added.output.contains(QStringLiteral("secret")), qPrintable(added.output));
        // Differs from "Carol" in case alone: names that differ so are one account.
        const auto again = service.run({QStringLiteral("--add-account"), QStringLiteral("carol")}, "other\n");
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.output.contains(QStringLiteral("exists already")), qPrintable(again.output));
        // The line is there but empty, which must not become an account with an empty password.
        // The listing below shows that nothing of dave was kept.
        const auto empty = service.run({QStringLiteral("--add-account"), QStringLiteral("dave")}, "\n");
        QCOMPARE(empty.exitCode, 1);
        QVERIFY2(empty.output.contains(QStringLiteral("empty")), qPrintable(empty.output));
        const auto unknown = service.run({QStringLiteral("--list"), QStringLiteral("dave")});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.output.contains(QStringLiteral("no account \"dave\"")), qPrintable(unknown.output));

        QVERIFY2(service.start(), qPrintable(service.output()));
        // An added account is there from the start: no first account is made beside it.
        QVERIFY2(!service.output().contains(QStringLiteral("Created")), qPrintable(service.output()));
        LoopbackSession session;
        // The refused second attempt must not have replaced the first password.
        QVERIFY(!service.logIn(session, QStringLiteral("carol"), QStringLiteral("other")).isSuccess());
        const EmptyResult login = service.logIn(session, QStringLiteral("carol"), QStringLiteral("carol's secret"));
        QVERIFY2(login.isSuccess(), qPrintable(login.message()));
        QCOMPARE(safeNames(session), QStringList({"PRIVATE Private", "TEAMSAFE Team"}));
        // While the service runs, a listing still works and no account can be added.
        QCOMPARE(service.run({QStringLiteral("--list"), QStringLiteral("carol")}).exitCode, 0);
        const auto whileRunning = service.run({QStringLiteral("--add-account"), QStringLiteral("erin")}, "x\n");
        QCOMPARE(whileRunning.exitCode, 1);
        QVERIFY2(whileRunning.output.contains(QStringLiteral("is running (pid %1)").arg(service.pid())),
                 qPrintable(whileRunning.output));
    }

    void filesArePrivateWhateverTheMask()
    {
        // A mask of 0 takes no permission away, and the child process inherits it. Whatever is
        // private afterwards was made so by the program.
        const mode_t callers = ::umask(0);
        LocalServiceProcess service(program(), newFolder());
        // The result is kept and checked after the mask is restored; a QVERIFY here could return
        // early and leave the mask at 0 for the tests that follow.
        const bool started = service.start();
        ::umask(callers);
        QVERIFY2(started, qPrintable(service.output()));
        LoopbackSession session;
        QVERIFY(service.logIn(session, LocalServiceState::defaultAccountName(), service.password()).isSuccess());
        // The empty string stands for the data folder itself.
        for (const char *folder : {"", "/contents", "/certificates"})
            QVERIFY2(modeOf(service.folder() + QLatin1String(folder)) == 0700, folder);
        // The -wal and -shm files belong to a SQLite database that is open, so the modes are read
        // while the service still runs.
        for (const char *file : {"/store.db", "/store.db-wal", "/store.db-shm", "/password", "/service.lock",
                                 "/certificates/ca.pem", "/certificates/server.pem", "/certificates/server.key"})
            QVERIFY2(modeOf(service.folder() + QLatin1String(file)) == 0600, file);
    }

    // An earlier version kept the account in a file of its own and the safes in memory.
    void earlierAccountIsKeptWithItsPassword()
    {
        const QString folder = newFolder();
        QVERIFY(QDir().mkpath(folder));
        // Without this the folder could be refused as open to other users before the account is
        // read.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QVERIFY(writeFile(folder + QStringLiteral("/account.json"),
                          R"({"name": "olga", "salt": "00a1b2c3d4e5f60718293a4b", "iterations": ["10000"]})"));
        // account.json holds nothing to check a password against, so the password itself comes
        // from this file.
        QVERIFY(writeFile(folder + QStringLiteral("/password"), "olga's password\n"));
        LocalServiceProcess service(program(), folder);
        QVERIFY2(service.start(), qPrintable(service.output()));
        QVERIFY2(!service.output().contains(QStringLiteral("Created")), qPrintable(service.output()));
        LoopbackSession session;
        const EmptyResult login = service.logIn(session, QStringLiteral("olga"), QStringLiteral("olga's password"));
        QVERIFY2(login.isSuccess(), qPrintable(login.message()));
        // The old file is gone once its account has been taken over into the store.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/account.json")));
        const auto listed = service.run({QStringLiteral("--list"), QStringLiteral("olga")});
        QVERIFY2(listed.output.contains(QStringLiteral("Safe \"Private\"")) &&
                     listed.output.contains(QStringLiteral("Safe \"Team\"")),
                 qPrintable(listed.output));
    }

    // A data folder that a service before share links made: the program serves it with its account and
    // safes as they were, and its store is of this layout from then on.
    void folderOfAnEarlierServiceIsServed()
    {
        const QString folder = folderWithStore();
        const QString store = folder + QStringLiteral("/store.db");
        // The accounts are read by named columns, so a column added there by a later layout does
        // not count as a change. In the other three tables it would.
        const QString kept = QStringLiteral("SELECT name, salt, verifier FROM accounts; SELECT * FROM safes; "
                                            "SELECT * FROM password_safes; SELECT * FROM counters;");
        // Turns a store of the current layout into one of layout 1 by removing the two later
        // tables and setting the version back.
        QCOMPARE(sqlite(store, QStringLiteral("DROP TABLE share_links; DROP TABLE secrets; PRAGMA user_version=1;")),
                 QByteArray());
        const QByteArray before = sqlite(store, kept);
        // Guards the comparison at the end: two identical error texts would also be equal.
        QVERIFY2(before.contains(accountName.toUtf8()), before.constData());
        LocalServiceProcess service(program(), folder);
        QVERIFY2(service.start(), qPrintable(service.output()));
        QVERIFY2(!service.output().contains(QStringLiteral("Created")), qPrintable(service.output()));
        LoopbackSession session;
        const EmptyResult login = service.logIn(session, accountName, QStringLiteral("secret"));
        QVERIFY2(login.isSuccess(), qPrintable(login.message()));
        QCOMPARE(safeNames(session), QStringList({"PRIVATE Private", "TEAMSAFE Team"}));
        QCOMPARE(service.stop(SIGTERM), 0);
        // Read after the service has ended, so this is what it left on disk.
        QCOMPARE(sqlite(store, QStringLiteral("PRAGMA user_version;")),
                 QByteArray::number(ServiceStore::schemaVersion));
        QCOMPARE(sqlite(store, QStringLiteral("SELECT count(*) FROM share_links;")), QByteArray("0"));
        QCOMPARE(sqlite(store, kept), before);
    }

    void unusableFoldersAreRefused_data()
    {
        QTest::addColumn<Spoilt>("how");
        QTest::addColumn<bool>("withStore");
        QTest::addColumn<QString>("message");
        QTest::newRow("another user's folder") << Spoilt::ForeignOwner << false << "belongs to another user";
        QTest::newRow("open to the group") << Spoilt::GroupAccess << false << "is open to other users (mode 0750)";
        QTest::newRow("open to others") << Spoilt::OtherAccess << false << "is open to other users (mode 0701)";
        QTest::newRow("foreign files") << Spoilt::ForeignFiles << false
                                       << "holds files that are not the local service's";
        QTest::newRow("foreign database")
            << Spoilt::ForeignDatabase << false << "is not a database of the local service";
        // The parenthesis stays open in the expected text, because the row matches a part of the
        // message and not its end.
        QTest::newRow("newer store")
            << Spoilt::NewerStore << true
            << QStringLiteral("written by a newer local service (layout %1").arg(ServiceStore::schemaVersion + 1);
        QTest::newRow("unknown layout") << Spoilt::UnknownLayout << true
                                        << "has a layout this local service does not know (0)";
        QTest::newRow("damaged store") << Spoilt::DamagedStore << true << "is damaged";
        QTest::newRow("truncated store") << Spoilt::TruncatedStore << true << "is damaged";
        QTest::newRow("content missing") << Spoilt::MissingContent << true << "stored content of /a.txt";
    }

    // Never a silent reset: the program says why, ends with status 1, serves nothing and changes nothing.
    void unusableFoldersAreRefused()
    {
        QFETCH(Spoilt, how);
        QFETCH(bool, withStore);
        QFETCH(QString, message);
        const QString folder = withStore ? folderWithStore() : newFolder();
        // Has to come before spoil(), which returns false for this kind without root and would
        // turn the skip into a failure.
        if (how == Spoilt::ForeignOwner && ::geteuid() != 0)
            QSKIP("Only root can give a folder to another user");
        QVERIFY(spoil(folder, how));
        // Taken after the spoiling and before the program runs, so any later difference is the
        // program's doing.
        const QByteArray store = contentOf(folder + QStringLiteral("/store.db"));
        LocalServiceProcess service(program(), folder);
        QVERIFY(!service.start());
        QVERIFY2(service.output().contains(message), qPrintable(service.output()));
        QVERIFY2(service.output().startsWith(QStringLiteral("kelvara-local-service: ")), qPrintable(service.output()));
        // The program must have ended by itself: a process stopped by the signal would not have
        // exited with status 1.
        QCOMPARE(service.stop(SIGKILL), 1);
        QVERIFY(!portAccepts(service.port()));
        QCOMPARE(contentOf(folder + QStringLiteral("/store.db")), store);
        // A password file would mean that a first account had been made after all.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/password")));
        // A listing says the same.
        if (how != Spoilt::MissingContent) {
            const auto listed = service.run({QStringLiteral("--list"), accountName});
            QCOMPARE(listed.exitCode, 1);
            QVERIFY2(listed.output.contains(message), qPrintable(listed.output));
        }
    }

    void portInUseIsNamed()
    {
        QTcpServer other;
        // With no port given the system picks a free one, which stays taken until the end of the
        // test.
        QVERIFY(other.listen(QHostAddress::LocalHost));
        LocalServiceProcess service(program(), newFolder());
        QVERIFY(!service.start(other.serverPort()));
        QVERIFY2(service.output().contains(
                     QStringLiteral("port %1 on 127.0.0.1 is in use by another program").arg(other.serverPort())),
                 qPrintable(service.output()));
        QCOMPARE(service.stop(SIGKILL), 1);
    }

    void secondServiceOverOneFolderIsRefused()
    {
        LocalServiceProcess first(program(), newFolder());
        QVERIFY2(first.start(), qPrintable(first.output()));
        LocalServiceProcess second(program(), first.folder());
        QVERIFY(!second.start());
        QVERIFY2(second.output().contains(QStringLiteral("is running (pid %1)").arg(first.pid())),
                 qPrintable(second.output()));
        QCOMPARE(second.stop(SIGKILL), 1);
        // The refusal must not disturb the service that already holds the folder.
        QVERIFY(portAccepts(first.port()));
    }

    void invalidPortIsAUsageError()
    {
        LocalServiceProcess service(program(), newFolder());
        // Ports end at 65535, so 70000 cannot be one; cut to 16 bits it would silently become
        // 4464.
        const auto outcome = service.run({QStringLiteral("--port"), QStringLiteral("70000")});
        // Status 2 sets a wrong command line apart from a folder or port that is refused, which is
        // 1.
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.output.contains(QStringLiteral("invalid port 70000")), qPrintable(outcome.output));
    }
};

// Runs the tests under a QCoreApplication, which sockets and processes need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestLocalServiceProgram)
#include "tst_localserviceprogram.moc"
