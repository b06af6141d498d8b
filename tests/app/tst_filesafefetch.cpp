/*
 * Runs a refresh of the stored safes against a fake service and compares the rows it leaves in the
 * database. The service fixture is set up once and shared, while each test function gets a fresh
 * database, so safes added by one test can still be on the service in the next. fetch() turns the
 * asynchronous refresh into a returned Result, and stored() reads the rows back.
 */
#include <QtTest>

#include "FileSafeDao.h"
#include "FilesafeRI.h"
#include "ServiceFixture.h"
#include "StoreTestSupport.h"

using namespace StoreTestSupport;

// The file-safe store refreshing its mirror from the service's safe list.
class TestFileSafeFetch : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> m_fixture;
    std::unique_ptr<DravoDatabase> m_database;

    // The interface, the DAO and the recorder live in this stack frame, so the wait must end
    // before they go out of scope. A missing answer becomes an error Result, which leaves callers
    // one thing to check.
    Result<FileSafes> fetch()
    {
        FilesafeRI filesafes(&m_fixture->session(), nullptr);
        FileSafeDao dao(m_database.get(), &filesafes);
        ResultRecorder<FileSafes> recorder;
        dao.fetchFileSafes(Callback<FileSafes>(&recorder, &ResultRecorder<FileSafes>::onResult));
        // Answered from the event loop, never inside the call.
        if (!recorder.results.isEmpty())
            return Result<FileSafes>(ERR_INTERNAL_ERROR, QStringLiteral("answered synchronously"));
        if (!recorder.waitForResult())
            return Result<FileSafes>(ERR_INTERNAL_ERROR, QStringLiteral("no result"));
        return recorder.last();
    }

    // A separate DAO without a service interface reads the database, so the checks see written
    // rows and not something fetch()'s DAO held.
    QList<FilesafeTO> stored() { return FileSafeDao(m_database.get(), nullptr).getFileSafes(); }

private slots:
    void initTestCase()
    {
        createClientConfig();
        m_fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        m_fixture->logInWithKey();
    }

    void init()
    {
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        logIn(m_database.get(), "alice");
    }

    void cleanup()
    {
        m_database.reset();
        dropConnection();
    }

    void everySafeIsMirrored()
    {
        FakeFileSafes &safes = m_fixture->service().fileSafes();
        // With an empty display name the row must show the safe name "Team"; the nested id 7 must
        // arrive as passwordSafeId.
        const QString team = safes.addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Team"),
                                           QJsonObject{{"last_mod", "E17"},
                                                       {"display_safe_name", ""},
                                                       {"passwordSafe4TeamsEnabled", true},
                                                       {"safeId", QJsonObject{{"id", 7}, {"type", "TEAM"}}}});
        safes.addSafe(QStringLiteral("PRIVATE"), QStringLiteral("Mine"), QJsonObject{{"display_safe_name", "My safe"}});
        const Result<FileSafes> result = fetch();
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(result.value().fileSafes.size(), 2);
        // The database starts empty, so both safes count as new.
        QCOMPARE(result.value().newFileSafes.size(), 2);
        // Added first, the team safe is still expected after the private one.
        QCOMPARE(result.value().fileSafes.at(1).safeId, team);

        const QList<FilesafeTO> rows = stored();
        QCOMPARE(rows.size(), 2);
        const FilesafeTO &mine = rows.at(0);
        QCOMPARE(mine.safeName, QStringLiteral("Mine"));
        QCOMPARE(mine.displaySafeName, QStringLiteral("My safe"));
        QCOMPARE(mine.teamSafe, 0);
        QVERIFY(!mine.passwordSafe4TeamsEnabled);
        const FilesafeTO &record = rows.at(1);
        QCOMPARE(record.safeId, team);
        QCOMPARE(record.safeType, QStringLiteral("TEAMSAFE"));
        QCOMPARE(record.displaySafeName, QStringLiteral("Team"));
        QCOMPARE(record.lastMod, QStringLiteral("E17"));
        QVERIFY(record.passwordSafe4TeamsEnabled);
        QCOMPARE(record.passwordSafeId, 7);
        QCOMPARE(record.teamSafe, 1);
        // Without this check two empty ids would pass the comparison below.
        QVERIFY(!record.rootFolderId.isEmpty());
        QCOMPARE(record.rootFolderId, safes.rootFolderId(team));
    }

    void failureReachesTheCaller()
    {
        m_fixture->service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Kept"), QJsonObject());
        QVERIFY2(fetch().isSuccess(), "first refresh");
        const int before = stored().size();
        // An unchanged count proves nothing about kept rows unless there were some before the
        // failure.
        QVERIFY(before > 0);
        // Scripted after the first refresh, which needs the normal answer to fill the mirror.
        m_fixture->service().scriptOnce(FakeService::syncApiPath(QStringLiteral("/files/info")),
                                        FakeReply::raw("down", 503));
        const Result<FileSafes> result = fetch();
        QVERIFY(!result.isSuccess());
        QVERIFY(result.value().fileSafes.isEmpty());
        QCOMPARE(stored().size(), before);
    }
};

QTEST_GUILESS_MAIN(TestFileSafeFetch)
#include "tst_filesafefetch.moc"
