#pragma once

#include <QString>

#include <functional>

// One file or folder met while listing a local tree.
struct LocalTreeEntry
{
    QString relativePath; // below the listed folder, "/" between components
    int components = 0;   // number of components of relativePath
    bool isDir = false;
    qint64 size = 0;
    qint64 mtimeMsecs = 0; // last modification, milliseconds since the epoch
};

// Lists the tree below a folder depth first: files and folders, hidden ones included. Symbolic links
// are neither listed nor followed; FIFOs, sockets and device files are left out. Returns false when a
// folder of the tree (the top one included) could not be opened or read; the others are still listed.
bool listLocalTree(const QString &folder, const std::function<void(const LocalTreeEntry &)> &visit);
