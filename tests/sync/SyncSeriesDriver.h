#pragma once

#include <QPointer>
#include <QtTest>

#include <functional>

#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FilesafeRI.h"
#include "Request.h"
#include "SyncHistoryDao.h"
#include "SyncSettingsDao.h"
#include "Syncher.h"

// Runs one series of sync runs as the scheduler does: the safe list into the database, then one
// syncher that analyses and executes the settings one after another; a failed safe list or a
// network-level failure stops it and ends the series.
struct SyncSeriesDriver
{
    // What one setting's run reported.
    struct Run
    {
        bool analyzed = false;
        bool analyzedOk = false;
        QString message;
        int executedAll = 0;
        int nTotal = 0, nDone = 0, nFailed = 0;
        QList<SyncAction> actions; // as the execution left them
        QList<int> failures;
        int quotaExceeded = 0;
    };

    // A series ends early when a run fails at network level; the rest is then not run.
    struct Series
    {
        QList<Run> runs;
        bool stopped = false;
        int requestsAfterSafeList = -1;
        // How the safe list failed, when it did.
        ErrorCode safeListCode = ERR_NONE;
        QString safeListMessage;
        // A step of the series the client did not end within the driver's generous wait.
        bool waitedInVain = false;
    };

    FileObjectDao *objects;
    SyncHistoryDao *histories;
    FileSafeDao *safes;
    FilesafeRI *files;
    SyncSettingsDao *settings;
    // Sees every progress report of the series' runs.
    std::function<void(const ProgressInfo &)> onProgress;
    // When positive, the user stops the series this many milliseconds after its syncher has started.
    int stopAfterMs = 0;

    bool refreshSafes(Series *failure = nullptr)
    {
        bool done = false;
        bool ok = false;
        QObject receiver;
        struct Receiver : QObject
        {
            std::function<void(const Result<FileSafes> &)> handle;
            void onResult(const Result<FileSafes> &result) { handle(result); }
        } target;
        target.handle = [&](const Result<FileSafes> &result) {
            done = true;
            ok = result.isSuccess();
            if (failure) {
                failure->safeListCode = result.errorCode();
                failure->safeListMessage = result.message();
            }
        };
        safes->fetchFileSafes(Callback<FileSafes>(&target, &Receiver::onResult));
        if (!QTest::qWaitFor([&]() { return done; }, 20000) && failure)
            failure->waitedInVain = true;
        return ok;
    }

    // afterSafeList is called once the safe list is in.
    Series run(const QList<int> &settingIds, const std::function<void()> &afterSafeList = {})
    {
        Series series;
        Request::syncDelayTimer()->stop();
        // As the scheduler does, a series whose safe list fails does not start: the stored list may be
        // older than the server's changes, and the runs would take the safes for unchanged.
        const bool refreshed = refreshSafes(&series);
        if (afterSafeList)
            afterSafeList();
        if (!refreshed) {
            series.stopped = true;
            return series;
        }
        QPointer<Syncher> syncher = new Syncher(objects, histories, safes, files, settings);
        if (stopAfterMs > 0)
            QTimer::singleShot(stopAfterMs, syncher.data(), [syncher]() {
                if (syncher)
                    syncher->requestToStop();
            });
        bool failed = false;
        for (const int settingId : settingIds) {
            Run run;
            QObject receiver;
            QObject::connect(syncher.data(), &ISyncher::syncAnalyzed, &receiver,
                             [&](bool ok, const QString &message, const QList<SyncAction> &list) {
                                 run.analyzed = true;
                                 run.analyzedOk = ok;
                                 run.message = message;
                                 run.actions = list;
                             });
            QObject::connect(syncher.data(), &ISyncher::syncFailed, &receiver, [&](ErrorCode code) {
                run.failures << int(code);
                failed = true;
                if (syncher) {
                    syncher->requestToStop();
                    syncher->disconnect(&receiver);
                    syncher->deleteLater();
                }
            });
            if (onProgress)
                QObject::connect(syncher.data(), &ISyncher::syncProgress, &receiver,
                                 [this](bool, const ProgressInfo &info) { onProgress(info); });
            QObject::connect(syncher.data(), &ISyncher::quotaExceeded, &receiver,
                             [&](const SyncAction &) { ++run.quotaExceeded; });
            QObject::connect(syncher.data(), &ISyncher::syncExecutedAll, &receiver,
                             [&](int total, int done, int failedCount, const QList<SyncAction *> &queue, qlonglong) {
                                 ++run.executedAll;
                                 run.nTotal = total;
                                 run.nDone = done;
                                 run.nFailed = failedCount;
                                 run.actions.clear();
                                 for (const SyncAction *action : queue)
                                     run.actions << *action;
                             });
            syncher->syncAnalyze(settings->getSetting(settingId));
            if (!QTest::qWaitFor([&]() { return run.analyzed || failed || !syncher; }, 60000))
                series.waitedInVain = true;
            if (run.analyzed && run.analyzedOk && syncher && !failed) {
                syncher->syncExecute(run.actions);
                if (!QTest::qWaitFor([&]() { return run.executedAll > 0 || failed || !syncher; }, 120000))
                    series.waitedInVain = true;
            }
            series.runs << run;
            if (failed || !syncher) {
                series.stopped = true;
                break;
            }
        }
        QTest::qWait(20);
        delete syncher.data();
        return series;
    }
};
