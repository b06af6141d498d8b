/*
 * Looks for links from the root downwards, asking the disk only about paths the local scan did not
 * list. Answers for folders stay in m_folders as long as the object lives, so a later change on
 * the disk goes unnoticed there.
 */
#include "LinkedPaths.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// A path without a slash gives an empty text, which stands for the root and ends the recursion in
// folderEntry.
QString parentOf(const QString &relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

} // namespace

// The view is kept by reference and must outlive this object.
LinkedPaths::LinkedPaths(const QString &root, const SyncState &localView)
    : m_root(QDir::cleanPath(root)), m_local(localView)
{
}

bool LinkedPaths::leadsThroughLink(const QString &relativePath)
{
    if (relativePath.isEmpty() || m_local.contains(relativePath))
        return false;
    switch (folderEntry(parentOf(relativePath))) {
    case Entry::Link:
        return true;
    case Entry::Missing:
        return false;
    case Entry::Plain:
        break;
    }
    return entryAt(relativePath) == Entry::Link;
}

LinkedPaths::Entry LinkedPaths::folderEntry(const QString &relativeFolder)
{
    // The root itself may be a link: only what lies below it counts.
    if (relativeFolder.isEmpty() || m_local.contains(relativeFolder))
        return Entry::Plain;
    const auto known = m_folders.constFind(relativeFolder);
    if (known != m_folders.cend())
        return *known;
    // The parent decides first, because lstat follows links in the leading folders. If "a" is a
    // link, "a/b" inherits Link from it; asked directly, "a/b" could look like a plain folder.
    Entry entry = folderEntry(parentOf(relativeFolder));
    if (entry == Entry::Plain)
        entry = entryAt(relativeFolder);
    m_folders.insert(relativeFolder, entry);
    return entry;
}

LinkedPaths::Entry LinkedPaths::entryAt(const QString &relativePath) const
{
    struct stat status = {};
    const QByteArray path = QFile::encodeName(m_root + QLatin1Char('/') + relativePath);
    // Unlike stat, lstat describes the link itself. Any failure, denied access included, counts as
    // missing.
    if (::lstat(path.constData(), &status) != 0)
        return Entry::Missing;
    return S_ISLNK(status.st_mode) ? Entry::Link : Entry::Plain;
}
