#pragma once

#include "FsObject.h"

#include <QHash>
#include <QList>
#include <QString>

// A folder on the disk that a reset deletes. The storage folder of an encrypted copy goes whole. Of a synchronised
// folder only what the service holds goes: each file still as it was stored at the last sync, and the folders left
// empty; every other file stays with the folders it lies in.
struct LocalCopy
{
    QString folder;
    bool whole = false;
    // The objects stored for the folder at its last sync, by their path relative to it.
    QHash<QString, FsObject> synced;
};

using LocalCopies = QList<LocalCopy>;
