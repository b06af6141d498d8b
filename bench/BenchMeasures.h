#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the benches measure beside their own figures: the reference `find` over a tree, and the memory
// of a process as the kernel counts it.
namespace BenchMeasures {

// Milliseconds of `find <root> -printf '%s %T@\n'`, the reference for walking a tree.
inline double findMilliseconds(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {root, QStringLiteral("-printf"), QStringLiteral("%s %T@\\n")});
    find.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e6;
}

// A field of /proc/<pid>/status in KiB, such as "VmHWM:" (peak) or "VmRSS:" (now); this process for
// pid 0; -1 when it cannot be read.
inline long statusKiB(const char *field, qint64 pid = 0)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Lets the kernel count this process's peak anew from its present resident size.
inline void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

} // namespace BenchMeasures
