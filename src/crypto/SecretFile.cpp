#include "SecretFile.h"

#include "CryptographyFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string describe(const QString &what, const QString &path)
{
    return QStringLiteral("SecretFile: %1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))).toStdString();
}

bool readExisting(const QString &path, QByteArray &content)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw CryptographyFailure(describe(QStringLiteral("cannot open"), path));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw CryptographyFailure(describe(QStringLiteral("not a regular file"), path));
    }
    // Others must not read key material: tighten a file that was left too open.
    if ((status.st_mode & 077) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    content.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            throw CryptographyFailure(describe(QStringLiteral("cannot read"), path));
        }
        if (got == 0)
            break;
        content.append(buffer, got);
    }
    ::close(fd);
    return true;
}

void writeAll(int fd, const QByteArray &content, const QString &path)
{
    qint64 done = 0;
    while (done < content.size()) {
        const ssize_t put = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw CryptographyFailure(describe(QStringLiteral("cannot write"), path));
        done += put;
    }
}

} // namespace

namespace SecretFile {

QString userDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QByteArray readOrCreate(const QString &path, const std::function<QByteArray()> &generate)
{
    QByteArray content;
    if (readExisting(path, content))
        return content;

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw CryptographyFailure(describe(QStringLiteral("cannot create folder"), folder));
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);

    content = generate();
    // Write a private temporary file, then link it into place: link() fails when another
    // process created the file first, and a reader never sees a half-written file.
    QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw CryptographyFailure(describe(QStringLiteral("cannot create"), path));
    try {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        writeAll(fd, content, path);
        if (::fsync(fd) != 0)
            throw CryptographyFailure(describe(QStringLiteral("cannot sync"), path));
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw;
    }
    ::close(fd);
    const int linked = ::link(temporary.constData(), QFile::encodeName(path).constData());
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked != 0) {
        errno = linkError;
        if (linkError != EEXIST)
            throw CryptographyFailure(describe(QStringLiteral("cannot create"), path));
        if (!readExisting(path, content))
            throw CryptographyFailure(describe(QStringLiteral("vanished"), path));
    }
    return content;
}

} // namespace SecretFile
