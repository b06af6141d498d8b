/*
 * Exercises SyncSetting as a record without a database: defaults, key handling, derived folder
 * paths, and the verdicts isReadableAndValid, isAccessible and hasProblem. healthySetting returns
 * a record that passes these checks, and tests then spoil one property to see which verdicts
 * change. The folder checks look at real directories that initTestCase creates in a temporary
 * folder. The lock tests rely on a record taking the policy that LockPolicy holds when the record
 * is made, so they install a policy, make records and put the previous policy back.
 */
#include <QtTest>

#include "ILockPolicy.h"
#include "LockPolicy.h"
#include "SyncSetting.h"

#include <QTemporaryDir>

namespace {

// Locks the private safe only, as an edition with a private-space lock does while it is locked.
class PrivateLockedPolicy : public ILockPolicy
{
public:
    // Looks at the safe type at the moment of asking, so a type set after the record was made
    // still counts.
    bool isSafeLocked(const SyncSetting &setting) const override
    {
        return setting.safeType() == QLatin1String("PRIVATE");
    }
    bool isPrivateSpaceLocked() const override { return true; }
};

QString expiryText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Worked out at program start from the current date, so it lies in the future whenever the tests
// run.
const QString nextYear = expiryText(QDateTime::currentDateTime().addYears(1));
const QString longAgo = QStringLiteral("2000-01-01 00:00:00");

} // namespace

class TestSyncSetting : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // A readable, unexpired, unencrypted pair whose local and storage folders both exist.
    SyncSetting healthySetting() const
    {
        SyncSetting setting(7);
        // Also derives the storage folder, .Projects-encrypted beside Projects, which matters once
        // the setting is encrypted.
        setting.setLocalDir(m_dir.filePath(QStringLiteral("Projects")));
        setting.setAccess(QStringLiteral("rw"));
        setting.setExpiryDate(nextYear);
        setting.setSafeType(QStringLiteral("TEAMSAFE"));
        return setting;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Projects")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral(".Projects-encrypted")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Plain")));
    }

    void freshRecordHasDefaults()
    {
        const SyncSetting setting;
        QVERIFY(setting.isNew());
        QCOMPARE(setting.id(), 0);
        QVERIFY(setting.safeId().isEmpty());
        QVERIFY(setting.lastSync().isNull());
        QVERIFY(setting.expiryDate().isNull());
        QCOMPARE(setting.encryption(), 0);
        QVERIFY(setting.aesKey().isEmpty());
        QVERIFY(!setting.isEncrypted());
        // Encryption 0 calls for a key of size 0, so the empty key is the right one here.
        QVERIFY(setting.hasValidAESKey());
        QVERIFY(!setting.isLocked());
        QCOMPARE(setting.localSize(), 0);
        QVERIFY(!setting.isQuotaExceeded());
        QVERIFY(!setting.ivListWarningShown());
        QVERIFY(!SyncSetting(5).isNew());
    }

    void travelsThroughQVariant()
    {
        SyncSetting setting = healthySetting();
        // Creates a random key, so finding the same key after the round trip shows that the
        // contents came through and not a default record.
        setting.setEncryption(2);
        const QVariant wrapped = QVariant::fromValue(QList<SyncSetting>{setting});
        QVERIFY(QMetaType::fromName("SyncSetting").isValid());
        QVERIFY(QMetaType::fromName("QList<SyncSetting>").isValid());
        const QList<SyncSetting> unwrapped = wrapped.value<QList<SyncSetting>>();
        QCOMPARE(unwrapped.size(), 1);
        QCOMPARE(unwrapped.first().id(), 7);
        QCOMPARE(unwrapped.first().aesKey(), setting.aesKey());
    }

    void keySizes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("keySize");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("AES-128-CTR") << 1 << 16;
        QTest::newRow("AES-256-CTR") << 2 << 32;
        QTest::newRow("AES-256-CBC") << 3 << 32;
        QTest::newRow("AES-256-GCM") << 4 << 32;
        // Unknown kinds are kept as given and count as encrypted, but they get an empty key, which
        // hasValidAESKey accepts.
        QTest::newRow("unknown above") << 5 << 0;
        QTest::newRow("unknown below") << -1 << 0;
    }

    void keySizes()
    {
        QFETCH(int, kind);
        QFETCH(int, keySize);
        SyncSetting setting;
        // setEncryption creates a key of the matching size at once, unlike setEncryptionValue,
        // which leaves the key empty.
        setting.setEncryption(kind);
        QCOMPARE(setting.encryption(), kind);
        QCOMPARE(setting.aesKey().size(), keySize);
        QVERIFY(setting.hasValidAESKey());
        QCOMPARE(setting.isEncrypted(), kind != 0);
    }

    void freshKeysAreRandom()
    {
        SyncSetting a;
        SyncSetting b;
        a.setEncryption(2);
        b.setEncryption(2);
        QVERIFY(a.aesKey() != b.aesKey());
    }

    void wrongKeySizeIsLoggedAndKept()
    {
        SyncSetting setting;
        setting.setSafeName(QStringLiteral("Projects"));
        setting.setSafeId(QStringLiteral("safe-1"));
        // Sets the kind without making a key, so that setAESKey can supply one. Kind 2 needs 32
        // bytes, so the 16 given below are the wrong size; the message states the size in bits, 16
        // * 8 = 128.
        setting.setEncryptionValue(2);
        QVERIFY(setting.aesKey().isEmpty());
        const QByteArray shortKey(16, 'k');
        QTest::ignoreMessage(
            QtCriticalMsg,
            "SyncSetting::setAESKey: loaded encryption key of wrong size for safe Projects (safe-1): 128");
        setting.setAESKey(shortKey);
        // The key is kept despite its size, so hasValidAESKey is the way for a caller to find out.
        QCOMPARE(setting.aesKey(), shortKey);
        QVERIFY(!setting.hasValidAESKey());

        SyncSetting kindOne;
        kindOne.setEncryptionValue(1);
        // This record has no safe name or id, so the pattern passes over that part and checks the
        // size at the end, 32 * 8 = 256.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("wrong size .*: 256$"));
        kindOne.setAESKey(QByteArray(32, 'k'));
        QVERIFY(!kindOne.hasValidAESKey());
    }

    void localDirDerivesStorageFolder()
    {
        SyncSetting setting;
        setting.setLocalDir(QStringLiteral("/data/Projects/"));
        // The local path keeps its trailing slash as given. The storage path is derived from it
        // and is cleared together with it.
        QCOMPARE(setting.localDir(), QStringLiteral("/data/Projects/"));
        QCOMPARE(setting.encryptedLocalDir(), QStringLiteral("/data/.Projects-encrypted/"));
        setting.setLocalDir(QString());
        QVERIFY(setting.encryptedLocalDir().isEmpty());
    }

    void makeEncryptedDirPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "/data/Projects"
                                << "/data/.Projects-encrypted/";
        QTest::newRow("trailing separator") << "/data/Projects/"
                                            << "/data/.Projects-encrypted/";
        // Once one slash is removed, "/data/Projects/" is left. Its last part is empty, so dot and
        // suffix enclose nothing and the folder lands inside Projects.
        QTest::newRow("only one separator removed") << "/data/Projects//"
                                                    << "/data/Projects/.-encrypted/";
        QTest::newRow("bare name") << "Projects"
                                   << ".Projects-encrypted/";
        QTest::newRow("top level") << "/Projects"
                                   << "/.Projects-encrypted/";
    }

    void makeEncryptedDirPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(SyncSetting::makeEncryptedDirPath(path), expected);
    }

    void healthySettingIsUsable()
    {
        const SyncSetting setting = healthySetting();
        QVERIFY(setting.isLocalDirReadable());
        QVERIFY(setting.isReadableAndValid());
        QVERIFY(setting.isAccessible());
        QVERIFY(!setting.hasProblem());
    }

    void readingNeedsLowerCaseR()
    {
        SyncSetting setting = healthySetting();
        // The check for the read right is case-sensitive. A missing right makes the setting
        // inaccessible but is not reported as a problem, whereas a past expiry date is.
        setting.setAccess(QStringLiteral("RW"));
        QVERIFY(!setting.isReadableAndValid());
        QVERIFY(!setting.isAccessible());
        QVERIFY(!setting.hasProblem());
    }

    void expiryDecides_data()
    {
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<bool>("valid");
        QTest::newRow("future") << nextYear << true;
        QTest::newRow("past") << longAgo << false;
        // Text that gives no valid date counts like a past date, so missing or broken data does
        // not make a setting valid.
        QTest::newRow("unparsable") << "soon" << false;
        QTest::newRow("empty") << "" << false;
    }

    void expiryDecides()
    {
        QFETCH(QString, expiry);
        QFETCH(bool, valid);
        SyncSetting setting = healthySetting();
        setting.setExpiryDate(expiry);
        QCOMPARE(setting.isReadableAndValid(), valid);
        QCOMPARE(setting.isAccessible(), valid);
        QCOMPARE(setting.hasProblem(), !valid);
    }

    void deletedSafeHasProblem()
    {
        SyncSetting setting = healthySetting();
        // Folder, rights and expiry stay healthy, so the remote state alone causes both results.
        setting.setRemoteState(SyncSetting::RemoteDeleted);
        QVERIFY(setting.hasProblem());
        QVERIFY(!setting.isAccessible());
    }

    void missingLocalFolderHasProblem()
    {
        SyncSetting setting = healthySetting();
        setting.setLocalDir(m_dir.filePath(QStringLiteral("Missing")));
        QVERIFY(!setting.isLocalDirReadable());
        QVERIFY(!setting.isReadableAndValid());
        QVERIFY(setting.hasProblem());
    }

    void encryptedSettingLooksAtStorageFolder()
    {
        // "Plain" has no storage folder beside it: fine unencrypted, a problem once encrypted.
        SyncSetting setting = healthySetting();
        setting.setLocalDir(m_dir.filePath(QStringLiteral("Plain")));
        QVERIFY(!setting.hasProblem());
        // Switching encryption on does not create .Plain-encrypted, so the same setting turns into
        // one with a problem. The second setting below passes because initTestCase made
        // .Projects-encrypted.
        setting.setEncryption(2);
        QVERIFY(!setting.isEncryptedLocalDirReadable());
        QVERIFY(setting.hasProblem());

        SyncSetting withStorage = healthySetting();
        withStorage.setEncryption(2);
        QVERIFY(withStorage.isEncryptedLocalDirReadable());
        QVERIFY(!withStorage.hasProblem());
    }

    void lockPolicyLocksOnlyPrivateSafe()
    {
        // Has to outlive the records made below, which go on asking it after the previous policy
        // is back. Being declared first, it is destroyed last.
        PrivateLockedPolicy policy;
        ILockPolicy *previous = LockPolicy::current();
        LockPolicy::install(&policy);
        SyncSetting privateSafe = healthySetting();
        privateSafe.setSafeType(QStringLiteral("PRIVATE"));
        SyncSetting teamSafe = healthySetting();
        // Put back before the first check, because a failing QVERIFY leaves the function and
        // LockPolicy would keep pointing to a destroyed local object.
        LockPolicy::install(previous);

        QVERIFY(privateSafe.isLocked());
        QVERIFY(!privateSafe.isAccessible());
        QVERIFY(!teamSafe.isLocked());
        QVERIFY(teamSafe.isAccessible());
        // Copies share the policy they were made with.
        const SyncSetting copy = privateSafe;
        QVERIFY(copy.isLocked());
    }

    void recordWithoutPolicyCountsAsLocked()
    {
        ILockPolicy *previous = LockPolicy::current();
        // A record made now has no policy, and installing the previous one afterwards does not
        // reach it. isLocked then logs a critical message and answers true, so a missing policy
        // blocks access instead of opening it.
        LockPolicy::install(nullptr);
        const SyncSetting setting = healthySetting();
        LockPolicy::install(previous);
        QTest::ignoreMessage(QtCriticalMsg, "Lock policy is not set! Considering SyncSetting to be locked.");
        QVERIFY(setting.isLocked());
    }

    void displayRemotePath_data()
    {
        QTest::addColumn<QString>("remoteDir");
        QTest::addColumn<QString>("expected");
        // The root and an empty path add nothing, so no slash trails the name. A deeper path
        // brings its own leading slash and is appended as it is: "Projects" and "/2024/Offers"
        // give "Projects/2024/Offers".
        QTest::newRow("root") << "/"
                              << "Projects";
        QTest::newRow("empty") << ""
                               << "Projects";
        QTest::newRow("folder") << "/2024/Offers"
                                << "Projects/2024/Offers";
    }

    void displayRemotePath()
    {
        QFETCH(QString, remoteDir);
        QFETCH(QString, expected);
        SyncSetting setting;
        setting.setDisplaySafeName(QStringLiteral("Projects"));
        setting.setRemoteDir(remoteDir);
        QCOMPARE(setting.displayRemotePath(), expected);
    }

    void roleTypeText_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "Administrator";
        QTest::newRow("2") << 2 << "Editor";
        QTest::newRow("3") << 3 << "Restricted Viewer";
        QTest::newRow("4") << 4 << "Viewer";
        QTest::newRow("5") << 5 << "Archivist";
        QTest::newRow("6") << 6 << "Updater";
        // Named roles run from 1 to 6. Their neighbours 0 and 7 and a negative number give an
        // empty text instead of a wrong name.
        QTest::newRow("0") << 0 << "";
        QTest::newRow("7") << 7 << "";
        QTest::newRow("-1") << -1 << "";
    }

    void roleTypeText()
    {
        QFETCH(int, role);
        QFETCH(QString, text);
        SyncSetting setting;
        setting.setRoleType(role);
        QCOMPARE(setting.roleTypeText(), text);
    }
};

QTEST_GUILESS_MAIN(TestSyncSetting)
#include "tst_syncsetting.moc"
