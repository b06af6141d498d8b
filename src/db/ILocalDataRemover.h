#pragma once

#include <QStringList>

class DravoDatabase;

// Finds and deletes the local folders of the current user's sync settings.
class ILocalDataRemover
{
public:
    virtual ~ILocalDataRemover() = default;

    // Storage folder (its drive stopped first) and local folder of each setting, only those with
    // local encryption unless includeNonEncrypted.
    virtual QStringList getPaths(DravoDatabase *database, bool includeNonEncrypted) = 0;
    // Touches only the file system and the log, so it may run on a pool thread.
    virtual void removeLocalData(const QStringList &paths) = 0;
};
