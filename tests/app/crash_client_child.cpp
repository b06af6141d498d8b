// A process that registers with the crash server as the drive daemon does, then crashes.
// Argument: the folder for a dump of its own, used only when the server writes none.
#include "CrashClient.h"
#include "CrashPipeNames.h"
#include "FatalSignalDumpWriter.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    halvorn::crash::Client client(CrashPipeNames::pipePrefix + CrashPipeNames::serverName,
                                  QString::fromLocal8Bit(argv[1]), std::make_unique<FatalSignalDumpWriter>());
    client.startInProcess();
    client.startOutOfProcess();
    if (!client.isRegisteredWithServer())
        return 3;
    std::puts("registered");
    std::fflush(stdout);
    std::raise(SIGSEGV);
    return 4;
}
