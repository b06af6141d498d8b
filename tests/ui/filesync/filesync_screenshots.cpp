// Draws the files tab as the user sees it, in the light and the dark mode, into PNG files: the empty tab, the
// tiles of each kind with a team safe's details, a local path opened, a running sync, the menu, the removal
// boxes, the refusal to switch encryption off and the two information boxes, and a setting whose run failed with
// the box that says why.
// filesync_screenshots <folder> [language]
#include "../../FullVolume.h"
#include "../../UnwritableFolder.h"
#include "DirectoryPathView.h"
#include "FileSafeDao.h"
#include "FilesTabTestSupport.h"
#include "ILockPolicy.h"
#include "LockPolicy.h"
#include "MultiSyncher.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"

#include <QDir>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
class FolderLockPolicy : public ILockPolicy
{
public:
    bool isSafeLocked(const SyncSetting &setting) const override
    {
        return setting.remoteDir() == QLatin1String("/Locked");
    }
    bool isPrivateSpaceLocked() const override { return false; }
};

std::vector<std::unique_ptr<QTemporaryDir>> folders;

SyncSetting addSetting(MainWindowFixture &fixture, const FilesafeTO &safe, const QString &remoteDir, int encryption)
{
    folders.push_back(std::make_unique<QTemporaryDir>());
    const QString local = folders.back()->path() + QStringLiteral("/") + safe.safeName +
                          (remoteDir == QLatin1String("/") ? QString() : remoteDir) + QStringLiteral("/");
    QDir().mkpath(local);
    SyncSetting setting;
    setting.setSafeId(safe.safeId);
    setting.setSafeName(safe.safeName);
    setting.setSafeType(safe.safeType);
    setting.setRemoteDir(remoteDir);
    setting.setRootFolderId(safe.rootFolderId);
    setting.setLocalDir(local);
    if (encryption)
        setting.setEncryption(encryption);
    fixture.syncSettings()->add(setting);
    return setting;
}

MessageBoxDialog *openBox(const char *name)
{
    ScreenshotRun::settle();
    return ::openBox(QLatin1String(name));
}

// Draws the box a run opens, in both colour modes, and answers it with OK.
class BoxShooter : public IMessageBoxAnswerer
{
public:
    BoxShooter(TestApplication &app, const ScreenshotRun &run, QString name)
        : m_app(app), m_run(run), m_name(std::move(name))
    {
        MessageBoxDialog::setAnswerer(this);
    }
    ~BoxShooter() override { MessageBoxDialog::setAnswerer(nullptr); }

    QString answer(const MessageBoxDialog &box) override
    {
        auto *shown = const_cast<MessageBoxDialog *>(&box);
        for (bool dark : {false, true}) {
            m_app.switchColorMode(dark);
            shown->show();
            ScreenshotRun::settle();
            m_run.save(shown->grab(), m_name, dark);
        }
        shown->hide();
        return box.standardButtonText(IMessageBoxDialog::StandardButton::Ok);
    }

private:
    TestApplication &m_app;
    const ScreenshotRun &m_run;
    QString m_name;
};
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    FolderLockPolicy lockPolicy;
    LockPolicy::install(&lockPolicy);
    MainWindowFixture::prepareProcess();
    const ScreenshotRun run(argc, argv);
    MainWindowFixture fixture;
    if (!fixture.isReady() || !fixture.logInToMainPage()) {
        std::fprintf(stderr, "the login did not reach the main page: %s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    MainWindow *window = fixture.window();
    window->refreshTimer()->stop();
    fixture.scheduler()->setSyncTimer(3600);
    window->resize(1100, 720);
    fixture.mainView()->selectTab(MainView::MAIN_TAB_FILESAFE);
    FilesTab tab(fixture);
    tab.tab()->setSelectedTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        run.shoot(window, QStringLiteral("files_empty"), dark);
    }

    // A team safe besides the private one.
    fixture.service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Marketing Team"));
    QSignalSpy changed(fixture.fileSafes(), &FileSafeDao::fileSafesChanged);
    window->on_periodicFileSafesRequest();
    QTest::qWaitFor([&]() { return changed.count() > 0; }, 20000);
    FilesafeTO team;
    for (const FilesafeTO &safe : fixture.fileSafes()->getFileSafes()) {
        if (safe.safeType == QLatin1String("TEAMSAFE"))
            team = safe;
    }
    const FilesafeTO privateSafe = fixture.privateSafe();

    // Each kind of tile: the last sync, an encryption state, and problems.
    const SyncSetting synced = addSetting(fixture, privateSafe, QStringLiteral("/"), 0);
    QSignalSpy finished(fixture.scheduler(), &MultiSyncher::syncFinished);
    fixture.scheduler()->startSync(synced.id());
    QTest::qWaitFor([&]() { return finished.count() > 0 && !fixture.scheduler()->isSyncing(); }, 30000);
    addSetting(fixture, privateSafe, QStringLiteral("/Locked"), 0);
    addSetting(fixture, privateSafe, QStringLiteral("/Photos"), 2);
    const SyncSetting missing = addSetting(fixture, privateSafe, QStringLiteral("/Archive"), 0);
    QDir(missing.localDir()).removeRecursively();
    const SyncSetting teamSetting = addSetting(fixture, team, QStringLiteral("/"), 0);
    tab.folders()->reloadSyncSettings();
    tab.folders()->selectSetting(teamSetting.id());

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        tab.folders()->selectSetting(teamSetting.id());
        run.shoot(window, QStringLiteral("files_tiles_team_details"), dark);
        tab.folders()->selectSetting(missing.id());
        run.shoot(window, QStringLiteral("files_unreadable_details"), dark);
        // The local folder's path opened, as long as a user's folders may be.
        tab.folders()->selectSetting(synced.id());
        window->show();
        ScreenshotRun::settle();
        if (auto *path = window->findChild<DirectoryPathView *>(QStringLiteral("localFolderLabelWidget"))) {
            path->setPathHidden(false, false);
            run.shoot(window, QStringLiteral("files_local_path_open"), dark);
            path->collapse();
        }
    }

    // A setting whose folder takes no files: its run fails, and the tile and the status bar say so.
    {
        UnwritableFolder readOnly;
        SyncSetting failing;
        if (readOnly.isReady())
            failing = fixture.addSyncedFolder(readOnly.path() + QLatin1Char('/'));
        if (failing.id() > 0) {
            const int before = int(finished.count());
            {
                // The run's disk check says why in a box.
                BoxShooter shooter(app, run, QStringLiteral("files_read_only_box"));
                fixture.scheduler()->startSync(failing.id());
                QTest::qWaitFor([&]() { return finished.count() > before && !fixture.scheduler()->isSyncing(); },
                                30000);
            }
            tab.folders()->selectSetting(failing.id());
            for (bool dark : {false, true}) {
                app.switchColorMode(dark);
                tab.folders()->selectSetting(failing.id());
                run.shoot(window, QStringLiteral("files_failed_run"), dark);
            }
            fixture.syncSettings()->remove(failing, true);
            tab.folders()->reloadSyncSettings();
        } else {
            std::fprintf(stderr, "no folder without write access: %s\n", qPrintable(readOnly.errorString()));
        }
    }

    // A setting on a volume without room: the run stops and the box says so.
    {
        FullVolume full;
        const SyncSetting cramped =
            full.isReady() ? fixture.addSyncedFolder(full.path() + QLatin1Char('/')) : SyncSetting();
        if (cramped.id() > 0) {
            QSignalSpy canceled(fixture.scheduler(), &MultiSyncher::syncCanceled);
            BoxShooter shooter(app, run, QStringLiteral("files_no_space_box"));
            fixture.scheduler()->startSync(cramped.id());
            QTest::qWaitFor([&]() { return canceled.count() > 0 && !fixture.scheduler()->isSyncing(); }, 30000);
            fixture.syncSettings()->remove(cramped, true);
            tab.folders()->reloadSyncSettings();
        } else {
            std::fprintf(stderr, "no volume without room: %s\n", qPrintable(full.errorString()));
        }
    }

    // A running sync.
    if (fixture.startHeldRun()) {
        for (bool dark : {false, true}) {
            app.switchColorMode(dark);
            run.shoot(window, QStringLiteral("files_running"), dark);
        }
    }

    // The menu on a row while the run goes on, and on a row without one.
    auto shootMenu = [&](const QString &name, bool dark) {
        QTableView *table = tab.table();
        const QPoint pos = table->visualRect(table->model()->index(0, 0)).center();
        QTimer::singleShot(200, [&]() {
            QMenu *menu = tab.folders()->contextMenu();
            run.shoot(menu, name, dark);
            menu->close();
        });
        emit table->customContextMenuRequested(pos);
    };
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        window->show();
        shootMenu(QStringLiteral("files_menu_running"), dark);
    }
    fixture.scheduler()->stopSync();
    fixture.service().releaseHeldReplies();
    QTest::qWaitFor([&]() { return !fixture.scheduler()->isSyncing(); }, 30000);
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        window->show();
        tab.folders()->selectSetting(synced.id());
        shootMenu(QStringLiteral("files_menu"), dark);
    }

    const SyncSetting encrypted = [&]() {
        for (int row = 0; row < tab.rows(); ++row) {
            if (tab.folders()->getSyncSettingFromRow(row).isEncrypted())
                return tab.folders()->getSyncSettingFromRow(row);
        }
        return SyncSetting();
    }();
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        // The boxes of the light pass, closed and deleted later, must not be found again by their names.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->show();
        // Both removal boxes: a plain setting and an encrypted one.
        tab.folders()->selectSetting(synced.id());
        tab.part<QToolButton>("deleteSettingButton")->click();
        if (MessageBoxDialog *box = openBox("removeSettingBox"))
            run.shoot(box, QStringLiteral("box_remove_plain"), dark);
        tab.folders()->selectSetting(encrypted.id());
        tab.part<QToolButton>("deleteSettingButton")->click();
        if (MessageBoxDialog *box = openBox("removeSettingBox"))
            run.shoot(box, QStringLiteral("box_remove_encrypted"), dark);

        // Switching encryption off while applications hold files.
        fixture.drives().appsWithOpenFiles = {QStringLiteral("Text Editor"), QStringLiteral("Photo Viewer")};
        tab.part<QSlider>("conversionSlider")->setValue(0);
        if (MessageBoxDialog *box = openBox("deactivationRefusedBox")) {
            run.shoot(box, QStringLiteral("box_please_close"), dark);
            box->button(MessageBoxDialog::StandardButton::Ok)->click();
            ScreenshotRun::settle();
        }
        // And switching it on for a plain setting.
        tab.folders()->selectSetting(synced.id());
        tab.part<QSlider>("conversionSlider")->setValue(1);
        if (MessageBoxDialog *box = openBox("activationRefusedBox")) {
            run.shoot(box, QStringLiteral("box_please_close_on"), dark);
            box->button(MessageBoxDialog::StandardButton::Ok)->click();
            ScreenshotRun::settle();
        }
        fixture.drives().appsWithOpenFiles.clear();

        tab.part<QToolButton>("conversionInfoButton")->click();
        if (MessageBoxDialog *box = openBox("conversionInfoBox"))
            run.shoot(box, QStringLiteral("box_info_encryption"), dark);
        tab.part<QToolButton>("autoSyncInfoButton")->click();
        if (MessageBoxDialog *box = openBox("autoSyncInfoBox"))
            run.shoot(box, QStringLiteral("box_info_autosync"), dark);
    }
    return 0;
}
