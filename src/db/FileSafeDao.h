#pragma once

#include "Callback.h"
#include "FileSafeRecord.h"
#include "FileSafes.h"

#include <QList>
#include <QObject>

class DravoDatabase;
class IFileSafeListSource;
class QSqlQuery;

// Mirrors the current user's online file safes into the table file_safe: new safes are added,
// known ones updated, vanished ones removed (their sync settings are marked and their objects
// dropped), and listeners hear when the visible list changed.
class FileSafeDao : public QObject
{
    Q_OBJECT
public:
    FileSafeDao(DravoDatabase *database, IFileSafeListSource *source, QObject *parent = nullptr);

    // Asks the service for the list; the callback is called once the answer has been mirrored.
    void fetchFileSafes(Callback<FileSafes> callback);
    QList<FileSafeRecord> getFileSafes();
    // A default record (empty safe id) when the current user has no such safe.
    FileSafeRecord getFileSafe(const QString &safeId);
    void syncFileSafes(const Result<QList<FileSafeRecord>> &result, Callback<FileSafes> callback);
    void addFileSafe(const FileSafeRecord &safe);
    void updateFileSafe(const FileSafeRecord &safe);
    void deleteFileSafe(const QString &safeId);

signals:
    void fileSafesChanged();

private:
    static qint64 currentUserId();
    static void bindSafeFields(QSqlQuery &query, const FileSafeRecord &safe);

    DravoDatabase *m_database;
    IFileSafeListSource *m_source;
};
