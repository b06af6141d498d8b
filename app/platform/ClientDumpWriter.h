#pragma once

#include <QString>

#include <sys/types.h>

// Writes the crash server's dump of a registered client: the signal, the process id, and what the
// system still shows of the process (its status and memory map), as a ".dmp" file the next start's
// crash check finds.
class ClientDumpWriter
{
public:
    ClientDumpWriter() = delete;

    // The path of the new owner-only file "crash-<pid>-<time>[-<n>].dmp" in the folder, or empty when
    // none could be written.
    static QString write(const QString &folder, pid_t pid, int signalNumber);
};
