#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class DravoDatabase;
class IDatabaseKeyStore;
class QSqlDatabase;
class SensitiveValueFilter;

// The one-time protection of the paths that older versions stored in plain text: every user
// gets a database key, every plain fs_object path and history path is protected, and the
// parent id of every object is filled in. The work is marked pending in the file before the
// schema steps run and the mark is cleared in the same transaction as the protected paths, so
// an interrupted or failed run is taken up again at the next start.
class StoredPathEncryption
{
public:
    // keyStore: where the users' keys are kept, not owned; null means the platform credential store.
    explicit StoredPathEncryption(DravoDatabase *database, IDatabaseKeyStore *keyStore = nullptr);

    void run(QSqlDatabase &db);

    static bool markPending(QSqlDatabase &db);
    static bool isPending(QSqlDatabase &db);

private:
    struct SettingRows
    {
        int userId = 0;
        // Ordered by path text, as the parents are linked and written in that order.
        QMap<QString, qint64> rowByPath;
    };
    struct HistoryRow
    {
        qint64 rowId = 0;
        QString localDir;
        QString remoteDir;
        int userId = 0;
    };

    void readObjects(QSqlDatabase &db);
    void readHistory(QSqlDatabase &db);
    bool prepareKeys(QSqlDatabase &db, SensitiveValueFilter &filter);
    QString parentIdOf(int settingId, const QString &path) const;
    // Only users read from the user table have a key; anyone else's rows cannot be protected.
    QByteArray keyOf(SensitiveValueFilter &filter, int userId) const;
    void writeProtected(QSqlDatabase &db, SensitiveValueFilter &filter);

    DravoDatabase *m_database;
    IDatabaseKeyStore *m_keyStore;
    QList<int> m_settingOrder;
    QHash<int, QString> m_rootFolderIds;
    QHash<int, SettingRows> m_objects;
    QHash<qint64, QString> m_objectIds;
    QList<HistoryRow> m_history;
    QSet<int> m_keyedUsers;
    // Any read or write that did not go through keeps the work pending.
    bool m_incomplete = false;
};
