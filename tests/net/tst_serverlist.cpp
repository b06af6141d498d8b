/*
 * Checks the list of servers a user can choose from: the configured ones first, then LocalDev and
 * Custom. Tests build a ServerList from a small array and a settings object, change or restore the
 * selection, and read the stored prefix back. A second list on the same settings stands for a
 * restart of the program. The store is cleared before each test, so a saved choice does not leak
 * into the next one.
 */
#include <QtTest>

#include <QHostInfo>
#include <QStringListModel>

#include "AppConfig.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "ServerList.h"
#include "TestSettingsStore.h"

namespace {
// Holds the prefix of the selected server, not its name or URL.
const QString serverKey = QStringLiteral("net/server");

QJsonObject element(const QString &prefix, const QString &name)
{
    return QJsonObject{{"prefix", prefix},
                       {"group", prefix},
                       {"name", name},
                       {"url", QStringLiteral("https://%1.example.test:443").arg(prefix.toLower())},
                       {"ssl", true}};
}

// With the two entries the list adds, this gives four. Kelvara comes first and is therefore the
// default.
QJsonArray twoServers()
{
    return QJsonArray{element("PROD", "Kelvara"), element("KVRATEST", "Acceptance")};
}
} // namespace

class TestServerList : public QObject
{
    Q_OBJECT
private:
    AppConfig m_settings;

private slots:
    void initTestCase()
    {
        nameSettingsStore();
        // The list as the program builds it, from the built-in brand configuration.
        static ConfigManager tree;
        // Static for the same reason as a global: ClientConfig::create gets a pointer to it, which
        // must outlive this function.
        tree.load(QStringLiteral(":/config.json"));
        ClientConfig::create(&tree);
    }

    void init() { clearSettingsStore(); }

    void builtInConfigurationGivesEightServersAndTwoDeveloperEntries()
    {
        ServerList list;
        // Eight configured servers plus LocalDev and Custom, which therefore sit at positions 8
        // and 9.
        QCOMPARE(list.count(), 10);
        QCOMPARE(list.selectedServer()->name(), QStringLiteral("Kelvara"));
        QVERIFY(list.isDefaultSelected());
        QVERIFY(!list.isCustomSelected());

        // The caller owns the returned model, hence the unique_ptr.
        std::unique_ptr<QStringListModel> names(list.namesModel());
        const QStringList listed = names->stringList();
        QCOMPARE(listed.size(), 10);
        QCOMPARE(listed.first(), QStringLiteral("Kelvara"));
        QCOMPARE(listed.mid(8), (QStringList{"LocalDev", "Custom"}));

        const ServerEntry *localDev = list.entryAt(8);
        QCOMPARE(localDev->prefix(), QStringLiteral("LOCALDEV"));
        QCOMPARE(localDev->url(), QStringLiteral("https://%1:8443").arg(QHostInfo::localHostName()));
        QCOMPARE(localDev->toJsonObject(), (QJsonObject{{"prefix", "LOCALDEV"},
                                                         {"group", "LDEV"},
                                                         {"name", "LocalDev"},
                                                         {"url", localDev->url()},
                                                         {"ssl", false}}));
        QCOMPARE(list.entryAt(9)->url(), QStringLiteral("https://127.0.0.1:8443"));
    }

    void restoresSavedSelection_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("selectedName");
        QTest::newRow("configured") << "KVRATEST" << "Acceptance";
        QTest::newRow("local dev") << "LOCALDEV" << "LocalDev";
        QTest::newRow("custom") << "CUSTOM" << "Custom";
        // Prefixes are compared exactly. One that matches no entry, be it unknown, in other case
        // or unset, leads to the first server.
        QTest::newRow("unknown falls back") << "GONE" << "Kelvara";
        QTest::newRow("other case falls back") << "kvratest" << "Kelvara";
        QTest::newRow("unset falls back") << "" << "Kelvara";
    }

    void restoresSavedSelection()
    {
        QFETCH(QString, saved);
        QFETCH(QString, selectedName);
        if (!saved.isEmpty())
            m_settings.setValue(serverKey, saved, true);
        // Has to be announced before the list is built, because the constructor already loads the
        // selection and logs this text. QtTest also fails the test if the message does not appear,
        // so the wording is part of the check.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("ServerList::loadFromSettings: saved server "
                                                                  "(prefix): '%1'")
                                                       .arg(saved)));

        ServerList list(twoServers(), &m_settings);

        QCOMPARE(list.selectedServer()->name(), selectedName);
        QCOMPARE(list.isDefaultSelected(), selectedName == QLatin1String("Kelvara"));
        QCOMPARE(list.isCustomSelected(), selectedName == QLatin1String("Custom"));
        // Restoring never writes back.
        QCOMPARE(m_settings.value(serverKey, true).toString(), saved);
    }

    void selectionPersistsAcrossRestart()
    {
        {
            ServerList list(twoServers(), &m_settings);
            QSignalSpy changed(&list, &ServerList::selectedServerChanged);
            // The second argument decides whether the change is signalled: the count goes to 1
            // here and stays there for the two silent selections that follow.
            list.selectServer(list.findEntry("Acceptance"), true);
            QCOMPARE(changed.count(), 1);
            list.selectServer(list.findEntry("LocalDev"), false);
            QCOMPARE(changed.count(), 1);
            list.selectServer(list.findEntry("Acceptance"), false);
            QCOMPARE(changed.count(), 1);
        }
        // The inner block has ended, so the first list is gone and the new one can learn of the
        // choice through the settings alone.
        QCOMPARE(m_settings.value(serverKey, true).toString(), QStringLiteral("KVRATEST"));
        ServerList restarted(twoServers(), &m_settings);
        QCOMPARE(restarted.selectedServer(), restarted.findByPrefix("KVRATEST"));
    }

    void customUrlChangesOnlyTheCustomEntry()
    {
        // Points to an entry of the list in the block below, so it must not be used once that list
        // has been destroyed.
        ServerEntry *acceptance = nullptr;
        {
            ServerList list(twoServers(), &m_settings);
            acceptance = list.findEntry("Acceptance");
            const QString acceptanceUrl = acceptance->url();
            QSignalSpy changed(&list, &ServerList::selectedServerChanged);

            // One call changes the URL, selects Custom and saves its prefix, all without emitting
            // selectedServerChanged. Code that relies on the signal will not hear of it.
            list.setCustomUrl(QStringLiteral("https://127.0.0.1:9443"));

            QCOMPARE(changed.count(), 0);
            QVERIFY(list.isCustomSelected());
            QCOMPARE(list.selectedServer()->url(), QStringLiteral("https://127.0.0.1:9443"));
            QCOMPARE(list.findByUrl("https://127.0.0.1:9443"), list.selectedServer());
            QCOMPARE(acceptance->url(), acceptanceUrl);
            QCOMPARE(list.findEntry("LocalDev")->url(), ServerList::localDevUrl());
            QCOMPARE(m_settings.value(serverKey, true).toString(), QStringLiteral("CUSTOM"));
        }
        // The typed URL is not kept by the list: after a restart Custom has its built-in URL.
        ServerList restarted(twoServers(), &m_settings);
        QVERIFY(restarted.isCustomSelected());
        QCOMPARE(restarted.selectedServer()->url(), ServerList::builtInCustomUrl());
    }

    // What a user reads beside an account name: never the stored prefix of a server the list knows.
    void shownNames_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("customUrl");
        QTest::addColumn<QString>("shown");
        QTest::newRow("configured") << "KVRATEST" << "" << "Acceptance";
        QTest::newRow("default") << "PROD" << "" << "Kelvara";
        QTest::newRow("local dev") << "LOCALDEV" << "" << "LocalDev";
        QTest::newRow("custom, built in") << "CUSTOM" << "" << "127.0.0.1:8443";
        QTest::newRow("custom, typed") << "CUSTOM" << "https://safe.example.net" << "safe.example.net";
        // For Custom the host is shown, with the port if the URL has one. User, password and path
        // are dropped, so bob:pw and /x must not appear in the result.
        QTest::newRow("custom, with a user")
            << "CUSTOM" << "https://bob:pw@safe.example.net:9443/x" << "safe.example.net:9443";
        // A prefix the list does not know is shown as it is, and so is one that differs in case.
        QTest::newRow("unknown") << "OTHER" << "" << "OTHER";
        QTest::newRow("other case is unknown") << "prod" << "" << "prod";
        QTest::newRow("none") << "" << "" << "";
    }

    void shownNames()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, customUrl);
        QFETCH(QString, shown);
        ServerList list(twoServers(), &m_settings);
        if (!customUrl.isEmpty())
            list.setCustomUrl(customUrl);
        QCOMPARE(list.shownName(prefix), shown);
    }

    void lookupsAreExactAndBounded()
    {
        ServerList list(twoServers(), &m_settings);
        // Names, prefixes and URLs are matched exactly, and a miss gives null, as does an index
        // below zero or equal to the count. Callers have to check before using the entry.
        QVERIFY(list.findEntry("custom") == nullptr);
        QVERIFY(list.findEntry("Custom") != nullptr);
        QVERIFY(list.findByPrefix("prod") == nullptr);
        QVERIFY(list.findByUrl("https://nowhere.test") == nullptr);
        QVERIFY(list.entryAt(-1) == nullptr);
        QVERIFY(list.entryAt(list.count()) == nullptr);
        QCOMPARE(list.entryAt(list.count() - 1)->name(), QStringLiteral("Custom"));
    }

    // The default is the first entry, whichever that is, so an empty configuration still leaves a
    // usable selection.
    void withoutServersLocalDevIsTheDefault()
    {
        ServerList list(QJsonArray(), &m_settings);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.defaultServer()->name(), QStringLiteral("LocalDev"));
        QVERIFY(list.isDefaultSelected());
    }

    void brokenElementKeepsItsPosition()
    {
        QJsonObject broken = element("BROKEN", "Broken");
        broken.remove("ssl");
        ServerList list(QJsonArray{broken, element("KVRATEST", "Acceptance")}, &m_settings);

        // The element that failed to load still takes a place, which makes two plus the two added
        // entries. Dropping it would shift the later positions.
        QCOMPARE(list.count(), 4);
        QVERIFY(list.entryAt(0)->name().isEmpty());
        QCOMPARE(list.entryAt(0)->errorString(), QStringLiteral("json object: missing key: 'ssl'"));
        QCOMPARE(list.entryAt(1)->name(), QStringLiteral("Acceptance"));
        // Nothing is saved yet, so the default applies, and that is the first entry even though it
        // is broken.
        QCOMPARE(list.selectedServer(), list.entryAt(0));
        // An empty saved value must not match the broken entry's empty prefix.
        list.selectServer(list.entryAt(1), false);
        // Written after selectServer, so that the empty value is what loadFromSettings reads. The
        // selection has to stay on entry 1: both a match with the empty prefix and a fallback to
        // the default would move it to entry 0.
        m_settings.setValue(serverKey, QString(), true);
        list.loadFromSettings();
        QCOMPARE(list.selectedServer(), list.entryAt(1));
    }
};

// A main without a GUI is enough, although the names model is a QStringListModel, because that
// class belongs to QtCore.
QTEST_GUILESS_MAIN(TestServerList)
#include "tst_serverlist.moc"
