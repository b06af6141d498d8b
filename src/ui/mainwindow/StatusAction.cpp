#include "StatusAction.h"

#include "ProgressInfo.h"

namespace {
// The started, progress and finished steps of a run, except its final step.
bool namesTheSafe(int activity)
{
    switch (activity) {
    case ProgressInfo::Activity_GetRemoteObjects_Started:
    case ProgressInfo::Activity_GetRemoteObjects_Finished:
    case ProgressInfo::Activity_CollectStatusInfo_Started:
    case ProgressInfo::Activity_CollectStatusInfo_Progress:
    case ProgressInfo::Activity_CollectStatusInfo_Finished:
    case ProgressInfo::Activity_BuildSyncActions_Started:
    case ProgressInfo::Activity_BuildSyncActions_Progress:
    case ProgressInfo::Activity_BuildSyncActions_Finished:
    case ProgressInfo::Activity_ProcessSyncActions_Started:
    case ProgressInfo::Activity_ProcessSyncActions_Progress:
        return true;
    default:
        return false;
    }
}
} // namespace

StatusAction::StatusAction(QObject *parent) : QAction(QStringLiteral("Syncing"), parent)
{
    setObjectName(QStringLiteral("statusAction"));
    setEnabled(false);
    setVisible(false);
}

void StatusAction::on_syncProgress(bool, const ProgressInfo &pi)
{
    QString status;
    if (pi.activity != ProgressInfo::Activity_ProcessSyncActions_Progress) {
        status = QStringLiteral("syncing ...");
    } else if (pi.maxProgressValue > 0) {
        // Rounded to the nearest whole percent; the product is taken in 64 bits, so that a run of millions of
        // actions does not overflow it.
        const qint64 percent = (qint64(pi.currentProgressValue) * 1000 + 5) / (qint64(pi.maxProgressValue) * 10);
        status = tr("%1%").arg(percent);
    }
    if (namesTheSafe(pi.activity) && !pi.safeType.isEmpty()) {
        // A menu entry takes "&" as the mark of its shortcut key; the safe's name shows as it is written.
        QString name = pi.safeName;
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        setText(QStringLiteral("%1 %2").arg(name, status));
    }
}

void StatusAction::show()
{
    setVisible(true);
}

void StatusAction::hide()
{
    setVisible(false);
}
