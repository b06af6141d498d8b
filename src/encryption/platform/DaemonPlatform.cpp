#include "DaemonPlatform.h"

#include "platform/PipeSocketPath.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace DaemonPlatform {

QString executableFileName()
{
    return QStringLiteral("/encrypted");
}

QString socketPathForPipe(const QString &pipeName)
{
    return PipeSocketPath::localPath(pipeName);
}

void addPipeLocation(QProcessEnvironment &environment, const QString &pipeName)
{
    // The daemon forms the socket path from XDG_RUNTIME_DIR and the internal name, as this client does.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFileInfo(socketPathForPipe(pipeName)).path());
}

void setHidden(const QString &)
{
}

bool restrictToOwner(const QString &socketPath)
{
    return ::chmod(QFile::encodeName(socketPath).constData(), S_IRUSR | S_IWUSR) == 0;
}

} // namespace DaemonPlatform
