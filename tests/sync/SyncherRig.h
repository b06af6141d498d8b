/*
 * Wires a syncher to real data access objects and a fake service, runs analyses and gathers the
 * signals they send. The constructor logs a user in, starts the service and stores a safe and a
 * setting that points at a temporary folder. An analysis connects to the syncher, starts it and
 * spins the event loop until a signal arrives, the syncher is gone or the time is up. The parts
 * refer to each other by raw pointers, so they are built and torn down in a fixed order.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "FileObjectDao.h"
#include "FileSafeDao.h"
#include "FilesafeRI.h"
#include "ServiceFixture.h"
#include "StoreTestSupport.h"
#include "SyncHistoryDao.h"
#include "SyncSettingsDao.h"
#include "Syncher.h"

// A syncher over a real database and the fake service over HTTPS, with one safe and one setting.
class SyncherRig
{
public:
    // What one analysis reported: exactly one signal, or none when the run was stopped.
    struct Outcome
    {
        int analyzedCount = 0;
        bool ok = false;
        QString message;
        QList<SyncAction> actions;
        QList<int> failures;
        // Adds both kinds of signal, so a run that reports a result and then a failure shows as 2
        // rather than passing for a normal one.
        int signalCount() const { return analyzedCount + int(failures.size()); }
    };

    explicit SyncherRig(const QString &remoteDir = QStringLiteral("/"), const QString &safeType = "TEAMSAFE")
    {
        using namespace StoreTestSupport;
        // The database has to be there before the login, and the login supplies the user id that
        // the key is made for.
        database = openFreshDatabase();
        const qint64 user = logIn(database.get(), QStringLiteral("alice"));
        useFreshKey(user);
        service = std::make_unique<ServiceFixture>();
        // The file safes answer a logged-in session only.
        service->logInWithKey();
        files = std::make_unique<FilesafeRI>(&service->session(), nullptr);
        objects = std::make_unique<FileObjectDao>(database.get());
        histories = std::make_unique<SyncHistoryDao>(database.get());
        safes = std::make_unique<FileSafeDao>(database.get(), files.get());
        settings = std::make_unique<SyncSettingsDao>(database.get());

        // The fake service hands out the id, so the safe is added there first; the local row and
        // the setting then use the same id and root folder.
        safeId = fake().addSafe(safeType, QStringLiteral("Team"));
        FilesafeTO safe;
        safe.safeId = safeId;
        safe.safeType = safeType;
        safe.safeName = QStringLiteral("Team");
        safe.displaySafeName = safe.safeName;
        safe.access = QStringLiteral("rcud");
        safe.storageQuota = Q_INT64_C(10000000000);
        safe.storageUsed = 0;
        safe.rootFolderId = fake().rootFolderId(safeId);
        safe.lastMod = QStringLiteral("ev-1");
        safes->addFileSafe(safe);

        setting.setSafeId(safeId);
        setting.setSafeName(QStringLiteral("Team"));
        setting.setSafeType(safeType);
        setting.setRemoteDir(remoteDir);
        setting.setRootFolderId(safe.rootFolderId);
        // QTemporaryDir gives its path without a trailing slash, so one is added for the setting.
        setting.setLocalDir(local.path() + QLatin1Char('/'));
        if (!settings->add(setting))
            qWarning("SyncherRig: the setting was not stored");
        makeSyncher();
    }

    ~SyncherRig()
    {
        // The syncher goes first because it holds raw pointers to the objects below; deleting does
        // nothing if it is already gone. The database follows the objects built on it, and the
        // connection is dropped last, when nothing uses it any more.
        delete syncher.data();
        settings.reset();
        safes.reset();
        histories.reset();
        objects.reset();
        files.reset();
        database.reset();
        StoreTestSupport::dropConnection();
    }

    void makeSyncher()
    {
        // The QPointer does not own the syncher: a caller that replaces a living one has to delete
        // it first, as the destructor only deletes the latest.
        syncher = new Syncher(objects.get(), histories.get(), safes.get(), files.get(), settings.get());
        // The probe reads the member at each call, so a test can change volume after the syncher
        // was made.
        syncher->setVolumeProbe([this](const QString &) { return volume; });
    }

    FakeFileSafes &fake() { return service->service().fileSafes(); }

    int listingCount() const
    {
        int count = 0;
        // A listing is recognised by its header, not by its path, so listings of all folders and
        // safes count together.
        for (const ReceivedRequest &request : service->service().receivedRequests())
            count += request.hasHeader("X-Object-Path") ? 1 : 0;
        return count;
    }

    QString objectsPath() const { return FakeService::syncApiPath(QStringLiteral("/files/info/") + safeId); }

    void writeLocal(const QString &relative, const QByteArray &content)
    {
        const QString path = local.filePath(relative);
        // Missing parent folders are created, and opening for writing truncates, so a second call
        // replaces the content. A failure only logs a warning; the test goes on.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qWarning("SyncherRig: could not write %s", qPrintable(path));
    }

    // Analyses the setting (or the one given) and waits for its outcome.
    Outcome analyze(const SyncSetting &which)
    {
        Outcome outcome;
        // Declared after the outcome and so destroyed before it, which ends the connections while
        // the captured outcome still exists.
        QObject receiver;
        QObject::connect(syncher.data(), &ISyncher::syncAnalyzed, &receiver,
                         [&outcome](bool ok, const QString &message, const QList<SyncAction> &list) {
                             ++outcome.analyzedCount;
                             outcome.ok = ok;
                             outcome.message = message;
                             outcome.actions = list;
                         });
        QObject::connect(syncher.data(), &ISyncher::syncFailed, &receiver,
                         [&outcome](ErrorCode code) { outcome.failures << int(code); });
        syncher->syncAnalyze(which);
        (void)QTest::qWaitFor([&]() { return outcome.signalCount() > 0 || !syncher; }, 20000);
        // A second signal would arrive right behind the first.
        QTest::qWait(20);
        // If nothing arrived in 20 s, the outcome goes back untouched with a signal count of 0,
        // just as for a stopped run.
        return outcome;
    }
    Outcome analyze() { return analyze(settings->getSetting(setting.id())); }

    static QStringList describe(const QList<SyncAction> &actions)
    {
        QStringList lines;
        // The type text is cut at its first "[", so "abc[1]" would become "abc", followed by a
        // blank and the relative path.
        for (const SyncAction &action : actions)
            lines << action.actionTypeText(true).section(QLatin1Char('['), 0, 0) + QLatin1Char(' ') +
                         action.relativePath();
        return lines;
    }

    // Declared first and so destroyed last: the folder is removed only after the other members are
    // gone.
    QTemporaryDir local;
    std::unique_ptr<DravoDatabase> database;
    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<FilesafeRI> files;
    std::unique_ptr<FileObjectDao> objects;
    std::unique_ptr<SyncHistoryDao> histories;
    std::unique_ptr<FileSafeDao> safes;
    std::unique_ptr<SyncSettingsDao> settings;
    QPointer<Syncher> syncher;
    QString safeId;
    SyncSetting setting;
    // The last value is 1099511627776. The 64-bit literal is needed because shifting a plain int
    // by 40 is undefined.
    StorageUtil::VolumeState volume{true, true, true, Q_INT64_C(1) << 40};
};
