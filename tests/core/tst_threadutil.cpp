/*
 * Checks that waitWithEventLoop() returns at once for zero or negative times and otherwise handles
 * events until the time is up, using zero-delay timers as probes.
 */
#include "ThreadUtil.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

class TestThreadUtil : public QObject
{
    Q_OBJECT

private slots:
    void nonPositiveReturnsAtOnce()
    {
        bool timerRan = false;
        QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });
        ThreadUtil::waitWithEventLoop(-5);
        ThreadUtil::waitWithEventLoop(0);
        // No event loop ran, so the pending timer is still waiting.
        QVERIFY(!timerRan);
        // Lets the timer fire while timerRan, which its lambda refers to, still exists.
        QCoreApplication::processEvents();
        QVERIFY(timerRan);
    }

    void eventsAreHandledWhileWaiting()
    {
        bool timerRan = false;
        QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });
        QElapsedTimer clock;
        clock.start();
        ThreadUtil::waitWithEventLoop(10);
        QVERIFY(timerRan);
        // Allows for a timer that fires up to a millisecond early.
        QVERIFY(clock.elapsed() >= 9);
    }
};

QTEST_GUILESS_MAIN(TestThreadUtil)
#include "tst_threadutil.moc"
