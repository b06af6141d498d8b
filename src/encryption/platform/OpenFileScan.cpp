/*
 * Finds the programs that use a folder by walking /proc. programsUsing picks this user's
 * processes, usesFolder compares the link targets of their working folder and open descriptors
 * with the folder, and isAtOrBelow decides each comparison on the path text alone. What cannot be
 * read yields an empty text or list, and so no match.
 */
#include "OpenFileScan.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

QString readLink(const std::string &path)
{
    char target[4096];
    // readlink adds no terminating zero, so the returned length bounds the text.
    const ssize_t length = ::readlink(path.c_str(), target, sizeof(target) - 1);
    if (length <= 0)
        return QString();
    return QString::fromLocal8Bit(target, int(length));
}

// Numeric names of a /proc folder: process ids, or descriptor numbers.
QList<long> numericEntries(const std::string &folder)
{
    QList<long> numbers;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return numbers;
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // "1234" is kept; "self" has no digits and "12a" stops early, so both are dropped.
        if (end != entry->d_name && *end == '\0')
            numbers.append(number);
    }
    ::closedir(dir);
    return numbers;
}

bool usesFolder(const std::string &processFolder, const QStringList &folders)
{
    auto below = [&folders](const QString &path) {
        for (const QString &folder : folders) {
            if (OpenFileScan::isAtOrBelow(path, folder))
                return true;
        }
        return false;
    };
    if (below(readLink(processFolder + "/cwd")))
        return true;
    const std::string descriptors = processFolder + "/fd";
    for (const long descriptor : numericEntries(descriptors)) {
        if (below(readLink(descriptors + "/" + std::to_string(descriptor))))
            return true;
    }
    return false;
}

} // namespace

namespace OpenFileScan {

bool isAtOrBelow(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added slash keeps a neighbour out: "/home/Safe2/a" starts with "/home/Safe" but not with
    // "/home/Safe/".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QStringList programsUsing(const QString &folder, const QSet<qint64> &excludedProcessIds)
{
    QStringList folders{QDir::cleanPath(folder)};
    // The links in /proc name resolved paths, so a folder reached through a link must be compared
    // by its resolved path too.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && !folders.contains(canonical))
        folders.append(canonical);

    const uid_t user = ::getuid();
    QStringList programs;
    for (const long processId : numericEntries("/proc")) {
        if (excludedProcessIds.contains(processId))
            continue;
        const std::string processFolder = "/proc/" + std::to_string(processId);
        struct stat status {};
        if (::stat(processFolder.c_str(), &status) != 0 || status.st_uid != user)
            continue;
        if (!usesFolder(processFolder, folders))
            continue;
        QString program = readLink(processFolder + "/exe");
        // Linux adds this ending when the program's file was removed or replaced while it ran; cut
        // off, old and new processes of one program share one list entry.
        program.remove(QStringLiteral(" (deleted)"));
        if (!program.isEmpty() && !programs.contains(program))
            programs.append(program);
    }
    return programs;
}

} // namespace OpenFileScan
