/*
 * Checks how StorageUtil decides whether data fits on a volume, which messages and log lines it
 * produces, which folder it opens on the desktop, and how sync sizes are cached. The space checks
 * mostly pass in hand-made volume states, so no real drive has to be full or read-only. Messages
 * go through a process-wide presenter pointer, which init() aims at m_messages before each test
 * and cleanup() resets afterwards. Message handlers, URL handlers and translators are process-wide
 * too, so tests that install one take it out again before they compare results.
 */
#include "StorageUtil.h"

#include "TestSettingsStore.h"

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "IAppConfig.h"
#include "IStorageMessages.h"
#include "SyncSettingSizeCache.h"

#include <QDesktopServices>
#include <QSettings>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QUrl>

namespace {

// Title and text of one message share the same index in the two lists; empty lists show that no
// message was presented.
struct RecordingMessages : IStorageMessages
{
    QStringList titles;
    QStringList texts;
    void showStorageWarning(const QString &title, const QString &text) override
    {
        titles.append(title);
        texts.append(text);
    }
};

// A settings store that counts its writes.
class CountingStore : public IAppConfig
{
public:
    QVariantMap values;
    // Goes up in setValue() only. A test that changes values directly therefore alters the store
    // behind the cache's back without counting as a write.
    int writes = 0;
    void remove(const QStringList &keys) override
    {
        for (const QString &key : keys)
            values.remove(key);
    }
    QVariant value(const QString &key, bool) override { return values.value(key); }
    void setValue(const QString &key, const QVariant &value, bool appWide) override
    {
        // A failed QVERIFY returns from this function, so a write that is not app-wide fails the
        // test and is neither stored nor counted.
        QVERIFY(appWide);
        values.insert(key, value);
        ++writes;
    }
};

// These texts are compared in full, including the double blank and the <br />, so a reworded
// message has to be changed here too.
const QString notEnoughSpace =
    QStringLiteral("Synchronization failed.  Please check if<br />there is enough memory on your device.");
const QString readOnly = QStringLiteral("File operation failed trying to use a read-only folder.");
const QString invalidState = QStringLiteral("File operation failed as the disk is in an invalid state.");

} // namespace

// Lets the state travel in a QVariant, which addColumn() and QFETCH need. It has to stand at
// global scope, ahead of its first use.
Q_DECLARE_METATYPE(StorageUtil::VolumeState)

// Records the URLs that the desktop is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler() is given this slot by its name as a string, so a rename compiles but no
    // longer receives URLs.
    void open(const QUrl &url) { urls.append(url); }
};

class TestStorageUtil : public QObject
{
    Q_OBJECT

private:
    // init() assigns a fresh value to this same object, so the address held by the presenter stays
    // valid while a test runs.
    RecordingMessages m_messages;

    static StorageUtil::VolumeState volume(bool valid, bool ready, bool writable, qint64 available)
    {
        StorageUtil::VolumeState state;
        state.valid = valid;
        state.ready = ready;
        state.writable = writable;
        state.availableBytes = available;
        return state;
    }

private slots:
    // Runs once, before the first init(), so nameSettingsStore() comes ahead of any
    // clearSettingsStore().
    void initTestCase() { nameSettingsStore(); }

    void init()
    {
        clearSettingsStore();
        m_messages = RecordingMessages();
        StorageUtil::setMessagePresenter(&m_messages);
    }

    // Runs after a failed test as well, so the pointer to m_messages is not left behind.
    void cleanup() { StorageUtil::setMessagePresenter(nullptr); }

    // In these rows 0 means that the data fits, 34 that space is short and 36 that the volume
    // cannot be used. An empty message means that none may be shown.
    void canAllocate_data()
    {
        QTest::addColumn<qint64>("needed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<StorageUtil::VolumeState>("volume");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        const qint64 needed = 5000;
        // The bound is inclusive: 5000 needed plus a reserve of 100000000 gives 100005000, and
        // exactly that much free space is enough.
        QTest::newRow("exactly needed + reserve")
            << needed << "/data" << volume(true, true, true, needed + 100000000) << 0 << QString();
        QTest::newRow("one byte less") << needed << "/data" << volume(true, true, true, needed + 99999999) << 34
                                       << notEnoughSpace;
        // The reserve is demanded even when nothing is to be written: 99999999 is one byte short
        // of it.
        QTest::newRow("nothing needed, reserve missing")
            << qint64(0) << "/data" << volume(true, true, true, 99999999) << 34 << notEnoughSpace;
        QTest::newRow("plenty") << needed << "/data" << volume(true, true, true, qint64(1) << 40) << 0 << QString();
        // Space is plentiful here, so the writable flag alone causes the 36.
        QTest::newRow("read-only") << needed << "/data" << volume(true, true, false, qint64(1) << 40) << 36 << readOnly;
        QTest::newRow("not ready") << needed << "/data" << volume(true, false, true, qint64(1) << 40) << 36
                                   << invalidState;
        QTest::newRow("invalid") << needed << "/data" << volume(false, false, false, 0) << 36 << invalidState;
        // The same volume state gives 36 for "/data" in the row above; the leading "//" of the
        // path is what lets it pass.
        QTest::newRow("unmounted network share")
            << needed << "//server/share/folder" << volume(false, false, false, 0) << 0 << QString();
        // Only an invalid network volume is let through. With 0 bytes free the answer is still 36
        // and not 34, so the state is judged before the space.
        QTest::newRow("network share, valid but not ready")
            << needed << "//server/share" << volume(true, false, true, 0) << 36 << invalidState;
    }
    void canAllocate()
    {
        QFETCH(qint64, needed);
        QFETCH(QString, path);
        QFETCH(StorageUtil::VolumeState, volume);
        QFETCH(int, result);
        QFETCH(QString, message);

        // The silent call comes first because m_messages collects over both calls; after the
        // second one, its emptiness would prove nothing about this one.
        QCOMPARE(StorageUtil::canAllocate(needed, path, volume, false), result);
        QVERIFY(m_messages.texts.isEmpty());

        QCOMPARE(StorageUtil::canAllocate(needed, path, volume, true), result);
        if (message.isEmpty()) {
            QVERIFY(m_messages.texts.isEmpty());
        } else {
            QCOMPARE(m_messages.texts, QStringList{message});
            QCOMPARE(m_messages.titles, QStringList{"Error"});
        }
    }

    void messagesAreTranslated()
    {
        QTranslator german;
        // Fails here when the translation is not among the resources, rather than later with a
        // puzzling untranslated text.
        QVERIFY(german.load(QStringLiteral(":/trl/sync_de.qm")));
        QCoreApplication::installTranslator(&german);
        StorageUtil::showReadOnlyMessage();
        // Taken out before the comparisons, since a failing QCOMPARE leaves the function at once.
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(m_messages.titles, QStringList{"Fehler"});
        QCOMPARE(m_messages.texts, QStringList{"Dateivorgang fehlgeschlagen: Der Ordner ist schreibgeschützt."});
    }

    void canAllocateOnARealVolume()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Passes only if the volume of the temporary folder has the reserve plus one byte free.
        QCOMPARE(StorageUtil::canAllocate(1, dir.path(), true), 0);
        const qint64 available = QStorageInfo(dir.path()).bytesAvailable();
        // Asking for all the free bytes must fail, because the reserve comes on top of them.
        QCOMPARE(StorageUtil::canAllocate(available, dir.path(), true), 34);
        QCOMPARE(m_messages.texts, QStringList{notEnoughSpace});
    }

    void canAllocateOnAMissingNetworkShare()
    {
        QCOMPARE(StorageUtil::canAllocate(1, "//no-such-host/share", true), 0);
        QVERIFY(m_messages.texts.isEmpty());
    }

    void messagesAreLoggedWithoutPresenter()
    {
        StorageUtil::setMessagePresenter(nullptr);
        // Has to be announced before the call; the test also fails if the warning never comes. The
        // result stays 36 without a presenter.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("StorageUtil::showMessage: no message presenter installed: " + readOnly));
        QCOMPARE(StorageUtil::canAllocate(1, "/data", volume(true, true, false, 0), true), 36);
    }

    void logStorageInfoLine()
    {
        QTemporaryDir dir;
        // With a path given, the line starts with "path:". The empty path of the second call
        // leaves that part out.
        QTest::ignoreMessage(
            QtInfoMsg, QRegularExpression("^StorageUtil::logStorageInfo: path: .+ Volume Name: \".*\" rootPath: "
                                          "\"/.*\" \\[ valid \\] \\[ ready \\] fileSystemType: \".+\" size: \\d+ MB "
                                          "availableSize: \\d+ MB \\[ READ-WRITE \\]$"));
        StorageUtil::logStorageInfo(QStorageInfo(dir.path()), dir.path());
        // The root volume may be mounted read-only, so both endings are accepted.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^StorageUtil::logStorageInfo: Volume Name: \".*\" "
                                                           "rootPath: \"/\" .*MB \\[ READ-(ONLY|WRITE) \\]$"));
        StorageUtil::logStorageInfo(QStorageInfo::root(), QString());
    }

    void logAllStorageInfoLogsEveryVolume()
    {
        // Other tests mount and unmount drives meanwhile, so the volume count may change between two
        // listings: check that every volume line has the format and the root volume is among them.
        static QStringList lines;
        // A message handler is a plain function pointer, so its lambda cannot capture a local
        // list. The list is static for that reason and has to be emptied first.
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines << message; });
        StorageUtil::logAllStorageInfo();
        // Nothing between installing and restoring the handler may return early, or later output
        // would keep landing in the list.
        qInstallMessageHandler(previous);

        const QRegularExpression volumeLine("^StorageUtil::logStorageInfo: Volume Name: .* MB "
                                            "\\[ READ-(ONLY|WRITE) \\]$");
        const QString rootPath = QStorageInfo::root().rootPath();
        int volumeLines = 0;
        bool rootLogged = false;
        for (const QString &line : std::as_const(lines)) {
            if (!line.startsWith(QLatin1String("StorageUtil::logStorageInfo: Volume Name:")))
                continue;
            ++volumeLines;
            QVERIFY2(volumeLine.match(line).hasMatch(), qPrintable(line));
            rootLogged = rootLogged || line.contains(QStringLiteral("rootPath: \"%1\"").arg(rootPath));
        }
        QVERIFY(volumeLines >= 1);
        // Where Qt reports no root path there is nothing to look for, so that case passes.
        QVERIFY2(rootLogged || rootPath.isEmpty(), qPrintable(lines.join('\n')));
    }

    void showInGraphicalShellOpensTheContainingFolder()
    {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("sub folder")));
        // The ".." is resolved before the parent is taken, so both spellings lead to the same
        // containing folder.
        StorageUtil::showInGraphicalShell(dir.filePath("sub folder/../sub folder"));
        StorageUtil::showInGraphicalShell(dir.filePath("sub folder"));

        QTest::ignoreMessage(QtInfoMsg, "StorageUtil::showInGraphicalShell: path does not exist");
        // The info line leaves the path out and only the debug line names it. Both are expected,
        // in addition to no URL being opened.
        QTest::ignoreMessage(QtDebugMsg, qPrintable("StorageUtil::showInGraphicalShell: path does not exist: '" +
                                                    dir.filePath("missing") + "'"));
        StorageUtil::showInGraphicalShell(dir.filePath("missing"));
        QDesktopServices::unsetUrlHandler("file");

        const QUrl folder = QUrl::fromLocalFile(dir.path());
        // Two entries for the two existing paths; the missing one adds none.
        QCOMPARE(recorder.urls, (QList<QUrl>{folder, folder}));
    }

    // Blanks belong to a name: a folder named only with blanks is shown in its own folder, not taken for the
    // folder around it.
    void showInGraphicalShellKeepsTheBlanksOfANameAsStored()
    {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("outer/   ")));
        StorageUtil::showInGraphicalShell(dir.filePath("outer/   "));
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("outer"))});
    }

    // The answer 0 for an unknown id must not be remembered, otherwise the second call would miss
    // the 1234 that has appeared in the store.
    void unknownSizeIsZeroAndReadsAgain()
    {
        CountingStore store;
        SyncSettingSizeCache cache(&store);
        QCOMPARE(cache.size(7), qint64(0));
        // Written meanwhile by another cache of the same store.
        store.values.insert("app/sync_setting_size", QVariantMap{{"7", 1234}});
        QCOMPARE(cache.size(7), qint64(1234));
        QCOMPARE(store.writes, 0);
    }

    void unchangedSizeIsNotStoredAgain()
    {
        CountingStore store;
        SyncSettingSizeCache cache(&store);
        // The first call writes, the second finds 10 already there and does not; changing to 11
        // brings the count to 2.
        cache.setSize(1, 10);
        cache.setSize(1, 10);
        QCOMPARE(store.writes, 1);
        cache.setSize(1, 11);
        QCOMPARE(store.writes, 2);
        QCOMPARE(cache.size(1), qint64(11));
    }

    // All sizes lie in one map under one key. A new cache that wrote just its own entry would wipe
    // out id 2, so it has to merge with the stored map: 1 becomes 150 and 2 stays 200.
    void restartKeepsTheOtherSizes()
    {
        CountingStore store;
        {
            SyncSettingSizeCache firstRun(&store);
            firstRun.setSize(1, 100);
            firstRun.setSize(2, 200);
        }
        SyncSettingSizeCache secondRun(&store);
        secondRun.setSize(1, 150);
        const QVariantMap stored = store.values.value("app/sync_setting_size").toMap();
        QCOMPARE(stored.value("1").toLongLong(), qint64(150));
        QCOMPARE(stored.value("2").toLongLong(), qint64(200));
    }

    void processWideCacheUsesTheSettingsStore()
    {
        // Static, so that the address given to ClientConfig::create() stays valid after this
        // function returns.
        static ConfigManager tree;
        tree.load(QStringLiteral(":/config.json"));
        ClientConfig::create(&tree);
        // 5 * 2^40 does not fit into 32 bits, so a size cut down to int anywhere on the way would
        // show.
        const quint64 large = quint64(5) << 40;
        StorageUtil::setSyncSettingSize(3, large);
        StorageUtil::setSyncSettingSize(4, 77);
        QCOMPARE(StorageUtil::syncSettingSize(3), qint64(large));
        // Reads through a QSettings of its own, past the cache, to prove that the sizes really
        // reached the settings.
        const QVariantMap stored = QSettings().value("app/sync_setting_size").toMap();
        QCOMPARE(stored.value("3").toULongLong(), large);
        QCOMPARE(stored.value("4").toULongLong(), quint64(77));
    }
};

// The moc include below is needed because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestStorageUtil)
#include "tst_storageutil.moc"
