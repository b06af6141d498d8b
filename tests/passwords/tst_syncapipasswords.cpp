/*
 * Runs the password REST client against a fake server and checks both sides: the requests that
 * arrived and the result handed to the callback. One logged-in fixture and one client serve all
 * tests, while the server's private safe and its request log are rebuilt before each. Saving and
 * editing choose their path from two flags, new category and category changed; an edit that moves
 * an entry into an existing category becomes a delete followed by a save. Passwords travel
 * encrypted under the session key with their IV in the body, and the tests decrypt them to compare
 * with the typed text.
 */
#include <QtTest>

#include "AESCBCCalculator.h"
#include "DravoPasswordRI.h"
#include "LogCapture.h"
#include "PasswordServiceFixture.h"
#include "RandomBytes.h"

namespace {
const QString clearPassword = QStringLiteral("Tr0ub4dor&3");

QString base()
{
    return FakePasswords::syncApiRoot();
}

// A body that is not a JSON object, such as an empty one, yields an empty object, so later lookups
// return their defaults.
QJsonObject bodyOf(const ReceivedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}
} // namespace

class TestSyncApiPasswords : public QObject
{
    Q_OBJECT
private:
    // Declared before the client on purpose of order: members are destroyed in reverse, so the
    // client goes first and never outlives the session it points to.
    std::unique_ptr<PasswordServiceFixture> fixture;
    std::unique_ptr<DravoPasswordRI> api;
    // Folder ids are handed out by the fake's store and set again in init(), so tests must use
    // these fields and not fixed numbers.
    int mailFolder = 0;
    int bankFolder = 0;

    // A body as the controller prepares it: the typed password encrypted under the session key.
    DravoPasswordTO prepared(const QString &id, bool categoryChanged, bool newCategory, int folderId)
    {
        DravoPasswordTO to;
        to.setId(id);
        to.setTitle("Shop");
        to.setUsername("alice");
        to.setUrl("https://shop.example");
        to.setComment("gift cards");
        to.setCategoryName("Travel");
        to.setFolderId(QString::number(folderId));
        to.setCategoryChanged(categoryChanged);
        to.setNewCategory(newCategory);
        // A fresh 16-byte IV per body. The same bytes go into the encryption and, as hex, into the
        // body; if the two differed, the password could not be read back.
        const QByteArray iv = randomBytes(16);
        QString hex;
        AESCBCCalculator(fixture->key()).encryptString(clearPassword, hex, iv);
        to.setPassword(hex);
        to.setTransportIv(iv.toHex());
        return to;
    }

    // The fake's own cipher must read the password of the body back to the typed text.
    void verifyEncryptedPassword(const ReceivedRequest &request)
    {
        const QJsonObject body = bodyOf(request);
        const QByteArray iv = QByteArray::fromHex(body.value("transportIv").toString().toLatin1());
        // A failing QCOMPARE returns only from this helper. The calling test is marked as failed
        // but goes on with its next line.
        QCOMPARE(iv.size(), 16);
        const QByteArray clear =
            fakeDecrypt(QByteArray::fromHex(body.value("password").toString().toLatin1()), fixture->key(), iv);
        QCOMPARE(QString::fromUtf8(clear), clearPassword);
        QVERIFY(!request.body.contains(clearPassword.toUtf8()));
    }

    // Writes straight into the fake's store, without going through the client. The store holds the
    // clear text, which is why tests can compare it directly.
    void storePassword(int id, int folder)
    {
        FakePasswordEntry entry;
        entry.id = id;
        entry.title = "Mail login";
        entry.username = "alice";
        entry.password = clearPassword;
        entry.url = "https://mail.example";
        entry.categoryIds = {folder};
        fixture->store().addPassword(fixture->store().privateSafe(), entry);
    }

private slots:
    // Logs in once for all tests. If this fails, QtTest runs none of the test functions, so they
    // can rely on both pointers being set.
    void initTestCase()
    {
        fixture = std::make_unique<PasswordServiceFixture>();
        QVERIFY2(fixture->loggedIn, qPrintable(fixture->loginError));
        api = std::make_unique<DravoPasswordRI>(&fixture->session(), nullptr);
        QCOMPARE(api->basePath(), QString("/api/sync/1/passwords"));
    }

    // Gives each test the same start: two folders and password 42 in "Mail". The request log is
    // cleared last, so counts in a test begin at zero.
    void init()
    {
        FakePasswordSafe &safe = fixture->store().privateSafe();
        safe.passwords.clear();
        safe.categories.clear();
        mailFolder = fixture->store().addCategory(safe, "Mail");
        bankFolder = fixture->store().addCategory(safe, "Bank");
        storePassword(42, mailFolder);
        fixture->resetRequests();
    }

    void listsThePrivatePasswords()
    {
        const auto result = awaitOneResult<EmptyPasswordsTO>([&](auto callback) { api->getPasswords(callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(fixture->requests().size(), 1);
        QCOMPARE(fixture->requests().at(0).method, QByteArray("GET"));
        QCOMPARE(fixture->requests().at(0).path, base());
        QCOMPARE(result.value().passwords().size(), 1);
        QCOMPARE(result.value().passwords().at(0).getCategoryName(), QString("Mail"));
        // "Bank" holds no password, yet its id is known: the folders come from the category list
        // of the reply and not from the entries.
        QCOMPARE(result.value().categoryIdForName("Bank"), bankFolder);
        QCOMPARE(result.value().passwordsMax(), 50);
    }

    void readsOnePasswordByIdWithItsSign_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("found");
        QTest::newRow("42") << 42 << "/42" << true;
        // The sign must survive into the path. A client that dropped it would fetch entry 42 and
        // report success for the wrong id.
        QTest::newRow("-42") << -42 << "/-42" << false;
    }
    void readsOnePasswordByIdWithItsSign()
    {
        QFETCH(int, id);
        const auto result = awaitOneResult<SinglePasswordTO>([&](auto callback) { api->getPassword(id, callback); });
        QCOMPARE(fixture->requests().size(), 1);
        QCOMPARE(fixture->requests().at(0).method, QByteArray("GET"));
        QFETCH(QString, path);
        QCOMPARE(fixture->requests().at(0).path, base() + path);
        QVERIFY(fixture->requests().at(0).body.isEmpty());
        QFETCH(bool, found);
        QCOMPARE(result.isSuccess(), found);
        if (found) {
            QString clear;
            // The reply carries the password as hex cipher text with its own IV, so it takes the
            // session key and that IV to get the typed text back.
            QVERIFY(AESCBCCalculator(fixture->key())
                        .decryptHexString(result.value().password(), clear, result.value().transportIv()));
            QCOMPARE(clear, clearPassword);
        }
    }

    void deleteTrimsTheId()
    {
        // Blanks around the id are removed before the path is built, so the request goes to /42
        // and entry 42 is deleted.
        const auto result = awaitOneResult<Nothing>([&](auto callback) { api->deletePassword(" 42 ", callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(fixture->requests().size(), 1);
        QCOMPARE(fixture->requests().at(0).method, QByteArray("DELETE"));
        QCOMPARE(fixture->requests().at(0).path, base() + "/42");
        QVERIFY(!fixture->store().privateSafe().passwords.contains(42));
    }

    // The path follows from the flags. A new category adds /withNewCategory, and an edit that also
    // moves the entry uses /newCategory/42 instead. The category name is sent only when both flags
    // are set. A save with only the changed flag stays a plain POST. An edit with only that flag
    // needs two requests and has its own test below.
    void singleRequestOperations_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("categoryChanged");
        QTest::addColumn<bool>("newCategory");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("namesCategory");
        QTest::newRow("save") << false << "" << false << false << QByteArray("POST") << "" << false;
        QTest::newRow("save, new category")
            << false << "" << false << true << QByteArray("POST") << "/withNewCategory" << false;
        QTest::newRow("save, new category, moved")
            << false << "" << true << true << QByteArray("POST") << "/withNewCategory" << true;
        QTest::newRow("save, moved") << false << "" << true << false << QByteArray("POST") << "" << false;
        QTest::newRow("edit") << true << "42" << false << false << QByteArray("PUT") << "/42" << false;
        QTest::newRow("edit, new category")
            << true << "42" << false << true << QByteArray("PUT") << "/withNewCategory/42" << false;
        QTest::newRow("edit, moved to new category")
            << true << "42" << true << true << QByteArray("PUT") << "/newCategory/42" << true;
    }
    void singleRequestOperations()
    {
        QFETCH(bool, edit);
        QFETCH(QString, id);
        QFETCH(bool, categoryChanged);
        QFETCH(bool, newCategory);
        const DravoPasswordTO to = prepared(id, categoryChanged, newCategory, mailFolder);
        // Capturing starts before the call, so the check further down covers everything logged
        // while the request is prepared and answered.
        LogCapture log;
        const auto result = awaitOneResult<EmptyPasswordTO>([&](auto callback) {
            if (edit)
                api->sendEditPassword(to, callback);
            else
                api->sendSaveNewPassword(to, callback);
        });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QCOMPARE(fixture->requests().size(), 1);
        const ReceivedRequest request = fixture->requests().at(0);
        QTEST(request.method, "method");
        QFETCH(QString, path);
        QCOMPARE(request.path, base() + path);
        QVERIFY(!request.hasHeader("X-Transport-IV"));
        const QJsonObject body = bodyOf(request);
        // An empty id is sent as 0. The default of -1 tells a missing key apart from that 0.
        QCOMPARE(body.value("id").toInt(-1), id.toInt());
        QTEST(body.contains("categoryName"), "namesCategory");
        // A body that names its category sends folder id 0; otherwise the id given in the transfer
        // object goes out unchanged.
        QCOMPARE(body.value("folderId").toInt(-1), body.contains("categoryName") ? 0 : mailFolder);
        verifyEncryptedPassword(request);
        QVERIFY(!log.mentions(clearPassword));
        // The answer is the stored entry, read back through the reply reader.
        const EmptyPasswordTO stored = result.value();
        QCOMPARE(stored.getTitle(), QString("Shop"));
        if (edit)
            QCOMPARE(stored.getId(), QString("42"));
        // For a new entry the id is chosen by the server, so it is taken from the answer. The
        // clear text under that id shows that the server could decrypt what was sent.
        const int storedId = stored.getId().toInt();
        QCOMPARE(fixture->store().privateSafe().passwords.value(storedId).password, clearPassword);
    }

    // Changed category without a new one is the case with two requests. The order matters: the
    // delete of 42 comes first, then a POST to the base path that carries the same id, so the
    // entry keeps its number in the new folder.
    void moveToAnExistingCategoryDeletesThenSaves()
    {
        LogCapture log;
        const DravoPasswordTO to = prepared("42", true, false, bankFolder);
        const auto result =
            awaitOneResult<EmptyPasswordTO>([&](auto callback) { api->sendEditPassword(to, callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        const QList<ReceivedRequest> requests = fixture->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).method, QByteArray("DELETE"));
        QCOMPARE(requests.at(0).path, base() + "/42");
        QCOMPARE(requests.at(1).method, QByteArray("POST"));
        QCOMPARE(requests.at(1).path, base());
        const QJsonObject body = bodyOf(requests.at(1));
        QCOMPARE(body.value("id").toInt(), 42);
        QCOMPARE(body.value("folderId").toInt(), bankFolder);
        // The target folder is given by its id alone, although the transfer object also holds the
        // name "Travel".
        QVERIFY(!body.contains("categoryName"));
        verifyEncryptedPassword(requests.at(1));
        QCOMPARE(result.value().getId(), QString("42"));
        QCOMPARE(result.value().getFolderId(), QString::number(bankFolder));
        QVERIFY(log.contains("DravoPasswordRI::updateCategoryToExisting: Updating to an existing category using a "
                             "2-phase delete-insert method."));
        QVERIFY(log.contains("DravoPasswordRI::on_updatePhase1Finished: Password deleted, now save updated"));
    }

    void failedDeleteOfAMoveSendsNoSave()
    {
        // A plain delete of the unknown id 999 provides the reference failure that the move must
        // pass on unchanged.
        const auto plainDelete = awaitOneResult<Nothing>([&](auto callback) { api->deletePassword("999", callback); });
        QVERIFY(!plainDelete.isSuccess());
        // Drops the reference delete from the log, so the single request counted below belongs to
        // the move.
        fixture->resetRequests();
        LogCapture log;
        const DravoPasswordTO to = prepared("999", true, false, bankFolder);
        const auto result =
            awaitOneResult<EmptyPasswordTO>([&](auto callback) { api->sendEditPassword(to, callback); });
        // The caller gets the delete's own failure.
        QCOMPARE(result.errorCode(), plainDelete.errorCode());
        QCOMPARE(result.message(), plainDelete.message());
        // The result is already in; the extra wait gives a wrongly sent POST time to arrive before
        // the requests are counted.
        QTest::qWait(200);
        QCOMPARE(fixture->requests().size(), 1);
        QCOMPARE(fixture->requests().at(0).method, QByteArray("DELETE"));
        QVERIFY(log.contains("DravoPasswordRI::on_updatePhase1Finished: Failed to delete password id 999"));
        QVERIFY(result.value().getId().isEmpty());
    }

    void failedSaveOfAMoveReachesTheCaller()
    {
        // The target folder is gone by the time the save arrives.
        const DravoPasswordTO to = prepared("42", true, false, 4242);
        const auto result =
            awaitOneResult<EmptyPasswordTO>([&](auto callback) { api->sendEditPassword(to, callback); });
        QVERIFY(!result.isSuccess());
        QCOMPARE(fixture->requests().size(), 2);
        QCOMPARE(fixture->requests().at(0).method, QByteArray("DELETE"));
        QCOMPARE(fixture->requests().at(1).method, QByteArray("POST"));
        // The save's own failure: the folder it names is unknown.
        QVERIFY2(result.message().contains("/api/sync/1/passwords - server replied: Not Found"),
                 qPrintable(result.message()));
        // The delete had already taken effect when the save failed, so entry 42 is no longer in
        // the store and the caller gets an error.
        QVERIFY(!fixture->store().privateSafe().passwords.contains(42));
    }

    void unreadableRepliesFailWithTheReaderText_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("message");
        // A complete entry that the rows start from; each row then breaks one thing, so the
        // message can be tied to a single cause.
        const QJsonObject entry{{"id", "1"},  {"title", "A"},   {"username", "u"},
                                {"url", "x"}, {"comment", "c"}, {"folderId", "007"}};
        QTest::newRow("folder without path")
            << QJsonObject{{"passwordsMax", 5},
                           {"categories", QJsonArray{QJsonObject{{"id", 7}, {"name", "Mail"}}}},
                           {"passwords", QJsonArray{entry}}}
            << "Response data: json object: missing key: 'path'";
        QJsonObject numberFolder = entry;
        numberFolder.insert("folderId", 7);
        // This reply has no category list at all, and the reported error is still the folder id:
        // the list is optional, the type of the id is not.
        QTest::newRow("folder id as number")
            << QJsonObject{{"passwordsMax", 5}, {"passwords", QJsonArray{numberFolder}}}
            << "Response data: json object: key 'folderId': value is not a string";
        QTest::newRow("no passwords") << QJsonObject{{"passwordsMax", 5}}
                                      << "Response data: json object: missing key: 'passwords'";
    }
    void unreadableRepliesFailWithTheReaderText()
    {
        QFETCH(QJsonObject, data);
        // The scripted reply answers this path in place of the store, which makes malformed data
        // possible.
        fixture->fake().script(base(), FakeReply::success(data));
        const auto result = awaitOneResult<EmptyPasswordsTO>([&](auto callback) { api->getPasswords(callback); });
        // The transport succeeded, so the failure comes from reading the data. The reader's own
        // text follows a "Response data: " prefix, and no partial list is handed out.
        QCOMPARE(result.errorCode(), ERR_BAD_RESPONSE);
        QTEST(result.message(), "message");
        QVERIFY(result.value().passwords().isEmpty());
    }

    void folderIdWithLeadingZerosReadsThroughTheReply()
    {
        fixture->fake().script(
            base(), FakeReply::success(QJsonObject{
                        {"passwordsMax", 5},
                        {"categories", QJsonArray{QJsonObject{{"id", 7}, {"name", "Mail"}, {"path", "/Mail"}}}},
                        {"passwords", QJsonArray{QJsonObject{{"id", "1"},
                                                             {"title", "A"},
                                                             {"username", "u"},
                                                             {"url", "x"},
                                                             {"comment", "c"},
                                                             {"folderId", "007"}}}}}));
        const auto result = awaitOneResult<EmptyPasswordsTO>([&](auto callback) { api->getPasswords(callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        // "007" is read as the number 7, which matches the folder "Mail", and is kept in its short
        // form "7".
        QCOMPARE(result.value().passwords().at(0).getFolderId(), QString("7"));
        QCOMPARE(result.value().passwords().at(0).getCategoryName(), QString("Mail"));
    }

    void goneReceiverGetsNothing()
    {
        // The receiver is destroyed while the request is still under way. The callback was bound
        // to it, so the late reply must be dropped.
        auto recorder = std::make_unique<ResultRecorder<EmptyPasswordsTO>>();
        api->getPasswords(Callback<EmptyPasswordsTO>(recorder.get(), &ResultRecorder<EmptyPasswordsTO>::onResult));
        recorder.reset();
        QTRY_COMPARE(fixture->requests().size(), 1);
        // Leaves time for the reply to come in. Nothing is compared afterwards, as the recorder is
        // gone; a call into it would have to show itself as a crash.
        QTest::qWait(200);
    }
};

QTEST_GUILESS_MAIN(TestSyncApiPasswords)
#include "tst_syncapipasswords.moc"
