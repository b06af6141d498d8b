#pragma once

#include "Callback.h"
#include "FileSafes.h"
#include "FilesafeTO.h"

#include <QList>
#include <QObject>

class DravoDatabase;
class FilesafeRI;
class FilesafesTO;
class QSqlQuery;

// Mirrors the current user's online file safes into the table file_safe: new safes are added,
// known ones updated, vanished ones removed (their sync settings are marked and their objects
// dropped), and listeners hear when the visible list changed.
class FileSafeDao : public QObject
{
    Q_OBJECT
public:
    // Neither is owned; a store that never fetches may go without the server interface.
    FileSafeDao(DravoDatabase *database, FilesafeRI *filesafes, QObject *parent = nullptr);

    // Asks the service for the list; the callback is called once the answer has been mirrored.
    void fetchFileSafes(Callback<FileSafes> callback);
    QList<FilesafeTO> getFileSafes();
    // A default record (empty safe id) when the current user has no such safe.
    FilesafeTO getFileSafe(const QString &safeId);
    // The reply handler of fetchFileSafes.
    void syncFileSafes(const Result<FilesafesTO> &result, Callback<FileSafes> callback);
    // Each true when its change was committed.
    bool addFileSafe(const FilesafeTO &safe);
    bool updateFileSafe(const FilesafeTO &safe);
    bool deleteFileSafe(const QString &safeId);

signals:
    void fileSafesChanged();

private:
    static qint64 currentUserId();
    static void bindSafeFields(QSqlQuery &query, const FilesafeTO &safe);

    DravoDatabase *m_database;
    FilesafeRI *m_filesafes;
};
