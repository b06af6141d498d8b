#include "DriverUtil.h"

#include "IFileSystemDriverManager.h"
#include "ThreadUtil.h"

namespace {
constexpr int questions = 31;
constexpr int pauseMs = 1000;
} // namespace

bool DriverUtil::waitForDrivers(IFileSystemDriverManager *manager)
{
    qInfo("DriverUtil::waitForDrivers started");
    bool stable = manager->allProcessesStable();
    for (int asked = 1; !stable && asked < questions; ++asked) {
        ThreadUtil::waitWithEventLoop(pauseMs);
        stable = manager->allProcessesStable();
    }
    qInfo("DriverUtil::waitForDrivers finished, result: %d", stable ? 1 : 0);
    return stable;
}
