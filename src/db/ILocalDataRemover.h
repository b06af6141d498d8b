#pragma once

#include "LocalCopy.h"

#include <QStringList>

class DravoDatabase;
class QWidget;

// Finds and deletes the local folders of the current user's sync settings.
class ILocalDataRemover
{
public:
    virtual ~ILocalDataRemover() = default;

    // Before a reset that deletes the local copies of what the service holds: decrypts in place each encrypted
    // safe of the current user whose drive shows an entry the service does not hold, or does not show the safe
    // at all, so that such an entry can stay as a plain file; a safe whose every file is held stays encrypted, to
    // go whole. False when a decryption failed: then nothing may be removed. The conversion's messages belong to
    // the given window.
    virtual bool decryptCopiesWithUnheldFiles(DravoDatabase *database, QWidget *messageParent) = 0;
    // Storage folder (its drive stopped first) and local folder of each setting, only those with local encryption
    // unless includeNonEncrypted; read while the settings and their stored objects are still in the database.
    virtual LocalCopies getPaths(DravoDatabase *database, bool includeNonEncrypted) = 0;
    // Deletes the copies; returns the files left in place because the service does not hold them (full paths).
    // Touches only the file system and the log, so it may run on a pool thread.
    virtual QStringList removeLocalData(const LocalCopies &copies) = 0;
};
