/*
 * Marks planned actions that must not reach the server and writes the verdict into the action list
 * itself. The walk's skip tests later read ERR_PARENT_DIR_MISSING and ERR_QUOTA_EXCEEDED from
 * there and refuse those actions. The quota check passes over actions already in error, so uploads
 * failed for a missing folder use up no space if the folder check runs first. The check for
 * .iv_list also keeps a flag in the setting, which limits its notice to one per appearance of the
 * file.
 */
#include "Syncher.h"

#include <QHash>

#include "ISyncNotices.h"

#include "StringUtil.h"
#include "SyncSettingsDao.h"

// Looks at uploads and folder creations whose local folder is, or lies below, one of
// deletedFolders. If the list holds the planned local deletion of that folder, the deletion is
// turned into a remote creation; otherwise the action fails. A new file in a/b, with a and a/b
// both planned for deletion, turns both around.
void Syncher::failUploadsToDeletedFolders(QList<SyncAction> &actions, const QStringList &deletedFolders) const
{
    if (deletedFolders.isEmpty())
        return;
    // The planned deletion of each folder, by its local path.
    QHash<QString, qsizetype> deletions;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (actions.at(i).actionType == SyncAction::DeleteLocalDir)
            deletions.insert(actions.at(i).localFilePath(), i);
    }
    for (qsizetype i = 0; i < actions.size(); ++i) {
        SyncAction &action = actions[i];
        if (action.actionType != SyncAction::UploadFile && action.actionType != SyncAction::UpdateRemoteFile &&
            action.actionType != SyncAction::CreateRemoteDir)
            continue;
        // With the "/" on both sides a/bc does not count as lying in a/b.
        const QString folder = action.localDirPath() + QLatin1Char('/');
        bool kept = true;
        for (const QString &deleted : deletedFolders) {
            if (!folder.startsWith(deleted + QLatin1Char('/'), Qt::CaseSensitive))
                continue;
            // The folder went on the server while the user added to it: it stays, and the run
            // creates it there again before the new entries go into it.
            const auto found = deletions.constFind(deleted);
            if (found == deletions.cend()) {
                kept = false;
                continue;
            }
            SyncAction &deletion = actions[*found];
            // An earlier upload has already turned this deletion into a creation, so the present
            // action is kept too.
            if (deletion.actionType != SyncAction::DeleteLocalDir)
                continue;
            deletion.setAction(SyncAction::CreateRemoteDir, SyncAction::STATUS_TODO,
                               QStringLiteral("(Kn) sync: dir no longer exists on remote side but holds new local "
                                              "objects"));
            // The old id names the folder that is gone; the reply to the creation brings the new
            // one.
            deletion.objectId.clear();
            qInfo("Syncher::failUploadsToDeletedFolders folder kept - it holds new local objects");
            qDebug("Syncher::failUploadsToDeletedFolders folder kept for %s",
                   qUtf8Printable(StringUtil::escapeNonPrintable(deletion.relativePath())));
        }
        if (kept)
            continue;
        action.status = SyncAction::ERR_PARENT_DIR_MISSING;
        qInfo("Syncher::failUploadsToDeletedFolders %s failed - destination folder does not exist",
              qUtf8Printable(action.actionTypeText(true)));
        qDebug("Syncher::failUploadsToDeletedFolders %s failed for %s", qUtf8Printable(action.actionTypeText(true)),
               qUtf8Printable(StringUtil::escapeNonPrintable(action.relativePath())));
    }
}

void Syncher::checkSafeQuota(QList<SyncAction> &actions)
{
    if (_filesafe.storageQuota < 0 || _filesafe.storageUsed < 0) {
        qWarning() << "Syncher::checkSafeQuota validation failed, _filesafe.storageQuota:" << _filesafe.storageQuota
                   << "_filesafe.storageUsed:" << _filesafe.storageUsed;
        return;
    }
    const qint64 free = _filesafe.storageQuota - _filesafe.storageUsed;
    // A reference into the progress data: the sum goes on from the value found there and stays
    // there after the call.
    qint64 &growth = m_progress.plannedUploadGrowth;
    for (SyncAction &action : actions) {
        if (action.isError() || action.actionType == SyncAction::NoAction ||
            action.actionType == SyncAction::ActionUndefined || action.status > SyncAction::WARN_START)
            continue;
        const qint64 delta = action.uploadSizeDelta();
        // With 100 bytes free, uploads of 60, 50 and 30 give: 60 fits, 60 + 50 = 110 fails and is
        // not added, 60 + 30 = 90 fits. An exact fit passes, and an action that frees space does
        // not fail here even when the quota is already exceeded.
        if (delta > 0 && free < growth + delta) {
            qInfo() << "Syncher::checkSafeQuota quota exceeded, storage:" << _filesafe.storageQuota
                    << "used:" << _filesafe.storageUsed << "running diff:" << growth << "current item diff:" << delta;
            qDebug() << "Syncher::checkSafeQuota quota exceeded for:"
                     << StringUtil::escapeNonPrintable(action.relativePath());
            action.setResult(SyncAction::ERR_QUOTA_EXCEEDED, QStringLiteral("Storage quota exceeded."),
                             action.relativePath());
            continue;
        }
        growth += delta;
    }
}

bool Syncher::checkIVListUpload(QList<SyncAction> &actions)
{
    const bool shownBefore = m_setting.ivListWarningShown();
    bool found = false;
    // The notice and the progress signal may lead to the deletion of this object, so no member is
    // touched after either without asking the guard.
    QPointer<Syncher> guard(this);
    for (SyncAction &action : actions) {
        if (action.name != QLatin1String(".iv_list"))
            continue;
        found = true;
        qInfo("Syncher::checkIVListUpload: found iv_list");
        if (m_setting.ivListWarningShown()) {
            qInfo("Syncher::checkIVListUpload: warning was already shown - proceed");
        } else {
            m_setting.setIvListWarningShown(true);
            qInfo("Syncher::checkIVListUpload: show warning");
            showIvListNotice();
            if (!guard)
                return true;
        }
        qInfo("Syncher::checkIVListUpload: mark as error");
        action.setResult(SyncAction::ERR_FILE_BAD_NAME, QStringLiteral(".iv_list"),
                         QStringLiteral(".iv_list upload attempt"));
        emitProgress(false, ProgressInfo::Activity_Error_Canceled, QStringLiteral(".iv_list found ..."), &action);
        if (!guard)
            return true;
    }
    // A check that finds no such file arms the notice again for the next time one turns up.
    if (!found && m_setting.ivListWarningShown()) {
        m_setting.setIvListWarningShown(false);
        qInfo("Syncher::checkIVListUpload: reset flag");
    }
    // The database is written only if the flag differs from its value on entry.
    if (m_setting.ivListWarningShown() != shownBefore && m_settingsDao)
        m_settingsDao->setIvListWarningShown(m_setting.id(), m_setting.ivListWarningShown());
    return found;
}

void Syncher::showIvListNotice()
{
    QString label;
    if (_filesafe.safeType == QLatin1String("PRIVATE"))
        label = tr("Private Safe");
    else if (_filesafe.safeType == QLatin1String("TEAMSAFE"))
        label = tr("Team Safe");
    else
        return;
    // The box shows its lines as Markdown, so the path, a name from outside, is escaped.
    ISyncNotices::Notice notice;
    notice.title = tr("Note");
    notice.header = tr("Note");
    notice.breakLines = false;
    // The two-argument arg() fills both places in one pass, so a "%1" within the path is not
    // replaced in turn.
    notice.lines << tr("The %1 '%2' contains encrypted files").arg(label, StringUtil::escapeMarkdown(m_setting.displayRemotePath()))
                 << tr("that block access to the %1.").arg(label)
                 << tr("To synchronise this %1, please contact").arg(label)
                 << tr("our support at <a href=\"mailto:${CRASH_REPORT_EMAIL}\"><span style=\" text-decoration: "
                       "underline; color:%1;\">${CRASH_REPORT_EMAIL}</span></a>.")
                        .arg(QStringLiteral("${HYPERLINK_COLOR}"));
    if (ISyncNotices *presenter = ISyncNotices::presenter())
        presenter->showCritical(notice);
    else
        qInfo("Syncher::showIvListNotice: no presenter, notice not shown");
}
