/*
 * Checks how the service's safe list is turned into records, with no database involved. A fake
 * service holds the safes, fetch() requests the list through the source and waits for the answer,
 * and the tests compare the fields. Both tests share one fixture; the first expects exactly two
 * safes, so a safe added by an earlier test would break its count.
 */
#include <QtTest>

#include "FileSafeRecord.h"
#include "FilesafeListSource.h"
#include "FilesafeRI.h"
#include "ServiceFixture.h"

// The safe list of the service as the file-safe store receives it.
class TestFilesafeListSource : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> m_fixture;

    // Source and recorder are locals, so the answer is awaited here before they are destroyed; no
    // answer at all is reported as an error Result.
    Result<QList<FileSafeRecord>> fetch()
    {
        FilesafeRI filesafes(&m_fixture->session(), nullptr);
        FilesafeListSource source(&filesafes);
        ResultRecorder<QList<FileSafeRecord>> recorder;
        source.getFilesafes(
            Callback<QList<FileSafeRecord>>(&recorder, &ResultRecorder<QList<FileSafeRecord>>::onResult));
        if (!recorder.waitForResult())
            return Result<QList<FileSafeRecord>>(ERR_INTERNAL_ERROR, QStringLiteral("no result"));
        return recorder.last();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
    }

    void everySafeBecomesARecord()
    {
        FakeFileSafes &safes = m_fixture->service().fileSafes();
        // The empty display name must give way to "Team", and 7 is taken from inside the safeId
        // object.
        const QString team = safes.addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Team"),
                                           QJsonObject{{"last_mod", "E17"},
                                                       {"display_safe_name", ""},
                                                       {"passwordSafe4TeamsEnabled", true},
                                                       {"safeId", QJsonObject{{"id", 7}, {"type", "TEAM"}}}});
        safes.addSafe(QStringLiteral("PRIVATE"), QStringLiteral("Mine"), QJsonObject{{"display_safe_name", "My safe"}});
        const Result<QList<FileSafeRecord>> result = fetch();
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(result.value().size(), 2);
        // The private safe comes first although it was added second.
        const FileSafeRecord &mine = result.value().at(0);
        QCOMPARE(mine.safeName, QStringLiteral("Mine"));
        QCOMPARE(mine.displaySafeName, QStringLiteral("My safe"));
        QVERIFY(!mine.isTeamSafe);
        QVERIFY(!mine.hasTeamPasswordSafe);
        const FileSafeRecord &record = result.value().at(1);
        QCOMPARE(record.safeId, team);
        QCOMPARE(record.safeType, QStringLiteral("TEAMSAFE"));
        QCOMPARE(record.displaySafeName, QStringLiteral("Team"));
        QCOMPARE(record.lastEvent, QStringLiteral("E17"));
        QVERIFY(record.hasTeamPasswordSafe);
        QCOMPARE(record.passwordSafeId, 7);
        QVERIFY(record.isTeamSafe);
        // Rules out a match of two empty ids in the next comparison.
        QVERIFY(!record.rootFolderId.isEmpty());
        QCOMPARE(record.rootFolderId, safes.rootFolderId(team));
    }

    void failureReachesTheStore()
    {
        // One 503 reply is enough, as fetch() is called once here.
        m_fixture->service().scriptOnce(FakeService::syncApiPath(QStringLiteral("/files/info")),
                                        FakeReply::raw("down", 503));
        const Result<QList<FileSafeRecord>> result = fetch();
        QVERIFY(!result.isSuccess());
        // The value of a failed Result can still be read and must hold no records.
        QVERIFY(result.value().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFilesafeListSource)
#include "tst_filesafelistsource.moc"
