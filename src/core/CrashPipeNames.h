#pragma once

#include <QString>

// The pipe on which a process started with "-oop" serves crash reports, and with which the drive
// daemon registers as a crash client.
namespace CrashPipeNames {
inline const QString pipePrefix = QStringLiteral("\\\\.\\pipe\\");
inline const QString serverName = QStringLiteral("kvra-breakpad");
inline const QString serverPipe = pipePrefix + serverName;
} // namespace CrashPipeNames
