/*
 * Drives the handling of two credential copies with fake jobs that keep the main and the
 * alternative copy in memory. Tests place copies, failure codes or a hook in
 * FakeBackends::instance(), call load(), store() or remove(), and then look at the copies, the
 * write counters and the log. That instance is shared by the whole process, so init() resets it
 * before each test. The last tests let operations overlap in the event loop and check the order in
 * which queued jobs run.
 */
#include <QtTest>

#include "FakeKeychainJobs.h"
#include "KeychainUtil.h"
#include "LogCapture.h"
#include "TestClientConfig.h"
#include "UserCredUtil.h"

using FakeKeychain = KeychainUtil<FakeWriteJob, FakeReadJob, FakeDeleteJob>;

namespace {
const QString Key = QStringLiteral("test.uclist");

// Holds a single PROD credential, so the account name tells a test which copy's record survived a
// load.
SecureSettings documentAt(qint32 ts, const QMap<qint32, QString> &keys, const QString &account = "alice")
{
    SecureSettings document;
    document.ts = ts;
    document.localKeys = keys;
    document.credentials.insert({"PROD", account}, UserCredential("PROD", account, "pw-" + account, ""));
    return document;
}

// Inserts straight into the fake store, so no job runs and the write counters stay at 0. The
// negated flag selects the form: the main copy carries its local keys as attributes, the
// alternative one inside its JSON.
void putCopy(bool alternative, const SecureSettings &document)
{
    auto &store = alternative ? FakeBackends::instance().alt : FakeBackends::instance().main;
    store.insert(Key, SecureSettings::toBytes(document, !alternative));
}

// For a missing copy value() gives empty data, which reads as a valid document with ts 0. That is
// why tests look at ts or the keys as well as isValid().
SecureSettings copyOf(bool alternative)
{
    const auto &store = alternative ? FakeBackends::instance().alt : FakeBackends::instance().main;
    return SecureSettings::fromBytes(store.value(Key), !alternative);
}
} // namespace

class TestKeychainUtil : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { createTestClientConfig(); }
    void init() { FakeBackends::instance().reset(); }

    void neitherCopyGivesEmptyDocumentAndWritesNothing()
    {
        LogCapture log;
        FakeKeychain keychain("kelvara");
        const SecureSettings document = keychain.load(Key);
        QVERIFY(document.isValid());
        QVERIFY(document.credentials.isEmpty());
        QCOMPARE(document.ts, 0);
        QVERIFY(log.contains("KeychainUtil::load - at least one store returned empty data"));
        // A load that finds nothing must not create copies: an empty document is returned but not
        // written to either store.
        QCOMPARE(FakeBackends::instance().mainWrites + FakeBackends::instance().altWrites, 0);
    }

    void oneCopyRepairsTheOther_data()
    {
        // Names the copy that exists, with the same flag as putCopy(): false is the main one, true
        // the alternative one.
        QTest::addColumn<bool>("present");
        QTest::newRow("only main") << false;
        QTest::newRow("only alternative") << true;
    }
    void oneCopyRepairsTheOther()
    {
        QFETCH(bool, present);
        putCopy(present, documentAt(100, {{4, "k4"}}));
        FakeKeychain keychain("kelvara");
        const SecureSettings document = keychain.load(Key);
        QCOMPARE(document.ts, 100);
        QCOMPARE(document.localKeys.value(4), QStringLiteral("k4"));
        const SecureSettings repaired = copyOf(!present);
        QVERIFY(repaired.isValid());
        // The repair keeps ts 100 instead of stamping the current time, so the two copies count as
        // equally old at the next load.
        QCOMPARE(repaired.ts, 100);
        QCOMPARE(repaired.localKeys.value(4), QStringLiteral("k4"));
        // The main copy carries the keys as attributes, the alternative one inside its JSON.
        QCOMPARE(FakeBackends::instance().main.value(Key).attributes.size(), 1);
        QVERIFY(FakeBackends::instance().alt.value(Key).bytes.contains("\"k4\""));
        QVERIFY(!FakeBackends::instance().main.value(Key).bytes.contains("\"k4\""));
    }

    void newerCopyWinsAndKeepsKeysOfTheOlder()
    {
        // Key 2 is in both copies, so the value of the newer one wins. Key 1 is only in the older
        // copy and must survive, although the credentials come from the newer one, which knows
        // bob.
        putCopy(false, documentAt(100, {{1, "only-in-main"}, {2, "old"}}));
        putCopy(true, documentAt(200, {{2, "new"}}, "bob"));
        LogCapture log;
        FakeKeychain keychain("kelvara");
        const SecureSettings document = keychain.load(Key);
        QCOMPARE(document.ts, 200);
        QVERIFY(document.credentials.contains({"PROD", "bob"}));
        const QMap<qint32, QString> expected{{1, "only-in-main"}, {2, "new"}};
        QCOMPARE(document.localKeys, expected);
        // The older store receives the merged keys, not just a plain copy of the newer document.
        QCOMPARE(copyOf(false).localKeys, expected);
        QCOMPARE(copyOf(false).ts, 200);
        QVERIFY(log.contains("KeychainUtil::load timestamp mismatch, the most recent store: alternative"));
        QVERIFY(log.contains("KeychainUtil::load timestamp-based update of main store - successful code: 0"));
    }

    void equalTimestampsMergeWithoutWriting()
    {
        putCopy(false, documentAt(100, {{1, "a"}}));
        putCopy(true, documentAt(100, {{2, "b"}}));
        FakeKeychain keychain("kelvara");
        // The stores still hold {1} and {2} afterwards: with equal timestamps the union exists
        // only in the returned document, because neither copy counts as out of date.
        QCOMPARE(keychain.load(Key).localKeys, (QMap<qint32, QString>{{1, "a"}, {2, "b"}}));
        QCOMPARE(FakeBackends::instance().mainWrites + FakeBackends::instance().altWrites, 0);
    }

    void unparsableMainIsRepairedFromAlternative()
    {
        // The read job succeeds here and only the parsing fails. Such a copy must count as
        // unusable and not as empty, and the good copy is written over it.
        FakeBackends::instance().main.insert(Key, KeychainData{"{broken", {}});
        putCopy(true, documentAt(100, {{1, "a"}}));
        FakeKeychain keychain("kelvara");
        QCOMPARE(keychain.load(Key).localKeys.value(1), QStringLiteral("a"));
        QVERIFY(copyOf(false).isValid());
        QCOMPARE(copyOf(false).localKeys.value(1), QStringLiteral("a"));
    }

    // A missing copy beside an unreadable one: an empty document would let the next store
    // overwrite the unreadable copy and its keys, so the load fails.
    void missingBesideUnreadableThrows_data()
    {
        QTest::addColumn<bool>("mainUnreadable");
        QTest::addColumn<int>("code");
        // The two rows reach the error by different routes: here the read succeeds and the bytes
        // do not parse, in the next row the read job itself fails. Both must surface as code 14.
        QTest::newRow("main unparsable, alt missing") << true << 14;
        QTest::newRow("alt undecryptable, main missing") << false << 14;
    }
    void missingBesideUnreadableThrows()
    {
        QFETCH(bool, mainUnreadable);
        QFETCH(int, code);
        if (mainUnreadable)
            FakeBackends::instance().main.insert(Key, KeychainData{"not json", {}});
        else
            FakeBackends::instance().altReadFailure = 14;
        FakeKeychain keychain("kelvara");
        try {
            keychain.load(Key);
            // Reached only when load() returns normally; QFAIL then ends the test.
            QFAIL("no KeychainException");
        } catch (const KeychainException &exception) {
            QCOMPARE(exception.code, code);
            QCOMPARE(QString::fromUtf8(exception.what()), "Error while reading key " + Key);
        }
        // The unreadable copy must stay as it is, since it may still hold the only keys.
        QCOMPARE(FakeBackends::instance().mainWrites + FakeBackends::instance().altWrites, 0);
    }

    void bothUnreadableThrowsMainCode_data()
    {
        // The two codes differ in each row, so the thrown code shows which store it was taken
        // from.
        QTest::addColumn<int>("mainCode");
        QTest::addColumn<int>("altCode");
        QTest::newRow("invalid parameter, undecryptable") << 2 << 14;
        // No credential service beside an unreadable copy: still an error, with the main code.
        QTest::newRow("no logon session, undecryptable") << 1 << 14;
    }
    void bothUnreadableThrowsMainCode()
    {
        QFETCH(int, mainCode);
        QFETCH(int, altCode);
        FakeBackends::instance().mainReadFailure = mainCode;
        FakeBackends::instance().altReadFailure = altCode;
        LogCapture log;
        FakeKeychain keychain("kelvara");
        try {
            keychain.load(Key);
            QFAIL("no KeychainException");
        } catch (const KeychainException &exception) {
            QCOMPARE(exception.code, mainCode);
            QCOMPARE(QString::fromUtf8(exception.what()), "Error while reading key " + Key);
        }
        QVERIFY(log.contains("KeychainUtil::load both main store and alt store invalid - throwing exception"));
        QCOMPARE(FakeBackends::instance().mainWrites + FakeBackends::instance().altWrites, 0);
    }

    // No credential service at all (code 1) says nothing about stored content: the other copy works alone.
    void unavailableMainBesideMissingAlternativeIsEmpty()
    {
        // The same code 1 beside an unreadable alternative copy throws, as
        // bothUnreadableThrowsMainCode() expects; beside a merely missing one the load gives an
        // empty document.
        FakeBackends::instance().mainReadFailure = 1;
        FakeKeychain keychain("kelvara");
        QVERIFY(keychain.load(Key).isValid());
    }

    void storeSetsTimestampOnlyWhenAsked()
    {
        FakeKeychain keychain("kelvara");
        // Not const, because store() writes the new timestamp back into the caller's document when
        // asked to.
        SecureSettings document = documentAt(7, {});
        keychain.store(Key, document, false);
        QCOMPARE(document.ts, 7);
        QCOMPARE(copyOf(false).ts, 7);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        keychain.store(Key, document, true);
        // The clock was read before the call and gives the lower bound; five seconds of slack
        // allow for a slow run.
        QVERIFY(document.ts >= before && document.ts <= before + 5);
        QCOMPARE(copyOf(true).ts, document.ts);
    }

    void storeReturnsAlternativeCode()
    {
        FakeKeychain keychain("kelvara");
        SecureSettings document = documentAt(7, {});
        FakeBackends::instance().mainWriteFailure = 14;
        // A failed main write is not visible to the caller: 0 means only that the alternative copy
        // was written. With the failure on the other side, the 11 comes through.
        QCOMPARE(keychain.store(Key, document, true), 0);
        FakeBackends::instance().mainWriteFailure = 0;
        FakeBackends::instance().altWriteFailure = 11;
        QCOMPARE(keychain.store(Key, document, true), 11);
    }

    void removeDeletesBothCopies()
    {
        putCopy(false, documentAt(1, {}));
        putCopy(true, documentAt(1, {}));
        FakeKeychain keychain("kelvara");
        QCOMPARE(keychain.remove(Key), 0);
        QVERIFY(FakeBackends::instance().main.isEmpty());
        QVERIFY(FakeBackends::instance().alt.isEmpty());
        // Deleting again: the main copy reports 8, the alternative one succeeds.
        QCOMPARE(keychain.remove(Key), 0);
    }

    // Two credential operations that overlap in the nested event loop: whichever job the
    // second one starts after, neither update may be lost, also while the main backend fails.
    void overlappingOperationsLoseNoUpdate_data()
    {
        QTest::addColumn<int>("afterJob");
        QTest::addColumn<bool>("mainWritesFail");
        for (const bool fail : {false, true}) {
            // The outer operation runs four jobs; a hook after the last one runs after it returned.
            for (int job = 1; job <= 3; ++job)
                QTest::addRow("after job %d%s", job, fail ? ", main writes fail" : "") << job << fail;
        }
    }
    // The loss to rule out: the outer operation reads the document, the nested one reads the same
    // state and stores key 2, then the outer one stores its older document with key 1 alone and
    // key 2 is gone. Both keys must be there at the end.
    void overlappingOperationsLoseNoUpdate()
    {
        QFETCH(int, afterJob);
        QFETCH(bool, mainWritesFail);
        FakeBackends &backends = FakeBackends::instance();
        backends.mainWriteFailure = mainWritesFail ? 14 : 0;
        bool outerRunning = true;
        // Guards the test itself: if the hook ran too late or not at all, the operations never
        // overlapped and the later comparisons would prove nothing.
        bool nestedInsideOuter = false;
        backends.hookAfterJob = afterJob;
        backends.hook = [&] {
            nestedInsideOuter = outerRunning;
            // The nested operation has a credential object and a keychain of its own, so whatever
            // keeps the two updates apart cannot be state held inside one of those objects.
            UserCredUtil(std::make_unique<FakeKeychain>("kelvara")).setEncryptionKey(2, QByteArray(32, '\x22'));
        };
        UserCredUtil(std::make_unique<FakeKeychain>("kelvara")).setEncryptionKey(1, QByteArray(32, '\x11'));
        outerRunning = false;
        QVERIFY(nestedInsideOuter);
        // A fresh object has to load from the stores, so the keys are not taken from the memory of
        // the two writers. When main writes fail, both keys must come from the alternative copy.
        UserCredUtil reader(std::make_unique<FakeKeychain>("kelvara"));
        QCOMPARE(reader.getEncryptionKey(1), QByteArray(32, '\x11'));
        QCOMPARE(reader.getEncryptionKey(2), QByteArray(32, '\x22'));
    }

    void jobsRunOneAfterTheOtherInStartOrder()
    {
        // The deletion sits between two reads of the same entry, so the results depend on the
        // order: first must still see "x" and third must get 8.
        FakeBackends::instance().alt.insert(Key, KeychainData{"x", {}});
        FakeReadJob first("kelvara", true);
        FakeDeleteJob second("kelvara", true);
        auto *skipped = new FakeReadJob("kelvara", true);
        FakeReadJob third("kelvara", true);
        QStringList order;
        for (QKeychain::Job *job : std::initializer_list<QKeychain::Job *>{&first, &second, skipped, &third}) {
            job->setKey(Key);
            connect(job, &QKeychain::Job::finished, this, [&order, job, &first, &second] {
                order << (job == &first ? "first" : job == &second ? "second" : "third");
            });
            job->start();
        }
        // Destroyed after start() while waiting for its turn; third finishing shows that the queue
        // moves on past the gap.
        delete skipped;
        // Runs the event loop until three jobs have reported, as the jobs finish there and not
        // inside the loop above.
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, (QStringList{"first", "second", "third"}));
        QCOMPARE(first.error(), 0);
        QCOMPARE(first.keychainData().bytes, QByteArray("x"));
        QCOMPARE(third.error(), 8);
    }

    // Jobs started while one runs wait their turn in start order; one destroyed while waiting is left out.
    void queuedJobsWaitAndDestroyedOnesAreSkipped()
    {
        FakeBackends::instance().alt.insert(Key, KeychainData{"x", {}});
        FakeReadJob first("kelvara", true);
        FakeReadJob second("kelvara", true);
        auto *skipped = new FakeReadJob("kelvara", true);
        FakeReadJob third("kelvara", true);
        QStringList order;
        for (QKeychain::Job *job : std::initializer_list<QKeychain::Job *>{&first, &second, skipped, &third}) {
            job->setKey(Key);
            connect(job, &QKeychain::Job::finished, this, [&order, job, &first, &second, &third] {
                order << (job == &first ? "first" : job == &second ? "second" : job == &third ? "third" : "skipped");
            });
        }
        // No job count can be -1, so a handler that never ran is told apart from one that counted.
        int ranWhileFirstFinished = -1;
        // Connected before the executor's own slot: the first job still counts as running here.
        connect(&first, &QKeychain::Job::finished, this, [&] {
            second.start();
            skipped->start();
            third.start();
            // Gives a job that was wrongly started the chance to run now; the count must still be
            // 1, for first alone.
            QCoreApplication::processEvents();
            ranWhileFirstFinished = FakeBackends::instance().jobsRun;
            // Removed from within a handler, while it is queued and first has not been wound up
            // yet.
            delete skipped;
        });
        // Only first is started here; the others are started by its handler above.
        first.start();
        QTRY_COMPARE(order.size(), 3);
        // The wait above ends as soon as three names are in, so this pause lets an unwanted fourth
        // job show itself.
        QTest::qWait(20);
        QCOMPARE(ranWhileFirstFinished, 1);
        QCOMPARE(order, (QStringList{"first", "second", "third"}));
        // Shows that the skipped job never ran at all, not merely that its signal went unheard.
        QCOMPARE(FakeBackends::instance().jobsRun, 3);
        QCOMPARE(third.keychainData().bytes, QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainUtil)
#include "tst_keychainutil.moc"
