#pragma once

#include "ILocalDataRemover.h"

#include <QObject>

class IFileSystemDriverManager;

// Deletes the local copies of the current user's synchronised safes during a reset: first lists the folders
// while the user's sync settings are still stored (stopping the drives of the encrypted ones), then, once the
// database is clean, deletes exactly those folders and nothing outside them.
class LocalDataRemover : public QObject, public ILocalDataRemover
{
    Q_OBJECT

public:
    explicit LocalDataRemover(IFileSystemDriverManager *drives, QObject *parent = nullptr);

    // For each setting in the store's order: the storage folder of an encrypted one (its drive stopped and
    // forgotten), then the local folder. Only the encrypted settings unless includeNonEncrypted.
    QStringList getPaths(DravoDatabase *database, bool includeNonEncrypted) override;
    void removeLocalData(const QStringList &paths) override { removeFolders(paths); }

    // Deletes each listed folder with everything below it, refusing a path that could reach beyond a synced
    // folder; touches only the file system and the log, so it may run on any thread.
    static void removeFolders(const QStringList &paths);

    // Why a path must not be deleted as a whole; empty when it may.
    static QString refusalOf(const QString &path);

private:
    IFileSystemDriverManager *m_drives;
};
