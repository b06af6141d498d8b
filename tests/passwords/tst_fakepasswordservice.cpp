/*
 * Sends real requests to the fake password service and checks what it stores, refuses and hands
 * out. The fixture made in initTestCase holds the login, the session key and the store, and all
 * slots share it. Some slots write through one API and read through the other, or compare a reply
 * with the store directly. No slot assumes that the private safe starts empty: counts are taken
 * beforehand and ids come from the store or a reply. A slot that changes the login or a switch of
 * the store has to put it back for the slots after it.
 */
#include <QtTest>

#include "AESCBCCalculator.h"
#include "DravoPasswordRI.h"
#include "PasswordServiceFixture.h"
#include "RandomBytes.h"
#include "TarvekPasswordRI.h"

namespace {
// Sixteen bytes, one AES block. content() encrypts under this value, so a request is readable for
// the fake only if its header carries the same bytes in base64.
const QByteArray iv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");

QString gateway(const QString &suffix)
{
    return FakePasswords::gatewayRoot() + suffix;
}

QJsonObject newPasswordBody(const QString &content)
{
    return QJsonObject{{"safeId", QJsonObject{{"type", "PRIVATE"}, {"id", FakePasswords::defaultPrivateSafeId}}},
                       {"content", content},
                       {"categoryIds", QJsonArray()}};
}

// The raw members of a sync-API secret, to check their text form.
struct SingleSecret
{
    QString password;
    QString iv;
    // A missing member reads as an empty string, and an empty password alone makes the load fail.
    // A missing IV gets through here and is caught by the pattern check in
    // oneIvPerListAndHexOnTheSyncApi.
    bool loadFromJsonObject(const QJsonObject &json)
    {
        password = json.value("password").toString();
        iv = json.value("transportIv").toString();
        return !password.isEmpty();
    }
    QString errorString() const { return QString(); }
};
} // namespace

// The fake's refusals: what the real service would not take either.
class TestFakePasswordService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PasswordServiceFixture> fixture;

    // A null header means that no X-Transport-IV is sent, while any other value goes out
    // unchecked, even if it is not base64. The "no header" row depends on this by passing
    // QByteArray().
    Result<Nothing> post(const QJsonObject &body, const QByteArray &header, ISession &session)
    {
        Request *request = Request::postJson(gateway("/passwords"), QJsonDocument(body));
        if (!header.isNull())
            request->setRawHeaders({{"X-Transport-IV", header}});
        return deliver<Nothing>(request, session);
    }

    QString content(const QByteArray &plain) { return encryptedContent(plain, fixture->key(), iv); }

private slots:
    void initTestCase()
    {
        // The fixture logs in while it is constructed, so its outcome is checked right after. If
        // this check fails, Qt Test runs none of the slots, which would all lack a key.
        fixture = std::make_unique<PasswordServiceFixture>();
        QVERIFY2(fixture->loggedIn, qPrintable(fixture->loginError));
    }

    void init() { fixture->resetRequests(); }

    // Each refused row differs from "good" in one thing only, the clear content or the header. As
    // "good" is stored, a refusal can be put down to that one difference.
    void refusesContentItCannotTake_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("stored");
        const QByteArray good = compactJson(contentObject());
        QJsonObject numberUrl = contentObject();
        numberUrl.insert("url", 5);
        QJsonObject noComment = contentObject();
        noComment.remove("comment");
        QTest::newRow("good") << good << iv.toBase64() << true;
        QTest::newRow("no header") << good << QByteArray() << false;
        QTest::newRow("header not base64") << good << QByteArray("*not base64*") << false;
        // Valid base64 of the wrong length: eight bytes where the cipher needs sixteen. It
        // separates the length check from the base64 check of the row before.
        QTest::newRow("header of 8 bytes") << good << iv.left(8).toBase64() << false;
        QTest::newRow("content an array") << QByteArray("[]") << iv.toBase64() << false;
        QTest::newRow("url a number") << compactJson(numberUrl) << iv.toBase64() << false;
        QTest::newRow("no comment") << compactJson(noComment) << iv.toBase64() << false;
    }
    void refusesContentItCannotTake()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, header);
        QFETCH(bool, stored);
        // Earlier rows and slots may have left entries, so the size is compared with this count.
        // With n entries before, "good" must end at n + 1 and each other row at n, which also
        // catches a password stored despite an error reply.
        const int before = int(fixture->store().privateSafe().passwords.size());
        const Result<Nothing> result = post(newPasswordBody(content(plain)), header, fixture->session());
        QCOMPARE(result.isSuccess(), stored);
        QCOMPARE(int(fixture->store().privateSafe().passwords.size()), before + (stored ? 1 : 0));
    }

    void contentUnderAnotherKeyIsRefused()
    {
        // The key has the proper 32 bytes and the header names the IV really used, so the only
        // thing wrong is that this is not the session's key.
        const QString foreign = encryptedContent(compactJson(contentObject()), QByteArray(32, '\x11'), iv);
        QVERIFY(!post(newPasswordBody(foreign), iv.toBase64(), fixture->session()).isSuccess());
    }

    // Saves through the sync API and reads the same entry through the gateway. The two differ in
    // form: the sync API takes title and user name in clear and only the secret encrypted, while
    // the gateway encrypts the whole content object.
    void privateSafeIsOneStoreBehindBothApis()
    {
        DravoPasswordRI syncApi(&fixture->session(), nullptr);
        TarvekPasswordRI gatewayApi(&fixture->session(), nullptr);
        // The same number serves as folder id on the sync API, as text, and as category id on the
        // gateway, where the last check expects it as the only list element.
        const int folder = fixture->store().addCategory(fixture->store().privateSafe(), "Shared");
        DravoPasswordTO to;
        to.setTitle("Both ways");
        to.setUsername("bob");
        to.setFolderId(QString::number(folder));
        const QByteArray transportIv = randomBytes(16);
        QString hex;
        // Encryption and the transportIv member must use the same random bytes, and the key must
        // be the session's, or the fake could not recover the clear text that the gateway read
        // expects.
        QVERIFY(AESCBCCalculator(fixture->key()).encryptString("open sesame", hex, transportIv));
        to.setPassword(hex);
        to.setTransportIv(transportIv.toHex());
        const auto saved =
            awaitOneResult<EmptyPasswordTO>([&](auto callback) { syncApi.sendSaveNewPassword(to, callback); });
        QVERIFY2(saved.isSuccess(), qPrintable(saved.message()));

        PasswordIdTO id;
        id.type = PasswordViewModel::PRIVATE;
        id.safeId = FakePasswords::defaultPrivateSafeId;
        id.id = saved.value().getId().toInt();
        const auto read =
            awaitOneResult<TarvekPasswordTO>([&](auto callback) { gatewayApi.sendGetPassword(id, callback); });
        QVERIFY2(read.isSuccess(), qPrintable(read.message()));
        QCOMPARE(read.value().content.title, QString("Both ways"));
        QCOMPARE(read.value().content.password, QString("open sesame"));
        QCOMPARE(read.value().categoryIds, QList<int>({folder}));
    }

    void anEditCanKeepTheOldCategoryOnBothApis()
    {
        DravoPasswordRI syncApi(&fixture->session(), nullptr);
        TarvekPasswordRI gatewayApi(&fixture->session(), nullptr);
        FakePasswordSafe &own = fixture->store().privateSafe();
        const int oldFolder = fixture->store().addCategory(own, "Old place");
        const int newFolder = fixture->store().addCategory(own, "New place");
        FakePasswordEntry entry;
        entry.title = "Stays";
        entry.password = "kept";
        entry.categoryIds = {oldFolder};
        const int id = fixture->store().addPassword(own, entry);
        // While this switch is on, an edit changes the entry but leaves it in its old category.
        // Both edits below ask for newFolder and must be answered with oldFolder.
        fixture->store().setEditKeepsCategory(true);

        DravoPasswordTO to;
        to.setId(QString::number(id));
        to.setTitle("Stays, renamed");
        to.setFolderId(QString::number(newFolder));
        const QByteArray transportIv = randomBytes(16);
        QString hex;
        QVERIFY(AESCBCCalculator(fixture->key()).encryptString("kept", hex, transportIv));
        to.setPassword(hex);
        to.setTransportIv(transportIv.toHex());
        const auto edited = awaitOneResult<EmptyPasswordTO>([&](auto callback) { syncApi.sendEditPassword(to, callback); });
        QVERIFY2(edited.isSuccess(), qPrintable(edited.message()));
        QCOMPARE(edited.value().getFolderId(), QString::number(oldFolder));
        // The new title proves that the edit was carried out and that only the category was held
        // back.
        QCOMPARE(own.passwords.value(id).title, QString("Stays, renamed"));

        NewUpdatePasswordTO update(fixture->key());
        update.id = id;
        update.safeId = FakePasswords::defaultPrivateSafeId;
        update.safeType = PasswordViewModel::PRIVATE;
        // Read again after the sync edit instead of being remembered from before it, so that the
        // gateway edit names the version the store holds now.
        update.version = own.passwords.value(id).version;
        update.content.title = "Stays again";
        update.content.password = "kept";
        update.categoryIds = {newFolder};
        const auto gatewayEdit =
            awaitOneResult<TarvekPasswordTO>([&](auto callback) { gatewayApi.sendEditPassword(update, callback); });
        // Switched off ahead of the checks that follow, because a failed check leaves the slot at
        // once and the store is shared.
        fixture->store().setEditKeepsCategory(false);
        QVERIFY2(gatewayEdit.isSuccess(), qPrintable(gatewayEdit.message()));
        QCOMPARE(gatewayEdit.value().categoryIds, QList<int>({oldFolder}));
        QCOMPARE(own.passwords.value(id).title, QString("Stays again"));
    }

    void sessionThatIsNotLoggedInIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("sync list") << FakePasswords::syncApiRoot();
        QTest::newRow("gateway list") << gateway("/passwords/PRIVATE/7");
        QTest::newRow("quota") << gateway("/quota");
    }
    void sessionThatIsNotLoggedInIsRefused()
    {
        // A session of its own: no cookie of the login, so no key either.
        LoopbackSession stranger(fixture->fake().baseUrl());
        QFETCH(QString, path);
        const Result<Nothing> refused = deliver<Nothing>(Request::get(path), stranger);
        QVERIFY(!refused.isSuccess());
        // A recorded request shows that the refusal came from the fake and not from a client that
        // never sent anything.
        QVERIFY(!fixture->fake().receivedRequests().isEmpty());
        // The fake keeps one current session, so the stranger's ended the login's: log in again.
        const EmptyResult relogin = fixture->login.logIn(*fixture->loginRI);
        QVERIFY2(relogin.isSuccess(), qPrintable(relogin.message()));
        // The same path succeeds for the logged-in session, so the refusal above was due to the
        // session and not to a wrong path.
        const Result<Nothing> accepted = deliver<Nothing>(Request::get(path), fixture->session());
        QVERIFY2(accepted.isSuccess(), qPrintable(accepted.message()));
    }

    void oneIvPerListAndHexOnTheSyncApi()
    {
        FakePasswordSafe &safe = fixture->store().privateSafe();
        for (const QString &title : {QStringLiteral("one"), QStringLiteral("two")}) {
            FakePasswordEntry entry;
            entry.title = title;
            entry.password = title + "-secret";
            fixture->store().addPassword(safe, entry);
        }
        QByteArray replyIv;
        QJsonObject data;
        // Context object of the connection below. It is declared after replyIv and data and so
        // destroyed before them, which cuts the connection before the variables the lambda writes
        // to are gone.
        QObject receiver;
        Request *request = Request::get(gateway("/passwords/PRIVATE/7"));
        QObject::connect(request, &Request::success, &receiver, [&, request] {
            replyIv = QByteArray::fromBase64(request->rawHeader("X-Transport-IV"));
            ResponseEnvelope envelope;
            if (request->readEnvelope(envelope))
                data = envelope.data();
        });
        request->executeInner(&fixture->session());
        // The lambda fills data after replyIv, so once data is not empty the IV has been read as
        // well.
        QTRY_VERIFY(!data.isEmpty());
        QCOMPARE(replyIv.size(), 16);
        const QJsonArray passwords = data.value("passwords").toArray();
        QCOMPARE(passwords.size(), safe.passwords.size());
        QStringList secrets;
        for (const QJsonValue &password : passwords) {
            // Each entry is decrypted with the single IV of the reply header. In CBC a wrong IV
            // garbles the first 16 bytes, so the JSON would not parse and the object would have 0
            // members instead of 5.
            const QByteArray plain =
                fakeDecrypt(QByteArray::fromBase64(password.toObject().value("content").toString().toLatin1()),
                            fixture->key(), replyIv);
            const QJsonObject content = QJsonDocument::fromJson(plain).object();
            QCOMPARE(content.size(), 5);
            secrets.append(content.value("password").toString());
        }
        QVERIFY(secrets.contains("one-secret"));
        QVERIFY(secrets.contains("two-secret"));

        // The sync API hands one secret out with its IV in lower-case hex.
        const int id = safe.passwords.lastKey();
        const Result<SingleSecret> single = deliver<SingleSecret>(
            Request::get(FakePasswords::syncApiRoot() + "/" + QString::number(id)), fixture->session());
        QVERIFY2(single.isSuccess(), qPrintable(single.message()));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(single.value().iv).hasMatch());
        // Here the decrypted bytes are the password itself, not a JSON object as on the gateway,
        // and both secret and IV are hex, not base64.
        const QByteArray clear = fakeDecrypt(QByteArray::fromHex(single.value().password.toLatin1()), fixture->key(),
                                             QByteArray::fromHex(single.value().iv.toLatin1()));
        QCOMPARE(QString::fromUtf8(clear), safe.passwords.value(id).password);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it, or its
// meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(TestFakePasswordService)
#include "tst_fakepasswordservice.moc"
