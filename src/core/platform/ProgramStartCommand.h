#pragma once

#include <QString>

// The command the desktop's entries start the program with: "kelvara-start" beside the program, which starts
// the local service first when the settings select it and trusts its CA (scripts/kelvara-start.sh), or the
// program itself where that script is missing.
namespace ProgramStartCommand {
inline constexpr char scriptName[] = "kelvara-start";

QString forProgram(const QString &programPath);
// The command of the running program.
QString forRunningProgram();
} // namespace ProgramStartCommand
