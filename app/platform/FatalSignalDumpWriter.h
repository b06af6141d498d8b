#pragma once

#include "IExceptionHandler.h"

// Handlers for the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) that write a ".dmp" file
// with the signal, the process id and a backtrace into the dump folder, then let the signal end the
// process as it would have. Once a crash server is attached, they ask it for the dump instead and
// write their own only when it does not confirm one. One per process.
class FatalSignalDumpWriter : public IExceptionHandler
{
public:
    FatalSignalDumpWriter() = default;
    ~FatalSignalDumpWriter() override;
    FatalSignalDumpWriter(const FatalSignalDumpWriter &) = delete;
    FatalSignalDumpWriter &operator=(const FatalSignalDumpWriter &) = delete;

    bool install(const QString &dumpFolder) override;
    bool isInstalled() const override { return m_installed; }
    void attachServer(int socketDescriptor) override;

private:
    bool m_installed = false;
};
