#pragma once

#include <QString>

#include "ScanLog.h"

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

// Lists the tree below a folder in ascending order of the entries' NFC paths (the order of QString's
// comparison, which the sync views keep): files and folders, hidden ones included. Symbolic links
// are neither listed nor followed; FIFOs, sockets and device files are left out. Returns false when a
// folder of the tree (the top one included) could not be opened or read; the others are still listed.
// What could not be read goes to the log.
bool listLocalTree(const QString &folder, const std::function<void(const LocalTreeEntry &)> &visit, ScanLog &log);
