#pragma once

#include "ISysInfo.h"

// The system description from QSysInfo; this system needs no preparation for local encryption.
class SysInfoLinux : public ISysInfo
{
    Q_OBJECT
public:
    using ISysInfo::ISysInfo;

    void logSysInfo() override;
    bool setupRequired() override { return false; }
    void runSetup() override {}
    void reserved() override {}
};
