// The program kelvara-local-service answering requests a client would not send, each over real TLS: the
// account services without a login, a saved password that names an id the service never gave, an id at
// the top of the range, names the file safes must not keep, the salt of an account name that does not
// exist, and one account name that fails its proof again and again.
#include <QtTest>

#include <QTemporaryDir>

#include <limits>

#include "FakeTransportCipher.h"
#include "LocalService.h"
#include "LocalServiceClient.h"
#include "LocalServiceProcess.h"
#include "LocalServiceState.h"
#include "RawLoginSteps.h"
#include "RawServiceClient.h"

namespace {
QString account()
{
    return LocalServiceState::defaultAccountName();
}

QByteArray syncPath(const QString &suffix)
{
    return LocalService::syncApiPath(suffix).toUtf8();
}

// The transfer key as the service uses it: the login's key filled with zeros to 32 bytes.
QByteArray transferKey(const RawServiceClient::Login &login)
{
    return login.key + QByteArray(FakeTransportCipher::keyLength - login.key.size(), '\0');
}

// The transfer cipher of the service, one way or the other; empty when it fails.
QByteArray transfer(bool encrypting, const QByteArray &input, const QByteArray &key, const QByteArray &iv)
{
    FakeTransportCipher cipher;
    QByteArray last;
    if (!cipher.start(encrypting, key, iv))
        return QByteArray();
    const QByteArray out = cipher.update(input);
    return cipher.finish(last) ? out + last : QByteArray();
}

// The body of a sync-API save of a new password as the client writes it, naming that id.
QByteArray syncApiSave(const RawServiceClient::Login &login, int id, const QString &title, const QString &secret)
{
    const QByteArray iv(16, '\x42');
    const QByteArray cipherText = transfer(true, secret.toUtf8(), transferKey(login), iv);
    return QJsonDocument(QJsonObject{{"id", id},
                                     {"title", title},
                                     {"username", "user"},
                                     {"password", QString::fromLatin1(cipherText.toHex())},
                                     {"transportIv", QString::fromLatin1(iv.toHex())},
                                     {"url", ""},
                                     {"comment", ""},
                                     {"folderId", 0}})
        .toJson(QJsonDocument::Compact);
}

// "id title" of every password of the private safe, by the sync API's list.
QStringList listedPasswords(RawServiceClient &client, const RawServiceClient::Login &login)
{
    const RawServiceClient::Reply listed =
        client.request("GET", syncPath(QStringLiteral("/passwords")), QByteArray(), {}, &login);
    QStringList entries;
    for (const QJsonValue &entry :
         listed.json().value(QStringLiteral("data")).toObject().value(QStringLiteral("passwords")).toArray())
        entries << entry.toObject().value(QStringLiteral("id")).toString() + QLatin1Char(' ') +
                       entry.toObject().value(QStringLiteral("title")).toString();
    entries.sort();
    return entries;
}
} // namespace

class TestLocalServiceRequests : public QObject
{
    Q_OBJECT
private:
    DataFolders folders;

private slots:
    void initTestCase()
    {
        QVERIFY(folders.isValid());
        LocalServiceProcess::prepareClientProcess();
    }

    void accountServicesAnswerOnlyALogin_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("statistics") << QByteArray("POST") << syncPath("/statistics/receive")
                                    << QByteArray(R"({"statisticsData":"os='linux'"})");
        QTest::newRow("cancel inheritance")
            << QByteArray("DELETE") << syncPath("/inheritance/cancelInheritance") << QByteArray();
        QTest::newRow("private-space lock")
            << QByteArray("GET") << syncPath("/account/getPrivateSpaceLocked") << QByteArray();
        QTest::newRow("inheritance") << QByteArray("GET") << syncPath("/inheritance/loadInheritanceInfo")
                                     << QByteArray();
    }

    // Without a session, with a cookie the service never gave and with that of a session that logged out:
    // 401, as the file safes and passwords answer; the logged-in session gets its answer.
    void accountServicesAnswerOnlyALogin()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        LocalServiceProcess service(folders.next());
        LoopbackSession session;
        QVERIFY(service.startAndLogIn(session, account()));
        const QSslCertificate ca = service.caCertificate();
        const RawServiceClient::Login loggedIn = RawServiceClient::loginOf(session);
        const QList<QPair<QByteArray, QByteArray>> json{{"Content-Type", "application/json"}};

        RawServiceClient client;
        QVERIFY(client.connectTo(service.port(), ca));
        QCOMPARE(client.request(method, path, body, json, &loggedIn).status, 200);

        RawServiceClient::Login forged;
        forged.sessionCookie = QByteArray(32, 'f');
        forged.xsrfToken = loggedIn.xsrfToken;
        // Another login of the account, logged out again.
        LoopbackSession second;
        QVERIFY(service.logIn(second, account(), service.password()).isSuccess());
        const RawServiceClient::Login other = RawServiceClient::loginOf(second);
        RawServiceClient loggingOut;
        QVERIFY(loggingOut.connectTo(service.port(), ca));
        QCOMPARE(loggingOut.request("GET", syncPath("/account/logout"), QByteArray(), {}, &other).status, 200);

        const QList<QPair<const char *, const RawServiceClient::Login *>> strangers{
            {"no cookie", nullptr}, {"forged cookie", &forged}, {"logged out", &other}};
        for (const auto &[what, login] : strangers) {
            RawServiceClient stranger;
            QVERIFY(stranger.connectTo(service.port(), ca));
            const RawServiceClient::Reply reply = stranger.request(method, path, body, json, login);
            QVERIFY2(reply.status == 401, qPrintable(QStringLiteral("%1: %2 %3")
                                                         .arg(QLatin1String(what))
                                                         .arg(reply.status)
                                                         .arg(QString::fromUtf8(reply.body))));
        }
    }

    // A save on the sync API that names an id the service never gave is refused as a password it does
    // not know, and the passwords saved after it all keep their own ids; a move's save of a password's
    // own id after its delete still takes it.
    void savedPasswordNamingAFreeIdIsRefused()
    {
        LocalServiceProcess service(folders.next());
        LoopbackSession session;
        QVERIFY(service.startAndLogIn(session, account()));
        const RawServiceClient::Login login = RawServiceClient::loginOf(session);
        RawServiceClient client;
        QVERIFY(client.connectTo(service.port(), service.caCertificate()));
        const QList<QPair<QByteArray, QByteArray>> json{{"Content-Type", "application/json"}};
        const QByteArray passwords = syncPath("/passwords");

        const RawServiceClient::Reply first =
            client.request("POST", passwords, syncApiSave(login, 0, "first", "one"), json, &login);
        QCOMPARE(first.status, 200);
        const int firstId = first.json().value("data").toObject().value("id").toString().toInt();
        QVERIFY(firstId > 0);

        const RawServiceClient::Reply ahead =
            client.request("POST", passwords, syncApiSave(login, firstId + 3, "ahead", "two"), json, &login);
        QCOMPARE(ahead.status, 404);
        QCOMPARE(ahead.error(), QStringLiteral("NotFound"));

        QStringList expected{QStringLiteral("%1 first").arg(firstId)};
        for (int i = 0; i < 6; ++i) {
            const RawServiceClient::Reply saved = client.request(
                "POST", passwords, syncApiSave(login, 0, QStringLiteral("later %1").arg(i), "x"), json, &login);
            QCOMPARE(saved.status, 200);
            expected << saved.json().value("data").toObject().value("id").toString() +
                            QStringLiteral(" later %1").arg(i);
        }
        expected.sort();
        QCOMPARE(listedPasswords(client, login), expected);

        // A move: the password is deleted and saved again under its id.
        QCOMPARE(
            client.request("DELETE", passwords + '/' + QByteArray::number(firstId), QByteArray(), {}, &login).status,
            200);
        const RawServiceClient::Reply moved =
            client.request("POST", passwords, syncApiSave(login, firstId, "first", "one"), json, &login);
        QCOMPARE(moved.status, 200);
        QCOMPARE(moved.json().value("data").toObject().value("id").toString(), QString::number(firstId));
        QCOMPARE(listedPasswords(client, login), expected);
    }

    // A store that holds a password with the highest id: the service starts, serves it, and refuses a new
    // password for want of an id instead of wrapping round.
    void passwordIdAtTheTopOfTheRangeDoesNotOverflow()
    {
        LocalServiceProcess service(folders.next());
        QVERIFY2(service.start(), qPrintable(service.output()));
        QCOMPARE(service.stop(SIGTERM), 0);
        const QString store = service.folder() + QStringLiteral("/store.db");
        const QByteArray safeId =
            ServiceFiles::sqlite(store, QStringLiteral("SELECT safe_id FROM password_safes WHERE type = "
                                                       "'PRIVATE' AND owner = '%1';")
                                            .arg(account()));
        QVERIFY2(!safeId.isEmpty() && !safeId.startsWith("FAILED"), safeId.constData());
        const int top = std::numeric_limits<int>::max();
        QCOMPARE(ServiceFiles::sqlite(
                     store, QStringLiteral("INSERT INTO passwords VALUES ('PRIVATE', %1, %2, 1, "
                                           "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '[]', 'Top', "
                                           "'user', 'at the top', '', '');")
                                .arg(QString::fromLatin1(safeId))
                                .arg(top)),
                 QByteArray());

        LoopbackSession session;
        QVERIFY(service.startAndLogIn(session, account()));
        const RawServiceClient::Login login = RawServiceClient::loginOf(session);
        RawServiceClient client;
        QVERIFY(client.connectTo(service.port(), service.caCertificate()));
        QCOMPARE(listedPasswords(client, login), QStringList{QStringLiteral("%1 Top").arg(top)});
        const RawServiceClient::Reply added =
            client.request("POST", syncPath("/passwords"), syncApiSave(login, 0, "new", "n"),
                           {{"Content-Type", "application/json"}}, &login);
        QVERIFY2(added.status >= 500, qPrintable(QString::fromUtf8(added.body)));
        QCOMPARE(listedPasswords(client, login), QStringList{QStringLiteral("%1 Top").arg(top)});
        const RawServiceClient::Reply one =
            client.request("GET", syncPath(QStringLiteral("/passwords/%1").arg(top)), QByteArray(), {}, &login);
        const QJsonObject data = one.json().value("data").toObject();
        QCOMPARE(transfer(false, QByteArray::fromHex(data.value("password").toString().toLatin1()), transferKey(login),
                          QByteArray::fromHex(data.value("transportIv").toString().toLatin1())),
                 QByteArray("at the top"));
        QVERIFY(service.isRunning());
    }

    void namesOutsideWhatFilesMayBeCalledAreRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("NUL byte") << QByteArray("before%00after") << false;
        QTest::newRow("300 bytes") << QByteArray(300, 'n') << false;
        QTest::newRow("invalid UTF-8") << QByteArray("bad%FF%FEname") << false;
        QTest::newRow("slash") << QByteArray("a%2Fb") << false;
        QTest::newRow("dot dot") << QByteArray("..") << false;
        // 85 characters of three bytes each.
        QTest::newRow("255 bytes") << QByteArray("%E2%82%AC").repeated(85) << true;
        QTest::newRow("newline") << QByteArray("two%0Alines") << true;
    }

    // As a new folder, a new file and a new name of a folder: refused (400), nothing kept; the names a
    // file may have are taken.
    void namesOutsideWhatFilesMayBeCalledAreRefused()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, taken);
        LocalServiceProcess service(folders.next());
        LoopbackSession session;
        QVERIFY(service.startAndLogIn(session, account()));
        const FilesafeTO safe = LocalServiceClient::privateSafe(session);
        QVERIFY(!safe.rootFolderId.isEmpty());
        const RawServiceClient::Login login = RawServiceClient::loginOf(session);
        RawServiceClient client;
        QVERIFY(client.connectTo(service.port(), service.caCertificate()));
        const auto makeFolder = [&](const QByteArray &parent, const QByteArray &folderName) {
            return client.request("POST", syncPath("/files/folder"), QByteArray(),
                                  {{"X-Destination", parent}, {"X-Foldername", folderName}}, &login);
        };
        const QByteArray root = safe.rootFolderId.toUtf8();
        const QByteArray first = makeFolder(root, "A").firstObjectId();
        const QByteArray second = makeFolder(root, "B").firstObjectId();
        const QByteArray third = makeFolder(root, "C").firstObjectId();
        QVERIFY(!first.isEmpty() && !second.isEmpty() && !third.isEmpty());
        const QByteArray iv(16, '\x07');

        const int folder = makeFolder(first, name).status;
        const int file =
            client
                .request("POST", syncPath("/files/file"), transfer(true, "content", transferKey(login), iv),
                         {{"X-Destination", second},
                          {"X-Filename", name},
                          {"X-Transport-Iv", iv.toHex()},
                          {"Content-Type", "application/octet-stream"}},
                         &login)
                .status;
        const int renamed =
            client.request("PUT", syncPath("/files/folder/") + third, QByteArray(), {{"X-Foldername", name}}, &login)
                .status;
        QString failure;
        const QMap<QString, QString> listed = service.listing(account(), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (taken) {
            QCOMPARE(QList<int>({folder, file, renamed}), QList<int>({200, 200, 200}));
            QCOMPARE(listed.size(), 5);
            QVERIFY(!listed.contains(QStringLiteral("/C")));
        } else {
            QCOMPARE(QList<int>({folder, file, renamed}), QList<int>({400, 400, 400}));
            QCOMPARE(listed, (QMap<QString, QString>{{QStringLiteral("/A"), QStringLiteral("folder")},
                                                     {QStringLiteral("/B"), QStringLiteral("folder")},
                                                     {QStringLiteral("/C"), QStringLiteral("folder")}}));
        }
    }

    // A newline in a name cannot forge a line of "--list": the name is shown escaped. Below a folder whose
    // name ends in what a file's line begins with, a folder "forged.txt" would read as a file of 12 bytes.
    void listingShowsNamesEscaped()
    {
        LocalServiceProcess service(folders.next());
        LoopbackSession session;
        QVERIFY(service.startAndLogIn(session, account()));
        const FilesafeTO safe = LocalServiceClient::privateSafe(session);
        const RawServiceClient::Login login = RawServiceClient::loginOf(session);
        RawServiceClient client;
        QVERIFY(client.connectTo(service.port(), service.caCertificate()));
        const QByteArray digest(64, 'a');
        const RawServiceClient::Reply parent = client.request(
            "POST", syncPath("/files/folder"), QByteArray(),
            {{"X-Destination", safe.rootFolderId.toUtf8()}, {"X-Foldername", "x%0A  12  " + digest + "%20%20"}},
            &login);
        QCOMPARE(parent.status, 200);
        const QByteArray parentId = parent.firstObjectId();
        QCOMPARE(client
                     .request("POST", syncPath("/files/folder"), QByteArray(),
                              {{"X-Destination", parentId}, {"X-Foldername", "forged.txt"}}, &login)
                     .status,
                 200);
        QString failure;
        const QMap<QString, QString> listed = service.listing(account(), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString shown = QStringLiteral("/x\\n  12  ") + QString::fromLatin1(digest) + QStringLiteral("  ");
        QCOMPARE(listed, (QMap<QString, QString>{{shown, QStringLiteral("folder")},
                                                 {shown + QStringLiteral("/forged.txt"), QStringLiteral("folder")}}));
    }

    // Two logins with a name no account has get the same salt, as long as a real one and unlike another
    // name's, also after a restart: the answers do not tell which names exist.
    void unknownAccountNamesGetAStableSalt()
    {
        LocalServiceProcess service(folders.next());
        QVERIFY2(service.start(), qPrintable(service.output()));
        const auto saltOf = [&service](const QString &name) {
            RawLoginSteps steps(service.port(), service.caCertificate());
            return steps.createSession() ? steps.identify(name) : QString();
        };
        const QString first = saltOf(QStringLiteral("nobody"));
        QVERIFY2(!first.isEmpty(), qPrintable(service.output()));
        QCOMPARE(saltOf(QStringLiteral("nobody")), first);
        const QString known = saltOf(account());
        QCOMPARE(first.size(), known.size());
        QCOMPARE(saltOf(account()), known);
        QVERIFY(saltOf(QStringLiteral("nobody-else")) != first);
        QCOMPARE(service.stop(SIGTERM), 0);
        QVERIFY2(service.start(), qPrintable(service.output()));
        QCOMPARE(saltOf(QStringLiteral("nobody")), first);
    }

    // After a few wrong proofs in a row the answers to the name come later and later; the right password
    // still logs in.
    void failedLoginsOfOneAccountSlowDown()
    {
        LocalServiceProcess service(folders.next());
        QVERIFY2(service.start(), qPrintable(service.output()));
        QList<qint64> took;
        for (int attempt = 0; attempt < 5; ++attempt) {
            RawLoginSteps steps(service.port(), service.caCertificate());
            QVERIFY(steps.createSession());
            QVERIFY(!steps.identify(account()).isEmpty());
            QString message;
            took << steps.proveWrongly(&message);
            QCOMPARE(message, QStringLiteral("Bad credentials"));
        }
        qInfo() << "answers to wrong proofs took (ms):" << took;
        QVERIFY2(took.at(3) >= 1000, qPrintable(QString::number(took.at(3))));
        QVERIFY2(took.at(4) >= 2000, qPrintable(QString::number(took.at(4))));
        LoopbackSession session;
        const EmptyResult login = service.logIn(session, account(), service.password());
        QVERIFY2(login.isSuccess(), qPrintable(login.message()));
    }
};

QTEST_GUILESS_MAIN(TestLocalServiceRequests)
#include "tst_localservicerequests.moc"
