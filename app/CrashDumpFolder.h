#pragma once

#include <QString>

namespace halvorn::crash {
// The first cache location of the application: crash dumps, the log and "breakpad.log" live there.
QString dumpFolder();
// True when the folder exists or was created, is a folder and is writable; each failure is logged.
bool ensurePathExists(const QString &path);
} // namespace halvorn::crash
