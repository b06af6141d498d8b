#pragma once

#include <QString>

// True exactly when the process has one argument besides the program name and it is "-oop".
bool isCrashServerInvocation(int argc, char **argv);
// Starts in-process crash reporting into the dump folder; the client lives until the process ends.
void startCrashClient(const QString &pipeName);
