#include "DaemonPlatform.h"

#include "platform/PipeSocketPath.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

void closeInheritedDescriptorsOnExec()
{
    // Marked rather than closed: QProcess learns of a failed start through a descriptor of its own, which
    // closes at the start already. Only system calls here: this runs between fork and exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    struct rlimit limit{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 1024;
    for (rlim_t fd = 3; fd < last; ++fd) {
        const int flags = ::fcntl(int(fd), F_GETFD);
        if (flags >= 0)
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace DaemonPlatform
