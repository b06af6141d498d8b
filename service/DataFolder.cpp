/*
 * Decides whether a folder may hold the service's data and keeps a second process out of it. check
 * comes first, since it can create the folder that lock opens its file in. Both report through
 * fail, which sets the text errorString() returns. The lock lasts as long as the object, as the
 * destructor closes its descriptor.
 */
#include "DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const QString DataFolder::storeName = QStringLiteral("store.db");
const QString DataFolder::contentsName = QStringLiteral("contents");
const QString DataFolder::certificatesName = QStringLiteral("certificates");
const QString DataFolder::passwordName = QStringLiteral("password");

namespace {
const QString lockName = QStringLiteral("service.lock");

// What the service and scripts/local-service.sh keep in the folder, and what an earlier version kept.
bool isServiceEntry(const QString &name)
{
    static const QStringList names{DataFolder::storeName,
                                   DataFolder::contentsName,
                                   DataFolder::certificatesName,
                                   DataFolder::passwordName,
                                   lockName,
                                   QStringLiteral("account.json"),
                                   QStringLiteral("ca-bundle.pem"),
                                   QStringLiteral("service.log"),
                                   QStringLiteral("service.pid")};
    // The prefix lets through files named after the store, such as "store.db-journal", and the
    // suffix lets through files such as "password.new".
    return names.contains(name) || name.startsWith(DataFolder::storeName) || name.endsWith(QLatin1String(".new"));
}
} // namespace

// An absolute path keeps its meaning when the working directory changes. Cleaning also drops a
// trailing slash, so that check gets the parent folder from it.
DataFolder::DataFolder(const QString &path) : m_path(QDir::cleanPath(QDir(path).absolutePath())) {}

DataFolder::~DataFolder()
{
    // Closing the descriptor releases the lock. The file itself stays with the old pid in it, so
    // its presence does not show that a service is running.
    if (m_lockDescriptor >= 0)
        ::close(m_lockDescriptor);
}

QString DataFolder::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kelvara-local-service");
}

bool DataFolder::fail(const QString &message)
{
    m_errorString = message;
    return false;
}

QString DataFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

bool DataFolder::check(bool create)
{
    const QByteArray encoded = QFile::encodeName(m_path);
    struct stat status;
    // stat follows symbolic links, so the tests below look at the folder a link points to.
    if (::stat(encoded.constData(), &status) != 0) {
        if (errno != ENOENT || !create)
            return fail(QStringLiteral("the data folder %1 cannot be used: %2")
                            .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
        // Missing parents get the usual mode; the folder itself gets 0700. mkdir also fails when
        // somebody else made the folder in the meantime, and the second stat fills status for the
        // tests below.
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath()) || ::mkdir(encoded.constData(), 0700) != 0 ||
            ::stat(encoded.constData(), &status) != 0)
            return fail(QStringLiteral("cannot create the data folder %1").arg(m_path));
    }
    if (!S_ISDIR(status.st_mode))
        return fail(QStringLiteral("the data folder %1 is not a folder").arg(m_path));
    if (status.st_uid != ::geteuid())
        return fail(QStringLiteral("the data folder %1 belongs to another user (uid %2); the local service keeps "
                                   "its data only in a folder of the user who runs it")
                        .arg(m_path)
                        .arg(status.st_uid));
    // 077 covers the bits of the group and of others: 0750 & 077 leaves 050 and is refused, 0700
    // leaves 0 and passes.
    if ((status.st_mode & 077) != 0)
        return fail(QStringLiteral("the data folder %1 is open to other users (mode %2); make it private with "
                                   "\"chmod 700 %1\"")
                        .arg(m_path)
                        .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0')));
    // Once the store exists the folder counts as the service's own, and additional files no longer
    // matter.
    if (!QFileInfo::exists(filePath(storeName))) {
        const QStringList foreign = foreignEntries();
        if (!foreign.isEmpty())
            return fail(QStringLiteral("the data folder %1 holds files that are not the local service's (%2); give "
                                       "it a folder of its own")
                            .arg(m_path, foreign.mid(0, 3).join(QStringLiteral(", "))));
    }
    return true;
}

QStringList DataFolder::foreignEntries() const
{
    QStringList foreign;
    for (const QString &name :
         QDir(m_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!isServiceEntry(name))
            foreign.append(name);
    }
    return foreign;
}

bool DataFolder::lock()
{
    const QString path = filePath(lockName);
    // Opened without O_TRUNC, because the file may still hold the pid of a process that has the
    // lock.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // The holder writes its pid after it has locked, so the file can be empty for a moment;
        // the message then shows "?".
        char text[32] = {};
        const ssize_t length = ::pread(descriptor, text, sizeof(text) - 1, 0);
        ::close(descriptor);
        const QString pid = length > 0 ? QString::fromLatin1(text, int(length)).trimmed() : QStringLiteral("?");
        return fail(QStringLiteral("the local service of %1 is running (pid %2)").arg(m_path, pid));
    }
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    // Without the truncation, "123" and a line break written over "45678" would leave an old digit
    // behind.
    if (::ftruncate(descriptor, 0) != 0 || ::pwrite(descriptor, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
        ::close(descriptor);
        return fail(QStringLiteral("cannot write %1").arg(path));
    }
    // The open descriptor is the lock. A second call on the same object would open the file anew
    // and be refused by its own lock.
    m_lockDescriptor = descriptor;
    return true;
}
