#pragma once

#include "LocalCopy.h"

#include <QStringList>

class DravoDatabase;

// Finds and deletes the local folders of the current user's sync settings.
class ILocalDataRemover
{
public:
    virtual ~ILocalDataRemover() = default;

    // Storage folder (its drive stopped first) and local folder of each setting, only those with local encryption
    // unless includeNonEncrypted; read while the settings and their stored objects are still in the database.
    virtual LocalCopies getPaths(DravoDatabase *database, bool includeNonEncrypted) = 0;
    // Deletes the copies; returns the files left in place because the service does not hold them (full paths).
    // Touches only the file system and the log, so it may run on a pool thread.
    virtual QStringList removeLocalData(const LocalCopies &copies) = 0;
};
