// The service's sessions as several clients on one machine meet them: each keeps the session of its
// own cookie, and the file-safe and password operations answer only a session that is logged in, and
// only with the safes of its own account.
#include <QtTest>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "DataInheritanceInfoTO.h"
#include "FilesafeRI.h"
#include "LoginFixture.h"
#include "Nothing.h"

namespace {
// The suffix is appended as it stands, so it must bring its own leading slash and any query:
// "/info" gives the sync API path of "/files/info".
QString filesPath(const QString &suffix)
{
    return FakeService::syncApiPath(QStringLiteral("/files") + suffix);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and all of them work on the one
// service set up in initTestCase. State left by one test is therefore seen by the next: a test
// that adds objects to the shared safe or logs the first session out would upset those after it.
class TestServiceSessions : public QObject
{
    Q_OBJECT
private:
    // Declared before loginRI so that it is destroyed after it, since members go in reverse order.
    std::unique_ptr<LoginFixture> fixture;
    std::unique_ptr<LoginRI> loginRI;
    // The ids are filled in initTestCase, which runs before any data function, so the rows of
    // anonymousRequestsAreUnauthorized_data can build their paths from them.
    QString safeId;
    QString fileId;
    QString folderId;
    int passwordId = 0;

    FakeService &fake() { return fixture->fake(); }

    // Callers look only at success, the message or the error code, so the answer is read as
    // Nothing.
    static EmptyResult get(ISession &session, const QString &path)
    {
        return deliver<Nothing>(Request::get(path), session);
    }

    // The HTTP status of one request of a client without any cookie or token.
    int anonymousStatus(const QByteArray &method, const QString &path,
                        const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
    {
        // A manager of its own for each call starts with an empty cookie jar, so no cookie from an
        // earlier request can slip in.
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(fake().baseUrl() + path));
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setProtocol(QSsl::TlsV1_2);
        request.setSslConfiguration(configuration);
        for (const auto &header : headers)
            request.setRawHeader(header.first, header.second);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
        // Waiting this way keeps the event loop running, which the reply needs to make progress. A
        // reply that ends in an HTTP error counts as finished too, so a 401 arrives here as a
        // normal status.
        const bool finished = QTest::qWaitFor([reply]() { return reply->isFinished(); }, 20000);
        // A timeout gives -1, and a reply that ended without any HTTP response has no status
        // attribute and gives 0. Neither can be mistaken for a 401.
        const int status = finished ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : -1;
        delete reply;
        return status;
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<LoginFixture>();
        // A failed check here makes Qt Test skip the test functions, so they may use the fixture
        // and the ids without checking them again.
        QVERIFY2(fixture->service.isReady(), qPrintable(fixture->service.errorString()));
        loginRI = fixture->makeLoginRI();
        const EmptyResult result = fixture->logIn(*loginRI);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        FakeFileSafes &safes = fake().fileSafes();
        // No owner is named for this safe, unlike those in anotherAccountsSafesStayHidden, where
        // it is still expected in the logged-in account's list. The folder and the file added next
        // are the two objects counted later.
        safeId = safes.addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Shared"));
        folderId = safes.addFolder(safeId, QStringLiteral("/Docs"));
        fileId = safes.addFile(safeId, QStringLiteral("/Docs/a.txt"), "content");
        passwordId = fake().passwords().addPassword(fake().passwords().privateSafe(), FakePasswordEntry());
    }

    void secondClientWithoutCookieLeavesTheFirstLoggedIn()
    {
        LoopbackSession &first = fixture->service.session();
        QVERIFY(get(first, filesPath(QStringLiteral("/info"))).isSuccess());
        // The login in initTestCase has already opened sessions, so the test compares against this
        // count instead of a fixed number.
        const int opened = fake().sessionsOpened();

        // Another client on the machine, before its own login: its request opens a session of its own.
        LoopbackSession second(fake().baseUrl());
        QVERIFY(get(second, FakeService::syncApiPath(QStringLiteral("/account/clientvalidation"))).isSuccess());
        QCOMPARE(fake().sessionsOpened(), opened + 1);
        // This has to be checked before the next request, because last() moves on with each one.
        // It shows that the new session came from a request without a cookie.
        QVERIFY(fake().receivedRequests().last().cookieValues("JSESSIONID").isEmpty());

        // The first client's session is still the logged-in one, with its safes and passwords.
        const EmptyResult safes = get(first, filesPath(QStringLiteral("/info")));
        QVERIFY2(safes.isSuccess(), qPrintable(safes.message()));
        const EmptyResult passwords = get(first, FakePasswords::syncApiRoot());
        QVERIFY2(passwords.isSuccess(), qPrintable(passwords.message()));
        QCOMPARE(fake().sessionsOpened(), opened + 1);
        // The second client, which kept its cookie, is not logged in.
        QVERIFY(!get(second, filesPath(QStringLiteral("/info"))).isSuccess());
        // The refused request did carry a session cookie, so it failed for want of a login and not
        // for want of a session.
        QVERIFY(fake().carriesSessionCookie(fake().receivedRequests().last()));
    }

    void anonymousRequestsAreUnauthorized_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("safe list") << QByteArray("GET") << filesPath("/info") << false;
        QTest::newRow("object list") << QByteArray("GET") << filesPath("/info/" + safeId) << false;
        QTest::newRow("new folder") << QByteArray("POST") << filesPath("/folder") << false;
        QTest::newRow("upload") << QByteArray("POST") << filesPath("/file") << true;
        QTest::newRow("new version") << QByteArray("POST") << filesPath("/file/" + fileId) << true;
        QTest::newRow("download") << QByteArray("GET") << filesPath("/file/" + fileId) << false;
        QTest::newRow("rename") << QByteArray("PUT") << filesPath("/file/" + fileId) << false;
        // The query travels as part of the path, since anonymousStatus joins the path to the base
        // URL unchanged.
        QTest::newRow("delete file") << QByteArray("DELETE") << filesPath("/file/" + fileId + "?mode=trash") << false;
        QTest::newRow("delete folder") << QByteArray("DELETE") << filesPath("/folder/" + folderId + "?mode=trash")
                                       << false;
        QTest::newRow("passwords") << QByteArray("GET") << FakePasswords::syncApiRoot() << false;
        QTest::newRow("one password") << QByteArray("GET")
                                      << FakePasswords::syncApiRoot() + "/" + QString::number(passwordId) << false;
        QTest::newRow("delete password") << QByteArray("DELETE")
                                         << FakePasswords::syncApiRoot() + "/" + QString::number(passwordId) << false;
        QTest::newRow("gateway passwords")
            << QByteArray("GET")
            << FakePasswords::gatewayRoot() +
                   QStringLiteral("/passwords/PRIVATE/%1").arg(FakePasswords::defaultPrivateSafeId)
            << false;
        QTest::newRow("gateway quota") << QByteArray("GET") << FakePasswords::gatewayRoot() + "/quota" << false;
    }

    void anonymousRequestsAreUnauthorized()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, withBody);
        // Taken before the request, so that a change made despite a 401 would show up in the
        // comparison afterwards.
        const QString lastMod = fake().fileSafes().lastMod(safeId);
        // Every row sends the same headers, whether its operation uses them or not, so the rows
        // need to differ only in method, path and body.
        const QList<QPair<QByteArray, QByteArray>> headers{
            {"X-Filename", "b.txt"},
            {"X-Foldername", "New"},
            {"X-Destination", fake().fileSafes().rootFolderId(safeId).toUtf8()},
            {"X-Transport-Iv", QByteArray(32, 'a')}};
        QCOMPARE(anonymousStatus(method, path, headers, withBody ? QByteArray(4096, 'x') : QByteArray()), 401);
        // Nothing changed.
        QCOMPARE(fake().fileSafes().lastMod(safeId), lastMod);
        // The two objects are /Docs and /Docs/a.txt. A folder created from X-Foldername or an
        // upload named by X-Filename would make it three, and a deletion fewer.
        QCOMPARE(fake().fileSafes().objects(safeId).size(), 2);
        QVERIFY(fake().fileSafes().objectAt(safeId, QStringLiteral("/Docs/a.txt")));
        QVERIFY(fake().passwords().privateSafe().passwords.contains(passwordId));
    }

    // Each account has an inheritance of its own: one account's cancel leaves another's as it was.
    void inheritanceIsKeptPerAccount()
    {
        // Set without naming an account, and bob reads TRIGGERED as well at first, so only his
        // cancel can make the two accounts differ.
        fake().account().setInheritance(QStringLiteral("TRIGGERED"), QStringLiteral("2030-06-01 12:00:00"));
        // The same key goes to the service's login and to bob's client session, so both ends hold
        // one key without running the login through LoginRI.
        const QByteArray key = ServiceFixture::randomKey();
        const FakeService::DirectLogin bobs = fake().logInDirectly(key, QStringLiteral("bob"));
        LoopbackSession bob(fake().baseUrl());
        bob.adoptServerSession(bobs.sessionId, bobs.xsrfToken, key);
        const QString infoPath = FakeService::syncApiPath(QStringLiteral("/inheritance/loadInheritanceInfo"));
        const QString cancelPath = FakeService::syncApiPath(QStringLiteral("/inheritance/cancelInheritance"));
        // On failure the message takes the place of the status, so a failed comparison prints the
        // reason for the error.
        const auto statusOf = [&infoPath](ISession &session) {
            const Result<DataInheritanceInfoTO> info = deliver<DataInheritanceInfoTO>(Request::get(infoPath), session);
            return info.isSuccess() ? info.value().activationStatus() : info.message();
        };
        QCOMPARE(statusOf(bob), QStringLiteral("TRIGGERED"));
        const Result<DataInheritanceInfoTO> cancelled =
            deliver<DataInheritanceInfoTO>(Request::deleteResource(cancelPath), bob);
        QVERIFY2(cancelled.isSuccess(), qPrintable(cancelled.message()));
        QCOMPARE(cancelled.value().activationStatus(), QStringLiteral("READY"));
        // Asked again in a new request, to show that the cancel was kept and not merely reported
        // in its own answer.
        QCOMPARE(statusOf(bob), QStringLiteral("READY"));
        QCOMPARE(statusOf(fixture->service.session()), QStringLiteral("TRIGGERED"));
    }

    // Safes with an owner show to that account's sessions alone.
    void anotherAccountsSafesStayHidden()
    {
        FakeFileSafes &safes = fake().fileSafes();
        const QString bobs =
            safes.addSafe(QStringLiteral("PRIVATE"), QStringLiteral("Bob's"), QJsonObject(), QStringLiteral("bob"));
        const QString bobsFile = safes.addFile(bobs, QStringLiteral("/secret.txt"), "bob's");
        const QString own = safes.addSafe(QStringLiteral("PRIVATE"), QStringLiteral("Alice's"), QJsonObject(),
                                          QString::fromLatin1(LoginFixture::accountName));
        // The id 4242 returns in the gateway path below, so the two must be changed together.
        fake().passwords().addSafe(QStringLiteral("TEAM"), 4242, QStringLiteral("bob"));
        LoopbackSession &session = fixture->service.session();

        FilesafeRI files(&session, nullptr);
        const Result<FilesafesTO> listed =
            awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> callback) { files.getFilesafes(callback); });
        QVERIFY2(listed.isSuccess(), qPrintable(listed.message()));
        QStringList ids;
        for (const FilesafeTO &safe : listed.value().filesafes)
            ids << safe.safeId;
        // The list is checked for single ids and not for its exact content, so further safes of
        // the account do not break the test.
        QVERIFY(ids.contains(safeId));
        QVERIFY(ids.contains(own));
        QVERIFY(!ids.contains(bobs));
        // Leaving a safe out of the list is not enough: asking for it directly by its id must fail
        // as well.
        QCOMPARE(get(session, filesPath("/info/" + bobs)).errorCode(), ERR_NETWORK_FAILURE);
        QCOMPARE(get(session, filesPath("/file/" + bobsFile)).errorCode(), ERR_NETWORK_FAILURE);
        // Shows that the request reached the service, so the failure was its answer and not an
        // error raised in the client. It must stand before the next get, which replaces the last
        // request.
        QCOMPARE(fake().receivedRequests().last().path, filesPath("/file/" + bobsFile));
        QCOMPARE(get(session, FakePasswords::gatewayRoot() + "/passwords/TEAM/4242").errorCode(), ERR_NETWORK_FAILURE);
        // The file still exists, so the download was not refused merely because there was nothing
        // to find.
        QVERIFY(fake().fileSafes().object(bobsFile));
    }
};

// A core application without a GUI is enough, as the tests need only an event loop for the
// network. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestServiceSessions)
#include "tst_servicesessions.moc"
