/*
 * Tests AppConfig against a real QSettings store: built-in defaults, overrides passed to
 * setDefaults(), and values stored application-wide or per user. UserContext is installed as the
 * session, so changing its two strings switches server or user in the middle of a test. A read
 * takes the stored value first and falls back to the default; the bool argument picks the key
 * form, true for application-wide and false for per user. The store must be named before
 * QSettings() is first opened, and it is emptied before each test.
 */
#include <QtTest>

#include "TestSettingsStore.h"

#include "AppConfig.h"
#include "SessionContext.h"

#include <QSettings>

namespace {

// Stands in for the network session: a selected server prefix and a logged-in user.
class UserContext : public ISessionContext
{
public:
    QString prefix;
    QString user;
    QString serverPrefix() const override { return prefix; }
    QString userServerId() const override { return user; }
    const ServerEntry *server() const override { return nullptr; }
};

} // namespace

class TestAppConfig : public QObject
{
    Q_OBJECT
private:
    // One object serves the whole run: initTestCase() installs its address and cleanupTestCase()
    // takes it out again, so the installed pointer does not outlive this member.
    UserContext m_context;

private slots:
    void initTestCase()
    {
        nameSettingsStore();
        SessionContext::install(&m_context);
    }

    void cleanupTestCase() { SessionContext::install(nullptr); }

    // QtTest calls this before each test function and each data row, so stored values and a
    // switched user do not leak from one test into the next.
    void init()
    {
        clearSettingsStore();
        m_context.prefix = QStringLiteral("PROD");
        m_context.user = QStringLiteral("1001");
    }

    void builtInDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("folder template") << "app/default_folder_name" << QVariant("${HOME}/${FOLDER_NAME}");
        QTest::newRow("sync interval") << "app/sync_interval_minutes" << QVariant(15);
        QTest::newRow("check updates") << "app/check_updates" << QVariant(true);
        QTest::newRow("dark mode last") << "app/dark_mode_last" << QVariant(QStringLiteral("false"));
        QTest::newRow("clipboard timeout") << "password/timeoutSeconds" << QVariant(30);
        QTest::newRow("lock seconds") << "password/lockSeconds" << QVariant(60);
        // A qint64 and not a plain 0, because builtInDefaults() also compares the type ids.
        QTest::newRow("last operation") << "password/lastOperationTimestamp" << QVariant(qint64(0));
        QTest::newRow("lock expiration") << "login/lockExpiration" << QVariant(QDateTime());
        QTest::newRow("window size") << "ui/main_window_size" << QVariant(QSize(0, 0));
        QTest::newRow("window position") << "ui/main_window_position" << QVariant(QPoint(0, 0));
        QTest::newRow("auto start") << "app/auto_start" << QVariant(false);
    }

    void builtInDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        AppConfig config;
        config.setDefaults({});
        QCOMPARE(config.value(key, true), expected);
        QCOMPARE(config.value(key, false), expected);
        // QVariant equality converts between number types, so an int 0 equals a qint64 0; only the
        // type id tells them apart.
        QCOMPARE(config.value(key, true).typeId(), expected.typeId());
    }

    // Even with the built-in defaults loaded, these two keys have none. The invalid QVariant lets
    // a caller tell "not set" from a stored false or an empty text.
    void keyWithoutDefaultReadsInvalid()
    {
        AppConfig config;
        config.setDefaults({});
        QVERIFY(!config.value(QStringLiteral("net/server"), true).isValid());
        QVERIFY(!config.value(QStringLiteral("app/decrypt_when_offline"), true).isValid());
    }

    void overridesReplaceAndAddDefaults()
    {
        AppConfig config;
        config.setDefaults(
            {{QStringLiteral("app/decrypt_when_offline"), true}, {QStringLiteral("app/sync_interval_minutes"), 2}});
        QCOMPARE(config.value(QStringLiteral("app/decrypt_when_offline"), true), QVariant(true));
        QCOMPARE(config.value(QStringLiteral("app/sync_interval_minutes"), true), QVariant(2));
    }

    void writtenValueWinsOverDefault()
    {
        AppConfig config;
        config.setDefaults({});
        config.setValue(QStringLiteral("app/sync_interval_minutes"), 5, true);
        QCOMPARE(config.value(QStringLiteral("app/sync_interval_minutes"), true).toInt(), 5);
        QCOMPARE(QSettings().value(QStringLiteral("app/sync_interval_minutes")).toInt(), 5);
    }

    void perUserValuesAreKeptApart()
    {
        AppConfig config;
        config.setDefaults({});
        const QString key = QStringLiteral("password/timeoutSeconds");
        config.setValue(key, 10, false);
        QCOMPARE(QSettings().value(QStringLiteral("user/PROD/1001/password/timeoutSeconds")).toInt(), 10);

        m_context.user = QStringLiteral("1002");
        // User 1002 has nothing stored yet, so the default 30 shows and not the 10 of user 1001.
        // The config object is the same one, so the session must be asked at each call.
        QCOMPARE(config.value(key, false).toInt(), 30);
        config.setValue(key, 20, false);
        QCOMPARE(config.value(key, false).toInt(), 20);

        m_context.user = QStringLiteral("1001");
        QCOMPARE(config.value(key, false).toInt(), 10);
        // Another server, same user id: its own value again.
        m_context.prefix = QStringLiteral("KVRATEST");
        QCOMPARE(config.value(key, false).toInt(), 30);
        // The application-wide form is a different key.
        QCOMPARE(config.value(key, true).toInt(), 30);
    }

    void storedKeyForms_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("appWide");
        QTest::addColumn<QString>("expected");
        QTest::newRow("app-wide") << "PROD"
                                  << "7" << true << "password/locked";
        QTest::newRow("per user") << "PROD"
                                  << "7" << false << "user/PROD/7/password/locked";
        // An empty prefix keeps its place in the key, which then has two slashes in a row.
        QTest::newRow("no server") << ""
                                   << "7" << false << "user//7/password/locked";
    }

    void storedKeyForms()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, user);
        QFETCH(bool, appWide);
        m_context.prefix = prefix;
        m_context.user = user;
        QTEST(AppConfig::userKey(QStringLiteral("password/locked"), appWide), "expected");
    }

    void removeTakesOnlyTheAppWideForm()
    {
        AppConfig config;
        config.setDefaults({});
        config.setValue(QStringLiteral("password/locked"), true, false);
        config.setValue(QStringLiteral("password/locked"), true, true);
        config.setValue(QStringLiteral("net/server"), QStringLiteral("PROD"), true);
        config.remove({QStringLiteral("password/locked"), QStringLiteral("net/server")});
        // With the application-wide value gone, the default false shows again, while net/server
        // has no default and reads invalid. The per-user true under user/PROD/1001/ must survive.
        QCOMPARE(config.value(QStringLiteral("password/locked"), true), QVariant(false));
        QVERIFY(!config.value(QStringLiteral("net/server"), true).isValid());
        QCOMPARE(config.value(QStringLiteral("password/locked"), false).toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
