#include "PipeSocketPath.h"

#include "CrashPipeNames.h"
#include "LocalSocketFile.h"

QString PipeSocketPath::localPath(const QString &pipePath)
{
    QString name = pipePath;
    if (name.startsWith(CrashPipeNames::pipePrefix))
        name.remove(0, CrashPipeNames::pipePrefix.size());
    // The name must stay one component of the runtime folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return LocalSocketFile::pathFor(name);
}
