// What the setup wizard's Finish writes, from a new user's first login against the fake service: the autostart
// entry, and the folders and sync settings of the ticked safes, which the first sync fills.
#include "../../UnwritableFolder.h"
#include "../filesync/AddSettingTestSupport.h"
#include "ClickableLabel.h"
#include "MessageBoxDialog.h"
#include "SetupWizardSteps.h"

#include <QTemporaryFile>

#include <functional>

// Drives the wizard to its Finish button and then compares what was left behind: the autostart
// entry, the safes' folders on disk and the stored sync settings. Each test logs in through
// openWizard, makes its choices on the live widgets, jumps to the last position with setPageId and
// clicks finishButton. All tests share one fixture, so what one leaves behind can reach the next:
// they clear the sync settings first or compare with a count taken before. Each then waits for
// page 1, where the main window takes over from the wizard.
class TestSetupWizardFinish : public QObject, protected SetupWizardSteps
{
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    void cleanupTestCase() { m_fixture.reset(); }
    // Qt Test calls this after every test function and every data row, also after a failed one.
    void cleanup() { resetConfiguration(); }

    // Finish on the last page writes or removes the autostart entry; without page 7 it leaves it alone.
    void finishSetsTheStartAtLogin_data()
    {
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<bool>("entryBefore");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("entryAfter");
        // In every row the tick is the opposite of the entry before, so a write or removal that
        // should not happen shows up as a changed entry.
        QTest::newRow("ticked writes") << QList<int>{} << false << true << true;
        QTest::newRow("unticked removes") << QList<int>{} << true << false << false;
        QTest::newRow("without the last page, unticked keeps") << QList<int>{7} << true << false << true;
        QTest::newRow("without the last page, ticked does not write") << QList<int>{7} << false << true << false;
    }

    void finishSetsTheStartAtLogin()
    {
        QFETCH(QList<int>, disabled);
        QFETCH(bool, entryBefore);
        QFETCH(bool, ticked);
        QFETCH(bool, entryAfter);
        // The starting state is set in both directions, because the row before may have left an
        // entry behind.
        QVERIFY(entryBefore ? StartOnStartup::enable() : StartOnStartup::disable());
        QCOMPARE(autostartEntryExists(), entryBefore);
        // Read after the call above, so that whatever it stored belongs to the starting value.
        const QVariant settingBefore = autostartSetting();

        QVERIFY(openWizard(true, disabled));
        // With no safe ticked, Finish has no folder to make, and the count of settings taken next
        // must stay the same.
        untickAllSafes();
        const int settingsBefore = storedSettings();
        const int last = wizard()->sequence().size() - 1;
        // setPageId takes a position in the sequence counted from zero, not a page number: with
        // page 7 disabled six pages remain and the last position is 5.
        wizard()->setPageId(last);
        auto *autoStart = control<QCheckBox>("autoStartCheckBox");
        // The box has to be visible in the rows without page 7 too; there its tick must have no
        // effect.
        QVERIFY(autoStart->isVisible());
        autoStart->setChecked(ticked);
        LogCapture log;
        QSignalSpy finished(wizard(), &WizardView::wizardFinished);
        QTest::mouseClick(control<QPushButton>("finishButton"), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QVERIFY(logged(log, QStringLiteral("WizardView::finish")));
        QCOMPARE(autostartEntryExists(), entryAfter);
        QCOMPARE(StartOnStartup::isEnabled(), entryAfter);
        // A changed entry must be matched by the stored setting. An unchanged one is compared as
        // the whole QVariant, since toBool would make an unset value and a stored false look
        // alike.
        if (entryAfter != entryBefore)
            QCOMPARE(autostartSetting().toBool(), entryAfter);
        else
            QCOMPARE(autostartSetting(), settingBefore);
        QCOMPARE(storedSettings(), settingsBefore);
        // The main window takes over: the first sync starts, the wizard goes.
        QVERIFY(m_fixture->waitForPage(1));
        QVERIFY(logged(log, QStringLiteral("MultiSyncher::startWizardSync")));
        QTRY_VERIFY(!wizard());
    }

    // The folder page lists the user's safes, all ticked below the default folder; Finish makes a folder and a
    // sync setting for each ticked safe, and the first sync brings the safe's files into it.
    void finishCreatesTheTickedSafesFolders_data()
    {
        QTest::addColumn<bool>("autoSync");
        QTest::newRow("synchronised automatically") << true;
        QTest::newRow("synchronised by hand") << false;
    }

    void finishCreatesTheTickedSafesFolders()
    {
        QFETCH(bool, autoSync);
        // The function runs once for each data row, and the static counter gives each run its own
        // names: "Team 1" with "welcome-1.txt", then "Team 2" with "welcome-2.txt".
        static int round = 0;
        ++round;
        const QString teamName = QStringLiteral("Team %1").arg(round);
        m_fixture->service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"), teamName);
        const QString privateId =
            m_fixture->service().fileSafes().safesOf(QString::fromLatin1(MainWindowFixture::accountName)).first();
        const QString fileName = QStringLiteral("welcome-%1.txt").arg(round);
        m_fixture->service().fileSafes().addFile(privateId, QLatin1Char('/') + fileName, "first sync");
        forgetSyncSettings();

        QVERIFY(openWizard(false));
        AdvancedStorageLocationView *view = storageView();
        QVERIFY(view);
        QVERIFY(control<QWidget>("pathEditFrame")->isAncestorOf(view));
        QCOMPARE(view->defaultFolder(), m_fixture->dirUtil()->getSyncRootPath());
        // The loop below uses the row as an index into the stored safes, which holds only while
        // both have the same size.
        QCOMPARE(view->rowCount(), m_fixture->fileSafes()->getFileSafes().size());
        // -1 means not found; both rows must be found before they are used as indexes.
        int privateRow = -1;
        int teamRow = -1;
        for (int row = 0; row < view->rowCount(); ++row) {
            QVERIFY(view->enabledBox(row)->isChecked());
            const QString path = view->folderCell(row)->path();
            QVERIFY2(path.startsWith(view->defaultFolder()), qPrintable(path));
            // The rows follow the stored safes, ordered by name.
            const QString safe = m_fixture->fileSafes()->getFileSafes().at(row).safeName;
            if (safe == QLatin1String(MainWindowFixture::privateSafeName))
                privateRow = row;
            else if (safe == teamName)
                teamRow = row;
            else
                view->enabledBox(row)->setChecked(false);
        }
        QVERIFY(privateRow >= 0 && teamRow >= 0);
        view->enabledBox(teamRow)->setChecked(false);
        // Both paths are copied now, because the view goes away with the wizard after Finish.
        const QString privateFolder = view->folderCell(privateRow)->path();
        const QString teamFolder = view->folderCell(teamRow)->path();
        control<QCheckBox>("autoSyncCheckBox")->setChecked(autoSync);

        wizard()->setPageId(wizard()->sequence().size() - 1);
        QTest::mouseClick(control<QPushButton>("finishButton"), Qt::LeftButton);
        // Nothing waits here: the folder and its setting must exist by the time the click returns.
        QVERIFY(QFileInfo(privateFolder).isDir());
        QVERIFY(!QFileInfo::exists(teamFolder));
        const QList<SyncSetting> settings = m_fixture->syncSettings()->getSettings();
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings.first().safeId(), privateId);
        QCOMPARE(QDir::cleanPath(settings.first().localDir()), QDir::cleanPath(privateFolder));
        // Mode 0 is stored for the ticked automatic box, 1 for synchronising by hand.
        QCOMPARE(settings.first().mode(), autoSync ? 0 : 1);
        QVERIFY(!settings.first().isEncrypted());
        QVERIFY(m_fixture->waitForPage(1));
        QTRY_VERIFY(!wizard());
        if (autoSync) {
            QFile file(privateFolder + QLatin1Char('/') + fileName);
            QTRY_VERIFY_WITH_TIMEOUT(file.exists(), 30000);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("first sync"));
        }
        // Waits until no sync is running, so that none reaches into the clean-up or the next row.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
    }

    // A folder that cannot be made is told in a box; while it is open, Finish, Back and the start-at-login box
    // are held, and the wizard still ends once it is closed.
    void aFolderThatCannotBeMadeHoldsTheButtonsWhileItIsTold()
    {
        forgetSyncSettings();
        QVERIFY(openWizard(false));
        // A path below a regular file can never become a folder, whatever rights the user has. The
        // file must be opened to exist on disk and have a name.
        QTemporaryFile aFile;
        QVERIFY(aFile.open());
        AdvancedStorageLocationView *view = storageView();
        QVERIFY(view->rowCount() > 0);
        untickAllSafes();
        view->enabledBox(0)->setChecked(true);
        view->folderCell(0)->setPath(aFile.fileName() + QStringLiteral("/below a file"));
        wizard()->setPageId(wizard()->sequence().size() - 1);

        // Looks at the wizard while the box is up, then closes it.
        class Witness : public IMessageBoxAnswerer
        {
        public:
            std::function<void(const MessageBoxDialog &)> look;
            QString answer(const MessageBoxDialog &box) override
            {
                look(box);
                return QString();
            }
        } witness;
        // Gets three entries for each box, so the comparison with exactly three also proves that
        // only one box came up.
        QList<bool> heldWhileTold;
        QString told;
        witness.look = [&](const MessageBoxDialog &box) {
            for (const char *name : {"finishButton", "backButton", "autoStartCheckBox"})
                heldWhileTold << !control<QWidget>(name)->isEnabled();
            for (const QLabel *label : box.findChildren<QLabel *>())
                told += label->text();
        };
        // The witness is a local object, so it has to be taken out before the function returns. No
        // check stands between setting and clearing it, because a failing one would return early
        // and leave a dangling pointer.
        MessageBoxDialog::setAnswerer(&witness);
        QSignalSpy finished(wizard(), &WizardView::wizardFinished);
        QTest::mouseClick(control<QPushButton>("finishButton"), Qt::LeftButton);
        MessageBoxDialog::setAnswerer(nullptr);
        QCOMPARE(heldWhileTold, QList<bool>({true, true, true}));
        QVERIFY2(told.contains(QLatin1String("below a file")), qPrintable(told));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(storedSettings(), 0);
        QVERIFY(m_fixture->waitForPage(1));
    }

    // On the folder page a safe's folder and the default folder are refused where no file can be made, with the
    // reason; the rows keep their folders, and Finish makes the folders proposed before.
    void theFolderPageRefusesAnUnwritableFolder()
    {
        forgetSyncSettings();
        UnwritableFolder folder;
        QVERIFY2(folder.isReady(), qPrintable(folder.errorString()));
        QVERIFY(openWizard(false));
        // Looks up the position of page 4, which depends on the pages before it: without
        // encryption page 3 is missing and the position is 2.
        wizard()->setPageId(int(wizard()->sequence().indexOf(4)));
        AdvancedStorageLocationView *view = storageView();
        QVERIFY(view && view->isVisible() && view->rowCount() > 0);
        untickAllSafes();
        const QString before = view->folderCell(0)->path();
        const QString defaultBefore = view->defaultFolder();
        RecordingBoxAnswerer boxes;
        ScriptedPrompts prompts;
        // One answer for each of the two clicks below, the safe's own folder and the default
        // folder.
        prompts.folders << folder.path() << folder.path();
        QTest::mouseClick(view->folderCell(0)->findChild<ClickableLabel *>(QStringLiteral("changeFolder")),
                          Qt::LeftButton);
        QTest::mouseClick(view->findChild<ClickableLabel *>(QStringLiteral("switchDefaultFolderButton")),
                          Qt::LeftButton);
        // Two equal titles: each refusal brings exactly one box.
        QCOMPARE(boxes.titles, QStringList(2, QStringLiteral("Folder not writable")));
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("No files can be created in the selected folder:")),
                 qPrintable(boxes.texts.first()));
        QCOMPARE(view->folderCell(0)->path(), before);
        // The refused choice must not tick the row either.
        QVERIFY(!view->enabledBox(0)->isChecked());
        QCOMPARE(view->defaultFolder(), defaultBefore);

        view->enabledBox(0)->setChecked(true);
        wizard()->setPageId(int(wizard()->sequence().size()) - 1);
        QTest::mouseClick(control<QPushButton>("finishButton"), Qt::LeftButton);
        QVERIFY(m_fixture->waitForPage(1));
        QCOMPARE(storedSettings(), 1);
        QCOMPARE(QDir::cleanPath(m_fixture->syncSettings()->getSettings().first().localDir()), QDir::cleanPath(before));
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
    }

    // Without the folder page Finish makes no sync setting, though the hidden rows are ticked.
    void finishWithoutTheFolderPageCreatesNothing()
    {
        forgetSyncSettings();
        QVERIFY(openWizard(true, {4}));
        // A ticked row has to exist, otherwise finding no settings at the end would prove nothing
        // about the missing page.
        QVERIFY(storageView()->rowCount() > 0);
        QVERIFY(storageView()->enabledBox(0)->isChecked());
        wizard()->setPageId(wizard()->sequence().size() - 1);
        QTest::mouseClick(control<QPushButton>("finishButton"), Qt::LeftButton);
        QVERIFY(m_fixture->waitForPage(1));
        QCOMPARE(storedSettings(), 0);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestSetupWizardFinish test;
    // qExec returns the number of failed tests, which becomes the exit code, so zero means
    // success.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setupwizardfinish.moc"
