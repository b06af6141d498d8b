// The service's share links: a link for an existing object of a team safe, the error code 10904 for
// anything that names no such object, and no link for other safes or without login.
#include <QtTest>

#include "DeepLinkResultTO.h"
#include "FakeService.h"
#include "LocalService.h"
#include "Request.h"
#include "SafeObjectRequestTO.h"
#include "ServiceFixture.h"

namespace {
// Sent with the requests and compared with the recorded actions as a list, so the order counts as
// well as the words.
const QStringList allActions{"open", "preview", "download"};
}

// Each test posts a request over the fixture's session and checks the answer, mostly together with
// what the store recorded. The fixture and its login are made once and shared, while init() makes
// new safes and objects before every test. Recorded links are judged by the last entry or by a
// count taken just before the request, so a test doesn't depend on how many links earlier tests
// left.
class TestFakeDeepLinks : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ServiceFixture> fixture;
    QString teamId;
    QString privateId;
    QString fileId;
    QString folderId;

    FakeService &service() { return fixture->service(); }
    FakeFileSafes &store() { return service().fileSafes(); }

    // The store hands out ids as text, the request carries them as numbers. Text that is no number
    // would become 0.
    static qint64 number(const QString &id) { return id.toLongLong(); }

    // endpoint is just the last part of the path: "getFileDeepLink" is posted to
    // /files/getFileDeepLink below the sync API path.
    Result<DeepLinkResultTO> post(const QString &endpoint, const SafeObjectRequestTO &request)
    {
        return deliver<DeepLinkResultTO>(
            Request::postJson(LocalService::syncApiPath(QStringLiteral("/files/") + endpoint),
                              request.toJsonDocument()),
            fixture->session());
    }
    // Takes the root folder id from the store, so it always fits the given safe. Tests that need a
    // mismatch build their request themselves.
    SafeObjectRequestTO requestFor(const QString &safeId, const QString &objectId, const QString &path)
    {
        return SafeObjectRequestTO(number(safeId), number(store().rootFolderId(safeId)), number(objectId), path,
                                   allActions);
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<ServiceFixture>();
        QVERIFY2(fixture->isReady(), qPrintable(fixture->errorString()));
        fixture->logInWithKey();
    }

    void init()
    {
        // Runs before every data row too, so a row that removes or moves the file leaves nothing
        // broken for the next one.
        teamId = store().addSafe("TEAMSAFE", "Team");
        privateId = store().addSafe("PRIVATE", "Mine");
        folderId = store().addFolder(teamId, "/Projects");
        fileId = store().addFile(teamId, "/Projects/plan.txt", "plan");
    }

    void fileLinkCarriesIdUrlAndTheAskedActions()
    {
        const Result<DeepLinkResultTO> result =
            post("getFileDeepLink", requestFor(teamId, fileId, "/Projects/plan.txt"));
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        const DeepLinkResultTO link = result.value();
        QVERIFY(!link.deepLinkId().isEmpty());
        // The port is asked from the running service, because the link has to lead back to this
        // very instance.
        QCOMPARE(link.url(), QStringLiteral("https://127.0.0.1:%1/r/#/deep-link/%2")
                                 .arg(service().port())
                                 .arg(link.deepLinkId()));
        QCOMPARE(link.openUrl(), link.url() + "?action=open");
        QCOMPARE(link.previewUrl(), link.url() + "?action=preview");
        QCOMPARE(link.downloadUrl(), link.url() + "?action=download");
        const FakeDeepLink recorded = store().deepLinks().constLast();
        QCOMPARE(recorded.deepLinkId, link.deepLinkId());
        QCOMPARE(recorded.objectId, fileId);
        QCOMPARE(recorded.safeId, teamId);
        QCOMPARE(recorded.folder, false);
        QCOMPARE(recorded.actions, allActions);
    }

    // Two identical requests must not share an id, so the service may not hand out an earlier link
    // again.
    void everyLinkIsFresh()
    {
        const auto first = post("getFileDeepLink", requestFor(teamId, fileId, "/Projects/plan.txt"));
        const auto second = post("getFileDeepLink", requestFor(teamId, fileId, "/Projects/plan.txt"));
        QVERIFY(first.isSuccess() && second.isSuccess());
        QVERIFY(first.value().deepLinkId() != second.value().deepLinkId());
    }

    void folderLinks_data()
    {
        // The rows hold a flag instead of an id, because Qt Test calls the data function before
        // init(), when the ids for this test don't exist yet.
        QTest::addColumn<bool>("root");
        QTest::addColumn<QString>("path");
        QTest::newRow("subfolder with slash") << false << "/Projects/";
        QTest::newRow("subfolder without slash") << false << "/Projects";
        QTest::newRow("root folder") << true << "/";
    }
    void folderLinks()
    {
        QFETCH(bool, root);
        QFETCH(QString, path);
        const QString id = root ? store().rootFolderId(teamId) : folderId;
        const auto result = post("getFolderDeepLink", requestFor(teamId, id, path));
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(store().deepLinks().constLast().folder, true);
        QCOMPARE(store().deepLinks().constLast().objectId, id);
    }

    void whatNamesNoObjectGives10904_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("change");
        // An empty change leaves the request valid. The wrong endpoint is then the sole reason for
        // the refusal.
        QTest::newRow("file on the folder endpoint") << "getFolderDeepLink" << "";
        QTest::newRow("other path") << "getFileDeepLink" << "path";
        QTest::newRow("other root folder") << "getFileDeepLink" << "root";
        QTest::newRow("unknown safe") << "getFileDeepLink" << "safe";
        QTest::newRow("removed since") << "getFileDeepLink" << "remove";
        QTest::newRow("moved since") << "getFileDeepLink" << "move";
    }
    void whatNamesNoObjectGives10904()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, change);
        SafeObjectRequestTO request = requestFor(teamId, fileId, "/Projects/plan.txt");
        if (change == "path")
            request = SafeObjectRequestTO(number(teamId), request.rootFolderId(), number(fileId), "/plan.txt",
                                          allActions);
        // folderId is a real folder of the same safe, just not its root, so this shows that the
        // root id itself is compared.
        if (change == "root")
            request = SafeObjectRequestTO(number(teamId), number(folderId), number(fileId), request.path(),
                                          allActions);
        if (change == "safe")
            request = SafeObjectRequestTO(999999, request.rootFolderId(), number(fileId), request.path(), allActions);
        // The request was built above, so after a removal or move it describes a state that has
        // passed.
        if (change == "remove")
            store().removeObject(fileId);
        if (change == "move")
            store().moveObject(fileId, "/Projects/renamed.txt");
        // Counted after the change and right before the request, so an equal count afterwards
        // proves that the refusal recorded no link.
        const int before = int(store().deepLinks().size());
        const auto result = post(endpoint, request);
        QCOMPARE(result.errorCode(), ERR_NOT_FOUND);
        QVERIFY2(result.message().contains("10904"), qPrintable(result.message()));
        QCOMPARE(int(store().deepLinks().size()), before);
    }

    void otherSafesAndUnreadableOnesGetNoLink()
    {
        // The file exists and the request fits it, which leaves the kind of safe as the reason for
        // the refusal.
        const QString privateFile = store().addFile(privateId, "/mine.txt", "x");
        const auto privateResult = post("getFileDeepLink", requestFor(privateId, privateFile, "/mine.txt"));
        QVERIFY(!privateResult.isSuccess());
        // The same request succeeds in fileLinkCarriesIdUrlAndTheAskedActions(); here the access
        // merely lacks the r.
        store().setAccess(teamId, "cud");
        const auto unreadable = post("getFileDeepLink", requestFor(teamId, fileId, "/Projects/plan.txt"));
        QVERIFY(!unreadable.isSuccess());
        store().setAccess(teamId, "rcud");
    }

    void malformedBodyIsRefused()
    {
        // Built by hand because SafeObjectRequestTO takes numeric ids and couldn't carry "x" as a
        // safeId.
        const auto result = deliver<DeepLinkResultTO>(
            Request::postJson(LocalService::syncApiPath("/files/getFileDeepLink"),
                              QJsonDocument(QJsonObject{{"safeObject", QJsonObject{{"safeId", "x"}}}})),
            fixture->session());
        QVERIFY(!result.isSuccess());
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the moc file has to be included after it.
QTEST_GUILESS_MAIN(TestFakeDeepLinks)
#include "tst_fakedeeplinks.moc"
