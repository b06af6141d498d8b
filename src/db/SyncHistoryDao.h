#pragma once

#include "SensitiveValueFilter.h"
#include "SyncHistory.h"
#include "SyncHistoryObject.h"
#include "SyncHistoryStep.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>

class DravoDatabase;

// Records every synchronisation run and its executed steps, and lists steps between two dates
// for the activity view. Step paths are stored protected under the current user's key.
class SyncHistoryDao : public QObject
{
    Q_OBJECT
public:
    // Column of the activity view (0 action, 2 status) to the codes each filter row stands for.
    using StepFilters = QMap<int, QMultiMap<QObject *, int>>;

    SyncHistoryDao(DravoDatabase *database, QObject *parent = nullptr);

    SyncHistory startSync();
    void stopSync(qint64 historyId);
    void finishSync(qint64 historyId);
    SyncHistory latestFinishedSyncHistory();
    // The new row id, or -1.
    qint64 storeSyncHistoryObject(const SyncHistoryStep &step, qint64 historyId);
    bool updateSyncHistoryObject(const SyncHistoryStep &step, qint64 historyId);
    // Newest first, both bounds inclusive.
    QList<SyncHistoryObject> load(const QDateTime &from, const QDateTime &to, const StepFilters &matchFilters,
                                  const StepFilters &exclusionFilters, int limit);

    // The SQL condition text the filters give, as load appends it.
    static QString filterText(const StepFilters &matchFilters, const StepFilters &exclusionFilters);

private:
    void endSync(qint64 historyId, int state, const char *method, const char *prepareFailed, const char *execFailed);

    DravoDatabase *m_database;
    SensitiveValueFilter m_filter;
};
