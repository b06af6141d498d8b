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
    bool allProcessesStable() override { return stable; }

    QStringList appsWithOpenFiles;
    bool stable = true;
};
