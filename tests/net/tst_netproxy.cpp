/*
 * Checks how NetProxy saves proxy credentials, finds them again, and describes proxies for the
 * log. The credential tests write through store() and then read either the raw settings or a new
 * NetProxy, so the settings are the only link between saving and loading. One set is kept at a
 * time, and it is found only under exactly the host and port it was saved with. The settings are
 * shared by the tests and therefore cleared before each one.
 */
#include <QtTest>

#include <QAuthenticator>
#include <QNetworkProxy>

#include "AppConfig.h"
#include "NetProxy.h"
#include "StoredStringCipher.h"
#include "TestSettingsStore.h"

namespace {
// Spelled out here instead of taken from NetProxy, so that a renamed key shows as a failing test.
const QString urlKey = QStringLiteral("net/proxy_url");
const QString userKey = QStringLiteral("net/proxy_user");
const QString passwordKey = QStringLiteral("net/proxy_password");
const QString createdKey = QStringLiteral("net/proxy_created_ts");
} // namespace

class TestNetProxy : public QObject
{
    Q_OBJECT
private:
    AppConfig m_settings;

    // The NetProxy is gone on return, so whatever a test loads afterwards must have come from the
    // settings.
    void store(const QString &host, quint16 port, const QString &user, const QString &password)
    {
        NetProxy proxy(&m_settings);
        proxy.setHostPort(host, port);
        proxy.setUser(user);
        proxy.setPassword(password);
        proxy.saveToSettings();
    }

private slots:
    // Qt Test runs this before the first init(), so the store has its name by the time it is first
    // cleared.
    void initTestCase() { nameSettingsStore(); }
    void init() { clearSettingsStore(); }

    void savesPasswordEncrypted()
    {
        store(QStringLiteral("proxy.example.test"), 8080, QStringLiteral("alice"), QStringLiteral("s3cret pass"));

        QCOMPARE(m_settings.value(urlKey, true).toString(), QStringLiteral("proxy.example.test:8080"));
        QCOMPARE(m_settings.value(userKey, true).toString(), QStringLiteral("alice"));
        const QString stored = m_settings.value(passwordKey, true).toString();
        QVERIFY(!stored.contains(QStringLiteral("s3cret")));
        // 32 hex digits are 16 bytes, although the password has 11 characters.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(stored).hasMatch());
        QCOMPARE(decryptStoredString(stored), QStringLiteral("s3cret pass"));
        QVERIFY(m_settings.value(createdKey, true).toDateTime().isValid());
    }

    // The match is exact down to upper and lower case, so "Proxy.Example.test" does not find the
    // set saved as "proxy.example.test".
    void loadsOnlyForExactHostAndPort_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("found");
        QTest::newRow("same") << "proxy.example.test" << 8080 << true;
        QTest::newRow("other case") << "Proxy.Example.test" << 8080 << false;
        QTest::newRow("other port") << "proxy.example.test" << 80 << false;
        QTest::newRow("other host") << "other.example.test" << 8080 << false;
    }

    void loadsOnlyForExactHostAndPort()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, found);
        store(QStringLiteral("proxy.example.test"), 8080, QStringLiteral("alice"), QStringLiteral("pw"));

        NetProxy proxy(&m_settings);
        // The port column is an int, hence the cast to the type that loadFromSettings() takes.
        QCOMPARE(proxy.loadFromSettings(host, quint16(port)), found);
        // After a failed load user, password and URL are all empty; nothing of the stored set
        // leaks into the object.
        QCOMPARE(proxy.user(), found ? QStringLiteral("alice") : QString());
        QCOMPARE(proxy.password(), found ? QStringLiteral("pw") : QString());
        QCOMPARE(proxy.url(), found ? QStringLiteral("proxy.example.test:8080") : QString());
    }

    void nothingStoredFindsNothing()
    {
        NetProxy proxy(&m_settings);
        QVERIFY(!proxy.loadFromSettings(QStringLiteral("proxy.example.test"), 8080));
        // With nothing stored there is no URL to compare with, and asking for an empty one must
        // not pass as a match.
        QVERIFY(!proxy.loadFromSettings(QString()));
    }

    // A user without a password is a valid set and has to load, unlike one whose password cannot
    // be decrypted.
    void emptyPasswordRoundTrips()
    {
        store(QStringLiteral("p.test"), 3128, QStringLiteral("bob"), QString());
        QCOMPARE(m_settings.value(passwordKey, true).toString(), QString());
        NetProxy proxy(&m_settings);
        QVERIFY(proxy.loadFromSettings(QStringLiteral("p.test:3128")));
        QCOMPARE(proxy.password(), QString());
    }

    void damagedPasswordCountsAsNotFound()
    {
        store(QStringLiteral("p.test"), 3128, QStringLiteral("bob"), QStringLiteral("pw"));
        // Six hex digits are 3 bytes, while the saved form of a short password has 16, so this
        // cannot be decrypted.
        m_settings.setValue(passwordKey, QStringLiteral("abcdef"), true);

        NetProxy proxy(&m_settings);
        QTest::ignoreMessage(QtWarningMsg, "Unabel to load proxy credentials: Unable to decrypt");
        QVERIFY(!proxy.loadFromSettings(QStringLiteral("p.test"), 3128));
        // "bob" was readable in the settings, but a load gives the whole set or nothing.
        QVERIFY(proxy.user().isEmpty());
        // The stored set stays for the user to replace.
        QCOMPARE(m_settings.value(urlKey, true).toString(), QStringLiteral("p.test:3128"));
    }

    void removesOnlyTheStoredUrl()
    {
        store(QStringLiteral("p.test"), 3128, QStringLiteral("bob"), QStringLiteral("pw"));
        // The port differs by one, so the call returns false and leaves the stored set as it was.
        QVERIFY(!NetProxy::removeFromSettings(QStringLiteral("p.test"), 3129, &m_settings));
        QCOMPARE(m_settings.value(userKey, true).toString(), QStringLiteral("bob"));

        QVERIFY(NetProxy::removeFromSettings(QStringLiteral("p.test:3128"), &m_settings));
        // Removal takes all four keys, so no password or timestamp stays behind without its URL.
        for (const QString &key : {urlKey, userKey, passwordKey, createdKey})
            QVERIFY2(!m_settings.value(key, true).isValid(), qPrintable(key));
    }

    // There is room for one set. Saving b.test:2 overwrites a.test:1, which can then no longer be
    // found.
    void savingReplacesThePreviousSet()
    {
        store(QStringLiteral("a.test"), 1, QStringLiteral("u1"), QStringLiteral("p1"));
        store(QStringLiteral("b.test"), 2, QStringLiteral("u2"), QStringLiteral("p2"));
        NetProxy proxy(&m_settings);
        QVERIFY(!proxy.loadFromSettings(QStringLiteral("a.test:1")));
        QVERIFY(proxy.loadFromSettings(QStringLiteral("b.test:2")));
        QCOMPARE(proxy.user(), QStringLiteral("u2"));
    }

    void logsTheSystemProxies_data()
    {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QStringList>("logLines");
        QTest::newRow("none") << QByteArray() << QStringList{"NetProxy::checkNetworkProxy: no system proxy required"};
        // The platform adds a direct connection as the fallback after the configured proxy.
        QTest::newRow("proxy and fallback")
            << QByteArray("http://p.test:3128")
            << QStringList{"NetProxy::checkNetworkProxy: system proxy[0 of 2]: type:HttpProxy(3) host:'p.test' "
                           "port:3128 caching:true transparent:true",
                           "NetProxy::checkNetworkProxy: system proxy[1 of 2]: type:NoProxy(2) host:'' port:0 "
                           "caching:false transparent:true"};
    }

    void logsTheSystemProxies()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QStringList, logLines);
        // The platform's configuration on this system comes from the environment.
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            qunsetenv(name);
        // Set as https_proxy because the URL asked about below is an https one.
        if (!environment.isEmpty())
            qputenv("https_proxy", environment);
        // Must be announced before the call. A line that is not logged fails the test, so this
        // also checks the number of proxies reported.
        for (const QString &line : logLines)
            QTest::ignoreMessage(QtInfoMsg, qPrintable(line));
        NetProxy::checkNetworkProxy(QUrl(QStringLiteral("https://sync.example.test/")));
        // The environment belongs to the whole process, so the value would otherwise reach the
        // tests that follow.
        qunsetenv("https_proxy");
    }

    // The numbers 0 to 5 are QNetworkProxy::ProxyType values. 7 lies outside that range and must
    // come back with its number, so that the log still shows what was found.
    void typeNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "DefaultProxy";
        QTest::newRow("1") << 1 << "Socks5Proxy";
        QTest::newRow("2") << 2 << "NoProxy";
        QTest::newRow("3") << 3 << "HttpProxy";
        QTest::newRow("4") << 4 << "HttpCachingProxy";
        QTest::newRow("5") << 5 << "FtpCachingProxy";
        QTest::newRow("7") << 7 << "Unknown(7)";
    }

    void typeNames()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QCOMPARE(NetProxy::proxyTypeName(type), name);
    }

    void describesProxyAndAuthenticator()
    {
        const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("p.test"), 3128);
        QCOMPARE(NetProxy::describeProxy(proxy),
                 QStringLiteral("proxy host: p.test port: 3128 type: HttpProxy caching: true transparent: true"));

        QAuthenticator auth;
        auth.setRealm(QStringLiteral("R"));
        QCOMPARE(NetProxy::describeAuthenticator(&auth), QStringLiteral("auth realm:'R' options: none"));

        auth.setOption(QStringLiteral("flag"), true);
        // Once there are options, their count stands in brackets and each one is written with a
        // comma in front, so the first begins with ",flag" too.
        QCOMPARE(NetProxy::describeAuthenticator(&auth), QStringLiteral("auth realm:'R' options [1]: ,flag:'true'"));
    }
};

QTEST_GUILESS_MAIN(TestNetProxy)
#include "tst_netproxy.moc"
