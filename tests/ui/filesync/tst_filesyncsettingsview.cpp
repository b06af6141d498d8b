// The synchronised-folders view in the real main window over the real database, keyring and scheduler: the
// rows and their order, the selection, locked and unreadable settings, the warning count, the menu, removal,
// the two switches and their boxes, names shown as typed, and opening a folder.
#include "DatabaseConnection.h"
#include "DirectoryPathView.h"
#include "FakeFaults.h"
#include "FileSafeDao.h"
#include "FilesTabTestSupport.h"
#include "ILockPolicy.h"
#include "ISafeConversionHost.h"
#include "LockPolicy.h"
#include "MessageBoxAnswers.h"
#include "MultiSyncher.h"
#include "OnOffSlider.h"
#include "SafeConversionFlag.h"
#include "TestApplication.h"
#include "UserCredUtil.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// Locks the settings of the one folder in the safe it is told.
class FolderLockPolicy : public ILockPolicy
{
public:
    // The comparison is exact and case-sensitive, so a test locks a row just by adding a setting
    // whose remote folder is "/locked"; "/locked/sub" or "/Locked" stays open.
    bool isSafeLocked(const SyncSetting &setting) const override { return setting.remoteDir() == lockedFolder; }
    // The private space never reads as locked here, so a locked row in these tests comes from
    // isSafeLocked() alone.
    bool isPrivateSpaceLocked() const override { return false; }
    QString lockedFolder = QStringLiteral("/locked");
};

// Records the file URLs handed to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

// A conversion host for a view built by the test: records the conversion flag while it converts, and can delete
// the requesting view inside the conversion as a user closing the window would.
class RecordingConversionHost : public ISafeConversionHost
{
public:
    // The requester is a QPointer, so it turns null as soon as the view is deleted. The result is
    // 1 while the view lives, which the flag test treats as a failed conversion, and 2 once the
    // view is gone.
    int convertSafe(QPointer<QObject> requester, SyncSetting) override
    {
        ++conversions;
        // The flag has to be copied inside the call: the test finds it cleared again as soon as
        // the slider's setValue() returns.
        flagDuringConversion = isSafeConversionActive();
        if (deleteRequester)
            delete requester.data();
        return requester ? 1 : 2;
    }
    QStringList getAppsWithOpenFiles(const SyncSetting &) override { return {}; }

    int conversions = 0;
    bool flagDuringConversion = false;
    bool deleteRequester = false;
};

// Returns the first column of the first row, so it serves for counts as well as for a single value
// such as the mode. The statement must contain the placeholder :id. A missing connection, a failed
// query and an empty result give -1, so a broken query cannot pass for a count of 0.
int countRows(const QString &statement, int settingId)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("test", db))
        return -1;
    QSqlQuery query(db);
    query.prepare(statement);
    query.bindValue(QStringLiteral(":id"), settingId);
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}
} // namespace

// QtTest runs the private slots in the order they are declared, over one window and one database
// built in initTestCase(). init() empties the table before each test, so a test may count rows
// from zero, but new tests belong above the one that closes the database.
class TestFileSyncSettingsView : public QObject
{
    Q_OBJECT

private:
    // Declared before m_tab because the tab helper is built on the fixture and must be destroyed
    // first.
    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<FilesTab> m_tab;
    // A QTemporaryDir deletes its folder when destroyed, so the folders are held here for as long
    // as the settings may point to them. The last entry belongs to the setting added last by
    // addSetting(); tests remove it to make that setting's local folder disappear.
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
    FolderLockPolicy m_lockPolicy;
    // The policy that was installed before the tests; it is put back at the end because
    // m_lockPolicy dies with this object.
    ILockPolicy *m_previousPolicy = nullptr;

    MultiSyncher *scheduler() const { return m_fixture->scheduler(); }
    FileSyncSettingsView *folders() const { return m_tab->folders(); }

    // A setting of the private safe for the folder in the safe, over a new local folder.
    SyncSetting addSetting(const QString &remoteDir, int encryption = 0)
    {
        // Type, name and root folder are copied from the safe as the fixture reports it, so the
        // setting refers to a safe that exists rather than to made-up values.
        const FilesafeTO safe = m_fixture->privateSafe();
        m_folders.push_back(std::make_unique<QTemporaryDir>());
        SyncSetting setting;
        setting.setSafeId(safe.safeId);
        setting.setSafeName(safe.safeName);
        setting.setSafeType(safe.safeType);
        setting.setRemoteDir(remoteDir);
        setting.setRootFolderId(safe.rootFolderId);
        // QTemporaryDir::path() has no slash at its end, so one is added to form the local
        // directory.
        setting.setLocalDir(m_folders.back()->path() + QLatin1Char('/'));
        // With 0 the setter is not called and the setting keeps the encryption it was constructed
        // with.
        if (encryption != 0)
            setting.setEncryption(encryption);
        // The same object is returned after add(), because callers go on to use its id. A failed
        // add gives a default setting, which then shows up as a wrong row count or id in the test.
        if (!m_fixture->syncSettings()->add(setting))
            return SyncSetting();
        return setting;
    }
    // The folders are read in row order, so comparing the list checks the sorting, and the index
    // of a folder in the list is also its row in the table.
    QStringList rowFolders() const
    {
        QStringList result;
        for (int row = 0; row < m_tab->rows(); ++row)
            result << folders()->getSyncSettingFromRow(row).remoteDir();
        return result;
    }
    // Goes from the selected row to its setting, so a test can tell a selection that stayed with
    // the setting from one that stayed on the row number.
    int selectedId() const { return folders()->getSyncSettingFromRow(folders()->selectedRow()).id(); }
    // The point is in viewport coordinates, which both the mouse clicks on the viewport and the
    // context menu signal expect. The table has to be shown and laid out for it to hit the row.
    QPoint rowCentre(int row) const
    {
        QTableView *table = m_tab->table();
        return table->visualRect(table->model()->index(row, 0)).center();
    }
    bool waitIdle() const
    {
        // Keeps the event loop running while it waits, since the run needs it to finish. After 30
        // seconds it gives false, so callers wrap it in QVERIFY.
        return QTest::qWaitFor([this]() { return !scheduler()->isSyncing(); }, 30000);
    }
    // The visible actions of the menu with their enabled state, while the menu is open after a right-click.
    QStringList menuAt(const QPoint &pos)
    {
        QStringList shown;
        // The timer is started before the signal is emitted because the lambda has to run while
        // the emit is still in progress: it fills the local list by reference, and the list is
        // returned straight after.
        QTimer::singleShot(0, this, [&]() {
            QMenu *menu = folders()->contextMenu();
            QTRY_VERIFY(menu->isVisible());
            for (QAction *action : menu->actions()) {
                // A disabled action gets a suffix, so "Add sync folder" reads "Add sync folder
                // (off)" during a run. Hidden actions and separators are left out, which lets a
                // test compare the whole menu as one list.
                if (!action->isSeparator() && action->isVisible())
                    shown << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
            }
            // Closing the menu ends its event loop, and with that the emit below returns.
            menu->close();
        });
        // The signal is emitted directly instead of sending a right-click, so the position is the
        // one the caller gives, whatever the selection is.
        emit m_tab->table()->customContextMenuRequested(pos);
        return shown;
    }

private slots:
    void initTestCase()
    {
        m_previousPolicy = LockPolicy::current();
        // Installed before the fixture builds the window, so its views do not start out with the
        // earlier policy's answers.
        LockPolicy::install(&m_lockPolicy);
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        QVERIFY(m_fixture->logInToMainPage());
        // Timed refreshes and runs are kept out of the way, because the tests count signals and
        // expect runs only where they start them.
        m_fixture->window()->refreshTimer()->stop();
        scheduler()->setSyncTimer(3600);
        // A fixed size and a shown window give the table real row rectangles; the clicks through
        // rowCentre() and the checks with isVisible() depend on that.
        m_fixture->window()->resize(1200, 800);
        m_fixture->window()->show();
        m_tab = std::make_unique<FilesTab>(*m_fixture);
        QVERIFY(m_tab->tab());
        m_fixture->mainView()->selectTab(MainView::MAIN_TAB_FILESAFE);
    }

    void cleanupTestCase()
    {
        // The tab helper goes first because it was built on the fixture. The earlier policy comes
        // back only after the window is gone, so no view ever asks it.
        m_tab.reset();
        m_fixture.reset();
        LockPolicy::install(m_previousPolicy);
    }

    void init()
    {
        // A run left over from the test before could still change rows or signal, so the table is
        // emptied only once the scheduler is idle.
        QVERIFY(waitIdle());
        // Open programs set by one test would make the next test's encryption switch refuse.
        m_fixture->drives().appsWithOpenFiles.clear();
        m_tab->tab()->setSelectedTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);
        m_tab->removeAllSettings();
        QCOMPARE(m_tab->rows(), 0);
    }

    void anEmptyTableClearsTheDetails()
    {
        // Both spies are created after init() has emptied the table, so they record only this
        // reload: exactly one warning count, with the value 0.
        QSignalSpy warnings(folders(), &IFileSyncSettingsView::warningCountChanged);
        QSignalSpy empty(folders(), &IFileSyncSettingsView::syncSettingIsEmpty);
        folders()->reloadSyncSettings();
        QCOMPARE(warnings.count(), 1);
        QCOMPARE(warnings.at(0).at(0).toInt(), 0);
        QVERIFY(empty.count() >= 1);
        QVERIFY(!m_tab->part<QSlider>("autoSyncSlider")->isEnabled());
        QVERIFY(!m_tab->part<QSlider>("conversionSlider")->isEnabled());
        QVERIFY(!m_tab->part<QToolButton>("deleteSettingButton")->isEnabled());
        QVERIFY(m_tab->part<QToolButton>("addSettingButton")->isEnabled());
        QVERIFY(m_tab->part<QLabel>("detailSyncSpaceName")->text().isEmpty());
        QVERIFY(folders()->isSyncSettingEmpty());
        // No captions beside empty values: the pane is gone, its room kept, until a folder is there.
        auto *details = m_tab->part<QFrame>("settingDetailsFrame");
        QVERIFY(details->isHidden());
        QVERIFY(details->sizePolicy().retainSizeWhenHidden());
        addSetting(QStringLiteral("/first"));
        // The list is not reloaded by the test here: the row must appear because of the add alone,
        // and the details pane with it.
        QTRY_COMPARE(m_tab->rows(), 1);
        QVERIFY(!details->isHidden());
        QVERIFY(!m_tab->part<QLabel>("detailSyncSpaceName")->text().isEmpty());
    }

    void rowsSortCaseInsensitivelyAndTheSelectionKeepsItsId()
    {
        // The folders are added out of order and with mixed case. A case-sensitive sort would give
        // "/Beta", "/alpha", "/gamma", because a capital B comes before a small a.
        const SyncSetting gamma = addSetting(QStringLiteral("/gamma"));
        addSetting(QStringLiteral("/Beta"));
        addSetting(QStringLiteral("/alpha"));
        QTRY_COMPARE(m_tab->rows(), 3);
        QCOMPARE(rowFolders(), QStringList({"/alpha", "/Beta", "/gamma"}));
        folders()->selectSetting(gamma.id());
        QCOMPARE(folders()->selectedRow(), 2);

        // A setting added through the store appears; the selection follows the setting, not the row.
        addSetting(QStringLiteral("/Delta"));
        // "/Delta" sorts into row 2 and pushes "/gamma" from row 2 to row 3. A selection kept by
        // row number would now be on "/Delta".
        QTRY_COMPARE(m_tab->rows(), 4);
        QCOMPARE(rowFolders(), QStringList({"/alpha", "/Beta", "/Delta", "/gamma"}));
        QCOMPARE(selectedId(), gamma.id());
        QCOMPARE(folders()->selectedRow(), 3);
        QCOMPARE(folders()->getCurrentSyncSetting().id(), gamma.id());
        // The tiles are the rows' cell widgets, one per setting.
        for (int row = 0; row < 4; ++row)
            QCOMPARE(m_tab->tile(row)->settingId(), folders()->getSyncSettingFromRow(row).id());
    }

    void upDownAndCtrlClickKeepOneRowSelected()
    {
        addSetting(QStringLiteral("/one"));
        addSetting(QStringLiteral("/two"));
        QTRY_COMPARE(m_tab->rows(), 2);
        folders()->selectSetting(folders()->getSyncSettingFromRow(0).id());
        // Up on the first row and Down on the last must stay where they are, neither wrapping
        // round nor clearing the selection. The keys go to the view, not to the table.
        QTest::keyClick(folders(), Qt::Key_Up);
        QCOMPARE(folders()->selectedRow(), 0);
        QTest::keyClick(folders(), Qt::Key_Down);
        QCOMPARE(folders()->selectedRow(), 1);
        QTest::keyClick(folders(), Qt::Key_Down);
        QCOMPARE(folders()->selectedRow(), 1);
        QTest::keyClick(folders(), Qt::Key_Up);
        QCOMPARE(folders()->selectedRow(), 0);

        // In a table that allows several rows, a click with Ctrl on the selected row would
        // deselect it. Here the row stays selected, so the details always have a setting to show.
        QTest::mouseClick(m_tab->table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(0));
        QCOMPARE(folders()->selectedRow(), 0);
        QCOMPARE(m_tab->table()->selectionModel()->selectedRows().size(), 1);
        QTest::mouseClick(m_tab->table()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(1));
        QCOMPARE(folders()->selectedRow(), 1);
        QCOMPARE(m_tab->part<QToolButton>("deleteSettingButton")->isEnabled(), true);
    }

    void aLockedSettingReadsLockedAlsoAfterARun()
    {
        // Two settings are needed: the open one is synchronised while the locked one stays
        // selected, so the end of the run has to update controls for a setting that took no part
        // in it.
        const SyncSetting open = m_fixture->addSyncedFolder();
        const SyncSetting locked = addSetting(m_lockPolicy.lockedFolder);
        QTRY_COMPARE(m_tab->rows(), 2);
        folders()->selectSetting(locked.id());
        QCOMPARE(m_tab->syncOne()->text(), QStringLiteral("Locked"));
        QVERIFY(!m_tab->syncOne()->isEnabled());
        QCOMPARE(m_tab->tileText(folders()->selectedRow()), QStringLiteral("Locked"));
        QVERIFY(!m_tab->part<QSlider>("autoSyncSlider")->isEnabled());

        QSignalSpy finished(scheduler(), &MultiSyncher::syncFinished);
        // Only the open setting is run. When the run ends the view switches its controls back on,
        // and it must look at the selected setting's lock before doing so.
        scheduler()->startSync(open.id());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QVERIFY(waitIdle());
        // Leaving the run keeps the locked setting's controls off.
        QCOMPARE(m_tab->syncOne()->text(), QStringLiteral("Locked"));
        QVERIFY(!m_tab->syncOne()->isEnabled());
        QVERIFY(!m_tab->part<QSlider>("autoSyncSlider")->isEnabled());
        QVERIFY(!m_tab->part<QSlider>("conversionSlider")->isEnabled());
        QCOMPARE(m_tab->tileText(folders()->selectedRow()), QStringLiteral("Locked"));
        // A locked setting cannot be synchronised or switched, but it can still be removed.
        QVERIFY(m_tab->part<QToolButton>("deleteSettingButton")->isEnabled());

        // Selecting the open setting brings the controls back, which shows that the off state
        // belongs to the locked setting and did not stick to the view.
        folders()->selectSetting(open.id());
        QCOMPARE(m_tab->syncOne()->text(), QStringLiteral("Sync"));
        QVERIFY(m_tab->syncOne()->isEnabled());
        QVERIFY(m_tab->part<QSlider>("autoSyncSlider")->isEnabled());
    }

    void leavingARunKeepsAnUnreadableFolderAndAnEmptyTableOff()
    {
        const SyncSetting gone = addSetting(QStringLiteral("/gone"));
        QTRY_COMPARE(m_tab->rows(), 1);
        // The local folder is deleted behind the setting's back; the reload makes the view look
        // again and switch its sync button off.
        m_folders.back()->remove();
        folders()->reloadSyncSettings();
        QVERIFY(!m_tab->syncOne()->isEnabled());
        // The view's slots are called directly, without a real run, to check just the change into
        // the running state and out of it. Adding and removing are off in between.
        folders()->on_syncStarted();
        QVERIFY(!m_tab->part<QToolButton>("addSettingButton")->isEnabled());
        QVERIFY(!m_tab->part<QToolButton>("deleteSettingButton")->isEnabled());
        folders()->syncCanceled();
        QVERIFY(!m_tab->syncOne()->isEnabled());
        QVERIFY(!m_tab->part<QSlider>("autoSyncSlider")->isEnabled());
        QVERIFY(!m_tab->part<QSlider>("conversionSlider")->isEnabled());
        // As with a locked setting, one whose local folder is gone can still be removed, and its
        // path is marked by a style sheet.
        QVERIFY(m_tab->part<QToolButton>("deleteSettingButton")->isEnabled());
        QVERIFY(!m_tab->part<DirectoryPathView>("localFolderLabelWidget")->styleSheet().isEmpty());

        m_fixture->syncSettings()->remove(gone, true);
        folders()->reloadSyncSettings();
        // The second way out of the running state, syncCouldNotStart(), is tried with an empty
        // table. Only adding may come back on, since there is no setting to synchronise or remove.
        folders()->on_syncStarted();
        folders()->syncCouldNotStart();
        QVERIFY(!m_tab->syncOne()->isEnabled());
        QVERIFY(!m_tab->part<QToolButton>("deleteSettingButton")->isEnabled());
        QVERIFY(m_tab->part<QToolButton>("addSettingButton")->isEnabled());
    }

    void theWarningCountCountsTheProblems()
    {
        // The spy listens on the tab, not on the list, so this also checks that the count is
        // passed on upwards.
        QSignalSpy tabWarnings(m_tab->tab(), &IMainFileSafeView::warningCountChanged);
        addSetting(QStringLiteral("/fine"));
        addSetting(QStringLiteral("/missing"));
        QTRY_COMPARE(m_tab->rows(), 2);
        // The folder added last belongs to "/missing", so "/fine" stays readable and the expected
        // count is 1 of 2 settings.
        m_folders.back()->remove();
        folders()->reloadSyncSettings();
        // The last signal is read instead of counting them, because adding the two settings may
        // have reported counts as well.
        QCOMPARE(tabWarnings.last().at(0).toInt(), 1);
        const int missingRow = rowFolders().indexOf(QStringLiteral("/missing"));
        QCOMPARE(m_tab->tileText(missingRow), QStringLiteral("Local folder does not exist anymore"));
    }

    void theMenuFollowsTheRowTheEmptySpaceAndTheRun()
    {
        const SyncSetting setting = m_fixture->addSyncedFolder();
        QTRY_COMPARE(m_tab->rows(), 1);
        const QString folderName = QDir(setting.localDir()).dirName();
        QCOMPARE(menuAt(rowCentre(0)), QStringList({"Sync", QStringLiteral("Show '%1' in File Manager").arg(folderName),
                                                    "Add sync folder", "Remove sync folder"}));
        // Five pixels above the lower edge of the viewport lies well below the single row, so the
        // menu opens over empty space.
        const QPoint below(10, m_tab->table()->viewport()->height() - 5);
        QCOMPARE(menuAt(below), QStringList({"Add sync folder"}));

        // The service holds its replies back, so the run cannot finish while the two menus are
        // being read.
        QVERIFY(m_fixture->startHeldRun());
        QTRY_VERIFY(folders()->isSyncRunning());
        QCOMPARE(menuAt(rowCentre(0)),
                 QStringList({"Cancel Sync", QStringLiteral("Show '%1' in File Manager").arg(folderName),
                              "Add sync folder (off)", "Remove sync folder (off)"}));
        // Over empty space there is no folder to show, so that entry is missing, but Cancel Sync
        // is offered because the run does not depend on a row.
        QCOMPARE(menuAt(below), QStringList({"Cancel Sync", "Add sync folder (off)"}));
        // Cancel Sync stops the run.
        QSignalSpy canceled(scheduler(), &MultiSyncher::syncCanceled);
        // The action is found by its object name and triggered directly; the menu need not be
        // opened again.
        for (QAction *action : folders()->contextMenu()->actions()) {
            if (action->objectName() == QLatin1String("cancelSyncAction"))
                action->trigger();
        }
        QTRY_COMPARE(canceled.count(), 1);
        // The cancellation is seen while the replies are still held. They must be released before
        // waitIdle(), or the run would have nothing to finish on.
        m_fixture->service().releaseHeldReplies();
        QVERIFY(waitIdle());
        QTRY_VERIFY(!folders()->isSyncRunning());
    }

    void addingAsksTheApplicationForTheAddView()
    {
        // The cast relies on main() having created a TestApplication. It records the parent of
        // each requested add view, so the test sees one more entry, and that the folder list is
        // its parent, without a dialog being opened.
        auto *app = static_cast<TestApplication *>(QCoreApplication::instance());
        const qsizetype before = app->addSettingViewParents().size();
        QTest::mouseClick(m_tab->part<QToolButton>("addSettingButton"), Qt::LeftButton);
        QCOMPARE(app->addSettingViewParents().size(), before + 1);
        QCOMPARE(app->addSettingViewParents().last().data(), static_cast<QWidget *>(folders()));
    }

    void continueRemovesTheRowItsObjectsAndItsKeyCancelNothing()
    {
        const SyncSetting setting = m_fixture->addSyncedFolder();
        QTRY_COMPARE(m_tab->rows(), 1);
        // A run leaves the folder's objects in the database.
        m_fixture->service().fileSafes().addFile(m_fixture->privateSafe().safeId, QStringLiteral("/r.txt"), "r");
        QSignalSpy finished(scheduler(), &MultiSyncher::syncFinished);
        scheduler()->startSync(setting.id());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QVERIFY(waitIdle());
        const QString objects = QStringLiteral("select count(*) from fs_object where setting_id = :id");
        // The count must be above 0 before the removal; otherwise the 0 after Continue would prove
        // nothing.
        QVERIFY(countRows(objects, setting.id()) > 0);
        // A key is demanded only of an encrypted setting, since one without encryption may have
        // none.
        QVERIFY(!UserCredUtil().getEncryptionKey(setting.id()).isEmpty() || !setting.isEncrypted());

        QTest::mouseClick(m_tab->part<QToolButton>("deleteSettingButton"), Qt::LeftButton);
        MessageBoxDialog *box = openBox(QStringLiteral("removeSettingBox"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Remove synchronized folder"));
        box->buttonByText(QStringLiteral("Cancel"))->click();
        // The box is waited out before the second click on remove, so the next openBox() finds the
        // new box and not the cancelled one.
        QTRY_VERIFY(!openBox(QStringLiteral("removeSettingBox")));
        QCOMPARE(m_tab->rows(), 1);
        QVERIFY(countRows(objects, setting.id()) > 0);

        QTest::mouseClick(m_tab->part<QToolButton>("deleteSettingButton"), Qt::LeftButton);
        box = openBox(QStringLiteral("removeSettingBox"));
        QVERIFY(box);
        box->buttonByText(QStringLiteral("Continue"))->click();
        QTRY_COMPARE(m_tab->rows(), 0);
        // The helper gives -1 on a failed query, so 0 here means that the objects were looked up
        // and are gone.
        QCOMPARE(countRows(objects, setting.id()), 0);
        QCOMPARE(countRows(QStringLiteral("select count(*) from sync_setting where id = :id"), setting.id()), 0);
        QVERIFY(UserCredUtil().getEncryptionKey(setting.id()).isEmpty());
        QVERIFY(!m_tab->syncAll()->isEnabled());
    }

    void switchingAutomaticSynchronisationStoresTheMode()
    {
        const SyncSetting setting = addSetting(QStringLiteral("/auto"));
        QTRY_COMPARE(m_tab->rows(), 1);
        auto *slider = m_tab->part<QSlider>("autoSyncSlider");
        // The slider runs against the stored mode: mode 0 puts it at 1 and mode 1 puts it at 0.
        QCOMPARE(slider->value(), setting.mode() == 0 ? 1 : 0);
        slider->setValue(0);
        QCOMPARE(folders()->getCurrentSyncSetting().mode(), 1);
        // The new mode has to arrive in three places: the list's current setting, the tile's own
        // copy and the database row.
        QCOMPARE(m_tab->tile(0)->setting().mode(), 1);
        QCOMPARE(countRows(QStringLiteral("select mode from sync_setting where id = :id"), setting.id()), 1);
        slider->setValue(1);
        QCOMPARE(countRows(QStringLiteral("select mode from sync_setting where id = :id"), setting.id()), 0);
    }

    void namedApplicationsRefuseSwitchingEncryptionOff()
    {
        addSetting(QStringLiteral("/encrypted"), 2);
        QTRY_COMPARE(m_tab->rows(), 1);
        // The asterisk is Markdown syntax, so "Editor*1" shows whether program names are escaped
        // before they go into the box text.
        m_fixture->drives().appsWithOpenFiles = {QStringLiteral("Editor*1"), QStringLiteral("Viewer")};
        auto *slider = m_tab->part<QSlider>("conversionSlider");
        QCOMPARE(slider->value(), 1);
        slider->setEnabled(true);
        slider->setValue(0);
        // The refusal comes before any conversion begins, so the flag must not be set even while
        // the box is open.
        QVERIFY(!isSafeConversionActive());
        MessageBoxDialog *box = openBox(QStringLiteral("deactivationRefusedBox"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Deactivation of local encryption"));
        // The slider stays where the user put it until the box is answered; only then does it go
        // back to the stored state, 1.
        QCOMPARE(slider->value(), 0);
        auto *names = box->findChild<QLabel *>(QStringLiteral("messageText"));
        // The label holds Markdown source with its escapes. Rendering it first compares what the
        // user reads, not how it was escaped.
        QTextDocument rendered;
        rendered.setMarkdown(names->text());
        QVERIFY2(rendered.toPlainText().contains(QStringLiteral("Editor*1")), qPrintable(names->text()));
        QVERIFY(rendered.toPlainText().contains(QStringLiteral("Viewer")));
        QVERIFY(rendered.toPlainText().contains(QStringLiteral("Please close:")));
        box->button(MessageBoxDialog::StandardButton::Ok)->click();
        QTRY_COMPARE(slider->value(), 1);
        QVERIFY(folders()->getCurrentSyncSetting().isEncrypted());
    }

    // Switching on moves the folder away under the programs just as switching off does: refused alike.
    void namedApplicationsRefuseSwitchingEncryptionOn()
    {
        const SyncSetting setting = addSetting(QStringLiteral("/plain"));
        QTRY_COMPARE(m_tab->rows(), 1);
        m_fixture->drives().appsWithOpenFiles = {QStringLiteral("Editor*1"), QStringLiteral("Viewer")};
        auto *slider = m_tab->part<QSlider>("conversionSlider");
        QCOMPARE(slider->value(), 0);
        // A conversion that started anyway would ask first; it is told no.
        MessageBoxAnswers answers({QStringLiteral("Cancel")});
        slider->setValue(1);
        // No question was asked, so the refusal came before the converter had its turn. The
        // refusal box itself stays open and is found with openBox().
        QCOMPARE(answers.askedTitles(), QStringList());
        QVERIFY(!isSafeConversionActive());
        MessageBoxDialog *box = openBox(QStringLiteral("activationRefusedBox"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Activation of local encryption"));
        QCOMPARE(box->findChild<QLabel *>(QStringLiteral("headerText"))->text(),
                 QStringLiteral("The change could not be applied"));
        auto *message = box->findChild<QLabel *>(QStringLiteral("messageText"));
        QCOMPARE(message->textFormat(), Qt::MarkdownText);
        QTextDocument rendered;
        rendered.setMarkdown(message->text());
        // The program names stand on lines of their own, so line separators left in the rendered
        // text are turned into newlines before the comparison.
        QCOMPARE(rendered.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')),
                 QStringLiteral("Please close:\n\nEditor*1\nViewer\n\nfirst and then activate local encryption."));
        box->button(MessageBoxDialog::StandardButton::Ok)->click();
        QTRY_COMPARE(slider->value(), 0);
        QVERIFY(!folders()->getCurrentSyncSetting().isEncrypted());
        // Read from the store as well, because the view could show the right state over a wrongly
        // saved one.
        QCOMPARE(m_fixture->syncSettings()->getSetting(setting.id()).encryption(), 0);
    }

    void cancellingTheConversionInTheWindowKeepsTheStoredState()
    {
        const SyncSetting setting = addSetting(QStringLiteral("/plain"));
        QTRY_COMPARE(m_tab->rows(), 1);
        auto *slider = m_tab->part<QSlider>("conversionSlider");
        QCOMPARE(slider->value(), 0);
        bool flagWhileAsked = false;
        // Answers the box in place of a user. It is called from within setValue(1), which is the
        // one moment when the conversion flag can be observed from outside.
        struct Answers : IMessageBoxAnswerer
        {
            bool *flag = nullptr;
            QStringList titles;
            QString answer(const MessageBoxDialog &box) override
            {
                *flag = isSafeConversionActive();
                titles << box.windowTitle() + box.findChild<QLabel *>(QStringLiteral("headerText"))->text();
                return QStringLiteral("Cancel");
            }
        } answers;
        answers.flag = &flagWhileAsked;
        // The answerer is a local object, so it is installed for this one call and taken out again
        // before anything else can open a box.
        MessageBoxDialog::setAnswerer(&answers);
        slider->setValue(1);
        MessageBoxDialog::setAnswerer(nullptr);
        // The window's converter asked, inside the handling that holds the conversion flag.
        QCOMPARE(answers.titles.size(), 1);
        QVERIFY(flagWhileAsked);
        QVERIFY(!isSafeConversionActive());
        QCOMPARE(slider->value(), 0);
        QVERIFY(!folders()->getCurrentSyncSetting().isEncrypted());
        QCOMPARE(folders()->getCurrentSyncSetting().id(), setting.id());
        QVERIFY(!m_tab->tile(0)->findChild<QLabel *>(QStringLiteral("padlockIcon"))->isVisible());
    }

    void theConversionFlagIsSetExactlyDuringTheConversion()
    {
        addSetting(QStringLiteral("/convert"));
        RecordingConversionHost host;
        // The test builds its own view to put the recording host in place of the window's. It is
        // kept as a plain pointer because the host deletes it in the second conversion.
        auto *view = new FileSyncSettingsView(&host, scheduler(), m_fixture->syncSettings(), m_fixture->fileSafes(),
                                              Factory<ISettingsSyncSettingView, const SyncSetting &>(
                                                  Impl<SettingsSyncSettingView>(), scheduler(),
                                                  static_cast<IFileSystemDriverManager *>(&m_fixture->drives())),
                                              true, nullptr);
        // The view loads the stored settings while it is being constructed; no reload is needed
        // before the slider can be used.
        QCOMPARE(view->findChild<QTableView *>(QStringLiteral("tableView"))->model()->rowCount(), 1);
        auto *slider = view->findChild<QSlider *>(QStringLiteral("conversionSlider"));
        QVERIFY(!isSafeConversionActive());
        slider->setValue(1);
        QCOMPARE(host.conversions, 1);
        QVERIFY(host.flagDuringConversion);
        QVERIFY(!isSafeConversionActive());
        // A failed conversion shows the stored state again.
        QCOMPARE(slider->value(), 0);

        // The view goes away inside the conversion: nothing touches it afterwards.
        host.deleteRequester = true;
        // The QPointer turns null when the view is deleted. After the next setValue() the view and
        // slider pointers are stale, so only the guard may be read.
        QPointer<FileSyncSettingsView> guard(view);
        slider->setValue(1);
        QCOMPARE(host.conversions, 2);
        QVERIFY(!guard);
        QVERIFY(!isSafeConversionActive());
    }

    void namesAndPathsShowAsTyped()
    {
        // A name that is also valid HTML: shown as rich text it would read as a bold x without its
        // tags.
        const QString safeName = QStringLiteral("<b>x</b>");
        const QString safeId = m_fixture->service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"), safeName);
        // The spy must exist before the request, or a quick change signal would be missed.
        QSignalSpy changed(m_fixture->fileSafes(), &FileSafeDao::fileSafesChanged);
        QVERIFY(m_fixture->window()->on_periodicFileSafesRequest());
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 20000);
        FilesafeTO safe;
        // addSafe() hands back only the id, so the stored safe is searched for to get its type and
        // root folder as the client saved them.
        for (const FilesafeTO &stored : m_fixture->fileSafes()->getFileSafes()) {
            if (stored.safeId == safeId)
                safe = stored;
        }
        QCOMPARE(safe.safeName, safeName);
        QTemporaryDir base;
        // The folder name tests three notations at once: [a](b) is a Markdown link, and & marks a
        // shortcut in a menu and starts an entity in HTML.
        const QString localDir = base.path() + QStringLiteral("/[a](b)&c/");
        QVERIFY(QDir().mkpath(localDir));
        SyncSetting setting;
        setting.setSafeId(safe.safeId);
        setting.setSafeName(safe.safeName);
        setting.setSafeType(safe.safeType);
        setting.setRemoteDir(QStringLiteral("/"));
        setting.setRootFolderId(safe.rootFolderId);
        setting.setLocalDir(localDir);
        QVERIFY(m_fixture->syncSettings()->add(setting));
        QTRY_COMPARE(m_tab->rows(), 1);

        SettingsSyncSettingView *tile = m_tab->tile(0);
        auto *name = tile->findChild<QLabel *>(QStringLiteral("fileSpaceName"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QTRY_COMPARE(name->text(), safeName);
        // Qt shows a tooltip as rich text when it looks like HTML, so unlike the plain text label
        // it needs the name escaped.
        QVERIFY(name->toolTip().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
        QCOMPARE(tile->findChild<QLabel *>(QStringLiteral("detailsLabel"))->textFormat(), Qt::PlainText);
        auto *detailName = m_tab->part<QLabel>("detailSyncSpaceName");
        QCOMPARE(detailName->textFormat(), Qt::PlainText);
        QCOMPARE(detailName->toolTip(), Qt::convertFromPlainText(safeName));
        // A team safe shows the role.
        QVERIFY(!m_tab->part<QLabel>("roleValue")->isHidden());

        auto *localPath = m_tab->part<DirectoryPathView>("localFolderLabelWidget");
        localPath->setPathHidden(false, true);
        auto *pathLabel = localPath->findChild<QLabel *>(QStringLiteral("plainTextEdit"));
        QCOMPARE(pathLabel->textFormat(), Qt::PlainText);
        // The label may break a long path over several lines, so newlines are removed before
        // searching for the folder name.
        QVERIFY(pathLabel->text().remove(QLatin1Char('\n')).contains(QStringLiteral("[a](b)&c")));
        QVERIFY(pathLabel->toolTip().contains(QStringLiteral("[a](b)&amp;c")));
        localPath->collapse();

        // In an action text a single & would vanish and underline the c; doubled, it shows as one
        // &.
        QCOMPARE(menuAt(rowCentre(0)).at(1), QStringLiteral("Show '[a](b)&&c' in File Manager"));

        QTest::mouseClick(m_tab->part<QToolButton>("deleteSettingButton"), Qt::LeftButton);
        MessageBoxDialog *box = openBox(QStringLiteral("removeSettingBox"));
        QVERIFY(box);
        auto *message = box->findChild<QLabel *>(QStringLiteral("messageText"));
        QVERIFY(message);
        // The Markdown of the box shows the folder as typed, with no link made of it.
        QTextDocument rendered;
        rendered.setMarkdown(message->text());
        QVERIFY2(rendered.toPlainText().contains(QStringLiteral("[a](b)&c")), qPrintable(message->text()));
        // Without escaping, [a](b) would be rendered as a link to b, and the document's HTML would
        // contain an href.
        QVERIFY(!rendered.toHtml().contains(QStringLiteral("href")));
        box->buttonByText(QStringLiteral("Cancel"))->click();

        UrlRecorder recorder;
        // While the handler is set, file URLs go to the recorder's open slot, found by its name,
        // and no file manager starts. It is removed right after the click because the recorder is
        // a local object.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        QTest::mouseClick(m_tab->part<QToolButton>("showLocalFolderButton"), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(recorder.urls.size(), 1);
        QCOMPARE(recorder.urls.first(), QUrl::fromLocalFile(localDir));
        // The setting is removed before its temporary folder is deleted at the end of the test.
        m_fixture->syncSettings()->remove(setting, true);
    }

    // Last: these close the shared database connection.
    void aClosedDatabaseKeepsTheStoredStateAndSaysSo()
    {
        const SyncSetting setting = addSetting(QStringLiteral("/closed"));
        QTRY_COMPARE(m_tab->rows(), 1);
        auto *slider = m_tab->part<QSlider>("autoSyncSlider");
        const int storedMode = folders()->getCurrentSyncSetting().mode();
        QSqlDatabase db;
        // Copies of a QSqlDatabase share one connection, so closing this one also makes the
        // application's own statements on it fail.
        QVERIFY(DatabaseConnection::take("test", db));
        db.close();

        // Moves the slider away from its stored position: mode 0 shows as 1 and is set to 0, mode
        // 1 shows as 0 and is set to 1. An unchanged value would emit nothing and no save would be
        // tried.
        slider->setValue(storedMode == 0 ? 0 : 1);
        MessageBoxDialog *modeBox = openBox(QStringLiteral("autoSyncFailedBox"));
        QVERIFY(modeBox);
        QCOMPARE(modeBox->windowTitle(), QStringLiteral("Unable to change automatic synchronization"));
        // The failed save puts the slider back at once, and neither the list nor the tile may keep
        // the mode that was not stored.
        QCOMPARE(slider->value(), storedMode == 0 ? 1 : 0);
        QCOMPARE(folders()->getCurrentSyncSetting().mode(), storedMode);
        QCOMPARE(m_tab->tile(0)->setting().mode(), storedMode);
        modeBox->close();

        QTest::mouseClick(m_tab->part<QToolButton>("deleteSettingButton"), Qt::LeftButton);
        MessageBoxDialog *box = openBox(QStringLiteral("removeSettingBox"));
        QVERIFY(box);
        box->buttonByText(QStringLiteral("Continue"))->click();
        MessageBoxDialog *failed = nullptr;
        // The assignment is inside the macro so that the lookup is repeated until the box appears;
        // the second pair of parentheses marks it as intended.
        QTRY_VERIFY((failed = openBox(QStringLiteral("removeSettingFailedBox"))));
        QCOMPARE(failed->windowTitle(), QStringLiteral("Unable to remove sync folder"));
        // The database is opened again before Ok is clicked, because the reload that follows has
        // to read the setting from it.
        QVERIFY(db.open());
        // Created just before the click, so the single signal counted is the one from the reload
        // after Ok.
        QSignalSpy warnings(folders(), &IFileSyncSettingsView::warningCountChanged);
        failed->button(MessageBoxDialog::StandardButton::Ok)->click();
        // Ok reloads the list, which shows the setting still stored.
        QTRY_COMPARE(warnings.count(), 1);
        QCOMPARE(m_tab->rows(), 1);
        QCOMPARE(folders()->getCurrentSyncSetting().id(), setting.id());
    }
};

int main(int argc, char **argv)
{
    // The application is created first and the test object last. They are destroyed in reverse, so
    // no widget of the test outlives the application.
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestFileSyncSettingsView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filesyncsettingsview.moc"
