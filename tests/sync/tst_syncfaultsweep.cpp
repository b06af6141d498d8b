#include <QtTest>

#include "SyncFaultWorkload.h"

using namespace StoreTestSupport;

Q_DECLARE_METATYPE(FakeFault)

namespace {
// The requests of the workload's faulted series, in the order the client sends them; the sweep puts a
// fault on each. seriesMakesTheSweptRequests says when the workload has come to send another number.
constexpr int sweptRequests = 31;
} // namespace

// The i-th request of a series, for every i, meets each fault in turn: after each, the next
// series completes, the three trees agree, no file's latest content is lost on either side, conflict
// copies stay and the server holds no duplicate. KELVARA_SWEEP_SHARD="k/m" keeps the rows whose index is
// k modulo m, so that the sweep runs as a few tests side by side (see CMakeLists.txt).
class TestSyncFaultSweep : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;

private slots:
    void initTestCase() { SyncRunFixture::prepareProcess(QStringLiteral("kelvara-tst-syncfaultsweep")); }

    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addTwoPairs();
    }

    void cleanup() { fixture.reset(); }

    void seriesMakesTheSweptRequests()
    {
        SyncFaultWorkload work(*fixture);
        work.prepare();
        if (QTest::currentTestFailed())
            return;
        const auto series = fixture->runSeries();
        QVERIFY(!series.stopped);
        QCOMPARE(int(fixture->lastSeriesRequests.size()), sweptRequests);
        work.checkNothingLost();
    }

    void faultAtEveryRequest_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<FakeFault>("fault");
        const QList<QPair<const char *, FakeFault>> faults{{"500", FakeFault::httpStatus(500)},
                                                           {"503", FakeFault::httpStatus(503)},
                                                           {"429", FakeFault::tooManyRequests("1")},
                                                           {"a drop mid-body", FakeFault::dropMidBody()}};
        const QStringList shard = qEnvironmentVariable("KELVARA_SWEEP_SHARD", QStringLiteral("0/1")).split('/');
        const int shardIndex = shard.value(0).toInt();
        const int shardCount = qMax(1, shard.value(1).toInt());
        int row = 0;
        for (int n = 1; n <= sweptRequests; ++n) {
            for (const auto &[what, fault] : faults) {
                if (row++ % shardCount == shardIndex)
                    QTest::addRow("request %d meets %s", n, what) << n << fault;
            }
        }
    }

    void faultAtEveryRequest()
    {
        QFETCH(int, n);
        QFETCH(FakeFault, fault);
        SyncFaultWorkload work(*fixture);
        work.prepare();
        if (QTest::currentTestFailed())
            return;
        fixture->service().faults().plan(FakeRequestKind::Any, n, fault);
        fixture->runSeries();
        QVERIFY2(fixture->service().faults().isEmpty(), "the series ended before the request the fault waits for");
        fixture->service().faults().clear();
        QVERIFY(work.recover());
        work.checkNothingLost();
    }
};

QTEST_MAIN(TestSyncFaultSweep)
#include "tst_syncfaultsweep.moc"
