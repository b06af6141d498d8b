/*
 * Runs the gateway client against the fake service and checks both directions: method, path,
 * header and body of what is sent, and the result or error made from what comes back. The client
 * uses the session of a fixture that logs in once, and init() puts the store back to one known
 * team password before each row. Answers come either from that store or from a reply scripted for
 * one path, which allows contents the store would not produce. Most slots wait for one result and
 * then look at the recorded requests, the store or the captured log.
 */
#include <QtTest>

#include "ApiTarvekRI.h"
#include "LogCapture.h"
#include "PasswordServiceFixture.h"
#include "QuotaTO.h"
#include "TarvekPasswordRI.h"

namespace {
// The stored entry and the sent one share this text, so one search for it in a raw body, a header
// or the log shows whether the clear password leaked.
const QString clearPassword = QStringLiteral("c0rrect-h0rse");
// The data rows spell this id out in their paths, as in "/passwords/TEAM/12/345", so both have to
// change together.
constexpr int teamSafe = 12;

QString base()
{
    return FakePasswords::gatewayRoot();
}

// The type is a plain int on purpose: 0 gives PRIVATE in the path, 1 gives TEAM, and a caller can
// pass a value such as 2 that is neither.
PasswordIdTO passwordId(int type, int safeId, int id)
{
    PasswordIdTO to;
    to.type = type;
    to.safeId = safeId;
    to.id = id;
    return to;
}

// A body that is not a JSON object turns into an empty object, so a comparison with the expected
// members fails instead of crashing.
QJsonObject bodyOf(const ReceivedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// A reply holding one gateway password whose content is the given clear bytes.
QJsonObject passwordData(const QByteArray &plain, const QByteArray &key, const QByteArray &iv,
                         const QJsonArray &categoryIds = {3}, const QString &created = "2026-03-01T10:00:00.250Z")
{
    // Id and safe are those that getOne() asks for. The created time has milliseconds by default
    // and the modified time has none, so both spellings are parsed in each reply.
    return QJsonObject{{"id", 345},
                       {"safeId", QJsonObject{{"type", "TEAM"}, {"id", teamSafe}}},
                       {"version", 2},
                       {"createdTimestamp", created},
                       {"modifiedTimestamp", "2026-03-01T10:00:00Z"},
                       {"content", encryptedContent(plain, key, iv)},
                       {"categoryIds", categoryIds}};
}
} // namespace

// Slots may change the store freely, as init() rebuilds it, but the session and its key live
// through the whole run and must be restored by a slot that replaces them.
class TestGatewayPasswords : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PasswordServiceFixture> fixture;
    // Holds a pointer to the fixture's session. Being declared after the fixture, it is destroyed
    // first, while that session still exists.
    std::unique_ptr<TarvekPasswordRI> api;

    // The version decides what the body becomes: with noVersion it describes a new password, with
    // a number it describes an edit. The id is set in both cases and has to be left out of the
    // body of a new one.
    NewUpdatePasswordTO newPassword(int version = NewUpdatePasswordTO::noVersion)
    {
        NewUpdatePasswordTO to(fixture->key());
        to.id = 345;
        to.safeId = teamSafe;
        to.safeType = PasswordViewModel::TEAM;
        to.version = version;
        to.categoryIds = {3};
        to.content.title = "Router";
        to.content.username = "admin";
        to.content.password = clearPassword;
        to.content.comment = "basement";
        to.content.url = "http://192.168.0.1";
        return to;
    }

    // The fake's cipher reads the content of the request under the IV of its header.
    QJsonObject decryptedContent(const ReceivedRequest &request)
    {
        const QByteArray iv = QByteArray::fromBase64(request.header("X-Transport-IV"));
        // With a missing or wrongly sized IV an empty object is returned, so the caller's
        // comparison fails without any attempt to decrypt.
        if (iv.size() != 16)
            return QJsonObject();
        const QByteArray cipherText = QByteArray::fromBase64(bodyOf(request).value("content").toString().toLatin1());
        return QJsonDocument::fromJson(fakeDecrypt(cipherText, fixture->key(), iv)).object();
    }

    Result<TarvekPasswordTO> getOne()
    {
        return awaitOneResult<TarvekPasswordTO>(
            [&](auto callback) { api->sendGetPassword(passwordId(1, teamSafe, 345), callback); });
    }

    // Replaces the store's answer for exactly the path that getOne() requests. A null IV leaves
    // the header out, which is how a reply without X-Transport-IV is made.
    void scriptPassword(const QJsonObject &data, const QByteArray &iv)
    {
        FakeReply reply = FakeReply::success(data);
        if (!iv.isNull())
            reply.withHeader("X-Transport-IV", iv.toBase64());
        fixture->fake().script(base() + "/passwords/TEAM/12/345", reply);
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<PasswordServiceFixture>();
        QVERIFY2(fixture->loggedIn, qPrintable(fixture->loginError));
        api = std::make_unique<TarvekPasswordRI>(&fixture->session(), nullptr);
        QCOMPARE(api->basePath(), QString("/api/gateway/desktop/passwordsafe/v1"));
        // Added once for the whole run. init() looks this safe up before each row and uses the
        // pointer without a check, so it has to exist by then.
        fixture->store().addTeamSafe(teamSafe);
    }

    void init()
    {
        FakePasswordSafe *team = fixture->store().safe("TEAM", teamSafe);
        // Saves of an earlier row add entries and edits change 345, so the safe is emptied and
        // filled again rather than patched.
        team->passwords.clear();
        team->categories.clear();
        FakePasswordEntry entry;
        // A preset id, because paths, scripted replies and lookups in the store all address the
        // password as 345.
        entry.id = 345;
        entry.title = "Router";
        entry.password = clearPassword;
        entry.categoryIds = {3};
        fixture->store().addPassword(*team, entry);
        fixture->store().privateSafe().categories.clear();
        fixture->store().addCategory(fixture->store().privateSafe(), "Mail");
        fixture->resetRequests();
    }

    // The number selects the call in the switch of the test below. Rows 0 and 1 share a case and
    // differ in the safe type, and so do rows 3 and 5.
    void requestsWithoutContent_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("private categories") << 0 << QByteArray("GET") << "/categories/PRIVATE/7";
        QTest::newRow("team categories") << 1 << QByteArray("GET") << "/categories/TEAM/7";
        QTest::newRow("team passwords") << 2 << QByteArray("GET") << "/passwords/TEAM/12";
        QTest::newRow("one password") << 3 << QByteArray("GET") << "/passwords/TEAM/12/345";
        QTest::newRow("delete password") << 4 << QByteArray("DELETE") << "/passwords/TEAM/12/345";
        // Type 2 is neither private nor team. The client still sends the request and leaves the
        // type segment empty, hence the double slash.
        QTest::newRow("unknown safe type") << 5 << QByteArray("GET") << "/passwords//12/345";
        QTest::newRow("one category") << 6 << QByteArray("GET") << "/categories/PRIVATE/7/55";
        QTest::newRow("delete category") << 7 << QByteArray("DELETE") << "/categories/TEAM/12/55";
    }
    void requestsWithoutContent()
    {
        QFETCH(int, operation);
        // One recorder for each result type, of which a row uses just one. They live on the stack,
        // so the slot has to wait for the answer before it returns.
        ResultRecorder<CategoryListTO> categories;
        ResultRecorder<PasswordListTO> passwords;
        ResultRecorder<TarvekPasswordTO> one;
        ResultRecorder<CategoryTO> category;
        ResultRecorder<Nothing> nothing;
        switch (operation) {
        case 0:
        case 1:
            api->sendGetCategories(7, operation == 0,
                                   Callback<CategoryListTO>(&categories, &ResultRecorder<CategoryListTO>::onResult));
            break;
        case 2:
            api->sendGetPasswords(teamSafe, false,
                                  Callback<PasswordListTO>(&passwords, &ResultRecorder<PasswordListTO>::onResult));
            break;
        case 3:
        case 5:
            api->sendGetPassword(passwordId(operation == 3 ? 1 : 2, teamSafe, 345),
                                 Callback<TarvekPasswordTO>(&one, &ResultRecorder<TarvekPasswordTO>::onResult));
            break;
        case 4:
            api->deletePassword(passwordId(1, teamSafe, 345),
                                Callback<Nothing>(&nothing, &ResultRecorder<Nothing>::onResult));
            break;
        case 6:
            api->sendGetCategory(passwordId(0, 7, 55),
                                 Callback<CategoryTO>(&category, &ResultRecorder<CategoryTO>::onResult));
            break;
        case 7:
            // The category object only supplies the safe for the path, TEAM and 12. Its name is
            // sent nowhere, as the body must be empty.
            api->deleteCategory(55, NewCategoryTO(teamSafe, PasswordViewModel::TEAM, "Mail"),
                                Callback<Nothing>(&nothing, &ResultRecorder<Nothing>::onResult));
            break;
        }
        // Whichever recorder was used, the sizes add up to 1 as soon as the answer is in. Whether
        // it is a success is not checked, since only the form of the request matters here.
        QTRY_COMPARE(categories.results.size() + passwords.results.size() + one.results.size() +
                         category.results.size() + nothing.results.size(),
                     1);
        QCOMPARE(fixture->requests().size(), 1);
        const ReceivedRequest request = fixture->requests().at(0);
        QTEST(request.method, "method");
        QFETCH(QString, path);
        QCOMPARE(request.path, base() + path);
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.hasHeader("X-Transport-IV"));
    }

    // Reads the entry from init() once in the list and once alone. The caller passes no IV, so the
    // clear password can only result from the client taking it out of the reply's header.
    void listAndReadDecryptUnderTheReplyIv()
    {
        const auto list =
            awaitOneResult<PasswordListTO>([&](auto callback) { api->sendGetPasswords(teamSafe, false, callback); });
        QVERIFY2(list.isSuccess(), qPrintable(list.message()));
        QCOMPARE(list.value().passwords.size(), 1);
        QCOMPARE(list.value().passwords.at(0).content.password, clearPassword);
        QCOMPARE(list.value().passwords.at(0).type, int(PasswordViewModel::TEAM));
        const auto one = getOne();
        QVERIFY2(one.isSuccess(), qPrintable(one.message()));
        QCOMPARE(one.value().content.title, QString("Router"));
        QCOMPARE(one.value().categoryIds, QList<int>({3}));
    }

    void contentOperationsCarryAFreshIv_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("save") << false << QByteArray("POST") << "/passwords";
        QTest::newRow("edit") << true << QByteArray("PUT") << "/passwords/TEAM/12/345";
    }
    void contentOperationsCarryAFreshIv()
    {
        QFETCH(bool, edit);
        LogCapture log;
        QList<QByteArray> ivs;
        // Two rounds with the same clear content, so that the two IVs can be compared at the end.
        // One round could not tell a fresh IV from a constant one.
        for (int round = 0; round < 2; ++round) {
            // Looked up in each round, because the edit of the first round may have given the
            // entry another version.
            const int version = fixture->store().safe("TEAM", teamSafe)->passwords.value(345).version;
            const NewUpdatePasswordTO to = newPassword(edit ? version : NewUpdatePasswordTO::noVersion);
            const auto result = awaitOneResult<TarvekPasswordTO>([&](auto callback) {
                if (edit)
                    api->sendEditPassword(to, callback);
                else
                    api->sendSaveNewPassword(to, callback);
            });
            QVERIFY2(result.isSuccess(), qPrintable(result.message()));
            QCOMPARE(result.value().content.password, clearPassword);
            const ReceivedRequest request = fixture->requests().last();
            QTEST(request.method, "method");
            QFETCH(QString, path);
            QCOMPARE(request.path, base() + path);
            QVERIFY(request.hasHeader("X-Transport-IV"));
            ivs.append(request.header("X-Transport-IV"));
            // Decrypting with the IV from the request's own header proves that the header names
            // the IV the content was encrypted under, and that no member was lost or added.
            QCOMPARE(decryptedContent(request), QJsonObject({{"title", "Router"},
                                                             {"username", "admin"},
                                                             {"password", clearPassword},
                                                             {"comment", "basement"},
                                                             {"url", "http://192.168.0.1"}}));
            const QJsonObject body = bodyOf(request);
            QCOMPARE(body.value("safeId").toObject(), QJsonObject({{"type", "TEAM"}, {"id", teamSafe}}));
            // Only an edit names id and version in its body. For a save both must be absent,
            // although newPassword() sets the id there too.
            QCOMPARE(body.contains("version"), edit);
            QCOMPARE(body.contains("id"), edit);
            QVERIFY(!request.body.contains(clearPassword.toUtf8()));
            QVERIFY(!request.header("X-Transport-IV").contains(clearPassword.toUtf8()));
        }
        QCOMPARE(ivs.size(), 2);
        QVERIFY(ivs.at(0) != ivs.at(1));
        QVERIFY(!log.mentions(clearPassword));
    }

    void contentThatCannotBeEncryptedIsNotSent_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("save") << false;
        QTest::newRow("edit") << true;
    }
    void contentThatCannotBeEncryptedIsNotSent()
    {
        QFETCH(bool, edit);
        NewUpdatePasswordTO to = newPassword(edit ? 1 : NewUpdatePasswordTO::noVersion);
        // Half of the 32-byte key, so encryption is refused before anything is sent. Only the
        // content's copy of the key is cut and the session stays usable.
        to.content.secret = fixture->key().left(16);
        LogCapture log;
        const auto result = awaitOneResult<TarvekPasswordTO>([&](auto callback) {
            if (edit)
                api->sendEditPassword(to, callback);
            else
                api->sendSaveNewPassword(to, callback);
        });
        QCOMPARE(result.errorCode(), ERR_ENCRYPTION_FAILED);
        QVERIFY(log.contains("PasswordContentTO::toBase64EncryptedData: incorrect secret length (16)"));
        // The error can arrive before a request sent by mistake would reach the fake. The pause
        // gives such a request time to be recorded, so that the empty list means something.
        QTest::qWait(100);
        QVERIFY(fixture->requests().isEmpty());
        QCOMPARE(fixture->store().safe("TEAM", teamSafe)->passwords.value(345).password, clearPassword);
    }

    // Creates a category and renames it using the id from the first answer. The name travels as
    // clear JSON, so unlike a password these requests carry no IV header.
    void categoryRequestsShareOneBody()
    {
        const NewCategoryTO category(7, PasswordViewModel::PRIVATE, "Travel");
        const auto created =
            awaitOneResult<CategoryTO>([&](auto callback) { api->sendCreateCategory(category, callback); });
        QVERIFY2(created.isSuccess(), qPrintable(created.message()));
        QCOMPARE(created.value().categoryName, QString("Travel"));
        QCOMPARE(created.value().safeType, int(PasswordViewModel::PRIVATE));
        const NewCategoryTO renamed(7, PasswordViewModel::PRIVATE, "Trips");
        const auto edited = awaitOneResult<CategoryTO>(
            [&](auto callback) { api->sendEditCategory(created.value().id, renamed, callback); });
        QVERIFY2(edited.isSuccess(), qPrintable(edited.message()));
        QCOMPARE(edited.value().categoryName, QString("Trips"));
        // The new category counts as version 1 and the rename raises it to 2.
        QCOMPARE(edited.value().version, 2);
        const QList<ReceivedRequest> requests = fixture->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        QCOMPARE(requests.at(0).path, base() + "/categories");
        QCOMPARE(bodyOf(requests.at(0)), category.toJsonDocument().object());
        QCOMPARE(requests.at(1).method, QByteArray("PUT"));
        QCOMPARE(requests.at(1).path, base() + "/categories/PRIVATE/7/" + QString::number(created.value().id));
        // The answer, read into a CategoryTO and written out again, must give the body that the
        // rename sent, so both types have to write the same members.
        QCOMPARE(bodyOf(requests.at(1)), edited.value().toJsonObject().object());
        QVERIFY(!requests.at(0).hasHeader("X-Transport-IV"));
    }

    void quotaComesFromItsOwnPath()
    {
        // Uses the base class directly with its own suffix, which shows that the gateway root
        // comes from there and not from the password client.
        ApiTarvekRI quotaRI(QStringLiteral("/quota"), &fixture->session(), nullptr);
        const Result<QuotaTO> quota = deliver<QuotaTO>(Request::get(quotaRI.basePath()), fixture->session());
        QVERIFY2(quota.isSuccess(), qPrintable(quota.message()));
        QCOMPARE(quota.value().getPasswordQuota(), 50);
        QCOMPARE(fixture->requests().at(0).path, base() + "/quota");
    }

    // Each row holds only what differs from a good reply, under "plain", "categoryIds" or
    // "created". An empty object therefore means the default reply, as in "valid" and "no iv
    // header".
    void replies_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("withIv");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("valid") << QJsonObject() << true << 0 << "";
        QTest::newRow("no iv header") << QJsonObject() << false << 28 << "Response data: Decryption failed";
        QTest::newRow("content an array")
            << QJsonObject{{"plain", "[]"}} << true << 28 << "Response data: Decrypted JSON is not a JSON object";
        QTest::newRow("content without url")
            << QJsonObject{{"plain", R"({"title":"a","username":"b","password":"c","comment":"d"})"}} << true << 28
            << "Response data: Failed to load content: json object: missing key: 'url'";
        QTest::newRow("category ids with text")
            << QJsonObject{{"categoryIds", QJsonArray{3, "x", 5}}} << true << 0 << "";
        QTest::newRow("timestamp without ms") << QJsonObject{{"created", "2026-03-01T10:00:00Z"}} << true << 0 << "";
        // The message ends after the prefix because the transfer object reports a bad timestamp
        // without any text of its own.
        QTest::newRow("timestamp day first")
            << QJsonObject{{"created", "01.03.2026 10:00"}} << true << 28 << "Response data: ";
    }
    void replies()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, withIv);
        const QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QByteArray plain =
            data.contains("plain")
                ? data.value("plain").toString().toUtf8()
                : QJsonDocument(
                      QJsonObject{{"title", "a"}, {"username", "b"}, {"password", "c"}, {"comment", "d"}, {"url", "e"}})
                      .toJson();
        // Absent members fall back to defaults: category 3 here, and below a created time with
        // milliseconds, since toString() returns its argument when the value is not a string.
        const QJsonArray ids = data.contains("categoryIds") ? data.value("categoryIds").toArray() : QJsonArray{3};
        const QString created = data.value("created").toString("2026-03-01T10:00:00.250Z");
        // The content is encrypted under iv in every row. withIv only decides whether the reply
        // names it, so "no iv header" fails for the missing header and not for a broken content.
        scriptPassword(passwordData(plain, fixture->key(), iv, ids, created), withIv ? iv : QByteArray());
        const auto result = getOne();
        QTEST(int(result.errorCode()), "code");
        QTEST(result.message(), "message");
        if (result.isSuccess()) {
            QCOMPARE(result.value().content.url, QString("e"));
            // An id that is not a number does not fail the reply. It is read as -999 in its place,
            // so 3, "x", 5 becomes 3, -999, 5.
            if (data.contains("categoryIds"))
                QCOMPARE(result.value().categoryIds, QList<int>({3, -999, 5}));
            QVERIFY(result.value().createdTimestamp.isValid());
        } else {
            // Nothing half-read reaches the caller.
            QCOMPARE(result.value().id, 0);
            QVERIFY(result.value().content.password.isEmpty());
        }
    }

    // An IV is needed only where there is something to decrypt. An empty list succeeds without the
    // header, while a single entry makes the whole list fail.
    void listWithoutIvFailsOnlyWithEntries()
    {
        const QString path = base() + "/passwords/TEAM/12";
        fixture->fake().script(path, FakeReply::success(QJsonObject{{"passwords", QJsonArray()}}));
        LogCapture log;
        const auto empty =
            awaitOneResult<PasswordListTO>([&](auto callback) { api->sendGetPasswords(teamSafe, false, callback); });
        QVERIFY2(empty.isSuccess(), qPrintable(empty.message()));
        QVERIFY(empty.value().passwords.isEmpty());
        QVERIFY(log.contains("TarvekPasswordRI::sendGetPasswords: request succeeded"));
        QVERIFY(log.contains("TarvekPasswordRI::sendGetPasswords: loaded response"));
        const QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        // The clear content "{}" lacks every member, but the failure has to be the decryption,
        // which comes first. A message about a missing key would mean that the content had been
        // read.
        fixture->fake().script(
            path, FakeReply::success(QJsonObject{{"passwords", QJsonArray{passwordData("{}", fixture->key(), iv)}}}));
        const auto failed =
            awaitOneResult<PasswordListTO>([&](auto callback) { api->sendGetPasswords(teamSafe, false, callback); });
        QCOMPARE(failed.errorCode(), ERR_BAD_RESPONSE);
        QCOMPARE(failed.message(), QString("Response data: Decryption failed"));
        QVERIFY(failed.value().passwords.isEmpty());
        QVERIFY(log.contains("TarvekPasswordRI::sendGetPasswords: Request::error code:"));
    }

    // Two ways for the key to be wrong: one of the right length that does not fit the content, and
    // one too short to be used at all.
    void keyIsTakenWhenTheAnswerArrives_data()
    {
        QTest::addColumn<QByteArray>("laterKey");
        QTest::newRow("new login's key") << QByteArray(32, '\x5a');
        QTest::newRow("16-byte key") << QByteArray(16, '\x5a');
    }
    void keyIsTakenWhenTheAnswerArrives()
    {
        QFETCH(QByteArray, laterKey);
        const QByteArray loginKey = fixture->key();
        // A recorder instead of awaitOneResult, which returns only after the result is in and
        // would leave no moment to change the key in between.
        ResultRecorder<TarvekPasswordTO> recorder;
        api->sendGetPassword(passwordId(1, teamSafe, 345),
                             Callback<TarvekPasswordTO>(&recorder, &ResultRecorder<TarvekPasswordTO>::onResult));
        // The request has left with the login's cookie; its answer meets another key.
        fixture->session().setSessionKey(laterKey);
        QVERIFY(recorder.waitForResult());
        // Put back before the checks below, since a failed check leaves the slot at once and later
        // slots decrypt with the login's key.
        fixture->session().setSessionKey(loginKey);
        QCOMPARE(recorder.results.size(), 1);
        QCOMPARE(recorder.last().errorCode(), ERR_BAD_RESPONSE);
        // Under the wrong key the content's last block ends in valid padding about once in 256 answers (the IV
        // is new each time); then the garbage it decrypts to is refused as JSON instead. Either way nothing of
        // the content reached the caller, which the login's key would have decrypted.
        const QString message = recorder.last().message();
        QVERIFY2(message == QString("Response data: Decryption failed") ||
                     message.startsWith(QString("Response data: Failed to parse decrypted JSON")),
                 qPrintable(message));
        QVERIFY(recorder.last().value().content.password.isEmpty());
    }

    void failedEditIsDeliveredWithoutItsOwnWarning()
    {
        LogCapture log;
        // The store's entry does not have version 77, so the service refuses the edit.
        const auto result =
            awaitOneResult<TarvekPasswordTO>([&](auto callback) { api->sendEditPassword(newPassword(77), callback); });
        QVERIFY(!result.isSuccess());
        // A failed edit reaches the caller but is not logged under the client's method name,
        // whereas the failed save below is. Code that searches the log has to know this
        // difference.
        QVERIFY(!log.contains("TarvekPasswordRI::sendEditPassword"));
        const auto save = [&] {
            NewUpdatePasswordTO to = newPassword();
            // No team safe with this id was added to the store, which makes the save fail at the
            // service and not in the client.
            to.safeId = 999;
            return awaitOneResult<TarvekPasswordTO>([&](auto callback) { api->sendSaveNewPassword(to, callback); });
        }();
        QVERIFY(!save.isSuccess());
        QVERIFY(log.contains("TarvekPasswordRI::sendSaveNewPassword: Request::error code:"));
    }
};

// The guiless main creates a QCoreApplication. That supplies the event loop the network replies
// and the waiting macros need, without asking for a display.
QTEST_GUILESS_MAIN(TestGatewayPasswords)
#include "tst_gatewaypasswords.moc"
