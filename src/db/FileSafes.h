#pragma once

#include "FilesafeTO.h"

#include <QList>

// What a refresh of the safe list hands to its caller.
struct FileSafes
{
    // The safes the service listed, without the skipped inbox safes.
    QList<FilesafeTO> fileSafes;
    // Those of them that were not stored before.
    QList<FilesafeTO> newFileSafes;
    // The stored safes that the service no longer listed.
    QList<FilesafeTO> removedFileSafes;
};
