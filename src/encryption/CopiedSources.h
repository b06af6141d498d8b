#pragma once

#include "platform/FolderEntries.h"

#include <QString>
#include <QStringList>

#include <vector>

// The source entries of a copy with the stamps they had when they were copied. Before the source is removed,
// each is looked up once more: a file written to meanwhile, or a folder in which an entry was added, removed or
// renamed, has another stamp now, and that change would go with the source.
class CopiedSources
{
public:
    void clear();
    void record(const QString &path, const FolderEntries::Stamp &stamp);
    // The recorded paths whose entry is gone or has another stamp now, in the order they were copied.
    QStringList changed() const;
    qsizetype size() const { return qsizetype(m_entries.size()); }

private:
    struct Copied
    {
        QString path;
        FolderEntries::Stamp stamp;
    };
    std::vector<Copied> m_entries;
};
