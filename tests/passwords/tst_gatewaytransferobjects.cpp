/*
 * Checks how the gateway's transfer objects read and write JSON, with no service or session
 * involved. Replies are built by hand and encrypted under a fixed key and IV, then loaded, and
 * fields or error texts are compared. In the other direction, bodies written by the objects are
 * decrypted again with the test cipher. Objects that decrypt need their key and IV before
 * loadFromJsonObject is called, because decryption is part of loading.
 */
#include <QtTest>

#include "CategoryTO.h"
#include "LogCapture.h"
#include "NewCategoryTO.h"
#include "NewUpdatePasswordTO.h"
#include "PasswordListTO.h"
#include "QuotaTO.h"
#include "TarvekPasswordTO.h"
#include "TransportTestCipher.h"

namespace {
// Thirty-two bytes, the length the content encryption asks for. Tests that need a key of the wrong
// size cut this one to 16.
const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QByteArray iv = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");

// The content goes in as given, so a row can pass text that is not encrypted or that decrypts to
// something broken. The other members stay valid, which leaves the content or the type as the only
// cause of a failure.
QJsonObject gatewayPassword(const QString &content, const QString &type = QStringLiteral("TEAM"))
{
    return QJsonObject{{"id", 345},
                       {"safeId", QJsonObject{{"type", type}, {"id", 12}}},
                       {"version", 4},
                       {"createdTimestamp", "2026-03-01T10:00:00.123Z"},
                       {"modifiedTimestamp", "2026-03-02T11:30:00Z"},
                       {"content", content},
                       {"categoryIds", QJsonArray{3, 5}}};
}

QJsonObject gatewayPassword()
{
    return gatewayPassword(encryptedContent(QJsonDocument(contentObject()).toJson(), key, iv));
}

// The modified time has a one-digit fraction, ".5", which must be read as 500 milliseconds and not
// as 5.
QJsonObject category(int id, const QString &name)
{
    return QJsonObject{{"id", id},
                       {"safeId", QJsonObject{{"type", "TEAM"}, {"id", 12}}},
                       {"version", 2},
                       {"categoryName", name},
                       {"createdTimestamp", "2026-03-01T10:00:00Z"},
                       {"modifiedTimestamp", "2026-03-01T10:00:00.5Z"}};
}
} // namespace

// Slots share only the constants above and each builds its own objects, so they can run alone or
// in any order.
class TestGatewayTransferObjects : public QObject
{
    Q_OBJECT
private slots:
    void readsAPassword()
    {
        TarvekPasswordTO password(key);
        // Has to be set before the load. The IV travels in a header and is not part of the JSON,
        // so the object cannot find it by itself.
        password.iv = iv;
        QVERIFY2(password.loadFromJsonObject(gatewayPassword()), qPrintable(password.errorString()));
        QCOMPARE(password.id, 345);
        QCOMPARE(password.safeId, 12);
        QCOMPARE(password.type, int(PasswordViewModel::TEAM));
        QCOMPARE(password.version, 4);
        // A trailing Z means UTC, and the expected values are built with Qt::UTC so that the
        // result does not depend on the time zone of the machine.
        QCOMPARE(password.createdTimestamp, QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 123), Qt::UTC));
        QCOMPARE(password.modifiedTimestamp, QDateTime(QDate(2026, 3, 2), QTime(11, 30), Qt::UTC));
        QCOMPARE(password.categoryIds, QList<int>({3, 5}));
        QCOMPARE(password.content.title, QString("Bank"));
        QCOMPARE(password.content.username, QString("alice"));
        QCOMPARE(password.content.password, QString("s3cret"));
        QCOMPARE(password.content.comment, QString("main account"));
        QCOMPARE(password.content.url, QString("https://bank.example"));
    }

    void passwordFailures_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("error");
        const QByteArray noUrl = [] {
            QJsonObject content = contentObject();
            content.remove("url");
            return QJsonDocument(content).toJson();
        }();
        QJsonObject missingVersion = gatewayPassword();
        missingVersion.remove("version");
        QJsonObject dottedDate = gatewayPassword();
        dottedDate.insert("createdTimestamp", "01.03.2026 10:00:00");
        QJsonObject numberContent = gatewayPassword();
        numberContent.insert("content", 5);

        QTest::newRow("missing version") << missingVersion << "json object: missing key: 'version'";
        // A date in another order makes the load fail, yet the error text stays empty. A caller
        // must go by the return value and not by errorString().
        QTest::newRow("date day first") << dottedDate << "";
        QTest::newRow("content not text") << numberContent << "json object: key 'content': value is not a string";
        QTest::newRow("not encrypted") << gatewayPassword("bm55WUThB4C1mDMcDP==") << "Decryption failed";
        // This row and the two after it are encrypted correctly, so each gets one step further:
        // decrypted but no object, decrypted but no JSON, and an object without one of its keys.
        // Each step has its own message.
        QTest::newRow("array") << gatewayPassword(encryptedContent("[]", key, iv))
                               << "Decrypted JSON is not a JSON object";
        QTest::newRow("not json") << gatewayPassword(encryptedContent("{title", key, iv))
                                  << "Failed to parse decrypted JSON: ";
        QTest::newRow("no url") << gatewayPassword(encryptedContent(noUrl, key, iv))
                                << "Failed to load content: json object: missing key: 'url'";
    }
    void passwordFailures()
    {
        QFETCH(QJsonObject, json);
        TarvekPasswordTO password(key);
        password.iv = iv;
        QVERIFY(!password.loadFromJsonObject(json));
        QFETCH(QString, error);
        // The parser's own text follows the prefix.
        if (QByteArray(QTest::currentDataTag()) == "not json")
            QVERIFY2(password.errorString().startsWith(error) && password.errorString().size() > error.size(),
                     qPrintable(password.errorString()));
        else
            QCOMPARE(password.errorString(), error);
    }

    // The comparison is exact and has no error case: "team" in lower case and the unknown "SHARED"
    // both load successfully and read as 0, the private type.
    void onlyExactTeamIsTeam_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("expected");
        QTest::newRow("TEAM") << "TEAM" << 1;
        QTest::newRow("team") << "team" << 0;
        QTest::newRow("PRIVATE") << "PRIVATE" << 0;
        QTest::newRow("other") << "SHARED" << 0;
    }
    void onlyExactTeamIsTeam()
    {
        QFETCH(QString, type);
        TarvekPasswordTO password(key);
        password.iv = iv;
        QVERIFY(password.loadFromJsonObject(
            gatewayPassword(encryptedContent(QJsonDocument(contentObject()).toJson(), key, iv), type)));
        QTEST(password.type, "expected");
        // The category reader is held to the same rule, so a safe gets the same type whether it is
        // seen through a password or a category.
        CategoryTO read;
        QJsonObject json = category(1, "Mail");
        json.insert("safeId", QJsonObject{{"type", type}, {"id", 12}});
        QVERIFY(read.loadFromJsonObject(json));
        QTEST(read.safeType, "expected");
    }

    void categoryIdsThatAreNotNumbersReadAsMarker()
    {
        QJsonObject json = gatewayPassword();
        // Text, a fraction, null and 4294967296, which is 2 to the power of 32 and too large for
        // an int, each become -999. Six values go in and six come out, so positions are kept.
        json.insert("categoryIds", QJsonArray{3, "x", 5, 2.5, QJsonValue(), 4294967296.0});
        TarvekPasswordTO password(key);
        password.iv = iv;
        QVERIFY(password.loadFromJsonObject(json));
        QCOMPARE(password.categoryIds, QList<int>({3, -999, 5, -999, -999, -999}));
    }

    // Each row spoils one of the two lengths and leaves the other right, and the warning must
    // state both. For the caller the error is the same "Decryption failed", so the log alone tells
    // the cases apart.
    void wrongKeyOrIvLengthsAreLogged_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("replyIv");
        QTest::addColumn<QString>("warning");
        QTest::newRow("16-byte key") << key.left(16) << iv.left(16) << "iv length = 16, secret length = 16";
        QTest::newRow("no iv") << key << QByteArray() << "iv length = 0, secret length = 32";
    }
    void wrongKeyOrIvLengthsAreLogged()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, replyIv);
        LogCapture log;
        TarvekPasswordTO password(secret);
        password.iv = replyIv;
        QVERIFY(!password.loadFromJsonObject(gatewayPassword()));
        QCOMPARE(password.errorString(), QString("Decryption failed"));
        QFETCH(QString, warning);
        QVERIFY(log.contains("TarvekPasswordTO::loadFromJsonObject: failed to decrypt content, " + warning));
    }

    // Loads a good object and then an incomplete one into the same content. The new title "New"
    // must not show up although it was present, so no field is taken over before every key has
    // been found. Only the password is emptied, so that a failed read never leaves an old secret
    // behind.
    void contentReadFailureKeepsOtherFieldsButNotThePassword()
    {
        PasswordContentTO content;
        QVERIFY(content.loadFromJsonObject(contentObject()));
        QJsonObject next = contentObject("other");
        next.insert("title", "New");
        next.remove("url");
        QVERIFY(!content.loadFromJsonObject(next));
        QCOMPARE(content.errorString(), QString("json object: missing key: 'url'"));
        QVERIFY(content.password.isEmpty());
        QCOMPARE(content.title, QString("Bank"));
        QCOMPARE(content.username, QString("alice"));
        QCOMPARE(content.comment, QString("main account"));
    }

    void contentEncryptsUnderAFreshIv()
    {
        PasswordContentTO content(key);
        QVERIFY(content.loadFromJsonObject(contentObject()));
        QByteArray firstIv;
        QByteArray secondIv;
        bool encrypted = false;
        // The IV is drawn inside the call and handed back through the first argument. The caller
        // has to send it along, as the text cannot be decrypted without it. The success flag is
        // optional, as the second call shows.
        const QString first = content.toBase64EncryptedData(firstIv, &encrypted);
        QVERIFY(encrypted);
        const QString second = content.toBase64EncryptedData(secondIv);
        QCOMPARE(firstIv.size(), 16);
        QVERIFY(firstIv != secondIv);
        QVERIFY(first != second);
        // The service's own cipher reads it back as the indented object.
        const QByteArray plain = fakeDecrypt(QByteArray::fromBase64(first.toLatin1()), key, firstIv);
        // Compared byte for byte, so the indented layout counts as well and not only the members.
        QCOMPARE(plain, QJsonDocument(contentObject()).toJson(QJsonDocument::Indented));
    }

    void contentWithAShortKeyIsNotEncrypted()
    {
        LogCapture log;
        PasswordContentTO content(key.left(16));
        // Both outputs start with values that a refusal must overwrite. The flag has to turn
        // false, and the IV has 16 bytes afterwards, so it is drawn even when nothing is
        // encrypted.
        QByteArray drawnIv = "old";
        bool encrypted = true;
        QVERIFY(content.toBase64EncryptedData(drawnIv, &encrypted).isEmpty());
        QVERIFY(!encrypted);
        QCOMPARE(drawnIv.size(), 16);
        QVERIFY(log.contains("PasswordContentTO::toBase64EncryptedData: incorrect secret length (16)"));
    }

    void copiesCarryEveryField()
    {
        PasswordContentTO content(key);
        QVERIFY(content.loadFromJsonObject(contentObject()));
        const PasswordContentTO copy(content);
        QCOMPARE(copy.toJsonObject(), content.toJsonObject());
        QCOMPARE(copy.secret, key);
        QVERIFY(copy.parent() == nullptr);
        // Self-assignment has to leave the content whole. An operator that cleared its target
        // before copying would lose the password here.
        content = content;
        QCOMPARE(content.password, QString("s3cret"));

        TarvekPasswordTO password(key);
        password.iv = iv;
        QVERIFY(password.loadFromJsonObject(gatewayPassword()));
        const TarvekPasswordTO passwordCopy(password);
        QCOMPARE(passwordCopy.id, 345);
        QCOMPARE(passwordCopy.safeId, 12);
        QCOMPARE(passwordCopy.version, 4);
        QCOMPARE(passwordCopy.categoryIds, password.categoryIds);
        QCOMPARE(passwordCopy.content.password, QString("s3cret"));
        // The copy keeps IV and key along with the clear fields, so whoever holds a copy also
        // holds the secrets.
        QCOMPARE(passwordCopy.iv, iv);
        QCOMPARE(passwordCopy.secret, key);
    }

    void newPasswordBody_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("keys");
        // The version -999 marks a new password. Its body has neither "id" nor "version", although
        // the test sets the id to 345 in both rows.
        QTest::newRow("new") << -999 << QStringList{"categoryIds", "content", "safeId"};
        QTest::newRow("edit of version 4") << 4 << QStringList{"categoryIds", "content", "id", "safeId", "version"};
    }
    void newPasswordBody()
    {
        QFETCH(int, version);
        NewUpdatePasswordTO to(key);
        to.id = 345;
        to.safeId = 12;
        to.safeType = PasswordViewModel::TEAM;
        to.version = version;
        // Deliberately not in ascending order, as the body must list the ids in the order they
        // were given.
        to.categoryIds = {7, 3};
        QVERIFY(to.content.loadFromJsonObject(contentObject()));
        QByteArray drawnIv;
        bool encrypted = false;
        // The IV comes back through drawnIv and is not among the body's keys, so the caller has to
        // put it into the request's header.
        const QJsonObject body = to.toJsonDocument(drawnIv, &encrypted).object();
        QVERIFY(encrypted);
        QStringList keys = body.keys();
        // Sorted so that the comparison with the alphabetical lists in the rows does not depend on
        // the order in which the body was written.
        keys.sort();
        QTEST(keys, "keys");
        QCOMPARE(body.value("safeId").toObject(), QJsonObject({{"type", "TEAM"}, {"id", 12}}));
        QCOMPARE(body.value("categoryIds").toArray(), QJsonArray({7, 3}));
        if (version != -999) {
            QCOMPARE(body.value("version").toInt(), 4);
            QCOMPARE(body.value("id").toInt(), 345);
        }
        const QByteArray plain =
            fakeDecrypt(QByteArray::fromBase64(body.value("content").toString().toLatin1()), key, drawnIv);
        QCOMPARE(QJsonDocument::fromJson(plain).object(), contentObject());
        QVERIFY(!QJsonDocument(body).toJson().contains("s3cret"));
    }

    void listReadsEveryPasswordUnderOneIv()
    {
        // A different password under the same IV, so that the check on the second entry cannot
        // pass by reading the first one twice.
        QJsonObject second = gatewayPassword(encryptedContent(QJsonDocument(contentObject("two")).toJson(), key, iv));
        second.insert("id", 346);
        PasswordListTO list;
        list.key = key;
        list.iv = iv;
        QVERIFY(list.loadFromJsonObject(QJsonObject{{"passwords", QJsonArray{gatewayPassword(), second}}}));
        QCOMPARE(list.passwords.size(), 2);
        QCOMPARE(list.passwords.at(1).id, 346);
        QCOMPARE(list.passwords.at(1).content.password, QString("two"));
        // Once loaded, neither the entries' IV nor the list's own key and IV are kept. The list
        // needs both set again before another load.
        QVERIFY(list.passwords.at(0).iv.isEmpty());
        QVERIFY(list.key.isEmpty());
        QVERIFY(list.iv.isEmpty());
    }

    void listFailures_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QByteArray>("replyIv");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty array") << QJsonObject{{"passwords", QJsonArray()}} << iv << true << "";
        // Without entries nothing has to be decrypted, so a reply that lacks the IV is still a
        // valid empty list. The last row shows that one entry is enough to make the IV necessary.
        QTest::newRow("empty array, no iv") << QJsonObject{{"passwords", QJsonArray()}} << QByteArray() << true << "";
        QTest::newRow("missing") << QJsonObject{{"other", 1}} << iv << false << "json object: missing key: 'passwords'";
        QTest::newRow("one entry, no iv") << QJsonObject{{"passwords", QJsonArray{gatewayPassword()}}} << QByteArray()
                                          << false << "Decryption failed";
    }
    void listFailures()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QByteArray, replyIv);
        PasswordListTO list;
        list.key = key;
        list.iv = replyIv;
        QTEST(list.loadFromJsonObject(json), "ok");
        QTEST(list.errorString(), "error");
        // Checked after failures as well as successes: the key is wiped on each way out of the
        // load, including the one where "passwords" is missing.
        QVERIFY(list.key.isEmpty());
        QVERIFY(list.iv.isEmpty());
    }

    void readsCategories()
    {
        CategoryListTO list;
        QVERIFY(
            list.loadFromJsonObject(QJsonObject{{"categories", QJsonArray{category(7, "Mail"), category(8, "Bank")}}}));
        QCOMPARE(list.categories.size(), 2);
        const CategoryTO &first = list.categories.at(0);
        QCOMPARE(first.id, 7);
        QCOMPARE(first.safeId, 12);
        QCOMPARE(first.safeType, 1);
        QCOMPARE(first.version, 2);
        QCOMPARE(first.categoryName, QString("Mail"));
        QCOMPARE(first.createdTimestamp, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(first.modifiedTimestamp, QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 500), Qt::UTC));
    }

    void categoryFailures_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("error");
        QJsonObject incomplete = category(8, "Bank");
        incomplete.remove("categoryName");
        QJsonObject dotted = category(8, "Bank");
        dotted.insert("modifiedTimestamp", "01.03.2026 10:00");
        // One bad element fails the whole list, even with a good category before it. A bare number
        // leaves the error text empty, while the incomplete object in the next row passes its own
        // message up to the list.
        QTest::newRow("number in array") << QJsonObject{{"categories", QJsonArray{category(7, "Mail"), 5}}} << "";
        QTest::newRow("one incomplete") << QJsonObject{{"categories", QJsonArray{category(7, "Mail"), incomplete}}}
                                        << "json object: missing key: 'categoryName'";
        QTest::newRow("date day first") << QJsonObject{{"categories", QJsonArray{dotted}}} << "";
        QTest::newRow("missing") << QJsonObject{{"other", 1}} << "json object: missing key: 'categories'";
    }
    void categoryFailures()
    {
        QFETCH(QJsonObject, json);
        CategoryListTO list;
        QVERIFY(!list.loadFromJsonObject(json));
        QTEST(list.errorString(), "error");
    }

    void categoryBodyHasOneWriter()
    {
        CategoryTO read;
        QVERIFY(read.loadFromJsonObject(category(7, "Mail")));
        const QJsonObject expected{{"safeId", QJsonObject{{"type", "TEAM"}, {"id", 12}}}, {"categoryName", "Mail"}};
        // A category that was read has id, version and timestamps too, but writes only the safe
        // and the name. NewCategoryTO must produce the same object, so a member added to one has
        // to appear in the other.
        QCOMPARE(read.toJsonObject().object(), expected);
        QCOMPARE(NewCategoryTO(12, PasswordViewModel::TEAM, "Mail").toJsonDocument().object(), expected);
        QCOMPARE(NewCategoryTO(7, PasswordViewModel::PRIVATE, "Bank").toJsonDocument().object(),
                 QJsonObject({{"safeId", QJsonObject{{"type", "PRIVATE"}, {"id", 7}}}, {"categoryName", "Bank"}}));
        const CategoryTO fresh;
        QCOMPARE(fresh.id, 0);
        QVERIFY(fresh.createdTimestamp.isNull());
    }

    void quota()
    {
        QuotaTO quota;
        // The used count is present here but must not be stored, because the quota is missing.
        // Both getters stay at 0 until a complete object is loaded.
        QVERIFY(!quota.loadFromJsonObject(QJsonObject{{"passwordsUsed", 3}}));
        QCOMPARE(quota.errorString(), QString("json object: missing key: 'passwordQuota'"));
        QCOMPARE(quota.getPasswordsUsed(), 0);
        QCOMPARE(quota.getPasswordQuota(), 0);
        // The same object is loaded again after its failure, so a failed load must not block a
        // later one.
        QVERIFY(quota.loadFromJsonObject(QJsonObject{{"passwordsUsed", 3}, {"passwordQuota", 50}}));
        QCOMPARE(quota.getPasswordsUsed(), 3);
        QCOMPARE(quota.getPasswordQuota(), 50);
        LogCapture log;
        quota.logJsonCompact();
        // QJsonObject keeps its keys sorted, so passwordQuota comes first in the text although it
        // was given second.
        QVERIFY(log.contains("QuotaTO::logJsonCompact: Compact JSON data of the result: "
                             "{\"passwordQuota\":50,\"passwordsUsed\":3}"));
    }
};

// No window is needed and nothing here waits for events, so the main without a GUI is enough. The
// moc include has to follow the class, which is declared in this .cpp.
QTEST_GUILESS_MAIN(TestGatewayTransferObjects)
#include "tst_gatewaytransferobjects.moc"
