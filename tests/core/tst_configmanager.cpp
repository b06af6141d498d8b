/*
 * Exercises ConfigManager as a tree of values addressed by slash-separated paths, filled from JSON
 * files, direct writes or an attached QSettings. Views made by subConfig and plain copies work on
 * the same tree, so a write through one shows in the others. Most cases fill a fresh tree, read it
 * back through the typed getters and check which default or log message appears when a path or
 * type does not fit. Expected messages are announced with ignoreMessage before the call that logs
 * them, because QtTest fails a test whose announced message never arrives.
 */
#include <QtTest>

#include "TestSettingsStore.h"

#include "ConfigManager.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

// Writes a JSON text into a file of the temporary folder and returns its path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // QVERIFY cannot be used here, since it returns without a value and this function returns a
    // path. qFatal ends the whole run instead.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    // The QFile closes as it goes out of scope, which flushes the content, so the caller can load
    // the path at once. The file lasts only as long as the caller's QTemporaryDir.
    return path;
}

} // namespace

class TestConfigManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { nameSettingsStore(); }

    // Some tests write to a real QSettings store, so it is emptied before each test and each data
    // row.
    void init() { clearSettingsStore(); }

    void builtInConfigurationLoadsIntoOneTree()
    {
        ConfigManager config;
        config.load(QStringLiteral(":/config.json"));

        const QStringList groups = {QStringLiteral("brand"),   QStringLiteral("config_files"),
                                    QStringLiteral("feature"), QStringLiteral("colors"),
                                    QStringLiteral("servers"), QStringLiteral("substitutions")};
        // QVERIFY2 prints the group name on failure, which a plain check inside a loop would not
        // show.
        for (const QString &group : groups)
            QVERIFY2(config.hasPrefix(group), qPrintable(group));
        QVERIFY(config.hasPrefix(QStringLiteral("colors/light")));
        QVERIFY(config.hasPrefix(QStringLiteral("colors/dark")));
        QCOMPARE(config.readArray(QStringLiteral("styles")).size(), 3);
        QCOMPARE(config.readArray(QStringLiteral("styles")).at(1).toString(), QStringLiteral("halvorn/common"));
        // Both checks are needed: readArray gives an empty array for a missing key as well, so
        // only the valid value shows that "fonts" exists.
        QVERIFY(config.readValue(QStringLiteral("fonts")).isValid());
        QVERIFY(config.readArray(QStringLiteral("fonts")).isEmpty());

        QCOMPARE(config.readString(QStringLiteral("brand/appName")), QStringLiteral("Kelvara desktop app"));
        QCOMPARE(config.readInt(QStringLiteral("brand/apiVersion")), 1);
        QCOMPARE(config.readBool(QStringLiteral("feature/encryption")), true);

        const QJsonArray servers = config.subConfig(QStringLiteral("servers")).readArray(QStringLiteral("serverlist"));
        QCOMPARE(servers.size(), 8);
        // The list keeps its order, so entries can be addressed by index.
        QCOMPARE(servers.at(0).toObject().value(QStringLiteral("prefix")).toString(), QStringLiteral("PROD"));
        QCOMPARE(servers.at(4).toObject().value(QStringLiteral("prefix")).toString(), QStringLiteral("KVRADEV"));

        const QMap<QString, QString> substitutions = config.subConfig(QStringLiteral("substitutions")).toStringMap();
        QCOMPARE(substitutions.size(), 14);
        // The placeholder comes back as plain text; reading the tree does not expand
        // ${APP_BASE_URL}.
        QCOMPARE(substitutions.value(QStringLiteral("URL_STATUS")), QStringLiteral("${APP_BASE_URL}/status/"));
    }

    void viewsShareOneTree()
    {
        ConfigManager config;
        // Making a view creates nothing. The view points at "colors/dark", yet the tree still has
        // no "colors" group until the first write below.
        ConfigManager dark = config.subConfig(QStringLiteral("colors/dark"));
        QCOMPARE(dark.prefix(), QStringList({QStringLiteral("colors"), QStringLiteral("dark")}));
        QVERIFY(!config.hasPrefix(QStringLiteral("colors")));

        // The key is relative to the view, so this lands at "colors/dark/MAIN_BG" and creates both
        // groups on the way.
        dark.writeString(QStringLiteral("MAIN_BG"), QStringLiteral("#101010"));
        QCOMPARE(config.readString(QStringLiteral("colors/dark/MAIN_BG")), QStringLiteral("#101010"));
        QCOMPARE(dark.root().readString(QStringLiteral("colors/dark/MAIN_BG")), QStringLiteral("#101010"));

        // Copying a ConfigManager copies the handle and not the values: a write through copy is
        // visible through dark, which was made earlier from config.
        ConfigManager copy = config;
        copy.writeInt(QStringLiteral("colors/dark/WIDTH"), 3);
        QCOMPARE(dark.readInt(QStringLiteral("WIDTH")), 3);
        QVERIFY(dark.root().prefix().isEmpty());
    }

    void laterFileReplacesWholeTopLevelGroup()
    {
        QTemporaryDir dir;
        ConfigManager config;
        QVERIFY(config.loadFile(writeFile(dir, "a.json", R"({"brand": {"appName": "A", "orgName": "O"}, "x": 1})")));
        // The second "brand" object replaces the first as a whole instead of being merged into it,
        // so "orgName" is gone and reads as the default. The top-level "x" is not in b.json and
        // stays.
        QVERIFY(config.loadFile(writeFile(dir, "b.json", R"({"brand": {"appName": "B"}})")));
        QCOMPARE(config.readString(QStringLiteral("brand/appName")), QStringLiteral("B"));
        QCOMPARE(config.readString(QStringLiteral("brand/orgName"), QStringLiteral("none")), QStringLiteral("none"));
        QCOMPARE(config.readInt(QStringLiteral("x")), 1);
    }

    void badFilesLeaveTreeUnchanged_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax error") << QByteArray("{\"brand\": ") << false << QStringLiteral("Error in parsing of ");
        QTest::newRow("empty file") << QByteArray() << false << QStringLiteral("Error in parsing of ");
        // An array is valid JSON, so the load counts as successful and logs nothing, but it has no
        // named groups to put into the tree.
        QTest::newRow("top-level array") << QByteArray("[1, 2]") << true << QString();
    }

    void badFilesLeaveTreeUnchanged()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, loaded);
        QFETCH(QString, message);
        QTemporaryDir dir;
        ConfigManager config;
        // Filled before the load, so the final check can tell an untouched tree from one that was
        // cleared or partly overwritten.
        config.writeString(QStringLiteral("brand/appName"), QStringLiteral("kept"));
        const QString path = writeFile(dir, "bad.json", content);
        // An empty message in the row means that none is expected. The path is added here because
        // the temporary folder is known only at run time.
        if (!message.isEmpty())
            QTest::ignoreMessage(QtInfoMsg, qPrintable(message + path));
        QCOMPARE(config.loadFile(path), loaded);
        QCOMPARE(config.readString(QStringLiteral("brand/appName")), QStringLiteral("kept"));
    }

    void missingConfigFileIsLoggedAndTheRestLoads()
    {
        QTemporaryDir dir;
        const QString present = writeFile(dir, "present.json", R"({"present": {"value": "yes"}})");
        const QString missing = dir.filePath("missing.json");
        // The missing file is listed under "a" and the present one under "b". Files load in name
        // order, so the failure comes first and the second file shows that loading goes on after
        // it.
        const QString main =
            writeFile(dir, "main.json",
                      QStringLiteral(R"({"config_files": {"a": "%1", "b": "%2"}})").arg(missing, present).toUtf8());
        ConfigManager config;
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Couldn't open ") + missing));
        config.load(main);
        QCOMPARE(config.readString(QStringLiteral("present/value")), QStringLiteral("yes"));
    }

    void filesUnderConfigFilesLoadInNameOrder()
    {
        QTemporaryDir dir;
        const QString first = writeFile(dir, "z.json", R"({"shared": {"from": "a"}})");
        // This file brings an empty "config_files" group of its own, which must not disturb the
        // load in progress.
        const QString second = writeFile(dir, "y.json", R"({"shared": {"from": "b"}, "config_files": {}})");
        // The text order and the file names both point the other way: "b" is written first and
        // names y.json, while "a" names z.json. Only sorting by key loads z.json first and y.json
        // last, and the later file wins, so "shared/from" ends as "b".
        const QString main =
            writeFile(dir, "main.json",
                      QStringLiteral(R"({"config_files": {"b": "%1", "a": "%2"}})").arg(second, first).toUtf8());
        ConfigManager config;
        config.load(main);
        QCOMPARE(config.readString(QStringLiteral("shared/from")), QStringLiteral("b"));
    }

    void walkingThroughAPlainValueGivesDefault()
    {
        ConfigManager config;
        config.load(QStringLiteral(":/config.json"));
        ConfigManager brand = config.subConfig(QStringLiteral("brand"));
        QCOMPARE(brand.readString(QStringLiteral("appName")), QStringLiteral("Kelvara desktop app"));

        // "brand/brand" is a string, so the group "brand" inside "brand" does not exist.
        QTest::ignoreMessage(QtInfoMsg, "ConfigManager::readValue: unknown prefix: brand");
        QCOMPARE(brand.readString(QStringLiteral("brand/appName"), QStringLiteral("dflt")), QStringLiteral("dflt"));
        // hasPrefix answers yes for groups only; a plain value at that path does not count.
        QVERIFY(!brand.hasPrefix(QStringLiteral("brand")));
        // A missing leaf gives the default silently.
        QCOMPARE(brand.readString(QStringLiteral("nothing"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    }

    // Each row stores one value and lists what the three getters make of it. readString takes only
    // a string and readBool only a bool, with the default for anything else. readInt converts
    // plain values and uses its default only for a group or a missing key.
    void typedGettersCompareTypeExactly_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<int>("asInt");
        // Defaults used below: "dflt", true, -7.
        QTest::newRow("string true") << QVariant(QStringLiteral("true")) << "true" << true << 0;
        // The text "false" is not a bool, so readBool returns its default, here true. As a number
        // the text cannot be converted and gives 0, not the default -7.
        QTest::newRow("string false") << QVariant(QStringLiteral("false")) << "false" << true << 0;
        QTest::newRow("decimal string") << QVariant(QStringLiteral("42")) << "42" << true << 42;
        QTest::newRow("bool false") << QVariant(false) << "dflt" << false << 0;
        QTest::newRow("int") << QVariant(5) << "dflt" << true << 5;
        QTest::newRow("double") << QVariant(3.0) << "dflt" << true << 3;
        // A group is not a plain value, so all three getters fall back to their defaults, just as
        // for a missing key.
        QTest::newRow("group") << QVariant(QVariantMap{{"a", 1}}) << "dflt" << true << -7;
        QTest::newRow("missing") << QVariant() << "dflt" << true << -7;
    }

    void typedGettersCompareTypeExactly()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, asString);
        QFETCH(bool, asBool);
        QFETCH(int, asInt);
        ConfigManager config;
        // The "missing" row writes nothing, so not even the group "g" exists.
        if (stored.isValid())
            config.writeValue(QStringLiteral("g/key"), stored);
        QCOMPARE(config.readString(QStringLiteral("g/key"), QStringLiteral("dflt")), asString);
        // With true as default, a false result can only come from a stored bool.
        QCOMPARE(config.readBool(QStringLiteral("g/key"), true), asBool);
        QCOMPARE(config.readInt(QStringLiteral("g/key"), -7), asInt);
    }

    void readArrayOnlyAnswersLists()
    {
        ConfigManager config;
        config.writeValue(QStringLiteral("list"), QVariantList{1, QStringLiteral("x")});
        // Text with a comma is still a string; readArray does not split it.
        config.writeString(QStringLiteral("text"), QStringLiteral("a,b"));
        QCOMPARE(config.readArray(QStringLiteral("list")), QJsonArray({1, QStringLiteral("x")}));
        QVERIFY(config.readArray(QStringLiteral("text")).isEmpty());
        QVERIFY(config.readArray(QStringLiteral("missing")).isEmpty());
    }

    void writingBelowAPlainValueReplacesIt()
    {
        ConfigManager config;
        config.writeString(QStringLiteral("a"), QStringLiteral("plain"));
        // The path needs "a" to be a group, so the string stored there gives way to a new group
        // holding "b".
        config.writeString(QStringLiteral("a/b"), QStringLiteral("nested"));
        QVERIFY(config.hasPrefix(QStringLiteral("a")));
        QCOMPARE(config.readString(QStringLiteral("a/b")), QStringLiteral("nested"));
    }

    void emptyComponentsAreKept()
    {
        ConfigManager config;
        // The path splits into "a", an empty name and "b", which makes three levels. Doubled
        // slashes are not collapsed, so "a/b" is a different path and finds nothing.
        config.writeString(QStringLiteral("a//b"), QStringLiteral("v"));
        QVERIFY(config.hasPrefix(QStringLiteral("a/")));
        QCOMPARE(config.subConfig(QStringLiteral("a/")).readString(QStringLiteral("b")), QStringLiteral("v"));
        QCOMPARE(config.readString(QStringLiteral("a/b")), QString());
    }

    void toStringMapFlattensDirectChildren()
    {
        ConfigManager config;
        config.writeString(QStringLiteral("g/text"), QStringLiteral("t"));
        config.writeInt(QStringLiteral("g/number"), 7);
        config.writeBool(QStringLiteral("g/flag"), true);
        config.writeString(QStringLiteral("g/nested/x"), QStringLiteral("y"));
        config.writeValue(QStringLiteral("g/list"), QVariantList{QStringLiteral("only")});
        // Numbers and bools turn into text, while groups and lists keep their key with an empty
        // string. Even a list holding a single string gives "" and not "only".
        const QMap<QString, QString> expected = {
            {"text", "t"}, {"number", "7"}, {"flag", "true"}, {"nested", ""}, {"list", ""}};
        QCOMPARE(config.subConfig(QStringLiteral("g")).toStringMap(), expected);

        // A view may point at a plain value. It has no children to list, so the map is empty and
        // the path is logged.
        QTest::ignoreMessage(QtInfoMsg, "ConfigManager::toStringMap: unknown prefix: text");
        QVERIFY(config.subConfig(QStringLiteral("g/text")).toStringMap().isEmpty());
    }

    void writeStringMapWritesRelativeToView()
    {
        ConfigManager config;
        // The view is a temporary, but the values outlast it because they live in the shared tree.
        config.subConfig(QStringLiteral("names")).writeStringMap({{"A", "1"}, {"B", "2"}});
        QCOMPARE(config.readString(QStringLiteral("names/A")), QStringLiteral("1"));
        QCOMPARE(config.readString(QStringLiteral("names/B")), QStringLiteral("2"));
    }

    void deleteValueRemovesOnlyTheLeaf()
    {
        ConfigManager config;
        config.writeString(QStringLiteral("g/a"), QStringLiteral("1"));
        config.writeString(QStringLiteral("g/b"), QStringLiteral("2"));
        config.deleteValue(QStringLiteral("g/a"));
        QVERIFY(!config.readValue(QStringLiteral("g/a")).isValid());
        QCOMPARE(config.readString(QStringLiteral("g/b")), QStringLiteral("2"));

        QTest::ignoreMessage(QtInfoMsg, "ConfigManager::deleteValue: unknown prefix: b");
        // "g/b" is a string, so there is no group "b" to delete from. Unlike a write, a delete
        // does not replace the string on its way and leaves it as it was.
        config.deleteValue(QStringLiteral("g/b/c"));
        QCOMPARE(config.readString(QStringLiteral("g/b")), QStringLiteral("2"));
    }

    void attachedSettingsAreCopiedAndWrittenThrough()
    {
        {
            // The inner scope ends this QSettings before another one is attached, so its values
            // are handed over to the store first.
            QSettings settings;
            // How a bool comes back from the INI file or the registry in a later run.
            settings.setValue(QStringLiteral("feature/deepLinks"), QStringLiteral("false"));
            settings.setValue(QStringLiteral("app/log_level"), QStringLiteral("DEBUG"));
            settings.setValue(QStringLiteral("top"), 3);
        }
        ConfigManager config;
        config.load(QStringLiteral(":/config.json"));
        QSettings settings;
        // Attach after loading: stored values then override the built-in ones. In the other order,
        // a loaded file would replace whole top-level groups, including values just copied from
        // the store.
        config.attachSettings(&settings);

        // The stored string replaced the built-in bool and reads as the default through readBool.
        QCOMPARE(config.readValue(QStringLiteral("feature/deepLinks")), QVariant(QStringLiteral("false")));
        QCOMPARE(config.readBool(QStringLiteral("feature/deepLinks"), true), true);
        QCOMPARE(config.readString(QStringLiteral("app/log_level")), QStringLiteral("DEBUG"));
        QCOMPARE(config.readInt(QStringLiteral("top")), 3);
        // The store holds a "feature" key, yet this built-in neighbour survives. Attaching copies
        // key by key and does not replace the group as loading a file does.
        QCOMPARE(config.readBool(QStringLiteral("feature/encryption")), true);

        // Writing through a view stores the full path, so the key in the store is "ui/language"
        // and not "language".
        config.subConfig(QStringLiteral("ui")).writeString(QStringLiteral("language"), QStringLiteral("de"));
        config.deleteValue(QStringLiteral("app/log_level"));
        // Writes out pending changes before a second QSettings object looks at the store.
        settings.sync();
        QSettings reader;
        QCOMPARE(reader.value(QStringLiteral("ui/language")).toString(), QStringLiteral("de"));
        QVERIFY(!reader.contains(QStringLiteral("app/log_level")));
        QVERIFY(reader.contains(QStringLiteral("feature/deepLinks")));
        // The copy itself wrote nothing back: the built-in brand stays out of the store.
        QVERIFY(!reader.contains(QStringLiteral("brand/appName")));
    }

    void deleteReachesStoreWhereTreeHasNoGroup()
    {
        ConfigManager config;
        QSettings settings;
        config.attachSettings(&settings);
        settings.setValue(QStringLiteral("g/key"), 1); // written behind the tree's back
        QTest::ignoreMessage(QtInfoMsg, "ConfigManager::deleteValue: unknown prefix: g");
        // The key was stored after attaching, so the tree has no group "g" and logs that. The
        // delete must still go on to the store, or the key would come back at the next attach.
        config.deleteValue(QStringLiteral("g/key"));
        QVERIFY(!settings.contains(QStringLiteral("g/key")));
    }

    void saveToFileWritesTheWholeTree()
    {
        QTemporaryDir dir;
        ConfigManager config;
        config.load(QStringLiteral(":/config.json"));
        const QString path = dir.filePath(QStringLiteral("saved.json"));
        // Called on the "brand" view, yet the whole tree is written: the "feature" group is
        // checked below.
        QVERIFY(config.subConfig(QStringLiteral("brand")).saveToFile(path));

        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY(text.contains("\n    \"brand\": {")); // indented form
        QJsonParseError error;
        const QJsonObject document = QJsonDocument::fromJson(text, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Comparing with a JSON bool shows that the type survived and was not turned into the text
        // "true".
        QCOMPARE(document.value("feature").toObject().value("encryption"), QJsonValue(true));

        ConfigManager reloaded;
        QVERIFY(reloaded.loadFile(path));
        QCOMPARE(reloaded.readString(QStringLiteral("brand/appName")), QStringLiteral("Kelvara desktop app"));
        QCOMPARE(reloaded.readArray(QStringLiteral("servers/serverlist")).size(), 8);

        // The parent folders do not exist and opening a file does not create them, so saving logs
        // a warning and returns false.
        const QString unwritable = dir.filePath(QStringLiteral("no/such/folder.json"));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Couldn't open ") + unwritable));
        QVERIFY(!config.saveToFile(unwritable));
    }
};

QTEST_GUILESS_MAIN(TestConfigManager)
#include "tst_configmanager.moc"
