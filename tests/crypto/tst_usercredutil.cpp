/*
 * Drives UserCredUtil and then looks at what it left in the two copies of a document, the main one
 * in the platform's credential manager and the alternative one in the settings. The helpers reach
 * one copy at a time without going through UserCredUtil, so a test can delete, damage or age one
 * copy and see what the next call does with it. initTestCase() has to come first, because the
 * helpers take their entry names from ClientConfig. The tests share the same two entries, so
 * init() removes both before each test.
 */
#include <QtTest>

#include "ClientConfig.h"
#include "DeletePasswordJob.h"
#include "KeychainTestSupport.h"
#include "KeychainUtil.h"
#include "LogCapture.h"
#include "ReadPasswordJob.h"
#include "StoredStringCipher.h"
#include "TestClientConfig.h"
#include "UserCredUtil.h"
#include "WritePasswordJob.h"
#include "platform/CredentialPlatform.h"

#include <QProcess>

using SystemKeychain =
    KeychainUtil<QKeychain::WritePasswordJob, QKeychain::ReadPasswordJob, QKeychain::DeletePasswordJob>;

namespace {
// The same name is used in both stores. It is looked up at each call because the configuration is
// set up only in initTestCase(), long after file-level constants are initialised.
QString userKey()
{
    return ClientConfig::instance()->credentialListName();
}

// Entry of the document that setDatabaseKey() fills. It is separate from the user document, so
// equal ids in the two do not collide.
QString databaseKey()
{
    return ClientConfig::instance()->databaseCredentialListName();
}

// The alternative copies live in the settings of the internal application name.
QSettings altSettings()
{
    // QSettings cannot be copied, so the temporary has to be returned directly; a named local
    // would not compile. The name is passed as the organization, with no application name.
    return QSettings(ClientConfig::instance()->appNameInternal, QString());
}

// Asks the credential manager directly, since a read through UserCredUtil would itself restore a
// missing copy. Any failed read counts as absent, and the content is not looked at, so a corrupted
// copy still exists here.
bool mainCopyExists(const QString &key)
{
    ICredentialManager::Credential credential;
    return CredentialPlatform::credentialManager().read(key, credential).ok();
}

// Reads one copy and leaves the other alone, so nothing is repaired on the way. A copy that cannot
// be read comes back as a document made from the text "unreadable", for which isValid() is false;
// callers use that to tell a removed copy from a present one.
SecureSettings readCopy(const QString &key, bool alternative)
{
    KeychainData data;
    if (alternative) {
        // Declared before the job, so that it is destroyed after the job that runs on it.
        QSettings settings = altSettings();
        QKeychain::ReadPasswordJob job(ClientConfig::instance()->appNameInternal, true);
        runToEnd(job, key, &settings);
        data = job.keychainData();
        if (job.error() != 0)
            return SecureSettings::fromBytes(KeychainData{"unreadable", {}}, false);
    } else {
        ICredentialManager::Credential credential;
        if (!CredentialPlatform::credentialManager().read(key, credential).ok())
            return SecureSettings::fromBytes(KeychainData{"unreadable", {}}, false);
        data = {credential.blob, credential.attributes};
    }
    return SecureSettings::fromBytes(data, !alternative);
}

// Replaces one copy only, which lets a test give the two copies different contents and different
// ts values.
void writeCopy(const QString &key, const SecureSettings &document, bool alternative)
{
    QSettings settings = altSettings();
    QKeychain::WritePasswordJob job(ClientConfig::instance()->appNameInternal, alternative);
    // The byte form depends on whether the job's store takes attributes, so the job has to exist
    // before the document is turned into bytes.
    job.setKeychainData(SecureSettings::toBytes(document, job.supportsAttributes()));
    runToEnd(job, key, &settings);
    // A failing QVERIFY leaves only the function it stands in: the test is marked as failed, but
    // the caller goes on. The macro also needs a function that returns void.
    QVERIFY(job.error() == 0);
}

// Builds a document with a single PROD account whose password is "pw". The keys are taken over as
// given, so callers pass them already in stored form; ts decides which of two copies counts as
// newer.
SecureSettings documentWith(qint32 ts, const QString &account, const QMap<qint32, QString> &keys)
{
    SecureSettings document;
    document.ts = ts;
    // Server and account appear twice, as the map key and inside the credential, and have to
    // agree. The password goes in encrypted, as storePassword() would leave it.
    document.credentials.insert({"PROD", account}, UserCredential("PROD", account, encryptStoredString("pw"), ""));
    document.localKeys = keys;
    return document;
}

// Hex, because the value travels to the helper program in an environment variable, which holds
// text.
QByteArray deviceParametersHex()
{
    return DeviceInfo::current().parameters().toHex();
}
} // namespace

// The credential operations over the real two-copy store: the test session's Secret Service
// and the protected settings file.
class TestUserCredUtil : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Checked before anything else, because init() and the tests delete and overwrite keyring
        // entries.
        REQUIRE_PRIVATE_KEYRING();
        createTestClientConfig();
        loadTestDeviceParameters();
    }

    // Qt Test calls this before every test function and again before every data row. The results
    // of the removals are not checked, as there is often nothing to remove.
    void init()
    {
        SystemKeychain keychain(ClientConfig::instance()->appNameInternal);
        keychain.remove(userKey());
        keychain.remove(databaseKey());
        QSettings().clear();
    }

    // Storing and reading a password throw on an empty server or account, while reading a tandrel
    // value just returns an empty string. The messages are compared word for word.
    void emptyArgumentsAreRefused()
    {
        UserCredUtil credentials;
        try {
            credentials.retrievePassword(QString(), "alice");
            QFAIL("no exception");
        } catch (const std::invalid_argument &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("serverId empty"));
        }
        try {
            credentials.storePassword("PROD", QString(), "pw");
            QFAIL("no exception");
        } catch (const std::invalid_argument &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("accountName is empty"));
        }
        QCOMPARE(credentials.retrieveTandrelValue(QString(), "alice"), QString());
        // The refused store must not have created a document before it threw.
        QVERIFY(!mainCopyExists(userKey()));
    }

    // Alice gets only a password and bob only a tandrel value, so reading the other field of each
    // shows that storing one does not touch the other.
    void passwordAndTandrelValueRoundTrip()
    {
        UserCredUtil credentials;
        credentials.storePassword("PROD", "alice", "Pässwörd 1");
        credentials.storeTandrelValue("PROD", "bob", "TANDREL-VALUE");
        QCOMPARE(credentials.retrievePassword("PROD", "alice"), QStringLiteral("Pässwörd 1"));
        QCOMPARE(credentials.retrieveTandrelValue("PROD", "alice"), QString());
        QCOMPARE(credentials.retrievePassword("PROD", "bob"), QString());
        QCOMPARE(credentials.retrieveTandrelValue("PROD", "bob"), QStringLiteral("TANDREL-VALUE"));
        // Server names are matched with case: "prod" does not find the account stored under
        // "PROD".
        QCOMPARE(credentials.retrievePassword("prod", "alice"), QString());

        // Both copies hold the secrets in stored form only.
        for (const bool alternative : {false, true}) {
            const SecureSettings copy = readCopy(userKey(), alternative);
            QVERIFY(copy.isValid());
            const UserCredential alice = copy.credentials.value({"PROD", "alice"});
            // The same text always gives the same stored form, so the expected value can be
            // computed afresh instead of being decrypted from the copy.
            QCOMPARE(alice.pw(), encryptStoredString("Pässwörd 1"));
            QVERIFY(alice.tnrl().isEmpty());
            QVERIFY(!alice.biometric());
            QCOMPARE(copy.credentials.value({"PROD", "bob"}).pw(), QString());
        }
        credentials.clearPassword("PROD", "alice");
        QCOMPARE(credentials.retrievePassword("PROD", "alice"), QString());
        credentials.clearTandrelValue("PROD", "bob");
        QCOMPARE(credentials.retrieveTandrelValue("PROD", "bob"), QString());
    }

    // Clearing something that was never stored must not create a document as a side effect. init()
    // has removed both copies, so whatever is found here was written by these two calls.
    void clearingWithoutRecordWritesNothing()
    {
        UserCredUtil credentials;
        credentials.clearPassword("PROD", "nobody");
        credentials.clearTandrelValue("PROD", "nobody");
        QVERIFY(!mainCopyExists(userKey()));
        QVERIFY(!altSettings().contains(userKey()));
    }

    // Alice never had a password stored, so setBiometric() has to create her record itself.
    // Removing the account must take the mark with it, or biometricUser() would name an account
    // that no longer exists.
    void removeUserCredOfBiometricAccountClearsMarker()
    {
        UserCredUtil credentials;
        credentials.setBiometric("PROD", "alice", true);
        QVERIFY(credentials.biometricUser().active);
        credentials.removeUserCred("PROD", "alice");
        const BiometricUser user = credentials.biometricUser();
        QVERIFY(!user.active);
        QVERIFY(readCopy(userKey(), true).credentials.isEmpty());
    }

    // Removing an account while another one carries the biometric mark points the remembered login
    // at the marked one: after alice is removed, the settings name carol and have both save
    // options on.
    void removeUserCredWhileAnotherIsBiometricRemembersThatOne()
    {
        UserCredUtil credentials;
        credentials.storePassword("PROD", "alice", "a");
        credentials.setBiometric("PROD", "carol", true);
        credentials.removeUserCred("PROD", "alice");
        AppConfig *settings = ClientConfig::instance()->appConfig();
        QCOMPARE(settings->value("account/save_username", true).toBool(), true);
        QCOMPARE(settings->value("account/saved_username", true).toString(), QStringLiteral("carol"));
        QCOMPARE(settings->value("account/save_password", true).toBool(), true);
        QCOMPARE(credentials.retrievePassword("PROD", "alice"), QString());
        QVERIFY(credentials.biometricUser().active);
    }

    // At most one account carries the mark. Marking bob, who has no record yet, creates one and
    // takes the mark from alice, whose password has to survive the change.
    void setBiometricMovesTheMark()
    {
        UserCredUtil credentials;
        credentials.storePassword("PROD", "alice", "a");
        credentials.setBiometric("PROD", "alice", true);
        credentials.setBiometric("PROD", "bob", true);
        const BiometricUser user = credentials.biometricUser();
        QVERIFY(user.active);
        QCOMPARE(user.name, QStringLiteral("bob"));
        QCOMPARE(user.server, QStringLiteral("PROD"));
        const SecureSettings copy = readCopy(userKey(), false);
        QVERIFY(!copy.credentials.value({"PROD", "alice"}).biometric());
        QVERIFY(copy.credentials.value({"PROD", "bob"}).biometric());
        QCOMPARE(credentials.retrievePassword("PROD", "alice"), QStringLiteral("a"));
    }

    // Follows keys by id through storing, cleanup and removal. An id without a key gives an empty
    // array, not an exception.
    void encryptionKeysRoundTripAndCleanup()
    {
        UserCredUtil credentials;
        QCOMPARE(credentials.getEncryptionKey(3), QByteArray());
        const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
        for (const int id : {3, 5, 7})
            credentials.setEncryptionKey(id, key);
        QCOMPARE(credentials.getEncryptionKey(5), key);
        // An encryption key is kept as the encrypted text of its hex digits, here 64 of them for
        // 32 bytes. Database keys use another encoding, see databaseKeysRoundTrip().
        QCOMPARE(decryptStoredString(readCopy(userKey(), true).localKeys.value(5)), QString::fromLatin1(key.toHex()));

        LogCapture log;
        // An empty list does not mean that no key is in use: the call gives up and keeps them all,
        // since obeying it would wipe every key.
        credentials.cleanupEncryptionKeys({});
        QVERIFY(log.contains("UserCredUtil::cleanupEncryptionKeys: empty list, aborting!"));
        QCOMPARE(credentials.getEncryptionKey(3), key);
        // The list names the keys to keep. Of 3, 5 and 7 only 5 stays, and each removed id is
        // logged.
        credentials.cleanupEncryptionKeys({5});
        QVERIFY(log.contains("UserCredUtil::cleanupEncryptionKeys removing unused ssid: 3"));
        QVERIFY(log.contains("UserCredUtil::cleanupEncryptionKeys removing unused ssid: 7"));
        QCOMPARE(readCopy(userKey(), false).localKeys.keys(), QList<qint32>{5});
        credentials.removeEncryptionKey(5);
        QCOMPARE(credentials.getEncryptionKey(5), QByteArray());
        // Removing an id that is already gone is no error; it only leaves a log line.
        credentials.removeEncryptionKey(5);
        QVERIFY(log.contains("UserCredUtil::removeEncryptionKey ssId not found"));
    }

    void databaseKeysRoundTrip()
    {
        UserCredUtil credentials;
        QCOMPARE(credentials.getDatabaseKey(9), QByteArray());
        // Starts with fb ff 00 because these bytes tell the two Base64 alphabets apart: their
        // 6-bit groups are 62, 63, 60 and 0, which is "-_8A" in the URL-safe alphabet but "+/8A"
        // in the standard one.
        const QByteArray key = QByteArray::fromHex("fbff00112233445566778899aabbccddeeff00112233445566778899aabbccdd");
        credentials.setDatabaseKey(9, key);
        QCOMPARE(credentials.getDatabaseKey(9), key);
        const QString encoded = decryptStoredString(readCopy(databaseKey(), false).localKeys.value(9));
        // 32 bytes make ten groups of three and a rest of two, so 11 * 4 = 44 characters, the last
        // of them a single "=".
        QCOMPARE(encoded.size(), 44);
        QVERIFY(encoded.endsWith("=") && !encoded.endsWith("=="));
        QVERIFY(encoded.startsWith("-_8"));
        // The user document is a separate entry.
        QCOMPARE(credentials.getEncryptionKey(9), QByteArray());
        credentials.removeDatabaseKey(9);
        QCOMPARE(credentials.getDatabaseKey(9), QByteArray());
    }

    // What is left in each document after the removal of the last account, and which documents stay.
    void emptyDocumentsAreRemovedAndTheOthersKept_data()
    {
        // Each row names what is put back after both documents were emptied. An account, a safe's
        // key and the biometric mark all live in the user document, so each of them keeps that one
        // and lets the database document go.
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("userDocumentKept");
        QTest::addColumn<bool>("databaseDocumentKept");
        QTest::newRow("nothing") << "" << false << false;
        QTest::newRow("an account") << "account" << true << false;
        QTest::newRow("a safe's key") << "safe key" << true << false;
        QTest::newRow("the biometric mark") << "biometric" << true << false;
        QTest::newRow("a database key") << "database key" << false << true;
    }

    // Taking out the last entry leaves an empty document behind in both stores; only
    // removeEmptyDocuments() deletes it, and only where nothing is left inside.
    void emptyDocumentsAreRemovedAndTheOthersKept()
    {
        QFETCH(QString, left);
        QFETCH(bool, userDocumentKept);
        QFETCH(bool, databaseDocumentKept);
        UserCredUtil credentials;
        const QByteArray key(32, 'k');
        // Both documents held something once and were emptied again.
        credentials.storePassword("PROD", "alice", "pw");
        credentials.setEncryptionKey(4, key);
        credentials.setDatabaseKey(2, key);
        credentials.removeUserCred("PROD", "alice");
        credentials.removeEncryptionKey(4);
        credentials.removeDatabaseKey(2);
        if (left == "account")
            credentials.storePassword("PROD", "bob", "pw");
        else if (left == "safe key")
            credentials.setEncryptionKey(5, key);
        else if (left == "biometric")
            credentials.setBiometric("PROD", "bob", true);
        else if (left == "database key")
            credentials.setDatabaseKey(3, key);
        // Both documents must still exist here, or the removal below would have nothing to prove.
        QVERIFY(mainCopyExists(userKey()));
        QVERIFY(mainCopyExists(databaseKey()));

        // The result is the number of documents removed, not of copies: 2 when nothing was left, 1
        // in every other row.
        QCOMPARE(credentials.removeEmptyDocuments(), int(!userDocumentKept) + int(!databaseDocumentKept));
        QCOMPARE(mainCopyExists(userKey()), userDocumentKept);
        QCOMPARE(readCopy(userKey(), true).isValid(), userDocumentKept);
        QCOMPARE(mainCopyExists(databaseKey()), databaseDocumentKept);
        QCOMPARE(readCopy(databaseKey(), true).isValid(), databaseDocumentKept);
        // What was left is still there.
        if (left == "account")
            QCOMPARE(credentials.retrievePassword("PROD", "bob"), QStringLiteral("pw"));
        else if (left == "safe key")
            QCOMPARE(credentials.getEncryptionKey(5), key);
        else if (left == "biometric")
            QCOMPARE(credentials.biometricUser().name, QStringLiteral("bob"));
        else if (left == "database key")
            QCOMPARE(credentials.getDatabaseKey(3), key);
    }

    // The two-copy rules on the real keyring and settings file.
    void oneCopyDeletedIsRepaired_data()
    {
        QTest::addColumn<bool>("deleteAlternative");
        QTest::newRow("main deleted") << false;
        QTest::newRow("alternative deleted") << true;
    }
    // A plain read is enough to restore a deleted copy: retrievePassword() answers from the
    // remaining one and writes the missing one back, with no store in between.
    void oneCopyDeletedIsRepaired()
    {
        QFETCH(bool, deleteAlternative);
        UserCredUtil credentials;
        credentials.storePassword("PROD", "alice", "pw-a");
        credentials.setEncryptionKey(4, QByteArray(32, '\x04'));
        if (deleteAlternative)
            altSettings().remove(userKey());
        else
            QVERIFY(CredentialPlatform::credentialManager().remove(userKey()).ok());
        QCOMPARE(credentials.retrievePassword("PROD", "alice"), QStringLiteral("pw-a"));
        const SecureSettings repaired = readCopy(userKey(), deleteAlternative);
        QVERIFY(repaired.isValid());
        QVERIFY(repaired.credentials.contains({"PROD", "alice"}));
        // The repair brings back the whole document, not just the account that was asked for.
        QCOMPARE(repaired.localKeys.size(), 1);
        QCOMPARE(credentials.getEncryptionKey(4), QByteArray(32, '\x04'));
    }

    void corruptedCopyIsReplacedFromTheOther_data()
    {
        QTest::addColumn<bool>("corruptAlternative");
        QTest::newRow("main corrupted") << false;
        QTest::newRow("alternative corrupted") << true;
    }
    void corruptedCopyIsReplacedFromTheOther()
    {
        QFETCH(bool, corruptAlternative);
        UserCredUtil credentials;
        credentials.storePassword("PROD", "alice", "pw-a");
        // Each store gets damage of its own kind: bytes that are no protected blob for the
        // alternative copy, JSON that breaks off after its first name for the main one.
        if (corruptAlternative)
            altSettings().setValue(userKey(), QByteArray("\x01garbage-that-is-no-protected-blob"));
        else
            QVERIFY(CredentialPlatform::credentialManager().write(userKey(), {"{\"uclist\":", {}}).ok());
        // With one valid copy left, the read succeeds and overwrites the corrupted one. When the
        // other copy is missing instead, the damaged one has to stay, see
        // missingBesideCorruptedIsAnErrorAndKeepsTheCopy().
        QCOMPARE(credentials.retrievePassword("PROD", "alice"), QStringLiteral("pw-a"));
        QVERIFY(readCopy(userKey(), corruptAlternative).isValid());
        QVERIFY(readCopy(userKey(), corruptAlternative).credentials.contains({"PROD", "alice"}));
    }

    void olderCopyIsUpdatedAndKeepsItsKeys_data()
    {
        QTest::addColumn<bool>("alternativeOlder");
        QTest::newRow("alternative older") << true;
        QTest::newRow("main older") << false;
    }
    void olderCopyIsUpdatedAndKeepsItsKeys()
    {
        QFETCH(bool, alternativeOlder);
        // The copies share neither account nor key: ts 1000 holds "old" and key 1, ts 2000 holds
        // "new" and key 2. Whatever the merged document contains can therefore be traced to one of
        // them.
        writeCopy(userKey(), documentWith(1000, "old", {{1, encryptStoredString("aa")}}), alternativeOlder);
        writeCopy(userKey(), documentWith(2000, "new", {{2, encryptStoredString("bb")}}), !alternativeOlder);
        UserCredUtil credentials;
        QCOMPARE(credentials.retrievePassword("PROD", "new"), QStringLiteral("pw"));
        // Accounts come from the newer copy alone, so one that is found only in the older copy is
        // gone.
        QCOMPARE(credentials.retrievePassword("PROD", "old"), QString());
        const SecureSettings updated = readCopy(userKey(), alternativeOlder);
        QCOMPARE(updated.ts, 2000);
        QVERIFY(updated.credentials.contains({"PROD", "new"}));
        // Keys are united instead of replaced: 1 from the older copy and 2 from the newer one. The
        // map returns its ids in ascending order, so the lists can be compared directly.
        QCOMPARE(updated.localKeys.keys(), (QList<qint32>{1, 2}));
        QCOMPARE(credentials.getEncryptionKey(1), QByteArray::fromHex("aa"));
    }

    // A missing copy beside an unreadable one: no store may replace the unreadable copy.
    void missingBesideCorruptedIsAnErrorAndKeepsTheCopy()
    {
        UserCredUtil credentials;
        credentials.storePassword("PROD", "alice", "pw-a");
        QVERIFY(CredentialPlatform::credentialManager().remove(userKey()).ok());
        // The first 40 bytes of the real blob, so the copy is cut short rather than absent.
        const QByteArray damaged = altSettings().value(userKey()).toByteArray().left(40);
        altSettings().setValue(userKey(), damaged);
        // With no readable copy the store cannot know what else the document held, so it has to
        // throw instead of starting a new one with bob alone.
        QVERIFY_THROWS_EXCEPTION(KeychainException, credentials.storePassword("PROD", "bob", "pw-b"));
        QCOMPARE(altSettings().value(userKey()).toByteArray(), damaged);
        QVERIFY(!mainCopyExists(userKey()));
    }

    // Storing and loading run in two separate processes, so nothing kept in memory can stand in
    // for what was written. At the end this process reads the same password as a third reader.
    void keysSurviveARestartOfTheProcess()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Gives both child processes the device parameters that this process uses.
        environment.insert("KELVARA_TEST_DEVICE_PARAMETERS", QString::fromLatin1(deviceParametersHex()));
        const QString keyHex = QStringLiteral("5a").repeated(32);
        QProcess store;
        store.setProcessEnvironment(environment);
        store.start(CREDENTIAL_STORE_TOOL, {"store", "PROD", "dora", "Dora's secret", "11", keyHex});
        QVERIFY(store.waitForFinished(60000));
        QCOMPARE(store.exitCode(), 0);
        QProcess load;
        load.setProcessEnvironment(environment);
        load.start(CREDENTIAL_STORE_TOOL, {"load", "PROD", "dora", "11"});
        QVERIFY(load.waitForFinished(60000));
        QCOMPARE(load.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(load.readAllStandardOutput()), "Dora's secret\n" + keyHex + "\n");
        UserCredUtil credentials;
        QCOMPARE(credentials.retrievePassword("PROD", "dora"), QStringLiteral("Dora's secret"));
    }

    void noSecretReachesTheLog()
    {
        LogCapture log;
        const QString password = QStringLiteral("Correct-Horse-77");
        const QString tandrel = QStringLiteral("TND-4242-XYZ");
        const QByteArray key = QByteArray::fromHex("c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00");
        UserCredUtil credentials;
        credentials.storePassword("PROD", "erin", password);
        credentials.storeTandrelValue("PROD", "erin", tandrel);
        credentials.setEncryptionKey(21, key);
        credentials.setDatabaseKey(22, key);
        credentials.retrievePassword("PROD", "erin");
        credentials.retrieveTandrelValue("PROD", "erin");
        credentials.getEncryptionKey(21);
        credentials.getDatabaseKey(22);
        // With the main copy gone, the next read takes the repair path, whose log lines are then
        // searched as well.
        QVERIFY(CredentialPlatform::credentialManager().remove(userKey()).ok());
        credentials.retrievePassword("PROD", "erin");
        // Without this an empty log would pass the search for secrets.
        QVERIFY(log.lines().size() > 10);
        // Password and tandrel value are looked for in plain and in stored form, the key as hex,
        // as Base64 and as the stored form of its hex digits.
        for (const QString &secret :
             {password, tandrel, QString::fromLatin1(key.toHex()), QString::fromLatin1(key.toBase64()),
              encryptStoredString(password), encryptStoredString(tandrel), encryptStoredString(key.toHex())})
            QVERIFY2(!log.mentions(secret), qPrintable(secret));
        QVERIFY(log.contains("UserCredUtil::storePassword: server:"));
    }
};

// Starts a QCoreApplication without the GUI part, so the tests need no display.
QTEST_GUILESS_MAIN(TestUserCredUtil)
#include "tst_usercredutil.moc"
