#include "DriverUtil.h"

#include "IFileSystemDriverManager.h"

#include <QEventLoop>
#include <QTimer>

namespace {
constexpr int waitLimitMs = 30000;
// Stability also follows from calls that change no daemon's status (a log-in, a removed setting): asked
// again at this pace besides at every change of a status.
constexpr int askAgainMs = 1000;
} // namespace

bool DriverUtil::waitForDrivers(IFileSystemDriverManager *manager)
{
    qInfo("DriverUtil::waitForDrivers started");
    bool stable = manager->allProcessesStable();
    if (!stable) {
        QEventLoop loop;
        const auto askAgain = [&] {
            if (!stable && manager->allProcessesStable()) {
                stable = true;
                // Leaves the loop once the slot that changed the status has run to its end.
                loop.quit();
            }
        };
        // Asked once the manager and the daemon's process are done with the change (a stopped daemon's mount
        // point goes right after its status).
        const QMetaObject::Connection changed =
            QObject::connect(manager, &IFileSystemDriverManager::daemonStatusChanged, &loop,
                             [&] { QTimer::singleShot(0, &loop, askAgain); });
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pace, &QTimer::timeout, &loop, askAgain);
        pace.start(askAgainMs);
        QTimer limit;
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(waitLimitMs);
        loop.exec();
        QObject::disconnect(changed);
        stable = stable || manager->allProcessesStable();
    }
    qInfo("DriverUtil::waitForDrivers finished, result: %d", stable ? 1 : 0);
    return stable;
}
