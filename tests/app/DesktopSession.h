#pragma once

// What a test of the real program on the user's desktop needs: a network of the test's own (the program's custom
// server has a fixed address), child processes that end with the test, and the window tool xdotool, with which
// keys reach the program's windows as a person types them. XDOTOOL_PROGRAM names the tool.
#include <QByteArray>
#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace desktopsession {

// Why the test has no network of its own; empty once it has one.
inline QString &ownNetworkFailure()
{
    static QString failure;
    return failure;
}

inline bool writeText(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// Moves this process, before it has any thread, into a network namespace of its own with its loopback up;
// every process it starts is then in it too. Without the privilege for that, a user namespace that maps the
// user to itself gives it.
inline void enterOwnNetwork()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNET) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            ownNetworkFailure() =
                QStringLiteral("no network namespace: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return;
        }
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
            !writeText("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
            ownNetworkFailure() = QStringLiteral("the user namespace takes no mapping");
            return;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    struct ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        ownNetworkFailure() = QStringLiteral("the loopback interface cannot be read");
    } else {
        request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            ownNetworkFailure() = QStringLiteral("the loopback interface does not come up");
    }
    if (fd >= 0)
        ::close(fd);
}

// A process started with this ends with the test's process, even when that is killed: none holds the output
// of the test's run after it.
inline void endWithThisProcess(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Runs a short helper program (xdotool) to its end; its standard output, or empty on failure.
inline QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = 30000, bool *ok = nullptr)
{
    QProcess tool;
    endWithThisProcess(tool);
    tool.start(program, arguments);
    bool ended = tool.waitForStarted(10000) && tool.waitForFinished(timeoutMs);
    if (!ended) {
        tool.kill();
        tool.waitForFinished(10000);
    }
    const bool succeeded = ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (ok)
        *ok = succeeded;
    // A search that finds nothing ends with 1 and says nothing.
    const QByteArray errors = tool.readAllStandardError();
    if (!ended || !errors.isEmpty())
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << "failed:" << errors;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Keys typed into the window, as the user types them with it in front: a step "key:NAME" presses that key
// (as xdotool names it), any other step types its text.
inline bool typeInto(const QString &window, const QStringList &steps)
{
    bool ok = false;
    runTool(QStringLiteral(XDOTOOL_PROGRAM), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, 30000,
            &ok);
    for (const QString &step : steps) {
        if (!ok)
            return false;
        const bool isKey = step.startsWith(QLatin1String("key:"));
        runTool(QStringLiteral(XDOTOOL_PROGRAM),
                isKey ? QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers"), step.mid(4)}
                      : QStringList{QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                    QStringLiteral("--"), step},
                30000, &ok);
    }
    return ok;
}

} // namespace desktopsession
