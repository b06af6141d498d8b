/*
 * Checks what ClientConfig reports for trees filled in memory or loaded from the built-in
 * resources. Tests that expect real brand data go through loadBuiltIn, while the others write just
 * the keys they depend on and then build a local ClientConfig on that tree. The settings store is
 * cleared before each run, so stored values do not carry over between cases. The process-wide
 * object is created through ClientConfig::create only in the last test, which first expects that
 * none exists.
 */
#include <QtTest>

#include "TestSettingsStore.h"

#include "ClientConfig.h"
#include "ConfigManager.h"

#include <QSettings>
#include <QStandardPaths>

class TestClientConfig : public QObject
{
    Q_OBJECT
private:
    // The tree as the program entry builds it before ClientConfig exists.
    static void loadBuiltIn(ConfigManager &config)
    {
        // The ":/" prefix names a file compiled into the program through the Qt resource system,
        // so no file on disk is needed.
        config.load(QStringLiteral(":/config.json"));
        // The core file gets a tree of its own because both files hold a "brand" group, and
        // loading a second file into one tree replaces a whole top-level group. Only the version
        // is carried over, under "core/appVersion".
        ConfigManager core;
        core.load(QStringLiteral(":/core.json"));
        config.writeString(QStringLiteral("core/appVersion"), core.readString(QStringLiteral("brand/appVersion")));
    }

private slots:
    // Runs once before the first test, so the store has its name before init clears it.
    void initTestCase() { nameSettingsStore(); }

    // QtTest calls this before each test function and before each row of a data table. A value
    // stored by one row, such as "app/decrypt_when_offline", is therefore gone for the next.
    void init() { clearSettingsStore(); }

    void readsBuiltInBrandValues()
    {
        ConfigManager tree;
        loadBuiltIn(tree);
        const ClientConfig config(&tree);
        // ClientConfig keeps a pointer to the caller's tree, not a copy. The tree must outlive it,
        // which declaring the tree first ensures, as locals are destroyed in reverse order.
        QCOMPARE(config.config, &tree);
        QCOMPARE(config.appName, QStringLiteral("Kelvara desktop app"));
        QCOMPARE(config.appNameInternal, QStringLiteral("kelvara"));
        QCOMPARE(config.domainReverse, QStringLiteral("example.halvorn"));
        QCOMPARE(config.appVersion, QStringLiteral("2.25.1"));
        QCOMPARE(config.coreAppVersion, QStringLiteral("2.25.1"));
        QCOMPARE(config.localSyncDirName, QStringLiteral("Kelvara"));
        QCOMPARE(config.apiVersion, 1);
        QCOMPARE(config.brand, QStringLiteral("halvorn"));
        QCOMPARE(config.devstage, QStringLiteral("RC1"));
        QCOMPARE(config.orgNameShort, QStringLiteral("Halvorn"));
        QCOMPARE(config.executable, QStringLiteral("Kelvara"));
        QCOMPARE(config.crashReportEmail, QStringLiteral("crashreports@kelvara.example"));
        QVERIFY(config.appConfig() != nullptr);

        QVERIFY(config.isHalvornBrand());
        QVERIFY(!config.isBriselBrand());
        QVERIFY(!config.isVrkBrand());

        QVERIFY(config.isEncryptionEnabled());
        QVERIFY(config.isStatusEnabled());
        QVERIFY(config.isDeepLinksEnabled());
        QVERIFY(config.isDarkModeEnabled());
        QVERIFY(!config.isForceEncryption());
        QVERIFY(config.disabledWizardPages().isEmpty());
        QCOMPARE(ClientConfig::maxFileNameSize(), 128);
        QCOMPARE(ClientConfig::maxDirNameSize(), 128);
        QVERIFY(!config.decryptWhenOffline());
    }

    void missingBrandValuesUseDefaults()
    {
        ConfigManager tree;
        // One key is enough for the "brand" group to exist, so the brand reads below miss a leaf.
        // The "feature" group is absent altogether, and a switch read from it is off.
        tree.writeString(QStringLiteral("brand/appNameInternal"), QStringLiteral("x"));
        const ClientConfig config(&tree);
        QCOMPARE(config.apiVersion, 0);
        // The report address has a default text of its own, while other missing strings come out
        // empty and a missing number is 0.
        QCOMPARE(config.crashReportEmail, QStringLiteral("support@kelvara.example"));
        QCOMPARE(config.appName, QString());
        QCOMPARE(config.coreAppVersion, QString());
        QVERIFY(!config.isEncryptionEnabled());
        QVERIFY(!config.isHalvornBrand());
    }

    void editionKeysCompareExactly_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<bool>("brisel");
        QTest::addColumn<bool>("halvorn");
        QTest::addColumn<bool>("vrk");
        QTest::newRow("bank") << "brisel" << true << false << false;
        // The comparison is case-sensitive: a single capital letter makes all three checks answer
        // no.
        QTest::newRow("bank, other case") << "Brisel" << false << false << false;
        QTest::newRow("maker") << "halvorn" << false << true << false;
        QTest::newRow("third") << "vrk" << false << false << true;
        // The brand text is not trimmed, so a trailing space also prevents a match.
        QTest::newRow("padded") << "vrk " << false << false << false;
    }

    void editionKeysCompareExactly()
    {
        QFETCH(QString, brand);
        ConfigManager tree;
        tree.writeString(QStringLiteral("brand/brand"), brand);
        const ClientConfig config(&tree);
        QTEST(config.isBriselBrand(), "brisel");
        QTEST(config.isHalvornBrand(), "halvorn");
        QTEST(config.isVrkBrand(), "vrk");
    }

    void featureSwitchesReadTheTreeEachTime()
    {
        ConfigManager tree;
        loadBuiltIn(tree);
        const ClientConfig config(&tree);
        // This write comes after config was built, and the next call still sees it: switches are
        // looked up in the shared tree and not remembered.
        tree.writeBool(QStringLiteral("feature/forceEncryption"), true);
        QVERIFY(config.isForceEncryption());
        // A switch copied from the settings store as a string reads as off.
        tree.writeString(QStringLiteral("feature/darkMode"), QStringLiteral("true"));
        QVERIFY(!config.isDarkModeEnabled());
        // Each entry is converted to int in its place: 2 stays 2, "x" is no number and becomes 0,
        // and 5.0 becomes 5. A bad entry is not dropped, so the list keeps its length.
        tree.writeValue(QStringLiteral("feature/disabledWizardPages"), QVariantList{2, QStringLiteral("x"), 5.0});
        QCOMPARE(config.disabledWizardPages(), QList<int>({2, 0, 5}));
    }

    void nameLimitsComeFromTheTree()
    {
        ConfigManager tree;
        tree.writeInt(QStringLiteral("feature/maxFileNameSize"), 200);
        // A number kept as decimal text is accepted too: "64" becomes 64.
        tree.writeString(QStringLiteral("feature/maxDirNameSize"), QStringLiteral("64"));
        // The limits are static functions called without an object, so they reach this tree
        // through process-wide state that building a ClientConfig sets up. Build the object before
        // asking for them.
        const ClientConfig config(&tree);
        QCOMPARE(ClientConfig::maxFileNameSize(), 200);
        QCOMPARE(ClientConfig::maxDirNameSize(), 64);
    }

    void decryptWhenOfflineNeedsEncryption_data()
    {
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<bool>("brandDefault");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("unset, brand default off") << true << false << QVariant() << false;
        QTest::newRow("unset, brand default on") << true << true << QVariant() << true;
        QTest::newRow("set on") << true << false << QVariant(true) << true;
        QTest::newRow("set off over brand default") << true << true << QVariant(false) << false;
        // Without encryption the answer is no, even though both the stored value and the brand
        // default say yes.
        QTest::newRow("set on, no encryption") << false << true << QVariant(true) << false;
    }

    void decryptWhenOfflineNeedsEncryption()
    {
        QFETCH(bool, encryption);
        QFETCH(bool, brandDefault);
        QFETCH(QVariant, stored);
        ConfigManager tree;
        tree.writeBool(QStringLiteral("feature/encryption"), encryption);
        tree.writeBool(QStringLiteral("feature/defaultDecryptWhenOffline"), brandDefault);
        const ClientConfig config(&tree);
        // An invalid QVariant marks a row where the user setting stays unset, which leaves the
        // decision to the brand default.
        if (stored.isValid())
            config.appConfig()->setValue(QStringLiteral("app/decrypt_when_offline"), stored, true);
        QTEST(config.decryptWhenOffline(), "expected");
    }

    void dataLocationsFollowTheirPatterns()
    {
        ConfigManager tree;
        loadBuiltIn(tree);
        const ClientConfig config(&tree);
        // The folders are asked for at run time because they depend on the platform and on the
        // application name.
        const QString cache = QStandardPaths::standardLocations(QStandardPaths::CacheLocation).first();
        const QString config_ = QStandardPaths::standardLocations(QStandardPaths::ConfigLocation).first();
        const QString genericCache = QStandardPaths::standardLocations(QStandardPaths::GenericCacheLocation).first();
        const QString genericConfig = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation).first();
        const QString home = QDir::homePath();

        QCOMPARE(config.logFilePath(), cache + "/kelvara.log");
        QCOMPARE(config.defaultLogFilePath(), config.logFilePath());
        QCOMPARE(config.legacyLogFilePath(), home + "/.kelvara.log");
        QCOMPARE(config.oldCacheLogFilePath(), genericCache + "/kelvara/kelvara.log");
        // The database name joins domainReverse and appNameInternal: "example.halvorn" and
        // "kelvara" give "example.halvorn.kelvara.db3".
        QCOMPARE(config.databasePath(), config_ + "/example.halvorn.kelvara.db3");
        QCOMPARE(config.defaultDatabasePath(), config.databasePath());
        QCOMPARE(config.legacyDatabasePath(), home + "/.kelvara.db3");
        QCOMPARE(config.oldDatabasePath(), genericConfig + "/example.halvorn.kelvara.db3");
        // The pattern keeps an open %3 for the caller. QString::arg fills the lowest-numbered
        // marker left, so a single arg(7) is enough to replace it.
        QCOMPARE(config.daemonLogFilePattern(), cache + "/kelvara.daemon.%3.log");
        QCOMPARE(config.daemonLogFilePattern().arg(7), cache + "/kelvara.daemon.7.log");
        QCOMPARE(config.credentialListName(), QStringLiteral("kelvara.uclist"));
        QCOMPARE(config.databaseCredentialListName(), QStringLiteral("kelvara_db.uclist"));
    }

    void processWideObjectIsCreatedOnce()
    {
        // Holds only while nothing in this process has called create; the objects built directly
        // in the other tests do not count.
        QVERIFY(ClientConfig::instance() == nullptr);
        // Never destroyed, like the tree of the program entry it points to.
        static ConfigManager first;
        first.writeString(QStringLiteral("brand/appName"), QStringLiteral("first"));
        ClientConfig::create(&first);
        ClientConfig *created = ClientConfig::instance();
        QVERIFY(created != nullptr);

        static ConfigManager second;
        second.writeString(QStringLiteral("brand/appName"), QStringLiteral("second"));
        // The second call changes nothing: the pointer stays the same and the name is still
        // "first".
        ClientConfig::create(&second);
        QCOMPARE(ClientConfig::instance(), created);
        QCOMPARE(ClientConfig::instance()->appName, QStringLiteral("first"));
    }
};

// Runs the tests under a QCoreApplication, without a GUI. The .moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestClientConfig)
#include "tst_clientconfig.moc"
