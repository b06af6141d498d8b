/*
 * Runs a nested event loop until a single-shot timer quits it; zero or less returns without
 * handling any events.
 */
#include "ThreadUtil.h"

#include <QEventLoop>
#include <QTimer>

void ThreadUtil::waitWithEventLoop(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec();
}
