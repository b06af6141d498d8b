#pragma once

#include <QObject>

// The system description the start-up logs, and the preparation local encryption may need.
class ISysInfo : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ISysInfo() override = default;

    virtual void logSysInfo() = 0;
    virtual bool setupRequired() = 0;
    virtual void runSetup() = 0;
    virtual void reserved() = 0;
};

// The process-wide object, created on the first call and kept until the process ends.
ISysInfo *getSysInfo();
// Runs the preparation when the system needs one.
void runSysInfoHooks();
