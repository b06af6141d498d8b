/*
 * Checks SettingsStorage, which keeps a group of values for each class and object name, in memory
 * or, with Storage::Persist, below "state/" in QSettings. The cases follow a group from store()
 * through load() and take(), and across restarts and changes of user, to pin what the flags do to
 * its lifetime. They all work on the default QSettings store, so it is named once before the first
 * case and cleared before each one; otherwise groups left by one case would turn up in the next.
 */
#include <QtTest>

#include "TestSettingsStore.h"

#include "SettingsStorage.h"

namespace {

// A second class, so group keys differ by class name as well.
class TabView : public QObject
{
    Q_OBJECT
};

// The storage only compares server entries by identity.
const ServerEntry *serverAt(const int &anchor)
{
    return reinterpret_cast<const ServerEntry *>(&anchor);
}

// Two objects with static lifetime give two distinct addresses for the whole run. Their values
// play no part.
int prodServer = 1;
int testServer = 2;

} // namespace

class TestSettingsStorage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { nameSettingsStore(); }

    void init() { clearSettingsStore(); }

    void groupKeyIsClassAndObjectName()
    {
        QObject plain;
        plain.setObjectName(QStringLiteral("main"));
        TabView tabs;
        QCOMPARE(Storage::groupKey(&plain), QStringLiteral("QObject:main"));
        // An object without a name leaves the part after the colon empty. The class name comes
        // from the meta-object, so TabView needs its Q_OBJECT to differ from QObject here.
        QCOMPARE(Storage::groupKey(&tabs), QStringLiteral("TabView:"));

        // Two objects of one class without names share one group.
        QSettings settings;
        SettingsStorage storage(&settings);
        TabView other;
        storage.store(&tabs, {{QStringLiteral("TAB"), 2}}, 0);
        QCOMPARE(storage.load(&other), QVariantMap({{QStringLiteral("TAB"), 2}}));
    }

    void persistedGroupSurvivesARestart()
    {
        TabView view;
        view.setObjectName(QStringLiteral("files"));
        {
            // The inner scope ends both the storage and its QSettings, whose destructor writes out
            // pending changes. What is read afterwards can therefore not come from the first
            // storage's memory.
            QSettings settings;
            SettingsStorage storage(&settings);
            storage.store(&view, {{QStringLiteral("TAB"), 3}, {QStringLiteral("name"), QStringLiteral("x")}},
                          Storage::Persist);
        }
        QSettings reader;
        QCOMPARE(reader.value(QStringLiteral("state/TabView:files/TAB")).toInt(), 3);

        SettingsStorage restarted(&reader);
        const QVariantMap loaded = restarted.load(&view);
        // QVariantMap sorts its keys and upper case comes first, so "TAB" precedes "name" in
        // whatever order they were stored.
        QCOMPARE(loaded.keys(), QStringList({QStringLiteral("TAB"), QStringLiteral("name")}));
        QCOMPARE(loaded.value(QStringLiteral("TAB")).toInt(), 3);
        QCOMPARE(loaded.value(QStringLiteral("name")).toString(), QStringLiteral("x"));
        // Flags from an earlier run are unknown, so it is not read once.
        QCOMPARE(restarted.load(&view).size(), 2);
    }

    void memoryGroupStaysOutOfTheStore()
    {
        QSettings settings;
        SettingsStorage storage(&settings);
        TabView view;
        storage.store(&view, {{QStringLiteral("TAB"), 1}}, Storage::PerUser);
        // PerUser alone does not persist: without Storage::Persist nothing may appear below
        // "state".
        QVERIFY(!settings.childGroups().contains(QStringLiteral("state")));
        QCOMPARE(storage.load(&view), QVariantMap({{QStringLiteral("TAB"), 1}}));
        // The second load shows that reading leaves a group in place unless ReadOnce was given.
        QCOMPARE(storage.load(&view), QVariantMap({{QStringLiteral("TAB"), 1}}));
    }

    void readOnceGroupIsGoneAfterLoad_data()
    {
        QTest::addColumn<int>("flags");
        QTest::newRow("memory") << int(Storage::ReadOnce);
        QTest::newRow("persisted") << int(Storage::ReadOnce | Storage::Persist);
    }

    void readOnceGroupIsGoneAfterLoad()
    {
        QFETCH(int, flags);
        QSettings settings;
        SettingsStorage storage(&settings);
        QObject editor;
        editor.setObjectName(QStringLiteral("editor"));
        storage.store(&editor, {{QStringLiteral("model"), QStringLiteral("entry")}}, flags);
        QCOMPARE(storage.load(&editor).value(QStringLiteral("model")).toString(), QStringLiteral("entry"));
        QVERIFY(storage.load(&editor).isEmpty());
        // For the persisted row the load must also have cleared the store, or the group would be
        // back after a restart.
        QVERIFY(!settings.contains(QStringLiteral("state/QObject:editor/model")));
    }

    void perUserReadOnceGroupFollowsTheUser()
    {
        QSettings settings;
        SettingsStorage storage(&settings);
        QObject editor;
        const int flags = Storage::PerUser | Storage::ReadOnce;
        const QVariantMap edit = {{QStringLiteral("model"), QStringLiteral("entry")}};

        storage.setUser(serverAt(prodServer), QStringLiteral("1"));
        storage.store(&editor, edit, flags);
        // Forced logout, then the same user logs in again.
        storage.setUser(serverAt(prodServer), QStringLiteral("1"));
        // Setting the same server and user id again does not count as a change, so an unfinished
        // edit outlives the logout.
        QCOMPARE(storage.load(&editor), edit);
        QVERIFY(storage.load(&editor).isEmpty());

        storage.store(&editor, edit, flags);
        storage.setUser(serverAt(prodServer), QStringLiteral("2"));
        QVERIFY(storage.load(&editor).isEmpty());

        storage.store(&editor, edit, flags);
        // The id stays "2" and just the server changes: a user is the pair of both, so equal ids
        // on two servers are different users.
        storage.setUser(serverAt(testServer), QStringLiteral("2"));
        QVERIFY(storage.load(&editor).isEmpty());
    }

    void userChangeDropsPersistedPerUserGroupsOnly()
    {
        QSettings settings;
        SettingsStorage storage(&settings);
        QObject mine;
        mine.setObjectName(QStringLiteral("mine"));
        QObject shared;
        shared.setObjectName(QStringLiteral("shared"));
        storage.setUser(serverAt(prodServer), QStringLiteral("1"));
        storage.store(&mine, {{QStringLiteral("TAB"), 1}}, Storage::Persist | Storage::PerUser);
        storage.store(&shared, {{QStringLiteral("TAB"), 2}}, Storage::Persist);

        storage.setUser(serverAt(prodServer), QStringLiteral("2"));
        // Looked up before any load, so it is setUser() itself that must have deleted the keys.
        QVERIFY(!settings.contains(QStringLiteral("state/QObject:mine/TAB")));
        QVERIFY(storage.load(&mine).isEmpty());
        QCOMPARE(storage.load(&shared).value(QStringLiteral("TAB")).toInt(), 2);
    }

    void takeRemovesState()
    {
        QSettings settings;
        SettingsStorage storage(&settings);
        QObject view;
        storage.take(&view); // nothing stored: nothing happens
        QVERIFY(storage.load(&view).isEmpty());

        storage.store(&view, {{QStringLiteral("TAB"), 1}}, Storage::Persist);
        storage.take(&view);
        QVERIFY(storage.load(&view).isEmpty());
        // The object has no name, so its group is "QObject:" and the key reads
        // "state/QObject:/TAB".
        QVERIFY(!settings.contains(QStringLiteral("state/QObject:/TAB")));
    }

    void memoryCopyWinsUntilTaken()
    {
        QSettings settings;
        SettingsStorage storage(&settings);
        QObject view;
        // Leaves two copies of one group: 1 in memory, then 2 in the store. load() prefers the
        // memory copy and gives 1. take() then removes that copy alone, so the next load falls
        // through to the stored 2. With no memory copy, as in takeRemovesState, take() removes the
        // stored group instead.
        storage.store(&view, {{QStringLiteral("TAB"), 1}}, 0);
        storage.store(&view, {{QStringLiteral("TAB"), 2}}, Storage::Persist);
        QCOMPARE(storage.load(&view).value(QStringLiteral("TAB")).toInt(), 1);
        storage.take(&view);
        QCOMPARE(storage.load(&view).value(QStringLiteral("TAB")).toInt(), 2);
    }

    void keysWithSlashesRoundTrip()
    {
        QSettings settings;
        SettingsStorage storage(&settings);
        QObject view;
        // QSettings treats a slash as a step into a subgroup. The key must still come back whole
        // as "a/b", and the read-once removal must reach it as well.
        storage.store(&view, {{QStringLiteral("a/b"), 1}}, Storage::Persist | Storage::ReadOnce);
        QCOMPARE(storage.load(&view), QVariantMap({{QStringLiteral("a/b"), 1}}));
        QVERIFY(storage.load(&view).isEmpty());
    }

    void plainValuesLiveOutsideState()
    {
        QSettings settings;
        SettingsStorage storage(&settings);
        QCOMPARE(storage.settings(), &settings);
        // A missing key gives an invalid QVariant, which callers can tell from a stored value.
        QVERIFY(!storage.value(QStringLiteral("ui"), QStringLiteral("missing")).isValid());
        storage.setValue(QStringLiteral("ui"), QStringLiteral("tab"), 4);
        QCOMPARE(storage.value(QStringLiteral("ui"), QStringLiteral("tab")).toInt(), 4);
        // A separate QSettings finds the value under group and key joined by a slash, with no
        // "state/" in front.
        QCOMPARE(QSettings().value(QStringLiteral("ui/tab")).toInt(), 4);
        QVERIFY(!settings.childGroups().contains(QStringLiteral("state")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStorage)
#include "tst_settingsstorage.moc"
