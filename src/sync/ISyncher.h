#pragma once

#include <QList>
#include <QObject>

#include "ErrorCode.h"
#include "ISession.h"
#include "ProgressInfo.h"
#include "SyncAction.h"

class SyncSetting;

// What the scheduler holds of the syncher: it analyses one setting at a time, executes the planned
// actions and reports each outcome through exactly one of these signals.
class ISyncher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ISyncher() override = default;

    virtual bool syncExecute(QList<SyncAction> actions) = 0;
    virtual bool syncAnalyze(SyncSetting setting) = 0;
    virtual void requestToStop() = 0;

    // The argument types of the signals, for queued connections.
    static void registerMetaTypes();

signals:
    void syncAnalyzed(bool ok, QString msg, QList<SyncAction> syncActionList);
    void syncExecutedOne(bool ok, QString msg, SyncAction sa);
    void syncExecutedAll(int nTotal, int nDone, int nFailed, QList<SyncAction *> syncActionList,
                         qlonglong currentLocalSize);
    // The record is the syncher's own: read it during the call (connect directly).
    void syncProgress(bool ok, const ProgressInfo &pi);
    void sessionError(ISession::SessionState errCode, ErrorCode netErrCode);
    void quotaExceeded(SyncAction sa);
    void syncFailed(ErrorCode error);
};
