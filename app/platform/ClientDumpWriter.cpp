/*
 * Describes another process from the outside: a short header, then its status and maps as /proc
 * shows them. The file is claimed first and filled afterwards, and its path goes back to the
 * caller once the whole text is written; a partial file is removed. A process that has already
 * gone still gets a dump, with "(not available)" in both sections.
 */
#include "ClientDumpWriter.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int maximumNameAttempts = 100;
constexpr qint64 maximumProcFileSize = 4 * 1024 * 1024;

QByteArray procFile(pid_t pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    // Files under /proc report no size: read up to the cap.
    return file.open(QIODevice::ReadOnly) ? file.read(maximumProcFileSize) : QByteArray("(not available)\n");
}

// Opens a new file of a name not taken yet; the server never writes over an earlier dump.
int createDumpFile(const QString &folder, pid_t pid, QString &path)
{
    const QString base = QStringLiteral("%1/crash-%2-%3").arg(folder).arg(pid).arg(QDateTime::currentSecsSinceEpoch());
    for (int attempt = 0; attempt < maximumNameAttempts; ++attempt) {
        // In folder /d, pid 42 at second 1000 tries crash-42-1000.dmp, then crash-42-1000-1.dmp,
        // up to -99.
        path = attempt == 0 ? base + QStringLiteral(".dmp") : QStringLiteral("%1-%2.dmp").arg(base).arg(attempt);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // EEXIST alone moves on to the next name; another error, such as a missing folder, would
        // meet every name alike.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
} // namespace

QString ClientDumpWriter::write(const QString &folder, pid_t pid, int signalNumber)
{
    if (pid <= 0)
        return QString();
    QString path;
    const int fd = createDumpFile(folder, pid, path);
    if (fd < 0) {
        qWarning("ClientDumpWriter::write: cannot create a dump in %s", qUtf8Printable(folder));
        return QString();
    }
    QFile file;
    // From here QFile closes the descriptor; if this open fails, it is still ours to close.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QString();
    }
    QByteArray text = "Kelvara crash dump\nsignal: " + QByteArray::number(signalNumber) +
                      "\npid: " + QByteArray::number(qint64(pid)) + "\nwritten by: crash server\nstatus:\n";
    text += procFile(pid, "status");
    text += "maps:\n";
    text += procFile(pid, "maps");
    // QFile buffers, so a full disk may show only at the flush.
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(path);
        return QString();
    }
    return path;
}
