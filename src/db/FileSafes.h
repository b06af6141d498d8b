#pragma once

#include "FileSafeRecord.h"

#include <QList>

// What a refresh of the safe list hands to its caller.
struct FileSafes
{
    // The safes the service listed, without the skipped inbox safes.
    QList<FileSafeRecord> fileSafes;
    // Those of them that were not stored before.
    QList<FileSafeRecord> newFileSafes;
    // The stored safes that the service no longer listed.
    QList<FileSafeRecord> removedFileSafes;
};
