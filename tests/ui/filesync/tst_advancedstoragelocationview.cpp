// The storage-location table and its rows over the real database and keyring, and the notice of new file safes
// in the real main window over the fake service.
#include "../../UnwritableFolder.h"
#include "AddSettingTestSupport.h"
#include "AdvancedStorageLocationView.h"
#include "ClickableLabel.h"
#include "ClientConfig.h"
#include "FileSafeDao.h"
#include "LocalFolderView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "NewFileSafeAvailableDialog.h"
#include "PushButton.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Drives a storage-location table, its row cells and the new-safe notice through one logged-in
// main window that all tests share. Each test gets a fresh temporary folder and starts without
// stored settings; it usually fills the table with build(), ticks boxes or answers folder prompts
// by script, and then reads rows, message boxes and stored settings back. Safes made by safe()
// exist only in memory, while those from storedSafes() are also known to the fake service and the
// database, which settings of them need. QtTest runs the slots in the order of their declaration,
// and the last one depends on that.
class TestAdvancedStorageLocationView : public QObject
{
    Q_OBJECT

private:
    // Declared first, so it is destroyed last: the view holds objects that belong to the fixture
    // and must go before it.
    std::unique_ptr<MainWindowFixture> m_fixture;
    // Replaced for each test. The directory is deleted with its object, so folders made by one
    // test cannot shift the numbering that another test expects.
    std::unique_ptr<QTemporaryDir> m_root;
    // Each build() replaces the view, so pointers to cells or boxes of an earlier table must not
    // be used after it.
    std::unique_ptr<AdvancedStorageLocationView> m_view;
    // Shared by safe() and storedSafes() and not reset between tests, so generated ids and TeamN
    // names do not repeat within a run.
    int m_nextSafe = 0;

    QString root() const { return m_root->path(); }
    FilesafeTO safe(const QString &name, bool expired = false, const QString &displayName = QString())
    {
        FilesafeTO safe;
        safe.safeId = QStringLiteral("s%1").arg(++m_nextSafe);
        safe.safeType = QStringLiteral("TEAMSAFE");
        safe.safeName = name;
        safe.displaySafeName = displayName.isEmpty() ? name : displayName;
        safe.rootFolderId = QStringLiteral("root-%1").arg(m_nextSafe);
        // A whole year to either side of now, so the row is clearly valid or clearly expired
        // however long the run takes.
        safe.expiryDate =
            QDateTime::currentDateTime().addYears(expired ? -1 : 1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        safe.storageQuota = 1000;
        return safe;
    }
    // The table over the given safes below the test's folder, as the setup wizard builds it.
    void build(const QList<FilesafeTO> &safes)
    {
        // No parent widget is given, which leaves the unique_ptr as the owner. The new view is
        // complete before the assignment destroys the old one.
        m_view =
            std::make_unique<AdvancedStorageLocationView>(m_fixture->dirUtil(), 74, m_fixture->syncSettings(), nullptr);
        // Set before the safes, so that the rows get their proposals below the test's folder from
        // the start.
        m_view->setDefaultFolder(root());
        m_view->setFileSafes(safes);
        m_view->resize(800, 400);
        m_view->show();
    }
    QString folderOf(int row) const { return m_view->folderCell(row)->path(); }
    QStringList folders() const
    {
        QStringList all;
        // Keeps just the last path component, so that expected lists need not contain the random
        // temporary path.
        for (int row = 0; row < m_view->rowCount(); ++row)
            all << QFileInfo(folderOf(row)).fileName();
        return all;
    }
    // The safes of the fixture's user in the database, so that settings of them can be stored.
    QList<FilesafeTO> storedSafes(int count)
    {
        QList<FilesafeTO> safes;
        for (int n = 0; n < count; ++n) {
            const QString id = m_fixture->service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"),
                                                                        QStringLiteral("Team%1").arg(m_nextSafe++));
            FilesafeTO stored;
            // The record is read back from the service instead of being composed here, so the
            // database entry carries the service's own id and root folder id.
            stored.loadFromJsonObject(m_fixture->service().fileSafes().safeRecord(id));
            m_fixture->fileSafes()->addFileSafe(stored);
            safes << stored;
        }
        return safes;
    }
    void chooseFolder(int row, const QString &folder)
    {
        // Must exist before the slot runs, since it supplies the folder that the slot asks for.
        ScriptedPrompts prompts;
        prompts.folders << folder;
        // Calls the slot directly. The way from a mouse click to the prompt is covered by
        // unwritableFoldersAreRefused().
        m_view->folderCell(row)->on_changeFolder_clicked();
    }
    QString makeFolder(const QString &name, bool withFile = false) const
    {
        const QString path = root() + QLatin1Char('/') + name;
        // mkpath also succeeds when the folder exists, and it creates missing parents.
        QDir().mkpath(path);
        if (withFile) {
            QFile file(path + QStringLiteral("/kept.txt"));
            file.open(QIODevice::WriteOnly);
            file.write("kept");
        }
        return path;
    }
    QList<SyncSetting> settings() const { return m_fixture->syncSettings()->getSettings(); }
    void removeAllSettings() const
    {
        for (const SyncSetting &setting : m_fixture->syncSettings()->getSettings())
            m_fixture->syncSettings()->remove(setting, true);
    }
    NewFileSafeAvailableDialog *notice() const
    {
        // findChild gives null when the window has no such dialog, so the caller checks the result
        // first.
        return m_fixture->window()->findChild<NewFileSafeAvailableDialog *>();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        QVERIFY(m_fixture->logInToMainPage());
        // Without this a periodic refresh could run in the middle of a table test. The notice test
        // starts the timer again when it needs it.
        m_fixture->window()->refreshTimer()->stop();
        // A long interval keeps timed synchronisation out of the short tests.
        m_fixture->scheduler()->setSyncTimer(3600);
        // A precondition of the tests that tick encryption boxes. If it fails, QtTest runs none of
        // the test functions.
        QVERIFY(ClientConfig::instance()->isEncryptionEnabled());
    }

    void cleanupTestCase()
    {
        // The view goes first because it still refers to the fixture's objects.
        m_view.reset();
        m_fixture.reset();
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // Repeats what cleanup() does, because a cleanup that timed out returns before it removes
        // the settings.
        removeAllSettings();
    }

    void cleanup()
    {
        m_view.reset();
        // Settings are removed only once no synchronisation is using them. The macro keeps the
        // event loop running while it waits, so a running one can finish.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
        removeAllSettings();
    }

    void proposesNumberedFoldersSkippingThoseOnDisk()
    {
        build({safe(QStringLiteral("N")), safe(QStringLiteral("N")), safe(QStringLiteral("N"))});
        // The first of equal names stays bare and numbering starts at 2, although none of these
        // folders exists yet: a row also avoids the proposals of the rows before it.
        QCOMPARE(folders(), QStringList({"N", "N_2", "N_3"}));
        QCOMPARE(m_view->table()->columnCount(), 4);
        makeFolder(QStringLiteral("N"));
        build({safe(QStringLiteral("N")), safe(QStringLiteral("N")), safe(QStringLiteral("N"))});
        // With N on disk the first row moves to N_2, and the others follow to N_3 and N_4.
        QCOMPARE(folders(), QStringList({"N_2", "N_3", "N_4"}));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(QFileInfo(folderOf(row)).absolutePath(), root());
        // Characters that would lead elsewhere become "_".
        build({safe(QStringLiteral("a/b:c.d\\e"))});
        // The slash, colon, dot and backslash each turn into one underscore, so the result is a
        // single folder below the base and not a nested path.
        QCOMPARE(folders(), QStringList{QStringLiteral("a_b_c_d_e")});
    }

    void selectAllGoesTriStateAndSkipsExpiredRows()
    {
        // The expired safe sits in the middle, so skipping it must not end the pass over the rows.
        build({safe(QStringLiteral("A")), safe(QStringLiteral("Old"), true), safe(QStringLiteral("B"))});
        QCOMPARE(m_view->selectAllBox()->checkState(), Qt::Unchecked);
        QVERIFY(!m_view->enabledBox(1)->isEnabled());
        QVERIFY(!m_view->encryptedBox(1)->isEnabled());
        QVERIFY(!m_view->folderCell(1)->isEnabled());
        m_view->selectAll();
        QVERIFY(m_view->enabledBox(0)->isChecked());
        QVERIFY(!m_view->enabledBox(1)->isChecked());
        QVERIFY(m_view->enabledBox(2)->isChecked());
        // Row 1 is unticked, yet the box is fully checked: expired rows do not count towards its
        // state.
        QCOMPARE(m_view->selectAllBox()->checkState(), Qt::Checked);
        m_view->enabledBox(0)->click();
        // One of the two rows that can be ticked is left, hence the partial state; the next click
        // leaves none.
        QCOMPARE(m_view->selectAllBox()->checkState(), Qt::PartiallyChecked);
        m_view->enabledBox(2)->click();
        QCOMPARE(m_view->selectAllBox()->checkState(), Qt::Unchecked);
        m_view->selectAllBox()->click();
        QVERIFY(m_view->enabledBox(0)->isChecked());
        QVERIFY(m_view->enabledBox(2)->isChecked());
        QVERIFY(!m_view->enabledBox(1)->isChecked());

        // Unticking a row unticks its encryption; ticking encryption ticks the row.
        m_view->encryptedBox(0)->click();
        QVERIFY(m_view->encryptedBox(0)->isChecked());
        // Row 0 is ticked and encrypted here, so this one click has to clear both boxes. The next
        // click starts from an unticked row and tests the opposite direction.
        m_view->enabledBox(0)->click();
        QVERIFY(!m_view->encryptedBox(0)->isChecked());
        m_view->encryptedBox(0)->click();
        QVERIFY(m_view->enabledBox(0)->isChecked());
        // A new default folder keeps the ticks.
        m_view->setDefaultFolder(root() + QStringLiteral("/other"));
        QVERIFY(m_view->enabledBox(0)->isChecked());
        QVERIFY(m_view->encryptedBox(0)->isChecked());
        // The proposed folder moves below the new default folder, while the ticks stay.
        QCOMPARE(QFileInfo(folderOf(0)).absolutePath(), root() + QStringLiteral("/other"));
    }

    void rowRefusesHiddenDuplicateAndNestedFolders()
    {
        build({safe(QStringLiteral("A")), safe(QStringLiteral("B"))});
        RecordingBoxAnswerer boxes;
        // Boxes titled Info are answered with Yes, so the choice goes on to the check behind them.
        boxes.answers.insert(QStringLiteral("Info"), QStringLiteral("Yes"));
        const QString before = folderOf(0);
        chooseFolder(0, makeFolder(QStringLiteral(".hidden")));
        // This is merely the proposal of row 1. The test has not made it on disk and no setting is
        // stored, so the refusal comes from comparing the rows with each other.
        chooseFolder(0, folderOf(1));
        chooseFolder(0, folderOf(1) + QStringLiteral("/inside"));
        // Titles are compared in order, which ties the refusals to the order of the three choices.
        QCOMPARE(boxes.titles, QStringList({QStringLiteral("Warning"), QStringLiteral("Info"),
                                            QStringLiteral("Duplicate local folder"), QStringLiteral("Info"),
                                            QStringLiteral("Already synchronized folder")}));
        QCOMPARE(folderOf(0), before);
        QVERIFY(!m_view->enabledBox(0)->isChecked());

        // Forgets the earlier boxes, so that the check below sees only those of the accepted
        // choice.
        boxes.clear();
        const QString mine = makeFolder(QStringLiteral("Mine"));
        chooseFolder(0, mine);
        QVERIFY(boxes.titles.isEmpty());
        QCOMPARE(folderOf(0), mine);
        // Accepting a folder ticks the row by itself; the refused choices above left it unticked.
        QVERIFY(m_view->enabledBox(0)->isChecked());
        QCOMPARE(m_view->folderCell(0)->findChild<QLineEdit *>(QStringLiteral("folderPath"))->text(), mine);
    }

    // A row's folder and the default folder are refused when no file can be made in them, with the reason; what
    // the table held stays.
    void unwritableFoldersAreRefused()
    {
        UnwritableFolder folder;
        QVERIFY2(folder.isReady(), qPrintable(folder.errorString()));
        build({safe(QStringLiteral("A")), safe(QStringLiteral("B"))});
        const QString before = folderOf(0);
        RecordingBoxAnswerer boxes;
        ScriptedPrompts prompts;
        // One answer for each of the three clicks below, in order: the folder itself and a path
        // below it for the row, then the folder itself as the default.
        prompts.folders << folder.path() << folder.path() + QStringLiteral("/A") << folder.path();
        auto *rowButton = m_view->folderCell(0)->findChild<ClickableLabel *>(QStringLiteral("changeFolder"));
        auto *defaultButton = m_view->findChild<ClickableLabel *>(QStringLiteral("switchDefaultFolderButton"));
        QVERIFY(rowButton && defaultButton);
        // Real clicks are used here, so the connection from the label to the prompt is tested too.
        QTest::mouseClick(rowButton, Qt::LeftButton);
        QTest::mouseClick(rowButton, Qt::LeftButton);
        QTest::mouseClick(defaultButton, Qt::LeftButton);
        QCOMPARE(prompts.captions, QStringList({QStringLiteral("Select your local Kelvara desktop app folder"),
                                                QStringLiteral("Select your local Kelvara desktop app folder"),
                                                QStringLiteral("Select new Kelvara desktop app default folder")}));
        // Exactly three boxes, so each refusal is reported once and nothing else is asked.
        QCOMPARE(boxes.titles, QStringList(3, QStringLiteral("Folder not writable")));
        for (const QString &text : std::as_const(boxes.texts))
            QVERIFY2(text.contains(QStringLiteral("No files can be created in the selected folder:")),
                     qPrintable(text));
        QCOMPARE(folderOf(0), before);
        QVERIFY(!m_view->enabledBox(0)->isChecked());
        QCOMPARE(m_view->defaultFolder(), root());
    }

    void folderCellsShortenLongFolders()
    {
        LocalFolderView cell(50, m_fixture->syncSettings(), nullptr);
        auto *line = cell.findChild<QLineEdit *>(QStringLiteral("folderPath"));
        // The slash and 72 letters make 73 characters, the longest path that this test expects to
        // see whole.
        const QString shortPath = QLatin1Char('/') + QString(72, QLatin1Char('a'));
        cell.setPath(shortPath);
        QCOMPARE(line->text(), shortPath);
        // One character more, 1 + 36 + 37 = 74, is already shortened. The left 37 are the slash
        // and every a, the right 37 are every b, so a cut at any other place would show.
        const QString longPath = QLatin1Char('/') + QString(36, QLatin1Char('a')) + QString(37, QLatin1Char('b'));
        cell.setPath(longPath);
        QCOMPARE(line->text(), longPath.left(37) + QStringLiteral("...") + longPath.right(37));
        // Shortening concerns the display; path() still returns the full folder, which is what
        // settings must use.
        QCOMPARE(cell.path(), longPath);

        // A folder the user picks is shortened to the cell's own width.
        const QString picked = makeFolder(QString(60, QLatin1Char('c')));
        ScriptedPrompts prompts;
        prompts.folders << picked;
        cell.on_changeFolder_clicked();
        QCOMPARE(cell.path(), picked);
        QCOMPARE(line->text(), picked.left(25) + QStringLiteral("...") + picked.right(25));
    }

    void aNarrowCellCutsTheFolderInTheMiddle()
    {
        const QString name = QStringLiteral("Quarterly reports of the northern region");
        build({safe(name)});
        auto *line = m_view->folderCell(0)->findChild<QLineEdit *>(QStringLiteral("folderPath"));
        m_view->resize(1400, 200);
        // The text follows the width of the cell, which changes through the event loop after the
        // resize, so the comparison is retried.
        QTRY_COMPARE(line->text(), folderOf(0));
        m_view->resize(640, 200);
        // Cutting to the width uses the single ellipsis character, unlike the three full stops of
        // the shortening by length.
        QTRY_VERIFY(line->text().contains(QChar(0x2026)));
        // The beginning and the safe's own folder at the end both show; the whole folder stays in the tool tip.
        QVERIFY2(line->text().startsWith(QStringLiteral("/")), qPrintable(line->text()));
        QVERIFY2(line->text().endsWith(QStringLiteral("region")), qPrintable(line->text()));
        // The cut text has to fit the inside of the line, or the end of the folder would be
        // scrolled out of sight.
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
        QCOMPARE(m_view->folderCell(0)->path(), root() + QLatin1Char('/') + name);
        QVERIFY(line->toolTip().contains(QStringLiteral("Quarterly")));
    }

    void aChosenFolderWithEntriesCannotBeEncrypted()
    {
        build({safe(QStringLiteral("A"))});
        // The proposed folder does not exist yet, so encryption can be ticked at this point.
        m_view->encryptedBox(0)->click();
        QVERIFY(m_view->encryptedBox(0)->isChecked());
        chooseFolder(0, makeFolder(QStringLiteral("Full"), true));
        // A folder with an entry takes back a tick already set and disables the box, with the
        // reason in its tool tip.
        QVERIFY(!m_view->encryptedBox(0)->isChecked());
        QVERIFY(!m_view->encryptedBox(0)->isEnabled());
        QCOMPARE(m_view->encryptedBox(0)->toolTip(),
                 QStringLiteral("The folder you want to synchronise is not empty. To use local encryption please "
                                "choose an empty folder."));
        chooseFolder(0, makeFolder(QStringLiteral("Empty")));
        // The state belongs to the chosen folder and not to the row: an empty one makes encryption
        // available again and clears the reason.
        QVERIFY(m_view->encryptedBox(0)->isEnabled());
        QVERIFY(m_view->encryptedBox(0)->toolTip().isEmpty());
    }

    void namesAndPathsShowAsTyped()
    {
        // The two names differ on purpose: the label must show the display name, while the safe
        // name stays simple.
        build({safe(QStringLiteral("faq"), false, QStringLiteral("[FAQ](https://x) <b>bold</b>"))});
        auto *name = m_view->table()
                         ->cellWidget(0, AdvancedStorageLocationView::FileSafeColumn)
                         ->findChild<QLabel *>(QStringLiteral("spaceName"));
        // Qt labels guess the format by default and would render the bold part. Plain text keeps
        // the characters as they are.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), QStringLiteral("[FAQ](https://x) <b>bold</b>"));
        // The slash inside the closing tag splits this name into two nested folders, and mkpath
        // makes both.
        const QString odd = makeFolder(QStringLiteral("<i>odd</i>"));
        chooseFolder(0, odd);
        auto *line = m_view->folderCell(0)->findChild<QLineEdit *>(QStringLiteral("folderPath"));
        // Tool tips can be read as rich text, so the path has to arrive there with its angle
        // brackets escaped.
        QVERIFY2(line->toolTip().contains(QStringLiteral("&lt;i&gt;odd&lt;/i&gt;")), qPrintable(line->toolTip()));
    }

    void createsTheTickedSettingsAndStopsAtAFailedFolder()
    {
        QList<FilesafeTO> safes = storedSafes(3);
        build(safes);
        m_view->selectAll();
        // Only the first row is encrypted, which lets the test tell its stored setting from the
        // plain one.
        m_view->encryptedBox(0)->click();
        // A file where the third row's folder would go.
        QFile blocker(folderOf(2));
        // A directory cannot be made where a file of that name exists, so the third row fails
        // after two have succeeded.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        RecordingBoxAnswerer boxes;
        m_view->createSyncSettings(false);
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Info")});
        QVERIFY(boxes.texts.first().contains(QStringLiteral("Failed to create folder:")));
        QList<SyncSetting> stored = settings();
        // The failure does not undo the rows before it: two of three settings remain.
        QCOMPARE(stored.size(), 2);
        for (const SyncSetting &setting : stored) {
            // Passing false stores mode 1. The notice test shows mode 0 for settings saved from
            // the dialog.
            QCOMPARE(setting.mode(), 1);
            QCOMPARE(setting.remoteDir(), QStringLiteral("/"));
            QVERIFY(QFileInfo(setting.localDir()).isDir());
        }
        // The order in which the store returns settings is not relied on; the encrypted one is
        // found by its safe id.
        const SyncSetting first = stored.first().safeId() == safes.at(0).safeId ? stored.first() : stored.last();
        QCOMPARE(first.encryption(), 2);
        QCOMPARE(first.rootFolderId(), safes.at(0).rootFolderId);
    }

    void aStoredSettingAboveTheBaseFolderKeepsItsFolderToItself()
    {
        QList<FilesafeTO> safes = storedSafes(2);
        // The whole base folder is synchronised already.
        SyncSetting above;
        above.setSafeId(safes.at(0).safeId);
        above.setSafeName(safes.at(0).safeName);
        above.setDisplaySafeName(safes.at(0).safeName);
        above.setSafeType(safes.at(0).safeType);
        above.setRemoteDir(QStringLiteral("/"));
        // Every row proposes a folder directly below this one, so both rows would lie inside a
        // folder that is already synchronised.
        above.setLocalDir(root());
        above.setEncryption(0);
        QVERIFY(m_fixture->syncSettings()->add(above));
        build(safes);
        m_view->selectAll();
        RecordingBoxAnswerer boxes;
        m_view->createSyncSettings(true);
        // Two boxes, one for each row: the first refusal does not end the pass, unlike a folder
        // that cannot be made.
        QCOMPARE(boxes.titles, QStringList(2, QStringLiteral("Folder already used!")));
        QCOMPARE(settings().size(), 1);
        // The refusal comes before anything is created, so no empty folders are left behind.
        QVERIFY(!QFileInfo::exists(folderOf(0)));
        QVERIFY(!QFileInfo::exists(folderOf(1)));
    }

    void aRowWithoutAFolderIsSkipped()
    {
        QList<FilesafeTO> safes = storedSafes(1);
        makeFolder(safes.first().safeName);
        // Together with the bare name this occupies all 99 candidates, up to and including _99.
        for (int n = 2; n <= 99; ++n)
            makeFolder(QStringLiteral("%1_%2").arg(safes.first().safeName).arg(n));
        build(safes);
        // With no free number left the proposal is empty; the row gets no folder that is already
        // in use.
        QVERIFY(folderOf(0).isEmpty());
        m_view->selectAll();
        RecordingBoxAnswerer boxes;
        m_view->createSyncSettings(true);
        // Even with everything selected, a row with an empty path must not become a setting.
        QVERIFY(settings().isEmpty());
    }

    void noticeOffersANewSafeOnceAndSaveCreatesAutomaticSettingsUnderHome()
    {
        // The application's working folder is the home folder.
        const QString home = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root()));
        // Restores the working folder even when a failed check returns early. It must be held in a
        // variable, or it would run at once.
        auto restore = qScopeGuard([home] { QDir::setCurrent(home); });
        NewFileSafeAvailableDialog *dialog = notice();
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("New file safe"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("titleLabel"))->text(),
                 QStringLiteral("New team safe available"));
        // isHidden() looks at the label's own flag. isVisible() would be false for any child here,
        // because the dialog itself is not shown yet.
        QVERIFY(dialog->findChild<ClickableLabel *>(QStringLiteral("switchDefaultFolderButton"))->isHidden());
        // The name is relative, so it is resolved against the working folder, which is the test's
        // folder for now.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("defaultFolderValue"))->text(),
                 ClientConfig::instance()->localSyncDirName);

        m_fixture->window()->setRefreshIntervalMs(200);
        m_fixture->window()->refreshTimer()->start(200);
        // Added to the service alone, so the window can learn of the safe only through a refresh.
        m_fixture->service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Fresh"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 20000);
        AdvancedStorageLocationView *table = dialog->storageTable();
        // Safes stored by earlier tests are not listed, just the new one.
        QCOMPARE(table->rowCount(), 1);
        QVERIFY(!table->enabledBox(0)->isChecked());
        dialog->close();
        // Later refreshes no longer count it as new.
        const int requests = m_fixture->safeListRequests();
        // Waits for two further requests, so that the refresh before the second has had its chance
        // to bring the notice back.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->safeListRequests() >= requests + 2, 20000);
        QVERIFY(!dialog->isVisible());
        QVERIFY(settings().isEmpty());

        m_fixture->service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Second"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 20000);
        // Stopped before the row is ticked, so that no further refresh changes the table during
        // the clicks.
        m_fixture->window()->refreshTimer()->stop();
        // One row again: the safe that was offered and closed without saving is not listed a
        // second time.
        QCOMPARE(table->rowCount(), 1);
        table->enabledBox(0)->click();
        QTest::mouseClick(dialog->findChild<PushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        const QList<SyncSetting> stored = settings();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().safeName(), QStringLiteral("Second"));
        QCOMPARE(stored.first().mode(), 0);
        // cleanPath removes a trailing slash, so the comparison does not depend on how the folder
        // was stored.
        QCOMPARE(QDir::cleanPath(stored.first().localDir()),
                 root() + QLatin1Char('/') + ClientConfig::instance()->localSyncDirName + QStringLiteral("/Second"));
        QVERIFY(QFileInfo(stored.first().localDir()).isDir());
    }

    // Last: the credential store stays locked for the rest of this program.
    void aRefusedSettingIsReportedAndTheNextRowStillTried()
    {
        QList<FilesafeTO> safes = storedSafes(2);
        build(safes);
        m_view->selectAll();
        m_view->encryptedBox(0)->click();
        // Comes after the rows are built and ticked, so that only the creation of the settings
        // meets the locked store.
        QVERIFY(refuseCredentialStore());
        RecordingBoxAnswerer boxes;
        m_view->createSyncSettings(true);
        // Two boxes although only the first row is encrypted: the plain row is refused and
        // reported as well.
        QCOMPARE(boxes.titles, QStringList(2, QStringLiteral("Error")));
        QVERIFY(boxes.texts.first().contains(QStringLiteral("Too many encrypted safes")));
        // A refused setting must leave no entry in the database, even though its folder stays on
        // disk.
        QVERIFY(settings().isEmpty());
        // Both rows were tried: their folders were made before the store refused them.
        QVERIFY(QFileInfo(folderOf(0)).isDir());
        QVERIFY(QFileInfo(folderOf(1)).isDir());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    // Runs before the fixture exists, since that is first built in initTestCase(), inside qExec.
    MainWindowFixture::prepareProcess();
    TestAdvancedStorageLocationView test;
    // qExec returns the number of failed tests, so the exit code is zero only when all have
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_advancedstoragelocationview.moc"
