/*
 * Resolves a relative path against the entries now on disk, one component at a time. locate
 * carries the path built so far from the root downwards, asks entryAt what lies at each step, and
 * turns to entryInAnyForm when a name beyond ASCII is missing as spelled. The first missing
 * component or link ends the lookups, and the remaining names are only appended. Nothing is
 * cached, so a result holds only until the disk changes.
 */
#include "DiskPath.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

#include "RelativePath.h"

namespace {

// Only a name with letters beyond ASCII has more than one Unicode form.
bool hasOtherForms(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() > 0x7f)
            return true;
    }
    return false;
}

QString childPath(const QString &folder, const QString &name)
{
    // A root of "/" already ends in a slash, so "a" gives "/a" and not "//a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

enum class Entry { Missing, Plain, Link };

Entry entryAt(const QString &path)
{
    struct stat status = {};
    // Every lstat failure counts as missing, not only an absent entry.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Entry::Missing;
    return S_ISLNK(status.st_mode) ? Entry::Link : Entry::Plain;
}

} // namespace

QString DiskPath::entryInAnyForm(const QString &folder, const QString &name)
{
    struct Closer
    {
        void operator()(DIR *listing) const { ::closedir(listing); }
    };
    const std::unique_ptr<DIR, Closer> listing(::opendir(QFile::encodeName(folder).constData()));
    if (!listing)
        return QString();
    // Both sides are composed before comparing, so "e" followed by U+0301 on disk matches a wanted
    // U+00E9.
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    while (const dirent *entry = ::readdir(listing.get())) {
        const QString found = QFile::decodeName(entry->d_name);
        if (found.normalized(QString::NormalizationForm_C) == wanted)
            return found;
    }
    return QString();
}

DiskPath::Location DiskPath::locate(const QString &root, const QString &relative, Lookup lookup)
{
    Location location;
    const QString joined = RelativePath::underRoot(root, relative);
    if (joined.isEmpty())
        return location;
    // A leading slash would otherwise yield an empty first component.
    const QString rest = relative.startsWith(QLatin1Char('/')) ? relative.mid(1) : relative;
    const QStringList components = rest.split(QLatin1Char('/'));
    QString current = QDir::cleanPath(root);
    // Once a component is missing or a link, nothing below it is looked at.
    bool lookedUp = true;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const bool last = i == components.size() - 1;
        QString candidate = childPath(current, components.at(i));
        if (lookedUp) {
            Entry entry = entryAt(candidate);
            if (entry == Entry::Missing && hasOtherForms(components.at(i))) {
                // The decomposed form is the usual other one and costs a single look.
                QString other = components.at(i).normalized(QString::NormalizationForm_D);
                // A name that is already decomposed gains nothing from a second look.
                // Lookup::Decomposed spares only the last component the scan; folders on the way
                // still get it.
                if (other == components.at(i) || entryAt(childPath(current, other)) == Entry::Missing)
                    other =
                        last && lookup == Lookup::Decomposed ? QString() : entryInAnyForm(current, components.at(i));
                if (!other.isEmpty()) {
                    candidate = childPath(current, other);
                    entry = entryAt(candidate);
                }
            }
            if (entry == Entry::Link) {
                if (last)
                    location.isLink = true;
                else
                    location.linkOnTheWay = candidate;
            }
            // With "a/b/c" under /data and b a link, linkOnTheWay is /data/a/b and c is appended
            // without an lstat.
            lookedUp = entry == Entry::Plain;
        }
        current = candidate;
    }
    location.path = current;
    return location;
}
