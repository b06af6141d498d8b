/*
 * Decides from the raw arguments whether this process is the crash server, and otherwise gives it
 * a crash client.
 */
#include "CrashStart.h"

#include "CrashClient.h"
#include "CrashDumpFolder.h"
#include "CrashPipeNames.h"
#include "FatalSignalDumpWriter.h"

#include <cstring>

bool isCrashServerInvocation(int argc, char **argv)
{
    // The count and null tests come first, so strcmp gets a valid string.
    return argc == 2 && argv[1] && std::strcmp(argv[1], "-oop") == 0;
}

void startCrashClient(const QString &pipeName)
{
    // Never deleted: a crash during shutdown must still find its handler.
    auto *client = new halvorn::crash::Client(CrashPipeNames::pipePrefix + pipeName, halvorn::crash::dumpFolder(),
                                              std::make_unique<FatalSignalDumpWriter>());
    client->startInProcess();
}
