#include "SysInfoLinux.h"

#include <QDebug>
#include <QSysInfo>

void SysInfoLinux::logSysInfo()
{
    // The labels are those every build of the program writes, so log readers find them.
    qInfo().noquote() << "SysInfoWindows::logSysInfo: currentCpuArchitecture:" << QSysInfo::currentCpuArchitecture()
                      << "kernelType:" << QSysInfo::kernelType() << "kernelVersion:" << QSysInfo::kernelVersion()
                      << "machineHostName:" << QSysInfo::machineHostName()
                      << "prettyProductName:" << QSysInfo::prettyProductName()
                      << "productType:" << QSysInfo::productType() << "productVersion:" << QSysInfo::productVersion();
}
