/*
 * Counts the progress reports of one undisturbed analysis, then repeats the analysis for each
 * report and each kind of interruption, and checks that no result signal follows and that the
 * syncher is gone. Every run has its own rig and local counters, filled by lambdas connected to
 * the syncher's signals while the test's wait runs the event loop.
 */
#include <QtTest>

#include <QTimer>

#include "SyncherRig.h"

using namespace StoreTestSupport;

// A stop request, or the deletion of the syncher, at every progress report of a small analysis.
class TestSyncherStop : public QObject
{
    Q_OBJECT
private:
    enum class Interruption { None, Stop, Delete };

    struct Run
    {
        int reports = 0;
        int results = 0;
        int resultsAfterInterruption = 0;
        bool syncherGone = false;
    };

    // The r and l names never coincide, so each side has four files the other lacks.
    static void fill(SyncherRig &rig)
    {
        rig.fake().addFolder(rig.safeId, "/docs");
        for (int i = 0; i < 4; ++i)
            rig.fake().addFile(rig.safeId, QStringLiteral("/docs/r%1.txt").arg(i), "remote");
        for (int i = 0; i < 4; ++i)
            rig.writeLocal(QStringLiteral("l%1.txt").arg(i), "local");
    }

    // Interrupts at the n-th report (from 1); none for n = 0.
    Run analyze(Interruption interruption, int n)
    {
        SyncherRig rig;
        fill(rig);
        Run run;
        bool interrupted = false;
        // Context of all the connections. Declared after the counters the lambdas capture by
        // reference, it is destroyed before them and cuts the connections in time.
        QObject receiver;
        QPointer<Syncher> syncher = rig.syncher;
        QObject::connect(syncher.data(), &ISyncher::syncProgress, &receiver, [&](bool, const ProgressInfo &) {
            ++run.reports;
            if (run.reports != n || interruption == Interruption::None)
                return;
            // Set before the stop request, so that a result emitted from within that call counts
            // as late.
            interrupted = true;
            if (interruption == Interruption::Stop) {
                syncher->requestToStop();
            } else {
                // Deleted when the syncher next lets the event loop run, as the scheduler would.
                QTimer::singleShot(0, &receiver, [syncher]() { delete syncher.data(); });
            }
        });
        const auto result = [&]() {
            ++run.results;
            if (interrupted)
                ++run.resultsAfterInterruption;
        };
        QObject::connect(syncher.data(), &ISyncher::syncAnalyzed, &receiver, result);
        QObject::connect(syncher.data(), &ISyncher::syncFailed, &receiver, result);
        syncher->syncAnalyze(rig.settings->getSetting(rig.setting.id()));
        // A deleted syncher sends no result, hence the second condition.
        QTest::qWaitFor([&]() { return run.results > 0 || !syncher; }, 20000);
        // Leaves time for a late result or a pending deletion before the outcome is read.
        QTest::qWait(50);
        run.syncherGone = syncher.isNull();
        return run;
    }

private slots:
    void initTestCase()
    {
        createClientConfig(QStringLiteral("kelvara-tst-syncherstop"));
        ISyncher::registerMetaTypes();
    }

    void everyReportCanStopOrDeleteTheSyncher()
    {
        const Run plain = analyze(Interruption::None, 0);
        QCOMPARE(plain.results, 1);
        qInfo("reports of an uninterrupted analysis: %d", plain.reports);
        // Guards the loop below against passing with next to nothing to interrupt; 5 reports give
        // 10 interrupted runs.
        QVERIFY(plain.reports >= 5);
        for (int n = 1; n <= plain.reports; ++n) {
            for (Interruption interruption : {Interruption::Stop, Interruption::Delete}) {
                const Run run = analyze(interruption, n);
                const QByteArray where =
                    QByteArray(interruption == Interruption::Stop ? "stop" : "delete") + " at report " +
                    QByteArray::number(n);
                QVERIFY2(run.resultsAfterInterruption == 0, where.constData());
                // A stopped syncher removes itself.
                QVERIFY2(run.syncherGone, where.constData());
            }
        }
    }
};

QTEST_MAIN(TestSyncherStop)
#include "tst_syncherstop.moc"
