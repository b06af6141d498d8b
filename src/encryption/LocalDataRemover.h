#pragma once

#include "ILocalDataRemover.h"

#include <QObject>

class IFileSystemDriverManager;

// Deletes the local copies of the current user's synchronised safes during a reset: decrypts first an encrypted safe
// that holds what the service does not, then lists the folders and what the service holds of each while the user's
// sync settings are still stored (stopping the drives of the encrypted ones), then, once the database is clean,
// deletes within exactly those folders and nothing outside.
class LocalDataRemover : public QObject, public ILocalDataRemover
{
    Q_OBJECT

public:
    explicit LocalDataRemover(IFileSystemDriverManager *drives, QObject *parent = nullptr);

    // Looks at each encrypted safe through its running drive, and decrypts in place those that show anything the
    // service does not hold (or are not shown), through the converter the profile removal uses.
    bool decryptCopiesWithUnheldFiles(DravoDatabase *database, QWidget *messageParent) override;
    // For each setting in the store's order: the storage folder of an encrypted one (its drive stopped and
    // forgotten), to go whole, then the local folder with the objects stored at its last sync. Only the encrypted
    // settings unless includeNonEncrypted.
    LocalCopies getPaths(DravoDatabase *database, bool includeNonEncrypted) override;
    QStringList removeLocalData(const LocalCopies &copies) override { return removeCopies(copies); }

    // Deletes each listed copy, refusing a path that could reach beyond a synced folder, and returns the files
    // kept as the service does not hold them; touches only the file system and the log, so it may run on any
    // thread.
    static QStringList removeCopies(const LocalCopies &copies);

    // Why a path must not be deleted in; empty when it may.
    static QString refusalOf(const QString &path);

private:
    IFileSystemDriverManager *m_drives;
};
