/*
 * Places local socket files in the runtime folder and clears away leftovers. Removal goes through
 * three gates in order: something is there, it is the current user's, and nothing answers on it.
 */
#include "LocalSocketFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString LocalSocketFile::pathFor(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + name;
}

bool LocalSocketFile::isOwnedByCurrentUser(const QString &path)
{
    struct stat info;
    // lstat looks at a link itself, so the owner of its target does not count.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return info.st_uid == ::getuid();
}

bool LocalSocketFile::removeStale(const QString &path)
{
    // exists() follows links and reports a dangling one as absent; the second test catches it.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    if (!isOwnedByCurrentUser(path)) {
        qWarning("LocalSocketFile::removeStale: %s belongs to another user, left alone", qUtf8Printable(path));
        return false;
    }
    QLocalSocket probe;
    probe.connectToServer(path);
    // A connection within one second means a live server, whose file must stay.
    if (probe.waitForConnected(1000)) {
        probe.abort();
        return false;
    }
    return QLocalServer::removeServer(path);
}

QString LocalSocketFile::currentUserName()
{
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}
