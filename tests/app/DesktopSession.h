#pragma once

// What a test of the real program on the user's desktop needs: a network of the test's own (the program's custom
// server has a fixed address), child processes that end with the test, and the window tool xdotool, with which
// keys reach the program's windows as a person types them. XDOTOOL_PROGRAM names the tool.
#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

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

inline QString xdotool(const QStringList &arguments, bool *ok = nullptr)
{
    return runTool(QStringLiteral(XDOTOOL_PROGRAM), arguments, 30000, ok).trimmed();
}

// Starts the window manager openbox on the display and waits until it manages it; empty, or why not.
inline QString startWindowManager(QProcess &windowManager)
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        return QStringLiteral("the window manager openbox is needed (package openbox)");
    endWithThisProcess(windowManager);
    windowManager.setProcessChannelMode(QProcess::MergedChannels);
    windowManager.start(openbox, QStringList());
    // It answers for the current desktop once it manages the display.
    const bool managing = QTest::qWaitFor(
        [] {
            QProcess probe;
            probe.start(QStringLiteral(XDOTOOL_PROGRAM), {QStringLiteral("get_desktop")});
            return probe.waitForFinished(10000) && probe.exitCode() == 0;
        },
        30000);
    return managing ? QString() : QStringLiteral("openbox does not manage the display");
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

inline QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The value of a key in one group of a desktop entry, as written.
inline QString entryValue(const QString &path, const QString &group, const QString &key)
{
    QString current;
    for (const QString &line : readAll(path).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            current = line;
        else if (current == group && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

// The arguments of a desktop entry's Exec value as the desktop runs them: the value's escapes resolved, then
// words, a "quoted" one with \", \`, \$ and \\ for those characters; %f is the file (or no argument without
// one) and %% a percent sign.
inline QStringList execArguments(const QString &value, const QString &file = QString())
{
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == QLatin1Char('s')   ? QChar(QLatin1Char(' '))
                         : next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                         : next == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                         : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                                    : next;
        } else {
            unescaped += value[i];
        }
    }
    QStringList arguments;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size())
                word += unescaped[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c == QLatin1Char(' ')) {
            if (inWord)
                arguments << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        arguments << word;
    QStringList resolved;
    for (const QString &argument : std::as_const(arguments)) {
        if (argument == QLatin1String("%f")) {
            if (!file.isEmpty())
                resolved << file;
        } else {
            resolved << QString(argument).replace(QStringLiteral("%%"), QStringLiteral("%"));
        }
    }
    return resolved;
}

// The environment that the desktop session gives the programs it starts: an English one, whose texts the checks
// read, in which objects that the program keeps until its process ends count as no leaks.
inline QProcessEnvironment sessionEnvironment()
{
    const QProcessEnvironment test = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment session;
    for (const char *name : {"HOME", "USER", "LOGNAME", "PATH", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString key = QString::fromLatin1(name);
        if (test.contains(key))
            session.insert(key, test.value(key));
    }
    session.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    session.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return session;
}

// The lines of the client's log (kelvara.log below the cache folder) so far.
inline QStringList clientLog()
{
    QDirIterator it(qEnvironmentVariable("XDG_CACHE_HOME"), {QStringLiteral("kelvara.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? readAll(it.next()).split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

inline bool environmentHas(qint64 pid, const QString &variable)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    return environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(variable.toUtf8());
}

inline bool isRunning(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Every process of a program of that name in this test's home (the build's client "Kelvara" or its service).
inline QList<qint64> processesOf(const QString &programName)
{
    QList<qint64> found;
    const QString home = QStringLiteral("HOME=") + QDir::homePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == QCoreApplication::applicationPid())
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (QFileInfo(exe).fileName() == programName && environmentHas(pid, home))
            found << pid;
    }
    return found;
}

} // namespace desktopsession
