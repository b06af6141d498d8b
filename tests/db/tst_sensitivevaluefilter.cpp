/*
 * Checks the encryption of single text values and the handling of the per-user keys behind it.
 * Values go through protect and release and are compared with Qt's own decoding, with a second
 * implementation and with an independent decryption in Python. For the keys, an in-memory store
 * replaces the system's credential store and can be told to fail, lose writes or return damaged
 * keys. The key table and the pending key outlive a single filter object, so each test starts with
 * init() clearing them and takes user ids not used before. Expected log messages must be
 * registered ahead of the call that writes them.
 */
#include <QtTest>

#include "DatabaseTestSupport.h"

#include "Base64Url.h"
#include "CryptographyFailure.h"
#include "IDatabaseKeyStore.h"
#include "KeychainException.h"
#include "SensitiveValueFilter.h"

#include <QCryptographicHash>

#include <memory>

using namespace DatabaseTestSupport;

namespace {

// The credential store as the filter sees it, with the faults a real one can show.
class FakeKeyStore : public IDatabaseKeyStore
{
public:
    // The two throwing faults hit reads and writes alike. DropWrites accepts a write without an
    // error and forgets it, so only reading back reveals the loss.
    enum class Fault { None, ThrowKeychain, ThrowOther, DropWrites };

    QByteArray getDatabaseKey(int userId) override
    {
        ++reads;
        throwIfFaulty();
        // An unknown user gives an empty array, which is how the store says that it has no key.
        QByteArray key = keys.value(userId);
        // A length of 0 gives an empty key and 16 the first half; a negative length leaves it
        // whole. The suffix is added after the cut, so a key can also come back too long. The
        // stored entry itself stays intact.
        if (readBackLength >= 0) {
            key = key.left(readBackLength);
        }
        return key + readBackSuffix;
    }

    void setDatabaseKey(int userId, const QByteArray &key) override
    {
        // With failAfterWrites at 1, the first write passes and the second is refused. A refused
        // write is not counted.
        if (failAfterWrites >= 0 && writes >= failAfterWrites) {
            throw KeychainException(5, QStringLiteral("store refused"));
        }
        // Counted before the fault is applied, so dropped and throwing writes are included.
        ++writes;
        throwIfFaulty();
        if (fault != Fault::DropWrites) {
            keys.insert(userId, key);
        }
    }

    // Tests also fill this map directly, which puts a key in place without counting as a write.
    QMap<int, QByteArray> keys;
    Fault fault = Fault::None;
    // Negative means that no limit applies, since 0 is a meaningful length here. The same
    // convention holds for failAfterWrites.
    int readBackLength = -1;
    QByteArray readBackSuffix;
    int failAfterWrites = -1;
    int reads = 0;
    int writes = 0;

private:
    void throwIfFaulty() const
    {
        if (fault == Fault::ThrowKeychain) {
            // The code 7 and this text come back in the log messages that the tests expect. The
            // refusal above uses 5, so the two can be told apart.
            throw KeychainException(7, QStringLiteral("locked collection"));
        }
        if (fault == Fault::ThrowOther) {
            throw std::runtime_error("unexpected");
        }
    }
};

QByteArray key(char fill)
{
    // 32 bytes is the one length the filter accepts. Different fill characters give different
    // keys.
    return QByteArray(32, fill);
}

} // namespace

class TestSensitiveValueFilter : public QObject
{
    Q_OBJECT
private:
    // The filter keeps a pointer to this store, so it is declared first and thereby destroyed
    // last.
    FakeKeyStore m_store;
    std::unique_ptr<SensitiveValueFilter> m_filter;
    // Runs on through the whole test program and is not reset by init(), or ids would meet keys
    // left in the shared table.
    int m_nextUserId = 100;

    // A user id that no earlier test has used, so the shared key table holds nothing for it.
    int freshUserId() { return m_nextUserId++; }

    // Drops any pending key and makes a user without key current: the state before a login.
    void resetToNoKey()
    {
        QSignalBlocker blocker(this);
        // A pending key left by an earlier test ends up in this throwaway store, so m_store stays
        // empty and its write count stays at 0.
        FakeKeyStore scratch;
        SensitiveValueFilter consumer(nullptr, &scratch);
        // The first sync uses up the pending key, if there is one, and makes it the key of that
        // user. The second finds nothing pending and only switches to another user, who has no
        // key.
        consumer.syncKey(freshUserId());
        consumer.syncKey(freshUserId());
    }

    // Logs in a user whose key is already stored.
    int loggedInUser(const QByteArray &userKey)
    {
        const int userId = freshUserId();
        // The key goes straight into the map, so m_store.writes does not change. Callers check the
        // result for being above 0, as -1 reports a failed load.
        m_store.keys.insert(userId, userKey);
        if (!m_filter->loadKey(userId)) {
            return -1;
        }
        return userId;
    }

    static QString releaseWithPython(const QByteArray &userKey, const QString &protectedText, const QString &ivText)
    {
        QProcess python;
        // The key is passed as hex because its raw bytes can include zero bytes and others that an
        // argument cannot carry.
        python.start(QStringLiteral("python3"), {QStringLiteral(KELVARA_TEST_DATA_DIR "/release_value.py"),
                                                 QString::fromLatin1(userKey.toHex()), protectedText, ivText});
        if (!python.waitForFinished(30000) || python.exitCode() != 0) {
            // The error is returned as text, so the comparison in the caller fails and shows it.
            return QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError());
        }
        // The output is not trimmed, so the script has to print the released text without a line
        // end.
        return QString::fromUtf8(python.readAllStandardOutput());
    }

private slots:
    void init()
    {
        // The store is assigned in place and keeps its address. That clears keys, faults and
        // counters together.
        m_store = FakeKeyStore();
        m_filter = std::make_unique<SensitiveValueFilter>(nullptr, &m_store);
        // Needed although the filter is new, because the pending key and the current user are not
        // held by the filter object alone.
        resetToNoKey();
    }

    void isReachableThroughItsInterface()
    {
        QObject *object = m_filter.get();
        // The cast goes through Qt's meta-object data, so it also checks that the interface is
        // declared to Qt and not merely inherited.
        QVERIFY(qobject_cast<ISensitiveValueFilter *>(object) != nullptr);
    }

    void protectThenRelease_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("ascii") << "Docs/Reports/q1.pdf";
        QTest::newRow("umlauts") << "Bücher/Übersicht ä.txt";
        QTest::newRow("emoji and cjk") << "写真/🙂 photo.jpg";
        // 604 bytes span many cipher blocks of 16 bytes and end in a partial one, since 37 blocks
        // cover 592 and leave 12.
        QTest::newRow("long") << QString(600, QLatin1Char('x')) + "/end";
    }

    void protectThenRelease()
    {
        QFETCH(QString, value);
        QVERIFY(loggedInUser(key('a')) > 0);
        const QPair<QString, QByteArray> protectedValue = m_filter->protect(value);
        // The IV is handed out as text: 12 bytes become exactly 16 base64 characters without
        // padding.
        QCOMPARE(protectedValue.second.size(), 16);
        QVERIFY(protectedValue.first != value);
        QCOMPARE(m_filter->release(protectedValue.first, protectedValue.second), value);
        // A lookup has to give the very text that is stored, or a query for the protected value
        // would miss its row.
        QCOMPARE(m_filter->protectForLookup(value), protectedValue.first);
        // The IV comes from the value, so a second protection is identical.
        QCOMPARE(m_filter->protect(value), protectedValue);
        // GCM without a tag: the cipher text is exactly as long as the UTF-8 bytes.
        QCOMPARE(QByteArray::fromBase64(protectedValue.first.toLatin1(), QByteArray::Base64UrlEncoding).size(),
                 value.toUtf8().size());
    }

    // One releaser keyed once must give what releaseValue gives for each value in turn.
    void releaserMatchesReleaseValue()
    {
        // The list begins with a null string and ends with a value already used, so state kept
        // from one value to the next would show as a wrong text.
        const QStringList values = {QString(),
                                    "Docs/Reports/q1.pdf",
                                    "Bücher/Übersicht ä.txt",
                                    "写真/🙂 photo.jpg",
                                    QString(600, QLatin1Char('x')) + "/end",
                                    "Docs/Reports/q1.pdf"};
        ValueReleaser releaser(key('r'));
        for (const QString &value : values) {
            const auto protectedValue = SensitiveValueFilter::protectValueWithIv(value, key('r'));
            const QString expected =
                SensitiveValueFilter::releaseValue(protectedValue.first, key('r'), protectedValue.second);
            const QString released = releaser.release(protectedValue.first.toUtf8(), protectedValue.second);
            QCOMPARE(released, expected);
            // QCOMPARE takes a null and an empty string as equal, so the null state needs a check
            // of its own.
            QCOMPARE(released.isNull(), expected.isNull());
            QCOMPARE(released, value);
        }
        // Text that is not clean base64url decodes as Qt decodes it.
        const auto protectedValue = SensitiveValueFilter::protectValueWithIv(QStringLiteral("a/b.txt"), key('r'));
        // The appended space and line end are outside the base64 alphabet and are skipped by Qt's
        // decoder.
        const QString spaced = protectedValue.first + QStringLiteral(" \n");
        QCOMPARE(releaser.release(spaced.toUtf8(), protectedValue.second),
                 SensitiveValueFilter::releaseValue(spaced, key('r'), protectedValue.second));
    }

    void releaserRefusesLikeReleaseValue()
    {
        const auto protectedValue = SensitiveValueFilter::protectValueWithIv(QStringLiteral("a.txt"), key('r'));
        // The braces are needed: with round brackets this line would declare a function. Building
        // a releaser without a key is allowed, and the refusal comes with the first release.
        ValueReleaser withoutKey{QByteArray()};
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::releaseValue: Missing key");
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure,
                                 withoutKey.release(protectedValue.first.toUtf8(), protectedValue.second));
        ValueReleaser releaser(key('r'));
        // Twelve characters carry 12 * 6 = 72 bits, which is 9 bytes. An IV of 12 bytes needs 16
        // characters.
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::releaseValue: Expecting IV length: 12, was: 9 "
                                            "(original base64 encoded length was: 12)");
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure, releaser.release(protectedValue.first.toUtf8(), "AAAAAAAAAAAA"));
        // A refused value does not disturb the next one.
        QCOMPARE(releaser.release(protectedValue.first.toUtf8(), protectedValue.second), QStringLiteral("a.txt"));
    }

    void base64UrlDecodesAsQt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("null") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("no padding needed") << QByteArray("YWJj");
        QTest::newRow("one padding") << QByteArray("YWI=");
        QTest::newRow("two padding") << QByteArray("YQ==");
        // One letter carries 6 bits, too few for a byte, so the result is empty.
        QTest::newRow("three padding") << QByteArray("Y===");
        QTest::newRow("only padding") << QByteArray("====");
        QTest::newRow("url alphabet") << QByteArray("-_-_");
        // Plus and slash are not part of the URL alphabet and are skipped like other foreign
        // characters, which leaves nothing to decode.
        QTest::newRow("standard alphabet") << QByteArray("+/+/");
        // Qt skips the padding and goes on collecting bits. The six letters give 36 bits and so
        // four bytes, not the separate results of the two halves.
        QTest::newRow("padding inside") << QByteArray("YQ==YWJj");
        QTest::newRow("unpadded") << QByteArray("YWJjZA");
        QTest::newRow("whitespace") << QByteArray("YW Jj");
        // Bytes above 127 must be skipped too, and must not become negative indexes if the decoder
        // uses a lookup table.
        QTest::newRow("high bytes") << QByteArray("YW\xc3\xa4Jj");
        // R differs from the Q in YQ== only in its last bits, which lie beyond the first full
        // byte. Both texts decode to the letter a.
        QTest::newRow("stray bits") << QByteArray("YR==");
        QTest::newRow("iv text") << QByteArray(12, 'q').toBase64(QByteArray::Base64UrlEncoding);
    }

    void base64UrlDecodesAsQt()
    {
        QFETCH(QByteArray, text);
        // Qt's result is computed at run time, so the decoder is held to the Qt in use and not to
        // a list written by hand.
        const QByteArray expected = QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding);
        QCOMPARE(Base64Url::decode(text), expected);
    }

    void ivIsTheStartOfTheValuesDigest()
    {
        const QString value = QStringLiteral("Docs/a.txt");
        const QByteArray digest = QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256);
        // The IV is the first 12 of the digest's 32 bytes, taken over the UTF-8 form. Equal values
        // therefore share an IV, which makes the protected text repeatable. A null string counts
        // as zero bytes.
        QCOMPARE(SensitiveValueFilter::getIV(value), digest.left(12));
        QCOMPARE(SensitiveValueFilter::getIV(QString()),
                 QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256).left(12));
    }

    void emptyValueGivesEmptyProtectedText()
    {
        const QPair<QString, QByteArray> result = SensitiveValueFilter::protectValueWithIv(QString(), key('e'));
        // No input bytes means no cipher text, but the IV is still made, so a row with an empty
        // value does not look unprotected.
        QVERIFY(result.first.isEmpty());
        QCOMPARE(result.second, QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256)
                                    .left(12)
                                    .toBase64(QByteArray::Base64UrlEncoding));
        QCOMPARE(SensitiveValueFilter::releaseValue(result.first, key('e'), result.second), QString());
    }

    void usersWithDifferentKeysGetDifferentTexts()
    {
        const QString value = QStringLiteral("Projects/plan.odt");
        const auto first = SensitiveValueFilter::protectValueWithIv(value, key('1'));
        const auto second = SensitiveValueFilter::protectValueWithIv(value, key('2'));
        QVERIFY(first.first != second.first);
        // The IV depends on the value alone and not on the key, so only the texts differ between
        // users.
        QCOMPARE(first.second, second.second);
    }

    void sharedIvProtectsSecondColumn()
    {
        QVERIFY(loggedInUser(key('h')) > 0);
        const auto local = m_filter->protect(QStringLiteral("/home/u/Sync/a.txt"));
        // protect() returns the IV as base64 text while protectWithIv() takes the 12 raw bytes,
        // hence the decoding. release() wants the text form again.
        const QByteArray iv = QByteArray::fromBase64(local.second, QByteArray::Base64UrlEncoding);
        const QString remote = m_filter->protectWithIv(QStringLiteral("/Team/a.txt"), iv);
        QCOMPARE(m_filter->release(remote, local.second), QStringLiteral("/Team/a.txt"));
    }

    void storedValueIsReadableByAnIndependentDecryption()
    {
        createClientConfig();
        // The connection is dropped before the files are removed, so that init() creates and opens
        // a new database.
        dropConnection();
        removeDatabaseFiles();
        DravoDatabase database;
        QVERIFY(database.init());

        // The bytes run from 0 to 31 and all differ, so a shifted or reordered key would not go
        // unnoticed.
        const QByteArray userKey =
            QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        QVERIFY(loggedInUser(userKey) > 0);
        const QString path = QStringLiteral("Berichte/März – Übersicht.pdf");
        const auto protectedPath = m_filter->protect(path);
        QSqlQuery insert(connection());
        QVERIFY(insert.prepare(QStringLiteral("insert into fs_object (setting_id, path, iv) values (1, :path, :iv)")));
        insert.bindValue(QStringLiteral(":path"), protectedPath.first);
        insert.bindValue(QStringLiteral(":iv"), protectedPath.second);
        QVERIFY(database.exec(insert));

        // Read the row with the sqlite3 program and decrypt it with Python's cryptography package.
        const QStringList row =
            sqlite3(databasePath(), QStringLiteral("select path || '|' || cast(iv as text) || '|' || typeof(iv) "
                                                   "from fs_object;"))
                .trimmed()
                .split(QLatin1Char('|'));
        // Splitting is unambiguous because the base64 URL alphabet has no vertical bar.
        QCOMPARE(row.size(), 3);
        // The IV is bound as a byte array and so stored as a blob, although it holds text. The
        // query above casts it for that reason.
        QCOMPARE(row.at(2), QStringLiteral("blob"));
        QCOMPARE(row.at(1).size(), 16);
        QVERIFY(!row.at(0).contains(QStringLiteral("Berichte")));
        QCOMPARE(releaseWithPython(userKey, row.at(0), row.at(1)), path);
        // The counter check: with another key the script must not arrive at the path, so the match
        // above really depends on the key.
        QVERIFY(releaseWithPython(key('w'), row.at(0), row.at(1)) != path);

        QSqlQuery select(connection());
        QVERIFY(select.exec(QStringLiteral("select path, iv from fs_object")));
        QVERIFY(select.next());
        // The same row must also survive the way back through Qt's driver, with the IV read as a
        // byte array.
        QCOMPARE(m_filter->release(select.value(0).toString(), select.value(1).toByteArray()), path);
        dropConnection();
    }

    void wrongKeyReleasesSomethingElse()
    {
        // No tag is stored, so a wrong key is not detected: it yields a different text.
        const QString value = QStringLiteral("Docs/secret.txt");
        const auto protectedValue = SensitiveValueFilter::protectValueWithIv(value, key('r'));
        const QString released =
            SensitiveValueFilter::releaseValue(protectedValue.first, key('s'), protectedValue.second);
        QVERIFY(released != value);
    }

    void keyOfWrongLengthIsRefused_data()
    {
        QTest::addColumn<QByteArray>("badKey");
        // The lengths cover nothing, too short and one byte too long. Each is reported as a
        // missing key, since only 32 bytes count as a key.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("16 bytes") << QByteArray(16, 'k');
        QTest::newRow("33 bytes") << QByteArray(33, 'k');
    }

    void keyOfWrongLengthIsRefused()
    {
        QFETCH(QByteArray, badKey);
        // Each entry point checks the key itself and names itself in the message. An expected
        // message that never appears fails the test.
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::protectValueWithIv: Missing key");
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure, SensitiveValueFilter::protectValueWithIv("a", badKey));
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::protectValue: Missing key");
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure,
                                 SensitiveValueFilter::protectValue("a", badKey, QByteArray(12, 'i')));
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::releaseValue: Missing key");
        // These 16 characters decode to the required 12 bytes, so the key is the only reason for
        // the refusal.
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure,
                                 SensitiveValueFilter::releaseValue("abcd", badKey, "AAAAAAAAAAAAAAAA"));
    }

    void ivOfWrongLengthIsRefused()
    {
        // Here the IV is passed as raw bytes, so the message has one length. releaseValue() gets
        // it as text and reports the decoded and the encoded length, 16 and 24.
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::protectValue: Expecting IV length: 12, was: 16");
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure,
                                 SensitiveValueFilter::protectValue("a", key('k'), QByteArray(16, 'i')));
        const QByteArray longIvText = QByteArray(16, 'i').toBase64(QByteArray::Base64UrlEncoding);
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::releaseValue: Expecting IV length: 12, was: 16 "
                                            "(original base64 encoded length was: 24)");
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure, SensitiveValueFilter::releaseValue("abcd", key('k'), longIvText));
    }

    void beforeLoginNothingCanBeProtected()
    {
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::protectValueWithIv: Missing key");
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure, m_filter->protect(QStringLiteral("a")));
        // Without a key the getter returns an empty array and does not throw. The refusal comes
        // from the length check when the key is used.
        QVERIFY(m_filter->getKey().isEmpty());
    }

    void pendingKeyIsUsedWithAWarning()
    {
        m_filter->generateKey();
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        const QByteArray pending = m_filter->getKey();
        QCOMPARE(pending.size(), 32);
        // protect() fetches its key through getKey(), so the warning appears once more.
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        const auto protectedValue = m_filter->protect(QStringLiteral("a/b"));
        QCOMPARE(SensitiveValueFilter::releaseValue(protectedValue.first, pending, protectedValue.second),
                 QStringLiteral("a/b"));
    }

    void generateKeyReplacesThePendingKey()
    {
        m_filter->generateKey();
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        const QByteArray first = m_filter->getKey();
        m_filter->generateKey();
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        // Only one key can be pending. The first is gone after the second call, along with the
        // means to read what was protected with it.
        QVERIFY(m_filter->getKey() != first);
    }

    void syncKeyStoresThePendingKey()
    {
        m_filter->generateKey();
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        const QByteArray pending = m_filter->getKey();
        const int userId = freshUserId();
        QVERIFY(m_filter->syncKey(userId));
        QCOMPARE(m_store.keys.value(userId), pending);
        // Set only now, after the expected warning has passed: from here on a dummy key warning
        // fails the test, which shows that the key now belongs to the user.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("dummy key")));
        QCOMPARE(m_filter->getKey(), pending);
        QCOMPARE(m_filter->getKey_migration(userId), pending);
        // Once synced, nothing is pending: a second sync only switches the user.
        const int writes = m_store.writes;
        QVERIFY(m_filter->syncKey(userId));
        QCOMPARE(m_store.writes, writes);
    }

    void syncKeyWithNothingPendingOnlySwitchesUser()
    {
        const int withKey = loggedInUser(key('u'));
        const int withoutKey = freshUserId();
        // The sync succeeds although this user has no key. Its result says that nothing went
        // wrong, not that a key is available.
        QVERIFY(m_filter->syncKey(withoutKey));
        QCOMPARE(m_store.writes, 0);
        QVERIFY(m_filter->getKey().isEmpty());
        // Keys are held per user, so switching back brings the first user's key without a new one
        // being made.
        QVERIFY(m_filter->syncKey(withKey));
        QCOMPARE(m_filter->getKey(), key('u'));
    }

    void keyRetrievalTestNeedsTheWholeKey_data()
    {
        QTest::addColumn<int>("readBackLength");
        QTest::addColumn<QByteArray>("readBackSuffix");
        QTest::addColumn<bool>("passes");
        QTest::newRow("whole key") << -1 << QByteArray() << true;
        QTest::newRow("empty read-back") << 0 << QByteArray() << false;
        QTest::newRow("short read-back") << 16 << QByteArray() << false;
        // One byte missing catches a comparison that stops at the end of the shorter key.
        QTest::newRow("one byte short") << 31 << QByteArray() << false;
        // 33 bytes whose first 32 are right catch a comparison that looks at the expected length
        // only.
        QTest::newRow("longer read-back") << -1 << QByteArray("x") << false;
    }

    void keyRetrievalTestNeedsTheWholeKey()
    {
        QFETCH(int, readBackLength);
        QFETCH(QByteArray, readBackSuffix);
        QFETCH(bool, passes);
        m_filter->generateKey();
        // The key is stored whole and only the reading is damaged, so the result rests on the
        // check after the write.
        m_store.readBackLength = readBackLength;
        m_store.readBackSuffix = readBackSuffix;
        const int userId = freshUserId();
        if (!passes) {
            QTest::ignoreMessage(QtCriticalMsg,
                                 qPrintable(QStringLiteral("SensitiveValueFilter::syncKey: Failed a key retrieval "
                                                           "test for UID: %1")
                                                .arg(userId)));
        }
        QCOMPARE(m_filter->syncKey(userId), passes);
        // The direct call must agree with the sync, which uses the same check.
        QCOMPARE(m_filter->testKeyRetrieval(userId), passes);
    }

    void keyRetrievalTestFailsOnDifferentBytes()
    {
        const int userId = loggedInUser(key('o'));
        // The filter still holds the old key while the store now has another of equal length, so
        // the bytes themselves have to be compared.
        m_store.keys.insert(userId, key('p'));
        QVERIFY(!m_filter->testKeyRetrieval(userId));
        m_store.keys.insert(userId, key('o'));
        QVERIFY(m_filter->testKeyRetrieval(userId));
    }

    void lostWriteFailsTheSync()
    {
        m_filter->generateKey();
        // The store raises no error in this case, so syncKey() can notice the loss only by reading
        // the key back.
        m_store.fault = FakeKeyStore::Fault::DropWrites;
        const int userId = freshUserId();
        QTest::ignoreMessage(QtCriticalMsg,
                             qPrintable(QStringLiteral("SensitiveValueFilter::syncKey: Failed a key retrieval test "
                                                       "for UID: %1")
                                            .arg(userId)));
        QVERIFY(!m_filter->syncKey(userId));
    }

    void credentialStoreFailureKeepsThePendingKey()
    {
        m_filter->generateKey();
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        const QByteArray pending = m_filter->getKey();
        m_store.fault = FakeKeyStore::Fault::ThrowKeychain;
        const int userId = freshUserId();
        // Keychain errors are logged with their code and text. Other exceptions are logged with
        // the user id alone, as the second half expects.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^SensitiveValueFilter::syncKey failed for UID: \\d+ "
                                                               "error: 7 locked collection$"));
        QVERIFY(!m_filter->syncKey(userId));
        // The warning shows that the key is still pending, so a later sync can try again with the
        // same key and values protected meanwhile stay readable.
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        QCOMPARE(m_filter->getKey(), pending);

        m_store.fault = FakeKeyStore::Fault::ThrowOther;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^SensitiveValueFilter::syncKey failed for UID: \\d+$"));
        QVERIFY(!m_filter->syncKey(userId));
    }

    void loadKeyTakesTheStoredKey()
    {
        const int userId = freshUserId();
        m_store.keys.insert(userId, key('l'));
        // A key is made pending first, to show that a successful load takes precedence over it.
        m_filter->generateKey();
        QVERIFY(m_filter->loadKey(userId));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("dummy key")));
        QCOMPARE(m_filter->getKey(), key('l'));
    }

    void failedLoadKeepsThePendingKey_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // Passed as an int because the enum is not registered as a type that test data can carry.
        QTest::addColumn<int>("fault");
        QTest::newRow("no key") << QByteArray() << int(FakeKeyStore::Fault::None);
        QTest::newRow("short key") << QByteArray(16, 's') << int(FakeKeyStore::Fault::None);
        QTest::newRow("keychain error") << key('k') << int(FakeKeyStore::Fault::ThrowKeychain);
        QTest::newRow("other error") << key('k') << int(FakeKeyStore::Fault::ThrowOther);
    }

    void failedLoadKeepsThePendingKey()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, fault);
        const int userId = freshUserId();
        // For an empty value no entry is made, so the store answers as for an unknown user.
        if (!stored.isEmpty()) {
            m_store.keys.insert(userId, stored);
        }
        m_store.fault = static_cast<FakeKeyStore::Fault>(fault);
        m_filter->generateKey();
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        const QByteArray pending = m_filter->getKey();
        // The three kinds of failure have their own messages. A missing or short key is logged
        // only as information, with its length of 0 or 16.
        switch (m_store.fault) {
        case FakeKeyStore::Fault::ThrowKeychain:
            QTest::ignoreMessage(QtCriticalMsg,
                                 "SensitiveValueFilter::pullKeyFromKeychain failed: 7 locked collection");
            break;
        case FakeKeyStore::Fault::ThrowOther:
            QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::pullKeyFromKeychain failed");
            break;
        default:
            QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("SensitiveValueFilter::pullKeyFromKeychain: "
                                                                      "key.length: %1 expected 32 - No key for user "
                                                                      "id: %2!")
                                                           .arg(stored.size())
                                                           .arg(userId)));
        }
        QVERIFY(!m_filter->loadKey(userId));
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        // The pending key must be unchanged, whichever way the load failed.
        QCOMPARE(m_filter->getKey(), pending);
    }

    void migrationKeyOfUnknownUserIsEmpty()
    {
        const int userId = freshUserId();
        QTest::ignoreMessage(
            QtCriticalMsg,
            qPrintable(QStringLiteral("SensitiveValueFilter::getKey_migration: No key for user id %1").arg(userId)));
        // An unknown user gives an empty key and a log entry, not an exception. The error surfaces
        // when the key is used.
        const QByteArray none = m_filter->getKey_migration(userId);
        QVERIFY(none.isEmpty());
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::protectValueWithIv: Missing key");
        QVERIFY_THROWS_EXCEPTION(CryptographyFailure, SensitiveValueFilter::protectValueWithIv("a", none));
    }

    void migrationMakesOneKeyPerUser()
    {
        const QList<int> users{freshUserId(), freshUserId(), freshUserId()};
        QVERIFY(m_filter->generateKeys_migration(users));
        QSet<QByteArray> distinct;
        for (int userId : users) {
            QCOMPARE(m_store.keys.value(userId).size(), 32);
            QCOMPARE(m_filter->getKey_migration(userId), m_store.keys.value(userId));
            distinct.insert(m_store.keys.value(userId));
        }
        // A set drops duplicates, so a size of 3 proves that no two users share a key.
        QCOMPARE(distinct.size(), 3);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("dummy key")));
        // Called only for its side effect: a warning here would mean that a key was left pending
        // after the migration.
        m_filter->getKey();
    }

    void migrationStopsAtTheFirstStoreFailure()
    {
        const QList<int> users{freshUserId(), freshUserId()};
        // The first user's key is stored and the second write throws. The run then ends without
        // undoing the first, as the checks below show.
        m_store.failAfterWrites = 1;
        QTest::ignoreMessage(QtCriticalMsg, "SensitiveValueFilter::generateKeys_migration failed: 5 store refused");
        QVERIFY(!m_filter->generateKeys_migration(users));
        QVERIFY(m_store.keys.contains(users.at(0)));
        QVERIFY(!m_store.keys.contains(users.at(1)));
        // The key that could not be stored stays pending.
        QTest::ignoreMessage(QtWarningMsg, "SensitiveValueFilter::getKey: Using a dummy key!");
        QCOMPARE(m_filter->getKey().size(), 32);
    }

    void migrationChecksEveryStoredKey()
    {
        // The writes appear to succeed, so only the retrieval test after them can make the
        // migration fail.
        m_store.fault = FakeKeyStore::Fault::DropWrites;
        QTest::ignoreMessage(QtCriticalMsg,
                             "SensitiveValueFilter::generateKeys_migration: Failed a key retrieval test");
        QVERIFY(!m_filter->generateKeys_migration({freshUserId()}));
    }

    void clearKeysZeroesTheTable()
    {
        const int userId = loggedInUser(key('c'));
        m_filter->clearKeys();
        // The bytes held in memory are overwritten but the entry keeps its length, so getKey()
        // does not return an empty array here.
        QCOMPARE(m_filter->getKey(), QByteArray(32, '\0'));
        // The credential store is not touched by the clearing, so a load brings the user's key
        // back.
        QVERIFY(m_filter->loadKey(userId));
        QCOMPARE(m_filter->getKey(), key('c'));
    }
};

// No display is needed for these tests. The generated moc code follows here because the test class
// exists only in this source file.
QTEST_GUILESS_MAIN(TestSensitiveValueFilter)
#include "tst_sensitivevaluefilter.moc"
