#pragma once

#include "NoDaemonDriverManager.h"

#include <QStringList>

// A drive control without daemons whose answers on open files and settled drives the test scripts.
class ScriptedDriveManager : public NoDaemonDriverManager
{
    Q_OBJECT

public:
    using NoDaemonDriverManager::NoDaemonDriverManager;

    QStringList getAllAppsWithOpenFiles() override { return appsWithOpenFiles; }
    QStringList getAppsWithOpenFiles(const SyncSetting &) override { return appsWithOpenFiles; }
    bool allProcessesStable() override
    {
        ++stabilityChecks;
        if (settledAfterChecks >= 0 && stabilityChecks > settledAfterChecks)
            return true;
        return stable;
    }

    QStringList appsWithOpenFiles;
    bool stable = true;
    // When not negative, the drives count as settled from the check after this many on.
    int settledAfterChecks = -1;
    int stabilityChecks = 0;
};
