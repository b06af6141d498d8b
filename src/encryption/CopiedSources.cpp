/*
 * Appends a path and its stamp per record call, duplicates included, and changed later compares
 * each with a freshly taken stamp.
 */
#include "CopiedSources.h"

void CopiedSources::clear()
{
    m_entries.clear();
}

void CopiedSources::record(const QString &path, const FolderEntries::Stamp &stamp)
{
    m_entries.push_back(Copied{path, stamp});
}

QStringList CopiedSources::changed() const
{
    QStringList paths;
    for (const Copied &entry : m_entries) {
        if (FolderEntries::stampOf(entry.path) != entry.stamp)
            paths.append(entry.path);
    }
    return paths;
}
