#include "ISysInfo.h"

#include "SysInfoLinux.h"

#include <memory>

ISysInfo *getSysInfo()
{
    // Never destroyed before the process ends, so late log writers can still reach it.
    static const std::unique_ptr<ISysInfo> instance = std::make_unique<SysInfoLinux>();
    return instance.get();
}

void runSysInfoHooks()
{
    ISysInfo *info = getSysInfo();
    if (info->setupRequired())
        info->runSetup();
}
