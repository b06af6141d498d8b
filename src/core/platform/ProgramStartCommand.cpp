/*
 * Picks the start command by looking on disk at each call: a script that is not an executable
 * regular file yields programPath unchanged.
 */
#include "ProgramStartCommand.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ProgramStartCommand {

QString forProgram(const QString &programPath)
{
    const QFileInfo script(QFileInfo(programPath).absolutePath() + QLatin1Char('/') + QLatin1String(scriptName));
    return script.isFile() && script.isExecutable() ? script.absoluteFilePath() : programPath;
}

QString forRunningProgram()
{
    return forProgram(QCoreApplication::applicationFilePath());
}

} // namespace ProgramStartCommand
