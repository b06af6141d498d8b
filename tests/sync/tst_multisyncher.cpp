// The scheduler over a real database and the fake service's safe list, with a scripted syncher in
// place of the real one, so each edge of a series can be driven exactly.
#include <QtTest>

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "ClientConfig.h"
#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FilesafeRI.h"
#include "IDeletionPrompt.h"
#include "ILockPolicy.h"
#include "ISyncherFactory.h"
#include "LockPolicy.h"
#include "MultiSyncher.h"
#include "NoDaemonDriverManager.h"
#include "Request.h"
#include "SafeConversionFlag.h"
#include "ServiceFixture.h"
#include "StorageUtil.h"
#include "StoreTestSupport.h"
#include "SyncHistoryDao.h"
#include "SyncSettingsDao.h"

namespace {

// What the scheduler asked of one syncher; it outlives the syncher, which the scheduler deletes.
struct SyncherJournal
{
    // Setting ids in the order the scheduler handed them over. Tests compare the whole list, so it
    // shows order and repeats as well as presence. Each syncher gets a journal of its own, so the
    // list starts empty again with the next one made.
    QList<int> analyzed;
    // One entry per syncExecute call: the outer size counts executions, the inner size counts
    // actions. An execution with nothing to do still adds an empty inner list.
    QList<QList<SyncAction>> executed;
    // A count rather than a flag, so a test can tell one stop from none or several.
    int stopRequests = 0;
    // The value syncExecute returns. A test that wants a refusal sets it before finishAnalysis,
    // because the scheduler asks for the execution while it handles that report.
    bool executeAnswer = true;
};

// Records what the scheduler asks of it; the test emits its signals.
class ScriptedSyncher : public ISyncher
{
public:
    // The journal is shared with the factory, so its records stay readable after this object has
    // been deleted.
    ScriptedSyncher(std::shared_ptr<SyncherJournal> journal, QObject *parent)
        : ISyncher(parent), m_journal(std::move(journal))
    {
    }

    // Accepts the setting and reports nothing, so the analysis stays open until the test emits
    // syncAnalyzed through finishAnalysis. The setting itself is not kept, just its id.
    bool syncAnalyze(SyncSetting setting) override
    {
        m_journal->analyzed << setting.id();
        return true;
    }
    // The call is recorded before the answer is given, so a refused execution shows up in the
    // journal too.
    bool syncExecute(QList<SyncAction> actions) override
    {
        m_journal->executed << actions;
        return m_journal->executeAnswer;
    }
    void requestToStop() override { ++m_journal->stopRequests; }

private:
    std::shared_ptr<SyncherJournal> m_journal;
};

// Hands the scheduler a ScriptedSyncher on each request and keeps hold of the latest one: the test
// emits signals through last and reads what was asked of it through journal.
class ScriptedFactory : public ISyncherFactory
{
public:
    // The data objects are ignored, while the parent is passed on, so the usual QObject ownership
    // applies. A further call replaces both last and journal; a test that still needs the earlier
    // syncher must keep its own pointer, as aLateReportOfAStoppedSeriesLeavesTheNextOneAlone does.
    ISyncher *createSyncher(FileObjectDao *, SyncHistoryDao *, FileSafeDao *, FilesafeRI *, SyncSettingsDao *,
                            QObject *parent) override
    {
        ++created;
        journal = std::make_shared<SyncherJournal>();
        last = new ScriptedSyncher(journal, parent);
        return last.data();
    }
    int created = 0;
    // Becomes null by itself when the syncher is destroyed. aDeclinedPromptEndsTheSeries waits for
    // exactly that, where a plain pointer would dangle.
    QPointer<ScriptedSyncher> last;
    // Of the syncher made last.
    std::shared_ptr<SyncherJournal> journal;
};

// Answers the deletion question at once, with a hook that runs while the question counts as open.
// The hook is called inside the scheduler's own call, so whatever it does to the scheduler happens
// before the answer is returned.
class ScriptedPrompt : public IDeletionPrompt
{
public:
    // The question is recorded first, so it is counted even when the hook stops the series or logs
    // out. The answer is read after the hook and could therefore be changed by it.
    bool promptForTooManyFilesDeleted(const QString &safeName, unsigned count) override
    {
        asked << qMakePair(safeName, count);
        // What the user or the program does while the question is open.
        if (whileAsking)
            whileAsking();
        return answer;
    }
    bool answer = true;
    // Empty means that nothing happens while the question is open. Hooks capture the test object
    // and local values, so init drops them by assigning a fresh prompt.
    std::function<void()> whileAsking;
    // One pair per question, for example "Team" with 50 for fifty remote files to be deleted.
    QList<QPair<QString, unsigned>> asked;
};

// Locks the safes whose names it holds.
class NamedLockPolicy : public ILockPolicy
{
public:
    // The match is by safe name, not by setting id, and the list is read on each call, so a test
    // can lock a safe after the scheduler was built.
    bool isSafeLocked(const SyncSetting &setting) const override { return locked.contains(setting.safeName()); }
    bool isPrivateSpaceLocked() const override { return false; }
    QStringList locked;
};

// A drive control whose daemons are up for the settings it names.
class ScriptedDrives : public NoDaemonDriverManager
{
public:
    using NoDaemonDriverManager::NoDaemonDriverManager;
    // Knows two states: Running for the listed ids and NoDaemon for the others. The list is read
    // on each call, so adding an id in the middle of a test brings that drive up from then on.
    halvorn::daemon::api::status getDaemonStatus(const SyncSetting &setting) override
    {
        return running.contains(setting.id()) ? halvorn::daemon::api::Running : halvorn::daemon::api::NoDaemon;
    }
    // Keeps each reported size with its setting id, so a test can also prove that nothing was
    // reported, as seriesAddsUpItsSettings does for plain settings.
    void updateLocalSizeInfo(const SyncSetting &setting, qint64 size) override
    {
        sizes << qMakePair(setting.id(), size);
    }
    QList<int> running;
    QList<QPair<int, qint64>> sizes;
};

// The file and safe names are fixed, whichever setting the action is later reported for. A safe
// name other than Team in a report therefore did not come from here.
SyncAction actionOf(SyncAction::ActionType type, SyncAction::ActionStatus status = SyncAction::STATUS_OK)
{
    SyncAction action;
    action.actionType = type;
    action.status = status;
    action.name = QStringLiteral("f.txt");
    action.safeName = QStringLiteral("Team");
    return action;
}

// A count of 0 gives an empty list, which lets manyRemoteFileDeletionsAsk join files and folders
// without a special case for its zero rows.
QList<SyncAction> actionsOf(int count, SyncAction::ActionType type)
{
    QList<SyncAction> actions;
    for (int i = 0; i < count; ++i)
        actions << actionOf(type);
    return actions;
}

// The names of the signals a scheduler emitted, in order.
class SignalLog : public QObject
{
public:
    // Turns each signal into one line of text, so a test can compare kind, arguments and order in
    // a single list. This object is the context of the connections, so they end with it.
    explicit SignalLog(MultiSyncher *scheduler)
    {
        connect(scheduler, &MultiSyncher::syncStarted, this, [this]() { names << "started"; });
        connect(scheduler, &MultiSyncher::startSyncSafe, this,
                [this](const SyncSetting &s) { names << QStringLiteral("startSafe %1").arg(s.id()); });
        connect(scheduler, &MultiSyncher::endSyncSafe, this,
                [this](const SyncSetting &s) { names << QStringLiteral("endSafe %1").arg(s.id()); });
        // The actions are reduced to their number: 3 done, 1 failed and a list of 4 give "finished
        // 3 1 4". Tests that need the actions themselves connect their own receiver.
        connect(scheduler, &MultiSyncher::syncFinished, this, [this](int done, int failed, QList<SyncAction> list) {
            names << QStringLiteral("finished %1 %2 %3").arg(done).arg(failed).arg(list.size());
        });
        connect(scheduler, &MultiSyncher::syncCanceled, this, [this]() { names << "canceled"; });
        connect(scheduler, &MultiSyncher::syncCouldNotStart, this, [this]() { names << "couldNotStart"; });
        // The error code is written as its number, so code 34 in an automatic run of setting 7
        // reads "failed 34 auto 7".
        connect(scheduler, &MultiSyncher::syncFailed, this, [this](ErrorCode code, bool automatic, int id) {
            names << QStringLiteral("failed %1 %2 %3").arg(int(code)).arg(automatic ? "auto" : "manual").arg(id);
        });
        connect(scheduler, &MultiSyncher::invalidStorage, this,
                [this](int id) { names << QStringLiteral("invalidStorage %1").arg(id); });
        connect(scheduler, &MultiSyncher::quotaExceeded, this,
                [this](const QString &safe) { names << QStringLiteral("quota %1").arg(safe); });
        connect(scheduler, &MultiSyncher::syncExecutedOne, this,
                [this](bool ok, const QString &, const SyncAction &) { names << (ok ? "one ok" : "one failed"); });
    }
    // Grows until a test clears it. Many tests skip the first two entries with mid(2): these are
    // "started" and the "startSafe" of the first setting.
    QStringList names;
};

} // namespace

// Drives a MultiSyncher by playing the part of its syncher. A test stores settings, starts a
// series, waits with waitForAnalyses until the safe list has been fetched and a setting handed
// over, then reports results with finishAnalysis and finishExecution. The service and the lock
// policy serve all tests; init builds a new database, new data objects and a new scheduler for
// each one.
class TestMultiSyncher : public QObject
{
    Q_OBJECT
private:
    // Created once in initTestCase and kept for the whole run, so faults planned by one test would
    // reach the next if init did not clear them.
    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<DravoDatabase> database;
    std::unique_ptr<FilesafeRI> files;
    std::unique_ptr<FileObjectDao> objects;
    std::unique_ptr<SyncHistoryDao> histories;
    std::unique_ptr<FileSafeDao> safes;
    std::unique_ptr<SyncSettingsDao> settings;
    std::unique_ptr<ScriptedDrives> drives;
    std::unique_ptr<QTemporaryDir> local;
    // A plain view of the object that factoryOwner holds, kept for short access in the helpers.
    // Both are set together in init and must stay in step.
    ScriptedFactory *factory = nullptr;
    std::unique_ptr<ScriptedFactory> factoryOwner;
    std::unique_ptr<MultiSyncher> scheduler;
    std::unique_ptr<SignalLog> log;
    // A member whose address the scheduler receives. It is reset by assigning a new value in
    // place, which keeps that address valid.
    ScriptedPrompt prompt;
    NamedLockPolicy lockPolicy;
    QString teamId;

    FakeService &fake() { return service->service(); }

    // A setting of a safe the fake lists (and the refresh stores), with a readable local folder.
    int addSetting(const QString &safeName, int mode = 0, bool encrypted = false)
    {
        // The order matters: the safe has to exist at the service before the refresh, and in the
        // database before the setting is added. The tests use mode 0 for automatic settings and 1
        // for manual ones. As this helper fetches the safe list itself, faults for that request
        // must be planned after it, or it would use them up.
        const QString safeId = fake().fileSafes().addSafe("TEAMSAFE", safeName);
        // A setting needs its safe in the database.
        refreshSafes();
        SyncSetting setting;
        setting.setSafeId(safeId);
        setting.setSafeName(safeName);
        setting.setSafeType("TEAMSAFE");
        setting.setRemoteDir("/");
        setting.setRootFolderId(fake().fileSafes().rootFolderId(safeId));
        const QString folder = local->filePath(safeName);
        QDir().mkpath(folder);
        setting.setLocalDir(folder + QLatin1Char('/'));
        setting.setMode(mode);
        if (encrypted)
            setting.setEncryptionValue(1);
        // QVERIFY returns without a value and so does not fit a function that returns an id;
        // qFatal ends the run instead. The id is read after the setting was added, not before.
        if (!settings->add(setting))
            qFatal("the setting was not stored");
        return setting.id();
    }

    // Fetches the safe list and does not return before the answer was handled. The wait runs the
    // event loop, so other pending work of the scheduler can move on too; some tests call it for
    // that effect. The recorder lives on the stack, which is another reason to wait here.
    void refreshSafes()
    {
        ResultRecorder<FileSafes> recorder;
        safes->fetchFileSafes(Callback<FileSafes>(&recorder, &ResultRecorder<FileSafes>::onResult));
        if (!recorder.waitForResult() || !recorder.last().isSuccess())
            qFatal("the safe list was not stored");
    }

    // Null before the first series and after the syncher was deleted, so callers need a series
    // that has reached its syncher and is not over.
    ScriptedSyncher *syncher() { return factory->last.data(); }
    // Needs a syncher to have been made at least once. It stays usable after that syncher's end,
    // because the factory keeps the journal.
    SyncherJournal &journal() { return *factory->journal; }

    // Waits until the syncher made last was asked to analyse count settings in all.
    bool waitForAnalyses(int count)
    {
        // The journal is looked up anew on each check, so a syncher made during the wait is
        // noticed. The null test comes first because no journal exists before the first series. If
        // the previous journal were still in place, its old entries would satisfy the wait at
        // once, so a following series must have its syncher by now.
        return QTest::qWaitFor([&]() { return factory->journal && journal().analyzed.size() >= count; }, 10000);
    }

    void finishAnalysis(bool ok, const QList<SyncAction> &actions, const QString &message = QString())
    {
        // The event passes let the scheduler handle the report and whatever that handling posts in
        // turn. When this returns, the execution has been asked for, or the series has moved on,
        // and the test can compare straight away.
        emit syncher()->syncAnalyzed(ok, message, actions);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The total sent is done plus failed, so 2 and 1 report 3, whatever the length of the list.
    // The signal carries pointers into the caller's list, which therefore has to stay alive and
    // unchanged until the event passes are through.
    void finishExecution(int done, int failed, qint64 localSize, QList<SyncAction> *actions)
    {
        QList<SyncAction *> pointers;
        for (SyncAction &action : *actions)
            pointers << &action;
        emit syncher()->syncExecutedAll(done + failed, done, failed, pointers, localSize);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The first series after the setup wizard of an encrypted and a plain automatic setting: only the plain one
    // runs, the encrypted one waits for its drive daemon.
    bool startWizardSeries(int &encrypted)
    {
        // The encrypted setting is stored first, so its absence from the analysed list shows that
        // it was passed over and not merely still to come. Its id goes back through the parameter,
        // because the return value says whether the series began as expected.
        encrypted = addSetting("Encrypted", 0, true);
        const int plain = addSetting("Plain", 0);
        // A first login leaves the timer stopped, so the series seen here comes from
        // startWizardSync and not from a timer tick.
        scheduler->loggedIn(true);
        scheduler->startWizardSync();
        return waitForAnalyses(1) && journal().analyzed == QList<int>{plain};
    }

private slots:
    void initTestCase()
    {
        // The check comes before the login because a fixture that is not ready has no service to
        // log in to; its error text then becomes the failure message.
        service = std::make_unique<ServiceFixture>();
        QVERIFY2(service->isReady(), qPrintable(service->errorString()));
        service->logInWithKey();
        LockPolicy::install(&lockPolicy);
    }

    // The installed policy is a member of this object, so it is withdrawn before that member is
    // destroyed.
    void cleanupTestCase() { LockPolicy::install(nullptr); }

    // Builds from the bottom up: the database and its user, then the data objects that work on it,
    // and last the scheduler, which gets plain pointers to them all. cleanup takes them apart in
    // the opposite direction.
    void init()
    {
        using namespace StoreTestSupport;
        database = openFreshDatabase();
        const qint64 user = logIn(database.get(), QStringLiteral("alice"));
        QVERIFY(useFreshKey(user));
        files = std::make_unique<FilesafeRI>(&service->session(), nullptr);
        objects = std::make_unique<FileObjectDao>(database.get());
        histories = std::make_unique<SyncHistoryDao>(database.get());
        safes = std::make_unique<FileSafeDao>(database.get(), files.get());
        settings = std::make_unique<SyncSettingsDao>(database.get());
        drives = std::make_unique<ScriptedDrives>();
        local = std::make_unique<QTemporaryDir>();
        factoryOwner = std::make_unique<ScriptedFactory>();
        factory = factoryOwner.get();
        // The scheduler is given get() pointers while the owners stay here, so none of those
        // objects may be replaced while it lives.
        scheduler = std::make_unique<MultiSyncher>(factory, objects.get(), histories.get(), drives.get(), safes.get(),
                                                   files.get(), settings.get());
        scheduler->setDeletionPrompt(&prompt);
        log = std::make_unique<SignalLog>(scheduler.get());
        // Clears the answer, the hook and the recorded questions of the previous test. This may
        // follow setDeletionPrompt, since the object stays the same and just its contents change.
        prompt = ScriptedPrompt();
        lockPolicy.locked.clear();
        // Faults and the conversion flag are not part of the objects rebuilt above. Left over from
        // an earlier test, they would fail or hold back the first start of this one.
        fake().faults().clear();
        markSafeConversionInactive();
    }

    // The log goes before the scheduler it listens to, so signals sent during destruction are not
    // recorded, and the scheduler goes before the data objects it points to.
    void cleanup()
    {
        log.reset();
        scheduler.reset();
        // Objects handed to deleteLater, such as a stopped syncher, are destroyed here while the
        // data objects still exist. Otherwise they would linger into the next test or outlive what
        // they were given.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settings.reset();
        safes.reset();
        histories.reset();
        objects.reset();
        files.reset();
        database.reset();
        // Comes last, once every object that works on the database is gone.
        StoreTestSupport::dropConnection();
    }

    void firstLoginWaitsForTheWizard()
    {
        // The argument says that this is the first login. The timer then stays off until the
        // wizard starts the series; an ordinary login starts it with one second.
        scheduler->loggedIn(true);
        QVERIFY(!scheduler->isSyncTimerActive());
        scheduler->loggedIn(false);
        QVERIFY(scheduler->isSyncTimerActive());
        QCOMPARE(scheduler->syncTimerInterval(), 1000);
        // Intervals of 0 or less leave the timer as it was.
        scheduler->setSyncTimer(0);
        scheduler->setSyncTimer(-5);
        QCOMPARE(scheduler->syncTimerInterval(), 1000);
    }

    void timerTickStartsAnAutomaticSeriesAndRestartsTheInterval()
    {
        const int automatic = addSetting("Auto", 0);
        // The manual setting is there for contrast: a timer series that ignored the mode would
        // analyse two settings.
        addSetting("Manual", 1);
        scheduler->loggedIn(false);
        // No start is called in this test, so the series can come from nothing but the one-second
        // timer that the login started.
        QVERIFY(waitForAnalyses(1));
        QCOMPARE(journal().analyzed, QList<int>{automatic});
        QCOMPARE(scheduler->syncTimerInterval(), 15 * 60 * 1000);
        QCOMPARE(log->names.first(), QStringLiteral("started"));
    }

    void storedIntervalOutsideItsRangeReadsAsFifteenMinutes_data()
    {
        // The rows pin both ends of the accepted range: 4 falls back to 15 while 5 is kept, and
        // 480 is kept while 481 falls back. The remaining rows cover a missing value, text, zero
        // and a negative number.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("minutes");
        QTest::newRow("unset") << QVariant() << 15;
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << 15;
        QTest::newRow("zero") << QVariant(0) << 15;
        QTest::newRow("negative") << QVariant(-5) << 15;
        QTest::newRow("below five") << QVariant(4) << 15;
        QTest::newRow("five") << QVariant(5) << 5;
        QTest::newRow("seventeen") << QVariant(17) << 17;
        QTest::newRow("eight hours") << QVariant(480) << 480;
        QTest::newRow("above eight hours") << QVariant(481) << 15;
    }

    void storedIntervalOutsideItsRangeReadsAsFifteenMinutes()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, minutes);
        QVERIFY(ClientConfig::instance());
        IAppConfig *config = ClientConfig::instance()->appConfig();
        const QString key = QStringLiteral("app/sync_interval_minutes");
        // An invalid QVariant marks the unset row. The key is removed for it, since storing an
        // empty value would test something else.
        if (stored.isValid())
            config->setValue(key, stored, true);
        else
            config->remove({key});
        QCOMPARE(MultiSyncher::storedSyncIntervalMinutes(), minutes);
        // The first automatic start replaces the one-second start timer by the interval, also for a damaged
        // value: a stored 0 must not leave a sync every second.
        addSetting("Auto");
        scheduler->loggedIn(false);
        QVERIFY(waitForAnalyses(1));
        QCOMPARE(scheduler->syncTimerInterval(), minutes * 60 * 1000);
        // The configuration outlives the scheduler of this test, and other tests expect the
        // fifteen minutes that hold without this key.
        config->remove({key});
    }

    // Two separate reasons hold an automatic start back, and each is tried alone. ignoreMessage
    // does more than hide the text: the test fails if the message does not appear, so it proves
    // that the delay branch was taken.
    void delayOrConversionHoldsAutomaticStartsBack()
    {
        addSetting("Auto");
        scheduler->loggedIn(false);
        markSafeConversionActive();
        QTest::ignoreMessage(QtInfoMsg, "MultiSyncher::startAutoSync: AUTO SYNC DELAYED");
        scheduler->startAutoSync();
        // Cleared at once, so that the second half is held back by the throttling alone.
        markSafeConversionInactive();
        QCOMPARE(factory->created, 0);
        // The held start still counts as a tick: the one-second timer has given way to the normal
        // interval, so the scheduler does not try again every second.
        QCOMPARE(scheduler->syncTimerInterval(), 15 * 60 * 1000);
        QVERIFY(log->names.isEmpty());

        // The server's own throttling, through a real 429.
        fake().faults().plan(FakeRequestKind::Any, 1, FakeFault::tooManyRequests("1"));
        // The delay begins when a real answer with that status comes in, so one request is sent to
        // meet the planned fault. Its result is of no interest.
        awaitOneResult<FilesafesTO>([&](Callback<FilesafesTO> callback) { files->getFilesafes(callback); });
        QVERIFY(Request::isDelayActive());
        QTest::ignoreMessage(QtInfoMsg, "MultiSyncher::startAutoSync: AUTO SYNC DELAYED");
        scheduler->startAutoSync();
        QCOMPARE(factory->created, 0);
        // The delay is shared by all requests and not tied to this scheduler, so the test waits it
        // out; the next test would start throttled otherwise.
        QTRY_VERIFY_WITH_TIMEOUT(!Request::isDelayActive(), 5000);
    }

    void startWithoutSettingsDoesNothing()
    {
        scheduler->startSyncOf({});
        QCOMPARE(factory->created, 0);
        QVERIFY(log->names.isEmpty());
    }

    // Covers the three places an offered setting can be: not in the series, still waiting in its
    // queue, and being handled right now. The first is added, the other two are turned away, and
    // one syncher serves the whole series with a single "started".
    void settingsOfferedDuringASeriesJoinItsQueueOnce()
    {
        const int first = addSetting("A", 1);
        const int second = addSetting("B", 1);
        scheduler->startSync(first);
        QVERIFY(waitForAnalyses(1));
        QTest::ignoreMessage(QtInfoMsg, "MultiSyncher::addToCurrentSync adding ss to the sync queue");
        scheduler->startSync(second);
        QTest::ignoreMessage(QtInfoMsg, "MultiSyncher::addToCurrentSync ss already scheduled for syncing");
        scheduler->startSync(second);
        QTest::ignoreMessage(QtInfoMsg, "MultiSyncher::addToCurrentSync ss already scheduled for syncing");
        scheduler->startSync(first);
        QCOMPARE(factory->created, 1);
        QCOMPARE(log->names.count("started"), 1);

        QList<SyncAction> none;
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        QCOMPARE(journal().analyzed, QList<int>({first, second}));
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        QVERIFY(!scheduler->isSyncing());
        QCOMPARE(log->names.last(), QStringLiteral("finished 0 0 0"));
    }

    void settingsThatCannotRunAreSkipped()
    {
        const int locked = addSetting("Locked");
        const int encrypted = addSetting("Encrypted", 0, true);
        const int valid = addSetting("Valid");
        // An id the settings table does not hold.
        const int missing = 999;
        lockPolicy.locked << "Locked";
        QTest::ignoreMessage(QtInfoMsg, "MultiSyncher::nextSyncSettingAnalyze: Locked is locked, skipping.");
        QTest::ignoreMessage(
            QtInfoMsg,
            qPrintable(QStringLiteral("Sync skipped as the FS daemon for sync setting: %1 is not running (196).")
                           .arg(encrypted)));
        QTest::ignoreMessage(QtCriticalMsg,
                             "MultiSyncher::nextSyncSettingAnalyze: Failed to retrieve sync setting from settings db "
                             "(id:999)");
        // These settings carry nothing but an id, so the scheduler has to look up the rest itself.
        // The one setting that can run stands last, so reaching it proves that each of the three
        // before it was passed over without ending the series.
        scheduler->startSyncOf({SyncSetting(locked), SyncSetting(encrypted), SyncSetting(missing), SyncSetting(valid)});
        QVERIFY(waitForAnalyses(1));
        QCOMPARE(journal().analyzed, QList<int>{valid});
        // A skipped setting gives no "startSafe" line, so receivers hear just about the one that
        // runs.
        QCOMPARE(log->names, QStringList({"started", QStringLiteral("startSafe %1").arg(valid)}));

        // With its daemon up, the encrypted setting runs and its size reaches the drive control.
        drives->running << encrypted;
        QList<SyncAction> none;
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        // The first series is finished by now, so this starts a new one with a new syncher, and
        // its journal holds the encrypted setting alone.
        scheduler->startSync(encrypted);
        QVERIFY(waitForAnalyses(1));
        QCOMPARE(journal().analyzed, QList<int>{encrypted});
        finishAnalysis(true, none);
        finishExecution(0, 0, 4321, &none);
        QCOMPARE(drives->sizes, (QList<QPair<int, qint64>>{{encrypted, 4321}}));
        // The size ends up in two places: with the drive control, for encrypted settings, and in
        // the stored sizes, which seriesAddsUpItsSettings checks for plain ones as well.
        QCOMPARE(StorageUtil::syncSettingSize(unsigned(encrypted)), qint64(4321));
    }

    void manyRemoteFileDeletionsAsk_data()
    {
        // The limit is 50 deleted files and folders do not count towards it: 49 files with 10
        // folders make 59 deletions and still ask nothing, and neither do 120 folders alone.
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("folders");
        QTest::addColumn<bool>("asks");
        QTest::newRow("49 files") << 49 << 0 << false;
        QTest::newRow("50 files") << 50 << 0 << true;
        QTest::newRow("120 folders") << 0 << 120 << false;
        QTest::newRow("49 files and 10 folders") << 49 << 10 << false;
    }
    void manyRemoteFileDeletionsAsk()
    {
        QFETCH(int, files);
        QFETCH(int, folders);
        QFETCH(bool, asks);
        const int id = addSetting("Team", 1);
        scheduler->startSync(id);
        QVERIFY(waitForAnalyses(1));
        const QList<SyncAction> actions =
            actionsOf(files, SyncAction::DeleteRemoteFile) + actionsOf(folders, SyncAction::DeleteRemoteDir);
        finishAnalysis(true, actions);
        QCOMPARE(prompt.asked.size(), asks ? 1 : 0);
        // The question names the number of files, without the folders.
        if (asks)
            QCOMPARE(prompt.asked.first(), qMakePair(QStringLiteral("Team"), unsigned(files)));
        // The prompt says yes by default, so every row must execute, and with the full list,
        // whether or not a question came first.
        QCOMPARE(journal().executed.size(), 1);
        QCOMPARE(journal().executed.first().size(), files + folders);
    }

    // A no ends the whole series and not just the setting it was asked for: the second setting is
    // not analysed.
    void aDeclinedPromptEndsTheSeries()
    {
        const int first = addSetting("First", 1);
        const int second = addSetting("Second", 1);
        prompt.answer = false;
        scheduler->startSyncOf({SyncSetting(first), SyncSetting(second)});
        QVERIFY(waitForAnalyses(1));
        QList<SyncAction> actions = actionsOf(50, SyncAction::DeleteRemoteFile);
        // One action that already failed in the analysis joins the 50 deletions. The final report
        // then reads 0 done, 1 failed and 51 actions, which shows that the analysed actions are
        // reported although none was executed.
        actions << actionOf(SyncAction::UploadFile, SyncAction::ERR_FILE_UPLOAD);
        finishAnalysis(true, actions);
        QCOMPARE(journal().executed.size(), 0);
        QCOMPARE(journal().stopRequests, 1);
        QCOMPARE(journal().analyzed, QList<int>{first});
        QVERIFY(!scheduler->isSyncing());
        QCOMPARE(log->names.mid(2), QStringList({"canceled", "finished 0 1 51"}));
        // The syncher is deleted with a delay, so the check has to run the event loop until the
        // guarded pointer turns null.
        QTRY_VERIFY(!syncher());
    }

    // The series stopped, or the user logged out, while the question was open: a yes then starts nothing.
    void aSeriesEndedWhileThePromptIsOpenStartsNothing_data()
    {
        QTest::addColumn<bool>("logout");
        QTest::addColumn<QStringList>("signalsAfterStart");
        QTest::newRow("stop") << false << QStringList{"canceled"};
        QTest::newRow("logout") << true << QStringList{};
    }
    void aSeriesEndedWhileThePromptIsOpenStartsNothing()
    {
        QFETCH(bool, logout);
        QFETCH(QStringList, signalsAfterStart);
        const int first = addSetting("First", 1);
        const int second = addSetting("Second", 1);
        scheduler->startSyncOf({SyncSetting(first), SyncSetting(second)});
        QVERIFY(waitForAnalyses(1));
        // Runs inside the scheduler's call to the prompt, and the answer that follows is still
        // yes. The scheduler must therefore look again at its own state after the prompt returns
        // instead of relying on the answer.
        prompt.whileAsking = [this, logout]() {
            if (logout)
                scheduler->loggedOut();
            else
                scheduler->stopSync();
        };
        finishAnalysis(true, actionsOf(50, SyncAction::DeleteRemoteFile));
        QCOMPARE(prompt.asked.size(), 1);
        QCOMPARE(journal().executed.size(), 0);
        QCOMPARE(journal().analyzed, QList<int>{first});
        QVERIFY(!scheduler->isSyncing());
        // A stop is announced with "canceled", a logout with nothing at all; neither is followed
        // by a "finished" line.
        QCOMPARE(log->names.mid(2), signalsAfterStart);
    }

    // While the question is open the series is stopped and another one starts (the sync timer, a drive that
    // comes up): the answer belongs to the stopped series, and the new series' syncher runs nothing of it.
    void aSeriesStartedWhileThePromptIsOpenRunsNothingOfTheOldOne()
    {
        const int first = addSetting("First", 1);
        const int second = addSetting("Second", 1);
        scheduler->startSyncOf({SyncSetting(first)});
        QVERIFY(waitForAnalyses(1));
        // The new series starts while the old one is still waiting inside the prompt. From here
        // on, syncher() and journal() refer to the second syncher, so the checks below look at
        // what the new one was asked.
        prompt.whileAsking = [this, second]() {
            scheduler->stopSync();
            scheduler->startSync(second);
        };
        finishAnalysis(true, actionsOf(50, SyncAction::DeleteRemoteFile));
        QCOMPARE(prompt.asked.size(), 1);
        QVERIFY(scheduler->isSyncing());
        QVERIFY(waitForAnalyses(1));
        QCOMPARE(journal().analyzed, QList<int>{second});
        QCOMPARE(journal().executed.size(), 0);
        QList<SyncAction> none;
        finishAnalysis(true, none);
        QCOMPARE(journal().executed.size(), 1);
        // The one execution belongs to the new series' own empty analysis. A size of 50 would mean
        // that the deletions of the stopped series had been carried over.
        QCOMPARE(journal().executed.first().size(), 0);
    }

    void withoutAPromptManyDeletionsDoNotRun()
    {
        // With nobody to ask, the many deletions are treated as declined. Calling
        // setDeletionPrompt in init gives the next scheduler its prompt again.
        scheduler->setDeletionPrompt(nullptr);
        scheduler->startSync(addSetting("Team", 1));
        QVERIFY(waitForAnalyses(1));
        finishAnalysis(true, actionsOf(50, SyncAction::DeleteRemoteFile));
        QVERIFY(log->names.contains("canceled"));
        QVERIFY(!scheduler->isSyncing());
    }

    void seriesAddsUpItsSettings()
    {
        const int first = addSetting("First", 1);
        const int second = addSetting("Second", 1);
        // A full sync takes manual settings too; both settings here are manual, and an automatic
        // start would find nothing to do.
        scheduler->startFullSync();
        QVERIFY(waitForAnalyses(1));
        QList<SyncAction> one = actionsOf(3, SyncAction::UploadFile);
        finishAnalysis(true, one);
        emit syncher()->syncExecutedOne(true, QString(), one.first());
        QCoreApplication::processEvents();
        finishExecution(2, 1, 100, &one);
        QCOMPARE(journal().analyzed, QList<int>({first, second}));
        QList<SyncAction> two = actionsOf(1, SyncAction::DownloadFile);
        finishAnalysis(true, two);
        finishExecution(1, 0, 200, &two);
        // The totals run over both settings: 2 and 1 done make 3, 1 and 0 failed make 1, and lists
        // of 3 and 1 actions make 4. Each setting gets its own start and end, while the series has
        // one of each.
        QCOMPARE(log->names,
                 QStringList({"started", QStringLiteral("startSafe %1").arg(first), "one ok",
                              QStringLiteral("endSafe %1").arg(first), QStringLiteral("startSafe %1").arg(second),
                              QStringLiteral("endSafe %1").arg(second), "finished 3 1 4"}));
        QCOMPARE(StorageUtil::syncSettingSize(unsigned(first)), qint64(100));
        QCOMPARE(StorageUtil::syncSettingSize(unsigned(second)), qint64(200));
        // Plain settings do not reach the drive control.
        QVERIFY(drives->sizes.isEmpty());
    }

    void aFailedAnalysisReportsItsErrorsAndGoesOn()
    {
        const int first = addSetting("First", 1);
        const int second = addSetting("Second", 1);
        scheduler->startSyncOf({SyncSetting(first), SyncSetting(second)});
        QVERIFY(waitForAnalyses(1));
        // Two of the three actions carry an error and one is fine. Each failed analysis adds all
        // three to the report, so two settings give 4 errors among 6 actions. The log shows one
        // "one failed" line per setting, not one per error.
        const QList<SyncAction> failed{actionOf(SyncAction::UploadFile, SyncAction::ERR_FILE_UPLOAD),
                                       actionOf(SyncAction::NoAction, SyncAction::ERR_GENERIC),
                                       actionOf(SyncAction::DownloadFile)};
        finishAnalysis(false, failed, "broken");
        QCOMPARE(journal().analyzed, QList<int>({first, second}));
        finishAnalysis(false, failed, "broken");
        QCOMPARE(log->names.count("one failed"), 2);
        // The end of the series reports both settings' errors, not only those of the last one.
        QCOMPARE(log->names.last(), QStringLiteral("finished 0 4 6"));
        QVERIFY(!scheduler->isSyncing());
        QVERIFY(scheduler->lastRunFailed(first));
        QVERIFY(scheduler->lastRunFailed(second));
    }

    void aFailedStartOfTheExecutionEndsTheSeriesWithoutAStop()
    {
        scheduler->startSync(addSetting("Team", 1));
        QVERIFY(waitForAnalyses(1));
        // Set after the analysis began and before it is reported, since that report makes the
        // scheduler ask for the execution.
        journal().executeAnswer = false;
        finishAnalysis(true, actionsOf(2, SyncAction::UploadFile));
        // An execution that did not start leaves nothing to stop. The two planned uploads still
        // appear in the final count, neither done nor failed.
        QCOMPARE(journal().stopRequests, 0);
        QCOMPARE(log->names.last(), QStringLiteral("finished 0 0 2"));
        QVERIFY(!scheduler->isSyncing());
    }

    void invalidStorageEndsOnlyItsSetting()
    {
        const int first = addSetting("First", 1);
        const int second = addSetting("Second", 1);
        const int third = addSetting("Third", 1);
        scheduler->startSyncOf({SyncSetting(first), SyncSetting(second), SyncSetting(third)});
        QVERIFY(waitForAnalyses(1));
        QList<SyncAction> none;
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        // The comparison follows with no event pass in between, so the scheduler has to deal with
        // syncFailed, and hand over the third setting, before the emit returns. The results sent
        // by finishExecution arrive through the event queue instead.
        emit syncher()->syncFailed(ERR_LOCAL_SCAN);
        QCOMPARE(journal().analyzed, QList<int>({first, second, third}));
        QVERIFY(log->names.contains(QStringLiteral("invalidStorage %1").arg(second)));
        QVERIFY(!log->names.contains(QStringLiteral("endSafe %1").arg(second)));
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        // The setting that could not run is one error of the series.
        QCOMPARE(log->names.last(), QStringLiteral("finished 0 1 1"));
    }

    // A setting whose run ended in a failure is told so at once (the error phase, for its safe) and counts as an
    // error in the series' report; it stays failed, also for views made later, until a run of it completes.
    void aFailedSettingStaysFailedUntilItsRunCompletes()
    {
        const int first = addSetting("First", 1);
        const int second = addSetting("Second", 1);
        QList<QPair<int, QString>> phases;
        connect(scheduler.get(), &MultiSyncher::syncProgress, this,
                [&](bool, const ProgressInfo &pi) { phases << qMakePair(int(pi.activity), pi.safeName); });
        QList<SyncAction> reported;
        connect(scheduler.get(), &MultiSyncher::syncFinished, this,
                [&](int, int, const QList<SyncAction> &actions) { reported = actions; });
        scheduler->startSyncOf({SyncSetting(first), SyncSetting(second)});
        QVERIFY(waitForAnalyses(1));
        emit syncher()->syncFailed(ERR_LOCAL_SCAN);
        // Exactly one phase is expected, directly after the emit and before the series goes on.
        QCOMPARE(phases, (QList<QPair<int, QString>>{{int(ProgressInfo::Activity_Error_Canceled), "First"}}));
        QVERIFY(scheduler->lastRunFailed(first));
        QVERIFY(!scheduler->lastRunFailed(second));
        QList<SyncAction> two = actionsOf(2, SyncAction::UploadFile);
        finishAnalysis(true, two);
        // Marks the uploads as carried out, as the real syncher would leave them. The list is
        // changed in place because the report points to these same objects.
        for (SyncAction &action : two)
            action.executed = true;
        finishExecution(2, 0, 10, &two);
        // Two uploads done, plus one entry standing for the setting that could not run: 2 done, 1
        // failed, 3 in the list.
        QCOMPARE(log->names.last(), QStringLiteral("finished 2 1 3"));
        QCOMPARE(reported.size(), 3);
        QVERIFY(reported.first().isError());
        // actionOf writes Team as the safe name, so "First" shows that this entry was made by the
        // scheduler for the failed setting.
        QCOMPARE(reported.first().safeName, QStringLiteral("First"));
        QVERIFY(!scheduler->lastRunFailed(second));

        // The next run of the failed setting that completes clears it.
        QVERIFY(scheduler->lastRunFailed(first));
        scheduler->startSync(first);
        QVERIFY(waitForAnalyses(1));
        // Handing the setting over is not enough to clear the failure; the flag holds until the
        // execution has been reported.
        QVERIFY(scheduler->lastRunFailed(first));
        QList<SyncAction> none;
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        QVERIFY(!scheduler->lastRunFailed(first));

        // An error that ends the series fails its setting too; a logout forgets every failure.
        scheduler->startSync(second);
        QVERIFY(waitForAnalyses(1));
        // Unlike the storage error above, this code ends the series as a whole, and the setting
        // being handled still counts as failed.
        emit syncher()->syncFailed(ErrorCode(34));
        QVERIFY(!scheduler->isSyncing());
        QVERIFY(scheduler->lastRunFailed(second));
        scheduler->loggedOut();
        QVERIFY(!scheduler->lastRunFailed(second));
    }

    void otherFailuresEndTheSeries()
    {
        const int first = addSetting("First");
        const int second = addSetting("Second");
        scheduler->startAutoSync();
        QVERIFY(waitForAnalyses(1));
        // 34: not enough local disk space.
        emit syncher()->syncFailed(ErrorCode(34));
        QCOMPARE(journal().stopRequests, 1);
        QCOMPARE(journal().analyzed.size(), 1);
        QVERIFY(!scheduler->isSyncing());
        // The test does not depend on which of the two automatic settings comes first; it takes
        // the one that was handed over and expects the failure under that id.
        const int current = journal().analyzed.first();
        QVERIFY(current == first || current == second);
        QCOMPARE(log->names.mid(2), QStringList({"canceled", QStringLiteral("failed 34 auto %1").arg(current)}));
        // Late reports of the stopped syncher change nothing.
        QTest::ignoreMessage(QtWarningMsg, "MultiSyncher::on_syncAnalyzed: sync not in progress");
        const QList<SyncAction> late;
        // The slot is called by name, which delivers a late report without any help from the
        // stopped syncher. Within one thread the call runs before invokeMethod returns, so the
        // count below already reflects it.
        QVERIFY(QMetaObject::invokeMethod(scheduler.get(), "on_syncAnalyzed", Q_ARG(bool, true),
                                          Q_ARG(QString, QString()), Q_ARG(QList<SyncAction>, late)));
        // Still four lines: "started", one "startSafe", "canceled" and "failed". The late report
        // added none.
        QCOMPARE(log->names.size(), 4);
    }

    void refreshFailuresReportAsTheSeriesWasStarted_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("signalsSeen");
        // The series is over in every case: its receivers are told as of a stopped one.
        QTest::newRow("automatic after manual") << "manual"
                                                << "auto" << QStringList{"started", "couldNotStart", "canceled"};
        // ID: the setting handed to the syncher last.
        QTest::newRow("automatic after automatic")
            << "auto"
            << "auto" << QStringList{"started", "failed 4 auto ID", "couldNotStart", "canceled"};
        QTest::newRow("manual after automatic")
            << "auto"
            << "manual" << QStringList{"started", "failed 4 manual ID", "couldNotStart", "canceled"};
        QTest::newRow("manual after manual")
            << "manual"
            << "manual" << QStringList{"started", "failed 4 manual ID", "couldNotStart", "canceled"};
    }
    void refreshFailuresReportAsTheSeriesWasStarted()
    {
        QFETCH(QString, before);
        QFETCH(QString, now);
        QFETCH(QStringList, signalsSeen);
        const int id = addSetting("Team");
        const auto start = [&](const QString &kind) {
            if (kind == "auto")
                scheduler->startAutoSync(id);
            else
                scheduler->startSync(id);
        };
        // A complete start comes first, so that the setting has been handed to a syncher once.
        // That gives the scheduler both the kind of the earlier run and the id its failure report
        // names.
        start(before);
        QVERIFY(waitForAnalyses(1));
        scheduler->stopSync();
        log->names.clear();
        // Planned after the first run has fetched its safe list, so the error meets the refresh of
        // the second start.
        fake().faults().plan(FakeRequestKind::SafeList, 1, FakeFault::httpStatus(500));
        QList<int> phases;
        connect(scheduler.get(), &MultiSyncher::syncProgress, this,
                [&](bool, const ProgressInfo &pi) { phases << int(pi.activity); });
        start(now);
        QTRY_VERIFY(log->names.contains("couldNotStart"));
        disconnect(scheduler.get(), &MultiSyncher::syncProgress, this, nullptr);
        // The data rows are made before any setting exists, so they hold a placeholder that is
        // replaced by the real id here.
        signalsSeen.replaceInStrings("ID", QString::number(id));
        QCOMPARE(log->names, signalsSeen);
        QVERIFY(!scheduler->isSyncing());
        // The run failed: the receivers see its error phase before its end.
        QCOMPARE(phases, QList<int>{int(ProgressInfo::Activity_Error_Canceled)});
    }

    // The stop told the receivers that the series ended: the safe list that arrives afterwards starts nothing
    // and tells nothing more.
    void aStopDuringTheRefreshEndsTheSeriesOnce()
    {
        const int id = addSetting("Team", 1);
        fake().faults().plan(FakeRequestKind::SafeList, 1, FakeFault::hold());
        scheduler->startSync(id);
        // Waits until the request has reached the service. A stop before that would end the series
        // without a safe list on its way, which is a different case.
        QTRY_COMPARE(fake().heldReplyCount(), 1);
        scheduler->stopSync();
        fake().releaseHeldReplies();
        // A refresh of its own: the released answer has reached the scheduler before this one's.
        refreshSafes();
        QCoreApplication::processEvents();
        QCOMPARE(log->names, QStringList({"started", "canceled"}));
        // The syncher was already made when the series started, so there is a journal to look at,
        // but no setting was handed to it.
        QVERIFY(journal().analyzed.isEmpty());
        QVERIFY(!scheduler->isSyncing());
    }

    // The safe list of a stopped series arrives while the next series runs: the running series handles its own
    // settings, each once, and the late list changes nothing in it.
    void aLateSafeListOfAStoppedSeriesLeavesTheNextOneAlone()
    {
        const int first = addSetting("First", 1);
        const int second = addSetting("Second", 1);
        fake().faults().plan(FakeRequestKind::SafeList, 1, FakeFault::hold());
        scheduler->startSyncOf({SyncSetting(first), SyncSetting(second)});
        QTRY_COMPARE(fake().heldReplyCount(), 1);
        scheduler->stopSync();
        log->names.clear();
        // The same two settings again, so any doubling caused by the late list would show as a
        // repeated id. The planned fault covers one request, and this series gets its own list
        // normally.
        scheduler->startSyncOf({SyncSetting(first), SyncSetting(second)});
        QVERIFY(waitForAnalyses(1));
        fake().releaseHeldReplies();
        refreshSafes();
        QCoreApplication::processEvents();
        // The second setting must still be waiting: had the late list moved the queue on, both ids
        // would be here before the first analysis was reported.
        QCOMPARE(journal().analyzed, QList<int>{first});
        QList<SyncAction> none;
        finishAnalysis(true, none);
        // One execution for one analysis: the syncher's reports reach the scheduler once.
        QCOMPARE(journal().executed.size(), 1);
        finishExecution(0, 0, 0, &none);
        QCOMPARE(journal().analyzed, QList<int>({first, second}));
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        QVERIFY(!scheduler->isSyncing());
        QCOMPARE(log->names,
                 QStringList({"started", QStringLiteral("startSafe %1").arg(first),
                              QStringLiteral("endSafe %1").arg(first), QStringLiteral("startSafe %1").arg(second),
                              QStringLiteral("endSafe %1").arg(second), "finished 0 0 0"}));
    }

    // The end of a setting was reported and is still on its way to the scheduler when the series is stopped and
    // another one starts: the late report belongs to the stopped series and moves the new one on by nothing.
    void aLateReportOfAStoppedSeriesLeavesTheNextOneAlone()
    {
        const int first = addSetting("First", 1);
        const int second = addSetting("Second", 1);
        const int third = addSetting("Third", 1);
        scheduler->startSyncOf({SyncSetting(first), SyncSetting(second)});
        QVERIFY(waitForAnalyses(1));
        QList<SyncAction> none;
        finishAnalysis(true, none);
        // Kept because syncher() refers to the new series' syncher after the next start.
        QPointer<ScriptedSyncher> stopped = syncher();
        // Reaches the scheduler through the event queue, after the stop and the next start.
        emit stopped->syncExecutedAll(0, 0, 0, {}, 0);
        scheduler->stopSync();
        scheduler->startSync(third);
        // Cleared after the start, so "started" is gone from the log and the final comparison
        // begins with the third setting.
        log->names.clear();
        QVERIFY(waitForAnalyses(1));
        // Several passes give the late report every chance to arrive, since the checks below are
        // about something that must not happen.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(journal().analyzed, QList<int>{third});
        QVERIFY(scheduler->isSyncing());
        QVERIFY(!log->names.contains(QStringLiteral("endSafe %1").arg(first)));
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        QVERIFY(!scheduler->isSyncing());
        QCOMPARE(log->names, QStringList({QStringLiteral("startSafe %1").arg(third),
                                          QStringLiteral("endSafe %1").arg(third), "finished 0 0 0"}));
        QCOMPARE(journal().analyzed, QList<int>{third});
    }

    // A receiver that stops the series as a setting is handed over has ended it: no end follows the stop's.
    void aStopAsASettingStartsEndsTheSeriesOnce()
    {
        const int id = addSetting("Team", 1);
        // The log was connected first, in init, and receivers run in the order of their
        // connection; so "startSafe" is recorded before the stop adds its "canceled".
        connect(scheduler.get(), &MultiSyncher::startSyncSafe, this, [this]() { scheduler->stopSync(); });
        scheduler->startSync(id);
        QTRY_VERIFY(log->names.contains("canceled"));
        refreshSafes();
        QCoreApplication::processEvents();
        disconnect(scheduler.get(), &MultiSyncher::startSyncSafe, this, nullptr);
        QCOMPARE(log->names, QStringList({"started", QStringLiteral("startSafe %1").arg(id), "canceled"}));
        QVERIFY(!scheduler->isSyncing());
        // The stop came before the setting reached the syncher, so no analysis may follow it.
        QVERIFY(journal().analyzed.isEmpty());
    }

    // A session failure ends the series as a stop does: every view that shows the run is told.
    void aSessionErrorEndsTheSeriesAndSaysSo()
    {
        scheduler->startSync(addSetting("Team", 1));
        QVERIFY(waitForAnalyses(1));
        emit syncher()->sessionError(ISession::SERVER_SESSION_TIMEOUT, ERR_NETWORK_FAILURE);
        QCOMPARE(journal().stopRequests, 1);
        QVERIFY(!scheduler->isSyncing());
        QCOMPARE(log->names.mid(2), QStringList{"canceled"});
    }

    // A stop while a setting's first run after the setup wizard waits for its drive keeps it waiting no more.
    void aStopDuringTheWizardSyncDropsTheSettingsStillWaiting()
    {
        int encrypted = 0;
        QVERIFY(startWizardSeries(encrypted));
        scheduler->stopSync();
        drives->running << encrypted;
        // Brings the drive up without asking for a new sync, which starts a run for a setting
        // still waiting from the wizard. The stop has emptied that list, so the number of synchers
        // stays at 1.
        scheduler->on_daemonStatusChanged(settings->getSetting(encrypted), halvorn::daemon::api::Running, false);
        QCOMPARE(factory->created, 1);
        QVERIFY(!scheduler->isSyncing());
    }

    void quotaAndProgressAreForwarded()
    {
        scheduler->startSync(addSetting("Team", 1));
        QVERIFY(waitForAnalyses(1));
        // The contents of the progress are not looked at; one signal in must give one signal out.
        QSignalSpy progress(scheduler.get(), &MultiSyncher::syncProgress);
        ProgressInfo info;
        emit syncher()->syncProgress(true, info);
        emit syncher()->quotaExceeded(actionOf(SyncAction::UploadFile));
        QCOMPARE(progress.size(), 1);
        QCOMPARE(log->names.last(), QStringLiteral("quota Team"));
    }

    void logoutEndsEverythingWithoutASignal()
    {
        addSetting("Team");
        scheduler->loggedIn(false);
        QVERIFY(waitForAnalyses(1));
        scheduler->loggedOut();
        QCOMPARE(journal().stopRequests, 1);
        QVERIFY(!scheduler->isSyncing());
        QVERIFY(!scheduler->isSyncTimerActive());
        // Just "started" and "startSafe" from before the logout. The syncher is stopped all the
        // same, and the timer is switched off.
        QCOMPARE(log->names.size(), 2);
    }

    void wizardSettingsWaitForTheirDaemon()
    {
        int encrypted = 0;
        QVERIFY(startWizardSeries(encrypted));
        const int plain = journal().analyzed.first();
        // The login left the timer off, so it was the start of the wizard series that switched it
        // on.
        QVERIFY(scheduler->isSyncTimerActive());
        drives->running << encrypted;
        // The series is still busy with the plain setting, so the waiting one joins its queue and
        // the same syncher handles both.
        scheduler->on_daemonStatusChanged(settings->getSetting(encrypted), halvorn::daemon::api::Running, false);
        QList<SyncAction> none;
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        QCOMPARE(journal().analyzed, QList<int>({plain, encrypted}));
        finishAnalysis(true, none);
        finishExecution(0, 0, 0, &none);
        QVERIFY(!scheduler->isSyncing());
        // No wizard setting waits any more: an up daemon without re-sync starts nothing.
        scheduler->on_daemonStatusChanged(settings->getSetting(encrypted), halvorn::daemon::api::Running, false);
        QCOMPARE(factory->created, 1);
        // A request for a new sync is not enough by itself: a daemon that is not running starts
        // nothing. The next call differs just in its status and does start a series.
        scheduler->on_daemonStatusChanged(settings->getSetting(encrypted), halvorn::daemon::api::Crashed, true);
        QCOMPARE(factory->created, 1);
        scheduler->on_daemonStatusChanged(settings->getSetting(encrypted), halvorn::daemon::api::Running, true);
        QVERIFY(waitForAnalyses(1));
        QCOMPARE(factory->created, 2);
        QCOMPARE(journal().analyzed, QList<int>{encrypted});
    }

    void daemonsJoinARunningSeriesWhenAutoOrReSync()
    {
        const int running = addSetting("Running", 1);
        const int automatic = addSetting("Auto", 0, true);
        const int manual = addSetting("Manual", 1, true);
        drives->running << automatic << manual;
        scheduler->startSync(running);
        QVERIFY(waitForAnalyses(1));
        // Turned away, because the setting is manual and no new sync is asked for. Had it joined
        // here, it would run before the automatic one, and the order checked at the end would
        // differ.
        scheduler->on_daemonStatusChanged(settings->getSetting(manual), halvorn::daemon::api::Running, false);
        scheduler->on_daemonStatusChanged(settings->getSetting(automatic), halvorn::daemon::api::Running, false);
        scheduler->on_daemonStatusChanged(settings->getSetting(manual), halvorn::daemon::api::Running, true);
        QList<SyncAction> none;
        // Three rounds, one for each setting expected in the series; a missing or an extra one
        // would leave the final check on isSyncing or the list of starts wrong.
        for (int i = 0; i < 3; ++i) {
            finishAnalysis(true, none);
            finishExecution(0, 0, 0, &none);
        }
        QVERIFY(!scheduler->isSyncing());
        QCOMPARE(log->names.filter("startSafe"), QStringList({QStringLiteral("startSafe %1").arg(running),
                                                              QStringLiteral("startSafe %1").arg(automatic),
                                                              QStringLiteral("startSafe %1").arg(manual)}));
    }

    void setSynchronizeLogsOnlyChanges()
    {
        // Static because a message handler is a plain function pointer, so the lambda may not
        // capture anything. The list outlives the call for the same reason and is emptied first.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
        // A new scheduler allows automatic synchronization, so the first call is a change and
        // gives a line. Each repeated value gives none, and four calls leave two lines.
        scheduler->setSynchronize(false);
        scheduler->setSynchronize(false);
        scheduler->setSynchronize(true);
        scheduler->setSynchronize(true);
        // The former handler is put back before the comparison, so that a failure is printed as
        // usual and not collected in the list.
        qInstallMessageHandler(previous);
        QCOMPARE(lines,
                 QStringList({"MultiSyncher::setSynchronize: Automatic synchronization forbidden on current WiFi.",
                              "MultiSyncher::setSynchronize: Automatic synchronization allowed on current WiFi."}));
    }
};

// Creates the application object, whose event loop the waits above depend on, and runs the private
// slots of the class. As that class is defined in a source file, its meta-object code has to be
// included below it.
QTEST_MAIN(TestMultiSyncher)
#include "tst_multisyncher.moc"
