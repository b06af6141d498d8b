/*
 * Feeds hand-built action lists straight to a syncher's execution, without an analysis before it,
 * and records the signals that come back. The action builders read the local files as they are at
 * that moment, so a test has to write its files first. The execution then gives the syncher its
 * setting, a new history and the safe before it starts the queue. The remaining helpers inspect
 * what is left afterwards: the requests the service received, the local folder and the stored
 * history row.
 */
#pragma once

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRandomGenerator>

#include "SyncherRig.h"

// Runs hand-made action lists through the execution of a syncher over the fake service, with a
// transport key both sides share.
class SyncherExecutionRig : public SyncherRig
{
public:
    // Everything one execution reported until its end (or the syncher's end).
    struct Execution
    {
        bool started = false;
        int executedAll = 0;
        int nTotal = 0, nDone = 0, nFailed = 0;
        QList<SyncAction> queue; // the actions as syncExecutedAll left them
        QList<SyncAction> executedOne;
        QList<SyncAction> quotaExceeded;
        QList<int> failures;
        QStringList reports; // "activity message"
        bool syncherGone = false;
    };

    explicit SyncherExecutionRig(const QString &remoteDir = QStringLiteral("/"), const QString &safeType = "TEAMSAFE")
        : SyncherRig(remoteDir, safeType)
    {
        // This record goes to setRun directly and is not the row the base rig stored: its lastMod
        // is "ev-7", where the stored one has "ev-1".
        safe.safeId = safeId;
        safe.safeType = safeType;
        safe.safeName = QStringLiteral("Team");
        safe.access = QStringLiteral("rcud");
        safe.hasTrash = true;
        safe.rootFolderId = fake().rootFolderId(safeId);
        safe.lastMod = QStringLiteral("ev-7");
    }

    // A file action of the rig's setting at the relative path.
    SyncAction fileAction(SyncAction::ActionType type, const QString &path, const QString &objectId = QString(),
                          qint64 remoteSize = 0) const
    {
        SyncAction action;
        action.setSetting(settings->getSetting(setting.id()));
        action.actionType = type;
        action.status = SyncAction::STATUS_TODO;
        action.type = QStringLiteral("f");
        // For "a/b/c.txt" the name is "c.txt" and the folder "a/b"; a path without a slash leaves
        // the folder empty.
        action.name = path.section(QLatin1Char('/'), -1);
        action.dirPath = path.section(QLatin1Char('/'), 0, -2);
        action.objectId = objectId;
        action.remoteSize = remoteSize;
        const QFileInfo file(action.localFilePath());
        // A missing file is marked by size -1 and an invalid time, which keeps it apart from an
        // empty file with size 0.
        action.localSize = file.exists() ? file.size() : -1;
        action.localMtime = file.exists() ? file.lastModified() : QDateTime();
        return action;
    }

    SyncAction folderAction(SyncAction::ActionType type, const QString &path, const QString &objectId = QString()) const
    {
        // Takes the path split and the local time from fileAction, then overwrites the size: that
        // would be the folder's own size on disk, or -1 for a missing folder, while a folder
        // action carries 0 in both cases.
        SyncAction action = fileAction(type, path, objectId);
        action.type = QStringLiteral("d");
        action.localSize = 0;
        return action;
    }

    // Executes the list as the run of the rig's setting and waits for its end.
    Execution execute(const QList<SyncAction> &actions, const std::function<void(const ProgressInfo &)> &onReport = {})
    {
        Execution run;
        syncher->setRun(settings->getSetting(setting.id()), histories->startSync(), safe);
        // Kept in the rig because the syncher may be gone by the time historyState asks for the
        // row.
        historyId = syncher->history().id();
        // Context of the connections below. The lambdas write to locals of this call, and the
        // connections end with this object when the call returns.
        QObject receiver;
        QObject::connect(syncher.data(), &ISyncher::syncProgress, &receiver, [&](bool, const ProgressInfo &info) {
            run.reports << QString::number(info.activity) + QLatin1Char(' ') + info.message;
            if (onReport)
                onReport(info);
        });
        QObject::connect(syncher.data(), &ISyncher::syncExecutedOne, &receiver,
                         [&](bool, const QString &, const SyncAction &action) { run.executedOne << action; });
        QObject::connect(syncher.data(), &ISyncher::quotaExceeded, &receiver,
                         [&](const SyncAction &action) { run.quotaExceeded << action; });
        QObject::connect(syncher.data(), &ISyncher::syncFailed, &receiver,
                         [&](ErrorCode code) { run.failures << int(code); });
        QObject::connect(syncher.data(), &ISyncher::syncExecutedAll, &receiver,
                         [&](int total, int done, int failed, const QList<SyncAction *> &queue, qlonglong) {
                             ++run.executedAll;
                             run.nTotal = total;
                             run.nDone = done;
                             run.nFailed = failed;
                             // The signal hands out pointers, so the actions are copied while it
                             // is being delivered and the result does not depend on how long the
                             // queue lives.
                             for (const SyncAction *action : queue)
                                 run.queue << *action;
                         });
        // Started only after the connections stand, so signals sent from within the call are
        // recorded too.
        run.started = syncher->syncExecute(actions);
        (void)QTest::qWaitFor([&]() { return run.executedAll > 0 || !syncher; }, 30000);
        // Lets a repeated end signal or a deferred deletion of the syncher come in before
        // syncherGone is read. A run that did not end within the 30 s shows executedAll 0 with
        // syncherGone false.
        QTest::qWait(30);
        run.syncherGone = syncher.isNull();
        return run;
    }

    // The requests under the file paths that change or move data (not the lists).
    int fileRequestCount() const
    {
        // Covers all requests the service still lists, not just those of the last execution, so a
        // test with several executions has to compare counts taken before and after.
        int count = 0;
        const QString files = FakeService::syncApiPath(QStringLiteral("/files/"));
        for (const ReceivedRequest &request : service->service().receivedRequests())
            count += request.path.startsWith(files) && !request.path.contains(QLatin1String("/files/info")) ? 1 : 0;
        return count;
    }

    QByteArray readLocal(const QString &relative) const
    {
        QFile file(local.filePath(relative));
        // A file that cannot be opened gives "<missing>", so a test can tell it from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Every entry below the local folder, sorted, folders with a trailing "/".
    QStringList localEntries() const
    {
        QStringList entries;
        // Hidden and system entries are included, so dot files and broken links left behind by a
        // run show up as well.
        QDirIterator it(local.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QString relative = QDir(local.path()).relativeFilePath(it.filePath());
            entries << (it.fileInfo().isDir() ? relative + QLatin1Char('/') : relative);
        }
        // The iterator promises no order, so sorting is what makes the list comparable.
        entries.sort();
        return entries;
    }

    static QString sha256(const QByteArray &content)
    {
        return QStringLiteral("sha256:") +
               QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    }

    QString uploadPath() const { return FakeService::syncApiPath(QStringLiteral("/files/file")); }
    QString filePath(const QString &id) const { return FakeService::syncApiPath(QStringLiteral("/files/file/") + id); }
    int historyState() const
    {
        // The query yields the state itself as its single number, not a number of rows. It needs
        // an execute before it, as historyId is 0 until then.
        return StoreTestSupport::count(QStringLiteral("select state from sync_history where id = %1").arg(historyId));
    }

    FilesafeTO safe;
    qint64 historyId = 0;
};
