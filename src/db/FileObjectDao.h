#pragma once

#include "IFileObjectDao.h"
#include "SensitiveValueFilter.h"
#include "StoredPathRows.h"

#include <QHash>
#include <QMap>

#include <functional>

class DravoDatabase;
class QSqlDatabase;

// Keeps, per sync pair, the state of every file and folder after the last synchronisation in
// the table fs_object; paths are stored protected under the current user's key.
class FileObjectDao : public IFileObjectDao
{
    Q_OBJECT
public:
    FileObjectDao(DravoDatabase *database, QObject *parent = nullptr);

    void store(const FsObject &object, const QString &parentId, const SyncSetting &setting);
    void remove(const QString &path, const SyncSetting &setting);
    QHash<QString, FsObject> load(const SyncSetting &setting);
    // As load; ok tells a failed query from a setting without stored objects.
    QHash<QString, FsObject> load(const SyncSetting &setting, bool *ok);
    // As load, keyed in ascending path order.
    QMap<QString, FsObject> loadInPathOrder(const SyncSetting &setting, bool *ok);
    FsObject loadObject(const QString &path, const SyncSetting &setting) override;
    // Gives the object, and everything below a folder, the new path prefix in one transaction.
    void move(const QString &newObjectId, const QString &oldObjectId, const QString &oldPath, const QString &newPath,
              const QString &newParentId, const SyncSetting &setting);
    void updateParentId(const QString &newObjectId, const QString &oldObjectId, const SyncSetting &setting);

    DravoDatabase *database() const { return m_database; }

    // From keepPathRows to forgetPathRows, lookups and deletes by path of the pair read only the rows
    // stored at that path (see StoredPathRows): a sync run opens it while it alone writes the pair's
    // rows. Without it every such query reads the whole table.
    void keepPathRows(const SyncSetting &setting);
    void forgetPathRows(const SyncSetting &setting);

private:
    // Hands the readable rows of the setting to take, in the order read, after telling expect about how
    // many are coming (to size a table by); false when the query failed.
    bool loadRows(const SyncSetting &setting, const std::function<void(std::size_t)> &expect,
                  const std::function<void(FsObject &&)> &take);
    void rollbackMove(QSqlDatabase &db);
    // The pair's rows at the path when kept for the pair, in rowsAtPath; false when they are not.
    bool keptRowsAt(QSqlDatabase &db, const SyncSetting &setting, const QString &protectedPath,
                    QList<qint64> &rowsAtPath);

    DravoDatabase *m_database;
    SensitiveValueFilter m_filter;
    StoredPathRows m_pathRows;
    // How many rows the last load of each setting read.
    QHash<int, std::size_t> m_loadedRows;
    // The last object looked up by path while the rows are kept: a run asks for the folder of each
    // of its files twice. Forgotten on every write that could change what the path gives.
    void forgetLastFound() { m_hasLastFound = false; }
    bool m_hasLastFound = false;
    int m_lastFoundSetting = -1;
    QString m_lastFoundPath;
    FsObject m_lastFound;
};
