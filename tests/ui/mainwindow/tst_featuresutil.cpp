/*
 * Feeds made-up mouse presses to a click counter and records after which of them it signals. A
 * fake clock supplies the time, so no row really waits and the limits are exact to the
 * millisecond. The table gives each series as pauses and modifiers, and a single test body plays
 * them all.
 */
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include "FakeClock.h"
#include "FeaturesUtil.h"

namespace {
// One click of a series: the milliseconds since the click before (or since construction) and the
// modifiers held.
struct Click
{
    int afterMs;
    Qt::KeyboardModifiers modifiers;
};

constexpr Qt::KeyboardModifiers alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;

// Clicks evenly apart.
QList<Click> series(int count, int apartMs, Qt::KeyboardModifiers modifiers = alt, int firstAfterMs = 0)
{
    // The first click has a pause of its own: series(4, 100) stands for 0, 100, 100, 100, so a
    // series appended to another starts at the same moment as the click before it.
    QList<Click> clicks;
    for (int i = 0; i < count; ++i)
        clicks.append({i == 0 ? firstAfterMs : apartMs, modifiers});
    return clicks;
}
} // namespace

Q_DECLARE_METATYPE(Click)

class TestFeaturesUtil : public QObject
{
    Q_OBJECT

private slots:
    // The clicks of each row reach a counter of 5 clicks within 2000 ms; the row names the clicks after
    // which the counter fires, counted from 0.
    void seriesFiresOnceComplete_data()
    {
        QTest::addColumn<int>("required");
        QTest::addColumn<QList<Click>>("clicks");
        QTest::addColumn<QList<int>>("firingClicks");

        QTest::newRow("five within 1600 ms, a sixth starts anew") << int(alt) << series(6, 400) << QList<int>{4};
        QTest::newRow("a second series right after the first") << int(alt) << series(10, 400) << QList<int>{4, 9};
        // The clicks come at 0, 100, 200, 300 and 2001 ms. The last one is too late and counts as
        // the first of a new series, which the four that follow complete at index 8.
        QTest::newRow("fifth 2001 ms after the first starts a series of one")
            << int(alt) << (series(4, 100) << Click{1701, alt} << series(4, 10)) << QList<int>{8};
        QTest::newRow("fifth exactly 2000 ms after the first still counts")
            << int(alt) << (series(4, 100) << Click{1700, alt}) << QList<int>{4};
        // The clicks come at 0, 600, 1200, 1800 and 2100 ms: the last gap is short, but the whole
        // series is longer than 2000 ms.
        QTest::newRow("interval runs from the first click, not from the one before")
            << int(alt) << (series(4, 600) << Click{300, alt}) << QList<int>{};
        // The plain click at index 1 is not counted, so the five from index 2 to 6 are needed in
        // full.
        QTest::newRow("a plain click resets, the next series runs from it")
            << int(alt) << (series(1, 0) << Click{1900, none} << series(5, 100)) << QList<int>{6};
        QTest::newRow("Alt with Shift is not Alt and breaks the series")
            << int(alt) << (series(3, 100) << Click{100, alt | Qt::ShiftModifier} << series(4, 100)) << QList<int>{};
        QTest::newRow("first click after a long pause starts a series")
            << int(alt) << series(5, 100, alt, 10000) << QList<int>{4};
        QTest::newRow("without a required modifier any state counts") << int(none)
                                                                      << QList<Click>{{0, alt},
                                                                                      {10, Qt::ShiftModifier},
                                                                                      {10, none},
                                                                                      {10, Qt::ControlModifier},
                                                                                      {10, alt | Qt::ShiftModifier}}
                                                                      << QList<int>{4};
        QTest::newRow("without a required modifier the interval still holds")
            << int(none) << (series(4, 100, none) << Click{1701, none}) << QList<int>{};
    }

    void seriesFiresOnceComplete()
    {
        QFETCH(int, required);
        QFETCH(QList<Click>, clicks);
        QFETCH(QList<int>, firingClicks);

        FakeClock clock;
        FeaturesUtil counter(5, 2000, Qt::KeyboardModifiers(required));
        counter.setClock(&clock);
        QSignalSpy triggered(&counter, &FeaturesUtil::triggered);
        QList<int> fired;
        for (int i = 0; i < clicks.size(); ++i) {
            // The clock moves before the press is registered, so the counter sees the click at its
            // own time.
            clock.advanceMs(clicks[i].afterMs);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                              clicks[i].modifiers);
            const qsizetype before = triggered.size();
            counter.registerClick(&press);
            // Compared straight after the call, with no event loop in between: the signal has to
            // come from within registerClick().
            QVERIFY(triggered.size() - before <= 1);
            if (triggered.size() > before)
                fired.append(i);
        }
        QCOMPARE(fired, firingClicks);
    }
};

QTEST_GUILESS_MAIN(TestFeaturesUtil)
#include "tst_featuresutil.moc"
