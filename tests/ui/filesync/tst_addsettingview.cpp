// The add-setting view in the real main window over the fake service, the real database and the keyring: the
// safe list, the remote folder tree with folder creation, the generated and chosen local folders, and Save.
#include "../../UnwritableFolder.h"
#include "AddSettingFileSafeView.h"
#include "AddSettingModel.h"
#include "AddSettingTestSupport.h"
#include "AddSettingView.h"
#include "AppConfig.h"
#include "ClientConfig.h"
#include "ComboBox.h"
#include "CounterDialog.h"
#include "DialogHelper.h"
#include "DirUtil.h"
#include "FakeFaults.h"
#include "FileSafeDao.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "PushButton.h"
#include "RemoteFolderDialog.h"
#include "SafeConversionFlag.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"
#include "UserCredUtil.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <memory>

// The tests share one logged-in fixture, and Qt Test runs them in the order of declaration. init()
// gives a test its own sync root, no settings, no planned faults and an empty request log. Folders
// added to the fake service stay for later tests, which is why the tests use different folder
// names, and safes added by a test are removed again by that test.
class TestAddSettingView : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase(), because the login to the main window is shared by the tests,
    // and released in cleanupTestCase().
    std::unique_ptr<MainWindowFixture> m_fixture;
    // Replaced in init(); assigning the new folder deletes the previous one together with what a
    // test put there.
    std::unique_ptr<QTemporaryDir> m_root;
    // A QPointer becomes null when the view is destroyed elsewhere, so cleanup() can delete it
    // without knowing whether the test has already done so.
    QPointer<AddSettingView> m_view;
    // The service's id of Team.Docs, which the stored settings are compared with.
    QString m_teamSafe;
    QString m_expiredSafe;

    FakeFileSafes &fake() { return m_fixture->service().fileSafes(); }
    QString privateSafeId() const { return m_fixture->privateSafe().safeId; }
    // Finds a child of the current view by its object name. It gives null for an unknown name or
    // another type, and the callers use the result directly, so a view must be open and the names
    // must match those of the form.
    template <typename T> T *part(const char *name) const { return m_view->findChild<T *>(QLatin1String(name)); }
    QTableWidget *table() const { return part<QTableWidget>("tableWidget"); }
    int page() const { return part<QStackedWidget>("stackedWidget")->currentIndex(); }
    // The sync root of this test: a fresh folder, so that generated names are known.
    QString root() const { return m_root->path(); }
    static void setSyncRoot(const QString &path)
    {
        // The generated local folders are built below this entry, so it has to be set before a
        // view or a model works out its folder.
        ClientConfig::instance()->appConfig()->setValue(QStringLiteral("app/default_folder_name"), path, true);
    }

    // Opens a new view with the main window as its parent and waits until the safe list is in,
    // which shows by the hidden loading frame. False means that 20 seconds passed without it.
    bool openView()
    {
        m_view = new AddSettingView(
            m_fixture->dirUtil(), m_fixture->fileSafes(), m_fixture->filesafeRI(), m_fixture->syncSettings(),
            m_fixture->window(), Qt::Sheet | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        m_view->show();
        return QTest::qWaitFor([this] { return part<QFrame>("loadingFrame")->isHidden(); }, 20000);
    }
    // Compares with the name stored under UserRole + 3, not with the text on the row: the expired
    // safe is found as "Old" although its label reads "Old (expired)". Gives -1 if no row matches.
    int rowOf(const QString &safeName) const
    {
        for (int row = 0; row < table()->rowCount(); ++row) {
            if (table()->item(row, 0)->data(Qt::UserRole + 3).toString() == safeName)
                return row;
        }
        return -1;
    }
    // The visible row is a widget laid over the cell; its enabled state and its label are read
    // from here.
    AddSettingFileSafeView *rowView(int row) const
    {
        return qobject_cast<AddSettingFileSafeView *>(table()->indexWidget(table()->model()->index(row, 0)));
    }
    // Setting the current index does not emit clicked, so the slot is called directly. This also
    // works for a disabled row, where a simulated mouse click would do nothing.
    void clickRow(int row)
    {
        const QModelIndex index = table()->model()->index(row, 0);
        table()->setCurrentIndex(index);
        m_view->on_tableWidget_clicked(index);
    }
    // Chooses the safe and goes on to the folders page.
    bool toFoldersPage(const QString &safeName)
    {
        const int row = rowOf(safeName);
        if (row < 0)
            return false;
        clickRow(row);
        // A disabled Next means that the row gave no usable safe, as with an expired one. Clicking
        // it would have no effect.
        if (!part<PushButton>("nextButton")->isEnabled())
            return false;
        QTest::mouseClick(part<PushButton>("nextButton"), Qt::LeftButton);
        return page() == AddSettingView::SelectFoldersPage;
    }
    void clickNext() { QTest::mouseClick(part<PushButton>("nextButton"), Qt::LeftButton); }
    void clickSave() { QTest::mouseClick(part<PushButton>("saveButton"), Qt::LeftButton); }
    QString localFolderText() const { return part<QLineEdit>("localFolderLineEdit")->text(); }
    QList<SyncSetting> settings() const { return m_fixture->syncSettings()->getSettings(); }
    // Lists the tree depth first, a parent before its children, with one slash put before each
    // row's text. The root row itself reads "/", so it comes out as "//", its child A as "///A"
    // and the folder B in it as "///A/B"; the tests look for paths in that form.
    static QStringList treeRows(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex(),
                                const QString &prefix = QString())
    {
        QStringList rows;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const QString path = prefix + QLatin1Char('/') + index.data().toString();
            rows << path;
            rows << treeRows(model, index, path);
        }
        return rows;
    }
    // Walks down from the root row by the names given; an empty list gives the root itself. A name
    // that is not found leaves an invalid index, and the result then no longer points to a folder.
    QModelIndex treeIndex(QTreeView *tree, const QStringList &names) const
    {
        QModelIndex index = tree->model()->index(0, 0);
        for (const QString &name : names) {
            QModelIndex found;
            for (int row = 0; row < tree->model()->rowCount(index); ++row) {
                if (tree->model()->index(row, 0, index).data().toString() == name)
                    found = tree->model()->index(row, 0, index);
            }
            index = found;
        }
        return index;
    }
    // Covers the requests received since the log was last cleared, so a test that expects an
    // absolute number clears the log first or takes the difference.
    QList<ReceivedRequest> requestsOn(const QByteArray &method, const QString &pathEnd) const
    {
        QList<ReceivedRequest> found;
        for (const ReceivedRequest &request : m_fixture->service().receivedRequests()) {
            if (request.method == method && request.path.endsWith(pathEnd))
                found << request;
        }
        return found;
    }
    // Saves the view from the folders page on, with automatic synchronisation and encryption as given.
    void saveFromFoldersPage(bool autoSync, bool encrypted)
    {
        clickNext();
        part<QCheckBox>("autoSyncCheckBox")->setChecked(autoSync);
        // The encryption page is there when the client has encryption enabled. Otherwise Save is
        // reached on the page before it, and the argument encrypted has no effect.
        if (ClientConfig::instance()->isEncryptionEnabled()) {
            clickNext();
            part<QCheckBox>("encryptionCheckBox")->setChecked(encrypted);
        }
        clickSave();
    }
    // Chooses the folder at path in the remote folder dialog, which the "Select Specific Folder" entry opens.
    bool chooseRemoteFolder(const QStringList &names)
    {
        // QComboBox signals a change of index, so the box has to stand on entry 0 before this for
        // the dialog to open.
        part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(1);
        if (!QTest::qWaitFor([this] { return m_view->remoteFolderDialog() != nullptr; }, 20000))
            return false;
        RemoteFolderDialog *dialog = m_view->remoteFolderDialog();
        auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        tree->setCurrentIndex(treeIndex(tree, names));
        QTest::mouseClick(dialog->findChild<PushButton *>(QStringLiteral("selectButton")), Qt::LeftButton);
        // True once the dialog is gone; by then the view can be asked for the chosen folder.
        return QTest::qWaitFor([this] { return m_view->remoteFolderDialog() == nullptr; }, 20000);
    }
    // Makes a folder below this test's root. With a file in it the folder counts as not empty,
    // which is what brings up the box about an existing folder; the file is closed, and so written
    // out, when it goes out of scope.
    QString makeFolder(const QString &name, bool withFile = false) const
    {
        const QString path = root() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        if (withFile) {
            QFile file(path + QStringLiteral("/hello.txt"));
            file.open(QIODevice::WriteOnly);
            file.write("hello");
        }
        return path;
    }
    // Removes what getSettings() lists, which are the settings of the logged-in account. The row
    // that one test stores for another account stays, but its path lies in that test's own
    // temporary root and so does not overlap the later ones.
    void removeAllSettings() const
    {
        for (const SyncSetting &setting : m_fixture->syncSettings()->getSettings())
            m_fixture->syncSettings()->remove(setting, true);
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        // Both safes are put on the service before the login. With the private safe they make up
        // the three rows that the first test expects.
        m_teamSafe = fake().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Team.Docs"));
        m_expiredSafe = fake().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Old"),
                                       QJsonObject{{"expiry_date", "2020-01-01 00:00:00"}});
        QVERIFY(m_fixture->logInToMainPage());
        // A refresh or a sync started by a timer would add requests of its own and upset the tests
        // that count them.
        m_fixture->window()->refreshTimer()->stop();
        m_fixture->scheduler()->setSyncTimer(3600);
    }

    void cleanupTestCase()
    {
        // init() pointed this entry at a temporary folder that is about to vanish, so it is set
        // back to an empty value.
        ClientConfig::instance()->appConfig()->setValue(QStringLiteral("app/default_folder_name"), QVariant(), true);
        m_fixture.reset();
    }

    // The root is made first because setSyncRoot() reads it. Settings are removed here as well as
    // in cleanup(), since a timeout there returns before its own removal.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        setSyncRoot(root());
        removeAllSettings();
        m_fixture->service().faults().clear();
        m_fixture->service().clearReceivedRequests();
    }

    void cleanup()
    {
        // The view goes first, then a running sync is waited for, and after that the settings are
        // removed, so that no sync is still working on a setting while it is deleted.
        delete m_view.data();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
        removeAllSettings();
    }

    // The expected order is worked out from the fake's own records by sorting with FilesafeTO's
    // comparison. The expired safe must be listed but not lead on: neither a click nor a double
    // click on it may enable Next or change the page.
    void listsTheSafesInTheServicesOrderWithTheExpiredOneDisabled()
    {
        const int before = m_fixture->safeListRequests();
        QVERIFY(openView());
        QCOMPARE(m_fixture->safeListRequests(), before + 1);
        // The order in which the client reads the service's list: private safe, then team safes by name.
        QList<FilesafeTO> listed;
        for (const QString &id : fake().safesOf(QLatin1String(MainWindowFixture::accountName))) {
            FilesafeTO safe;
            QVERIFY(safe.loadFromJsonObject(fake().safeRecord(id)));
            listed << safe;
        }
        std::sort(listed.begin(), listed.end());
        QStringList expected;
        for (const FilesafeTO &safe : listed)
            expected << safe.safeName;
        // Private, Old and Team.Docs. The number also shows that the list holds just the safes of
        // initTestCase().
        QCOMPARE(expected.size(), 3);
        QStringList shown;
        for (int row = 0; row < table()->rowCount(); ++row)
            shown << table()->item(row, 0)->data(Qt::UserRole + 3).toString();
        QCOMPARE(shown, expected);
        QCOMPARE(page(), int(AddSettingView::SelectSpacePage));
        QVERIFY(!part<PushButton>("nextButton")->isEnabled());
        QVERIFY(part<PushButton>("backButton")->isHidden());
        QVERIFY(part<PushButton>("saveButton")->isHidden());

        const int old = rowOf(QStringLiteral("Old"));
        QVERIFY(old >= 0);
        QVERIFY(!rowView(old)->isEnabled());
        QCOMPARE(rowView(old)->findChild<QLabel *>(QStringLiteral("fileSafeName"))->text(),
                 QStringLiteral("Old (expired)"));
        QVERIFY(rowView(rowOf(QStringLiteral("Team.Docs")))->isEnabled());
        clickRow(old);
        QVERIFY(!part<PushButton>("nextButton")->isEnabled());
        // A double click on a row is handled by a slot of its own, so it needs its own check that
        // the expired safe keeps the first page.
        m_view->on_tableWidget_doubleClicked(table()->model()->index(old, 0));
        QCOMPARE(page(), int(AddSettingView::SelectSpacePage));

        // A click on a row's picture chooses the safe, as on the cell itself.
        QTest::mouseClick(rowView(rowOf(QStringLiteral("Team.Docs"))), Qt::LeftButton);
        QCOMPARE(m_view->model().safeName(), QStringLiteral("Team.Docs"));
        QVERIFY(part<PushButton>("nextButton")->isEnabled());
        QVERIFY(toFoldersPage(QStringLiteral("Team.Docs")));
        QCOMPARE(part<QLabel>("spaceLabel")->text(), QStringLiteral("Team.Docs"));
        QVERIFY(!part<QFrame>("topFrame")->isHidden());
    }

    // The name holds HTML, square brackets and slashes. It has to appear unchanged in the labels,
    // and it must not open subfolders in the generated local path.
    void safeNamesShowAsTyped()
    {
        const QString name = QStringLiteral("<b>Bold</b> [FAQ](https://x)");
        const QString odd = fake().addSafe(QStringLiteral("TEAMSAFE"), name);
        // The guard drops the safe even when a check below returns early, so that later tests do
        // not find it in the list.
        auto dropSafe = qScopeGuard([this, odd] { fake().removeSafe(odd); });
        QVERIFY(openView());
        const int row = rowOf(name);
        QVERIFY(row >= 0);
        auto *rowLabel = rowView(row)->findChild<QLabel *>(QStringLiteral("fileSafeName"));
        // Without PlainText, a QLabel detects the tags by itself and would show the word in bold
        // instead of the name as typed.
        QCOMPARE(rowLabel->textFormat(), Qt::PlainText);
        QCOMPARE(rowLabel->text(), name);
        QVERIFY(toFoldersPage(name));
        QCOMPARE(part<QLabel>("spaceLabel")->textFormat(), Qt::PlainText);
        QCOMPARE(part<QLabel>("spaceLabel")->text(), name);
        // The generated folder keeps the name inside the sync root.
        QCOMPARE(QFileInfo(QDir::fromNativeSeparators(localFolderText())).absolutePath(), root());
        // A tooltip also renders text that looks like HTML, so there the tags have to be escaped.
        QVERIFY(part<QLineEdit>("localFolderLineEdit")->toolTip().contains(QStringLiteral("&lt;b&gt;")));
    }

    // While a safe conversion is marked active, the window does not start a refresh and the view
    // fills its table from the database in its constructor. openView() is not used, because the
    // check that the frame is hidden must come before an event loop runs.
    void fillsFromTheDatabaseWhenTheWindowRefusesARefresh()
    {
        markSafeConversionActive();
        const int before = m_fixture->safeListRequests();
        m_view = new AddSettingView(m_fixture->dirUtil(), m_fixture->fileSafes(), m_fixture->filesafeRI(),
                                    m_fixture->syncSettings(), m_fixture->window(), Qt::Sheet);
        // The flag is needed just for the construction. It is cleared before the first check, so
        // that a failing check cannot leave it set for later tests.
        markSafeConversionInactive();
        // Filled at once, without a request.
        QVERIFY(part<QFrame>("loadingFrame")->isHidden());
        QStringList stored;
        for (const FilesafeTO &safe : m_fixture->fileSafes()->getFileSafes())
            stored << safe.safeName;
        QStringList shown;
        for (int row = 0; row < table()->rowCount(); ++row)
            shown << table()->item(row, 0)->data(Qt::UserRole + 3).toString();
        QCOMPARE(shown, stored);
        // An unchanged count shows that the rows came from the database and not from a new list of
        // the service.
        QCOMPARE(m_fixture->safeListRequests(), before);
    }

    void specificFolderShowsTheTreeAndCreatesFoldersBelowTheCurrentOne()
    {
        // Both ids are needed later: a as the destination of the new folder, b as the root folder
        // of the saved setting.
        const QString a = fake().addFolder(privateSafeId(), QStringLiteral("/A"));
        const QString b = fake().addFolder(privateSafeId(), QStringLiteral("/A/B"));
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        QVERIFY(!part<QWidget>("remoteFolderButton")->isEnabled());
        // Opening the view has already caused requests; after this the log holds those of the
        // folder tree alone.
        m_fixture->service().clearReceivedRequests();
        part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->remoteFolderDialog() != nullptr, 20000);
        const QList<ReceivedRequest> listings = requestsOn("GET", QStringLiteral("/info/") + privateSafeId());
        // A single listing has to bring the nested folders as well: the tree below contains B
        // inside A although no second request was sent.
        QCOMPARE(listings.size(), 1);
        QCOMPARE(listings.first().query.queryItemValue(QStringLiteral("depth")), QStringLiteral("0"));
        QCOMPARE(listings.first().query.queryItemValue(QStringLiteral("type")), QStringLiteral("d"));
        QCOMPARE(QUrl::fromPercentEncoding(listings.first().header("X-Object-Path")), QStringLiteral("/"));
        // The view is disabled while it waits for the listing, so it has to be usable again once
        // the tree is open.
        QVERIFY(m_view->isEnabled());

        RemoteFolderDialog *dialog = m_view->remoteFolderDialog();
        auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("/"));
        QVERIFY(tree->isExpanded(tree->currentIndex()));
        QVERIFY(treeRows(tree->model()).contains(QStringLiteral("///A/B")));

        ScriptedPrompts prompts;
        // Spaces, an ampersand, a hash, an umlaut and a percent sign have to survive an HTTP
        // header. The name is sent percent-encoded, beginning "Plan%20%26%20Ziele", and must
        // arrive on the service as it was typed.
        const QString name = QStringLiteral("Plan & Ziele #1 ä%");
        prompts.names << name;
        tree->setCurrentIndex(treeIndex(tree, {QStringLiteral("A")}));
        QTest::mouseClick(dialog->findChild<PushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
        // After a folder is created the dialog reads the list again, so the second GET shows that
        // the creation was answered.
        QTRY_VERIFY_WITH_TIMEOUT(requestsOn("GET", QStringLiteral("/info/") + privateSafeId()).size() == 2, 20000);
        // The request has reached the service at this point, but its answer may still be on the
        // way; the tree is complete when the dialog is enabled and no longer busy.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isEnabled() && !dialog->isBusy(), 20000);
        const QList<ReceivedRequest> creations = requestsOn("POST", QStringLiteral("/folder"));
        QCOMPARE(creations.size(), 1);
        // The parent folder is named by its id, not by its path.
        QCOMPARE(QString::fromUtf8(creations.first().header("X-Destination")), a);
        QCOMPARE(creations.first().header("X-Foldername"), QUrl::toPercentEncoding(name));
        QVERIFY(fake().objectAt(privateSafeId(), QStringLiteral("/A/") + name));
        QVERIFY(treeRows(tree->model()).contains(QStringLiteral("///A/") + name));
        // The reload puts the selection back to the root, which is why A is selected anew before
        // the next folder creation.
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("/"));

        // The same name again: the service refuses it.
        prompts.names << name;
        tree->setCurrentIndex(treeIndex(tree, {QStringLiteral("A")}));
        QTest::mouseClick(dialog->findChild<PushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(visibleBox(QStringLiteral("Folder creation")) != nullptr, 20000);
        QVERIFY(RecordingBoxAnswerer::textOf(*visibleBox(QStringLiteral("Folder creation")))
                    .contains(QStringLiteral("The folder could not be created.")));
        visibleBox(QStringLiteral("Folder creation"))->close();
        QVERIFY(dialog->isEnabled());
        // A cancelled prompt sends nothing.
        const int posts = requestsOn("POST", QStringLiteral("/folder")).size();
        QTest::mouseClick(dialog->findChild<PushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
        // The scripted names are used up by now, so the prompt comes back without one. No request
        // may follow.
        QCOMPARE(requestsOn("POST", QStringLiteral("/folder")).size(), posts);

        // Cancel chooses nothing; back to the whole safe empties the folder.
        QTest::mouseClick(dialog->findChild<PushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(m_view->remoteFolderDialog() == nullptr);
        QVERIFY(part<QLineEdit>("remoteFolderLineEdit")->text().isEmpty());
        // The combo box still asks for a specific folder and none is chosen, so the page is
        // incomplete until entry 0 is set again.
        QVERIFY(!part<PushButton>("nextButton")->isEnabled());
        part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(0);
        QVERIFY(!part<QWidget>("remoteFolderButton")->isEnabled());
        QCOMPARE(m_view->model().remoteFolder(), QStringLiteral("/"));
        QVERIFY(part<PushButton>("nextButton")->isEnabled());

        part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->remoteFolderDialog() != nullptr, 20000);
        // The first dialog is gone, so both pointers have to be fetched again before they are
        // used.
        dialog = m_view->remoteFolderDialog();
        tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        tree->setCurrentIndex(treeIndex(tree, {QStringLiteral("A"), QStringLiteral("B")}));
        QTest::mouseClick(dialog->findChild<PushButton *>(QStringLiteral("selectButton")), Qt::LeftButton);
        QTRY_VERIFY(m_view->remoteFolderDialog() == nullptr);
        QCOMPARE(part<QLineEdit>("remoteFolderLineEdit")->text(), QStringLiteral("/A/B"));
        QCOMPARE(m_view->model().remoteFolder(), QStringLiteral("/A/B"));
        QCOMPARE(m_view->model().rootFolderId(), b);
        // The generated name joins the safe's name and the parts of the remote path with
        // underscores: Private and /A/B give Private_A_B.
        QCOMPARE(QDir::fromNativeSeparators(localFolderText()), root() + QStringLiteral("/Private_A_B"));
        QVERIFY(part<PushButton>("nextButton")->isEnabled());

        // Saved, the setting holds the folder and its id.
        RecordingBoxAnswerer boxes;
        // The generated folder does not exist yet, so Save asks in a box titled "Info" whether to
        // create it. The answers are kept by box title and name the button to press.
        boxes.answers.insert(QStringLiteral("Info"), QStringLiteral("Yes"));
        saveFromFoldersPage(false, false);
        const QList<SyncSetting> stored = settings();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().remoteDir(), QStringLiteral("/A/B"));
        QCOMPARE(stored.first().rootFolderId(), b);
        // Mode 1 is what a setting without automatic synchronisation gets; with it the mode is 0,
        // as anAutomaticSettingSyncsAtOnce() checks.
        QCOMPARE(stored.first().mode(), 1);
    }

    // Back to the first page and another safe: the folder, the existing local folder and the lock on encryption
    // chosen for the first safe are gone, and Save stores the new safe's root.
    void anotherSafeStartsFromItsRoot()
    {
        const QString docs = fake().addFolder(privateSafeId(), QStringLiteral("/Docs"));
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        QVERIFY(chooseRemoteFolder({QStringLiteral("Docs")}));
        // Shows that the first safe's folder id really was in the model, so that its absence after
        // the change of safe means something.
        QCOMPARE(m_view->model().rootFolderId(), docs);
        ScriptedPrompts prompts;
        const QString full = makeFolder(QStringLiteral("Full"), true);
        prompts.folders << full;
        m_view->on_localFolderButton_clicked();
        MessageBoxDialog *box = visibleBox(QStringLiteral("Warning: Local folder already exists"));
        QVERIFY(box);
        box->buttonByText(QStringLiteral("Use existing"))->click();
        auto *encryption = part<QCheckBox>("encryptionCheckBox");
        // The click's result is handled after the box has closed, hence the wait instead of a
        // direct check.
        QTRY_VERIFY(!encryption->isEnabled());

        QTest::mouseClick(part<PushButton>("backButton"), Qt::LeftButton);
        QCOMPARE(page(), int(AddSettingView::SelectSpacePage));
        QVERIFY(toFoldersPage(QStringLiteral("Team.Docs")));
        QCOMPARE(part<ComboBox>("remoteFolderComboBox")->currentIndex(), 0);
        QVERIFY(part<QLineEdit>("remoteFolderLineEdit")->text().isEmpty());
        QVERIFY(!part<QLineEdit>("remoteFolderLineEdit")->isEnabled());
        QVERIFY(!part<QWidget>("remoteFolderButton")->isEnabled());
        QCOMPARE(m_view->model().remoteFolder(), QStringLiteral("/"));
        // The dot of the safe's name becomes an underscore in the generated folder, so Team.Docs
        // gives Team_Docs.
        QCOMPARE(QDir::fromNativeSeparators(localFolderText()), root() + QStringLiteral("/Team_Docs"));
        QVERIFY(encryption->isEnabled());
        QVERIFY(encryption->toolTip().isEmpty());

        // The generated folder is missing: asked for as for any new folder, not created without asking.
        RecordingBoxAnswerer boxes;
        boxes.answers.insert(QStringLiteral("Info"), QStringLiteral("Yes"));
        saveFromFoldersPage(false, false);
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Info")});
        const QList<SyncSetting> stored = settings();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().safeId(), m_teamSafe);
        QCOMPARE(stored.first().remoteDir(), QStringLiteral("/"));
        // The id must be that of the new safe's root. The id of Docs would tie the setting to a
        // folder of the first safe.
        QCOMPARE(stored.first().rootFolderId(), fake().rootFolderId(m_teamSafe));
        // cleanPath() drops a trailing slash, so the comparison holds whether or not the stored
        // path ends in one.
        QCOMPARE(QDir::cleanPath(stored.first().localDir()), root() + QStringLiteral("/Team_Docs"));
    }

    // A folder chosen and then the whole safe again: the safe's root is stored, not the folder's id.
    void theWholeSafeAgainStoresTheSafesRoot()
    {
        fake().addFolder(privateSafeId(), QStringLiteral("/Plans"));
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        QVERIFY(chooseRemoteFolder({QStringLiteral("Plans")}));
        // Going back to entry 0 has to reset both the path and the folder id; the path shows at
        // once in the model, the id is checked in the stored setting.
        part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(0);
        QCOMPARE(m_view->model().remoteFolder(), QStringLiteral("/"));
        RecordingBoxAnswerer boxes;
        boxes.answers.insert(QStringLiteral("Info"), QStringLiteral("Yes"));
        saveFromFoldersPage(false, false);
        const QList<SyncSetting> stored = settings();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().remoteDir(), QStringLiteral("/"));
        QCOMPARE(stored.first().rootFolderId(), fake().rootFolderId(privateSafeId()));
    }

    void failedFolderListsTellOnlyOfTheSafeThatIsNotReady()
    {
        const QString gone = fake().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Gone"));
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Gone")));
        // The safe is removed after the folders page has been reached, so the client still offers
        // it while the service refuses its folder list.
        fake().removeSafe(gone);
        part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(visibleBox(QStringLiteral("Warning")) != nullptr, 20000);
        QVERIFY(RecordingBoxAnswerer::textOf(*visibleBox(QStringLiteral("Warning")))
                    .contains(QStringLiteral("Please wait until the synchronisation of the data is completed")));
        visibleBox(QStringLiteral("Warning"))->close();
        QVERIFY(m_view->isEnabled());
        QVERIFY(!part<PushButton>("nextButton")->isEnabled());

        // A server error (code 11) shows nothing.
        part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(0);
        QTest::mouseClick(part<PushButton>("backButton"), Qt::LeftButton);
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        // The service answers the next folder list with status 500, which has to pass without a
        // box, unlike the missing safe above.
        m_fixture->service().faults().plan(FakeRequestKind::ObjectList, 1, FakeFault::httpStatus(500));
        // The log is not cleared in this test, so the new request is recognised by the count going
        // up by one.
        const int lists = requestsOn("GET", QStringLiteral("/info/") + privateSafeId()).size();
        part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(requestsOn("GET", QStringLiteral("/info/") + privateSafeId()).size() == lists + 1,
                                 20000);
        // The view is enabled again once the failed answer has been handled. The further 200 ms
        // give an unwanted box time to appear, since its absence cannot be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->isEnabled(), 20000);
        QTest::qWait(200);
        QVERIFY(visibleBox(QStringLiteral("Warning")) == nullptr);
        QVERIFY(m_view->remoteFolderDialog() == nullptr);
    }

    void closingWhileTheServerIsAwaitedFinishesTheProgressBox_data()
    {
        QTest::addColumn<bool>("inTheTree");
        QTest::newRow("folder list") << false;
        QTest::newRow("folder creation in the tree") << true;
    }

    // Deletes the view while the service holds back an answer, once during the folder list and
    // once during a folder creation in the tree dialog. The shared progress box has to close in
    // both cases, and the answer that arrives afterwards must not bring it back.
    void closingWhileTheServerIsAwaitedFinishesTheProgressBox()
    {
        QFETCH(bool, inTheTree);
        // The box ignores a new showing while the last one still finishes.
        QTRY_VERIFY_WITH_TIMEOUT(!CounterDialog::instance()->isFinishing(), 10000);
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        ScriptedPrompts prompts;
        if (inTheTree) {
            part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(1);
            QTRY_VERIFY_WITH_TIMEOUT(m_view->remoteFolderDialog() != nullptr, 20000);
            // Opening the tree showed the progress box too; it has to be done with that before the
            // folder creation can show it again.
            QTRY_VERIFY_WITH_TIMEOUT(!CounterDialog::instance()->isFinishing(), 10000);
            // With hold the service takes the request but keeps its reply until
            // releaseHeldReplies(), so the view is sure to be waiting when it is deleted.
            m_fixture->service().faults().plan(FakeRequestKind::CreateFolder, 1, FakeFault::hold());
            prompts.names << QStringLiteral("Later");
            QTest::mouseClick(m_view->remoteFolderDialog()->findChild<PushButton *>(QStringLiteral("pushButton")),
                              Qt::LeftButton);
            QVERIFY(m_view->remoteFolderDialog()->isBusy());
        } else {
            m_fixture->service().faults().plan(FakeRequestKind::ObjectList, 1, FakeFault::hold());
            part<ComboBox>("remoteFolderComboBox")->setCurrentIndex(1);
            QVERIFY(!m_view->isEnabled());
        }
        // Waits until the request has reached the service. If the view were deleted earlier, there
        // might be no late answer to test.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture->service().heldReplyCount() == 1, 20000);
        QVERIFY(CounterDialog::instance()->isVisible());
        delete m_view.data();
        // Checked straight after the deletion, with no event loop in between: destroying the view
        // must itself tell the box to finish. The box may take a while longer to disappear.
        QVERIFY(CounterDialog::instance()->isFinishing());
        QTRY_VERIFY_WITH_TIMEOUT(!CounterDialog::instance()->isVisible(), 10000);
        // The late answer finds no view and changes nothing.
        m_fixture->service().releaseHeldReplies();
        QTest::qWait(200);
        QVERIFY(!CounterDialog::instance()->isVisible());
    }

    // A row gives the safe, the remote path, the folders that already exist in the root, and the
    // folder name expected from them.
    void generatedFolders_data()
    {
        QTest::addColumn<QString>("safeName");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole safe") << "Team.Docs"
                                    << "/" << QStringList() << "Team_Docs";
        // A taken name gets a number, starting with 2.
        QTest::newRow("folder exists") << "Team.Docs"
                                       << "/" << QStringList{"Team_Docs"} << "Team_Docs_2";
        // The hidden folder .Team_Docs-encrypted also counts as taking the name Team_Docs, even
        // though no folder of that plain name exists.
        QTest::newRow("storage folder exists") << "Team.Docs"
                                               << "/" << QStringList{".Team_Docs-encrypted"} << "Team_Docs_2";
        // For a specific folder the dot in the path is kept at first. If that name is taken, the
        // dot becomes an underscore, and if that form is taken as well, a number is added, as the
        // next two rows show.
        QTest::newRow("specific folder") << "Private"
                                         << "/Projects/Plan.A" << QStringList() << "Private_Projects_Plan.A";
        QTest::newRow("specific folder exists")
            << "Private"
            << "/Projects/Plan.A" << QStringList{"Private_Projects_Plan.A"} << "Private_Projects_Plan_A";
        QTest::newRow("both forms exist")
            << "Private"
            << "/Projects/Plan.A" << QStringList{"Private_Projects_Plan.A", "Private_Projects_Plan_A"}
            << "Private_Projects_Plan_A_2";
        // Doubled and trailing slashes leave empty parts, which are dropped instead of giving
        // extra underscores.
        QTest::newRow("empty elements") << "Private"
                                        << "/A//B/" << QStringList() << "Private_A_B";
        QTest::newRow("comma") << "Private"
                               << "/a,b" << QStringList() << "Private_a_b";
        // The two dots are joined to the other parts by underscores, so they are just characters
        // in a single folder name and do not lead out of the sync root.
        QTest::newRow("server names stay inside") << "Private"
                                                  << "/../x:y" << QStringList() << "Private_.._x:y";
    }

    void generatedFolders()
    {
        QFETCH(QString, safeName);
        QFETCH(QString, remote);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        for (const QString &folder : existing)
            makeFolder(folder);
        // The model is used without a view. The existing folders have to be made before this,
        // since the model looks at the disk when it picks a free name.
        AddSettingModel model(m_fixture->dirUtil());
        model.selectSafe(safeName);
        model.setRemoteFolder(remote != QLatin1String("/"), remote);
        const QString folder = QDir::fromNativeSeparators(model.localFolder());
        QCOMPARE(folder, root() + QLatin1Char('/') + expected);
        // Besides the name, the parent is checked: a path with a further level or with a step
        // upwards would have another parent than the root.
        QCOMPARE(QFileInfo(folder).absolutePath(), root());
    }

    // A folder picked by the user survives a change of the remote folder, but choosing another
    // safe drops it together with the remote folder. With the first argument false, the path given
    // to setRemoteFolder() is ignored and the whole safe stays chosen.
    void modelKeepsTheUsersFolderAndTheWholeSafe()
    {
        AddSettingModel model(m_fixture->dirUtil());
        model.selectSafe(QStringLiteral("Private"));
        model.setRemoteFolder(false, QStringLiteral("/Ignored"));
        QCOMPARE(model.remoteFolder(), QStringLiteral("/"));
        model.setCustomLocalFolder(QStringLiteral("/somewhere/mine"));
        model.setRemoteFolder(true, QStringLiteral("/Docs"));
        QCOMPARE(model.localFolder(), QStringLiteral("/somewhere/mine"));
        model.selectSafe(QStringLiteral("Other"));
        QCOMPARE(QDir::fromNativeSeparators(model.localFolder()), root() + QStringLiteral("/Other"));
        QCOMPARE(model.remoteFolder(), QStringLiteral("/"));
    }

    // Private and Private_2 to Private_99 exist, 99 folders in all. No higher number is tried, so
    // the field stays empty and Next is off until the user picks a folder.
    void everyNumberedFolderTakenLeavesNoFolderAndNextOff()
    {
        makeFolder(QStringLiteral("Private"));
        for (int n = 2; n <= 99; ++n)
            makeFolder(QStringLiteral("Private_%1").arg(n));
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        QVERIFY(localFolderText().isEmpty());
        QVERIFY(!part<PushButton>("nextButton")->isEnabled());
        ScriptedPrompts prompts;
        prompts.folders << makeFolder(QStringLiteral("Chosen"));
        m_view->on_localFolderButton_clicked();
        QCOMPARE(QDir::fromNativeSeparators(localFolderText()), root() + QStringLiteral("/Chosen"));
        QVERIFY(part<PushButton>("nextButton")->isEnabled());
    }

    // Picks a hidden folder and then the sync root itself. Each gives one warning, and the
    // generated folder stays in the field.
    void hiddenAndSyncRootPicksAreRefused()
    {
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        const QString generated = localFolderText();
        RecordingBoxAnswerer boxes;
        ScriptedPrompts prompts;
        // Each click on the folder button takes the next entry of this list, in this order.
        prompts.folders << makeFolder(QStringLiteral(".hidden")) << root();
        m_view->on_localFolderButton_clicked();
        m_view->on_localFolderButton_clicked();
        QCOMPARE(boxes.titles, QStringList({QStringLiteral("Warning"), QStringLiteral("Warning")}));
        QVERIFY(boxes.texts.first().contains(QStringLiteral("The selected folder cannot be used as encrypted safe")));
        QCOMPARE(localFolderText(), generated);
        QCOMPARE(prompts.captions.first(), QStringLiteral("Select local folder to synchronize"));
    }

    // A folder in which no file can be made is refused when it is picked, with the reason in the user's language;
    // once its user can write to it, the same folder is taken.
    void anUnwritableFolderIsRefused_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        QTest::newRow("English") << "en"
                                 << "Folder not writable"
                                 << "No files can be created in the selected folder:";
        QTest::newRow("German") << "de"
                                << "Ordner nicht beschreibbar"
                                << QString::fromUtf8("Im gewählten Ordner können keine Dateien angelegt werden:");
    }
    void anUnwritableFolderIsRefused()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        UnwritableFolder folder;
        QVERIFY2(folder.isReady(), qPrintable(folder.errorString()));
        // The language is switched before the view is made, so that the view and its boxes take
        // their texts from it. The guard below switches back to English however the test ends.
        TestApplication::useLanguage(language);
        const auto english = qScopeGuard([] { TestApplication::useLanguage(QStringLiteral("en")); });
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        const QString generated = localFolderText();
        RecordingBoxAnswerer boxes;
        ScriptedPrompts prompts;
        // The folder itself, and one that would be made in it.
        prompts.folders << folder.path() << folder.path() + QStringLiteral("/new");
        m_view->on_localFolderButton_clicked();
        // The second pick does not exist yet; it is refused as well because the folder it would be
        // made in takes no files.
        m_view->on_localFolderButton_clicked();
        QCOMPARE(boxes.titles, QStringList({title, title}));
        QVERIFY2(boxes.texts.first().contains(reason), qPrintable(boxes.texts.first()));
        QVERIFY2(boxes.texts.first().contains(DialogHelper::messagePath(folder.path())),
                 qPrintable(boxes.texts.first()));
        QCOMPARE(localFolderText(), generated);

        folder.makeWritable();
        prompts.folders << folder.path();
        m_view->on_localFolderButton_clicked();
        // Still the two boxes of the refusals, so the writable folder was taken without a
        // question.
        QCOMPARE(boxes.titles.size(), 2);
        QCOMPARE(QDir::fromNativeSeparators(localFolderText()), folder.path());
    }

    void existingFolderUseLocksEncryptionOffAndCreateNewTakesTheGenerated()
    {
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        const QString generated = localFolderText();
        auto *encryption = part<QCheckBox>("encryptionCheckBox");
        ScriptedPrompts prompts;
        const QString full = makeFolder(QStringLiteral("Full"), true);
        // The same folder is queued twice, once for each of the two answers tried below.
        prompts.folders << full << full;
        m_view->on_localFolderButton_clicked();
        MessageBoxDialog *box = visibleBox(QStringLiteral("Warning: Local folder already exists"));
        QVERIFY(box);
        box->buttonByText(QStringLiteral("Use existing"))->click();
        QTRY_COMPARE(QDir::fromNativeSeparators(localFolderText()), full);
        QVERIFY(!encryption->isChecked());
        QVERIFY(!encryption->isEnabled());
        // Encryption needs an empty folder, and the tooltip tells the user why the box is locked.
        QCOMPARE(encryption->toolTip(), QStringLiteral("The folder you want to synchronise is not empty. To use local "
                                                       "encryption please choose an empty folder."));

        m_view->on_localFolderButton_clicked();
        box = visibleBox(QStringLiteral("Warning: Local folder already exists"));
        QVERIFY(box);
        box->buttonByText(QStringLiteral("Create new"))->click();
        // "Create new" discards the pick and puts the generated folder back, not a numbered form
        // of the picked one.
        QTRY_COMPARE(localFolderText(), generated);

        // An empty folder is taken at once and opens encryption again.
        prompts.folders << makeFolder(QStringLiteral("Empty"));
        m_view->on_localFolderButton_clicked();
        QCOMPARE(QDir::fromNativeSeparators(localFolderText()), root() + QStringLiteral("/Empty"));
        QVERIFY(encryption->isEnabled());
    }

    void saveRefusesAFolderThatOverlapsAStoredSettingOfTheUser()
    {
        // A safe whose name reads like a link, and a stored setting of it on the base folder: every new folder
        // would lie inside it.
        const QString faq = fake().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Faq"),
                                           QJsonObject{{"display_safe_name", "[FAQ](https://x)"}});
        // Opening a view refreshes the safe list, which brings the new safe into the local table.
        // Without that row the setting below could not be stored.
        QVERIFY(openView());
        delete m_view.data();
        SyncSetting stored;
        stored.setSafeId(faq);
        stored.setSafeName(QStringLiteral("Faq"));
        stored.setDisplaySafeName(QStringLiteral("[FAQ](https://x)"));
        stored.setSafeType(QStringLiteral("TEAMSAFE"));
        stored.setRemoteDir(QStringLiteral("/"));
        // The stored setting covers the whole sync root, so the folder generated for Private lies
        // inside it and Save has to refuse it.
        stored.setLocalDir(root());
        stored.setEncryption(0);
        QVERIFY(m_fixture->syncSettings()->add(stored));
        const int before = int(settings().size());

        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        RecordingBoxAnswerer boxes;
        saveFromFoldersPage(true, false);
        // Removed before the checks, so that a failing one does not leave this safe on the service
        // for later tests.
        fake().removeSafe(faq);
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Folder already used!")});
        // The text is Markdown: the asterisks are its bold marks, and names put into it have to be
        // escaped.
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("**yourself**")), qPrintable(boxes.texts.first()));
        // The stored name shows as typed: escaped, so that no link comes of it.
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("\\[FAQ\\]\\(https\\:\\/\\/x\\)")),
                 qPrintable(boxes.texts.first()));
        QCOMPARE(int(settings().size()), before);
        QVERIFY(m_view->isVisible());
        // The overlap is found before the folder is created, so the refusal leaves nothing on the
        // disk.
        QVERIFY(!QFileInfo::exists(QDir::fromNativeSeparators(localFolderText())));
    }

    void saveRefusesAFolderOfAnotherAccountOnThisDevice()
    {
        // Bob synchronises the whole base folder on this device.
        const QString bob = QStringLiteral("bob@example.org");
        const QString bobsPassword = QStringLiteral("battery staple");
        m_fixture->service().login().addAccount(bob, bobsPassword, QByteArray::fromHex("0bbc706cd574780549c8"),
                                                {QStringLiteral("1000")});
        QVERIFY(m_fixture->logOut());
        // A setting is stored for the account that is logged in, so Bob has to be logged in while
        // his is added.
        QVERIFY(m_fixture->logInToMainPageAs(bob, bobsPassword));
        SyncSetting bobs;
        const FilesafeTO bobsSafe = m_fixture->privateSafe();
        bobs.setSafeId(bobsSafe.safeId);
        bobs.setSafeName(bobsSafe.safeName);
        bobs.setDisplaySafeName(bobsSafe.safeName);
        bobs.setSafeType(bobsSafe.safeType);
        bobs.setRemoteDir(QStringLiteral("/"));
        bobs.setLocalDir(root());
        bobs.setEncryption(0);
        QVERIFY(m_fixture->syncSettings()->add(bobs));
        QVERIFY(m_fixture->logOut());
        QVERIFY(m_fixture->logInToMainPage());
        m_fixture->window()->refreshTimer()->stop();
        // Bob's setting is not in this account's list, although it is in the same database. The
        // refusal below therefore has to come from a look at the other accounts' settings too.
        QVERIFY(settings().isEmpty());

        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        RecordingBoxAnswerer boxes;
        saveFromFoldersPage(true, false);
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Folder already used!")});
        // The box names the other account, with the @ and the dot escaped for Markdown, instead of
        // saying that the user holds the folder.
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("user **\"bob\\@example\\.org\"**")),
                 qPrintable(boxes.texts.first()));
        QVERIFY(!boxes.texts.first().contains(QStringLiteral("yourself")));
        QVERIFY(settings().isEmpty());
        QVERIFY(m_view->isVisible());
    }

    void folderAlreadyUsedNamesTheOtherAccountAsTyped()
    {
        RecordingBoxAnswerer boxes;
        // "/home/bob/" has 10 characters and 40 more follow. A break after 40 thus comes after the
        // 30th x and leaves 10 for the second line; the backslashes added by the escaping do not
        // count.
        const QString longPath = QStringLiteral("/home/bob/") + QString(40, QLatin1Char('x'));
        DialogHelper::showFolderAlreadyUsed(nullptr, false, DialogHelper::messagePath(longPath),
                                            QStringLiteral("Team *A*"), QStringLiteral("bob@example.org"));
        DialogHelper::showFolderAlreadyUsed(nullptr, false, DialogHelper::messagePath(QStringLiteral("/short")),
                                            QStringLiteral("T"), QStringLiteral("b"));
        QCOMPARE(boxes.titles, QStringList(2, QStringLiteral("Folder already used!")));
        const QString text = boxes.texts.first();
        QVERIFY2(text.contains(QStringLiteral("user **\"bob\\@example\\.org\"**")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("**\"Team \\*A\\*\"**")));
        QVERIFY(!text.contains(QStringLiteral("yourself")));
        // The placeholder for the service's name must have been replaced before the text is shown.
        QVERIFY(!text.contains(QStringLiteral("${SERVICE_NAME}")));
        // Broken after every 40 characters of the path; a short one stays whole.
        QVERIFY(text.contains(QStringLiteral("\\/home\\/bob\\/") + QString(30, QLatin1Char('x')) +
                              QStringLiteral("<br />") + QString(10, QLatin1Char('x'))));
        QVERIFY(boxes.texts.last().contains(QStringLiteral("\"\\/short\"")));
    }

    void saveCreatesTheMissingFolderWithItsParentsAndStoresTheSetting()
    {
        const QString deepRoot = root() + QStringLiteral("/deeper/base");
        // Neither of the two upper folders exists, so Save has to create the parents along with
        // the folder itself.
        setSyncRoot(deepRoot);
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Team.Docs")));
        const QString folder = deepRoot + QStringLiteral("/Team_Docs");
        QCOMPARE(QDir::fromNativeSeparators(localFolderText()), folder);
        RecordingBoxAnswerer boxes;
        // The first round declines the creation: nothing is stored and the view stays open for
        // another try.
        boxes.answers.insert(QStringLiteral("Info"), QStringLiteral("No"));
        saveFromFoldersPage(false, true);
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Info")});
        QVERIFY(boxes.texts.first().contains(QStringLiteral("Create it?")));
        QVERIFY(settings().isEmpty());
        QVERIFY(m_view->isVisible());

        boxes.clear();
        boxes.answers.insert(QStringLiteral("Info"), QStringLiteral("Yes"));
        // Set up before Save, so that a signal sent while saving would be caught.
        QSignalSpy syncRequests(m_view.data(), &AddSettingView::synchronizeNow);
        // The view still stands on its last page with the choices made, so pressing Save again is
        // enough.
        clickSave();
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Info")});
        QVERIFY(QFileInfo(folder).isDir());
        QTRY_VERIFY(!m_view->isVisible());
        // Without automatic synchronisation, saving must not ask for a sync.
        QCOMPARE(syncRequests.size(), 0);
        const QList<SyncSetting> stored = settings();
        QCOMPARE(stored.size(), 1);
        const SyncSetting setting = stored.first();
        QCOMPARE(QDir::cleanPath(setting.localDir()), folder);
        QCOMPARE(setting.remoteDir(), QStringLiteral("/"));
        QCOMPARE(setting.rootFolderId(), fake().rootFolderId(m_teamSafe));
        QCOMPARE(setting.safeId(), m_teamSafe);
        QCOMPARE(setting.mode(), 1);
        QCOMPARE(setting.accountName(), QString::fromLatin1(MainWindowFixture::accountName));
        if (ClientConfig::instance()->isEncryptionEnabled()) {
            QCOMPARE(setting.encryption(), 2);
            // An encrypted setting has its key in the credential store under the setting's id; the
            // key is 32 bytes long.
            QCOMPARE(UserCredUtil().getEncryptionKey(setting.id()).size(), 32);
        }
    }

    // An ordinary file stands where a parent folder would have to be, so creating the path must
    // fail. The pick itself is accepted, and the failure shows at Save.
    void aFileInThePathGivesCannotCreateFolder()
    {
        QFile blocker(root() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        ScriptedPrompts prompts;
        prompts.folders << root() + QStringLiteral("/blocker/sub");
        m_view->on_localFolderButton_clicked();
        RecordingBoxAnswerer boxes;
        boxes.answers.insert(QStringLiteral("Info"), QStringLiteral("Yes"));
        saveFromFoldersPage(true, false);
        // The first box asks whether to create the folder and the second reports that this failed.
        // Both bear the same title, so the last text is checked as well.
        QCOMPARE(boxes.titles, QStringList({QStringLiteral("Info"), QStringLiteral("Info")}));
        QVERIFY(boxes.texts.last().contains(QStringLiteral("Cannot create folder:")));
        QVERIFY(settings().isEmpty());
        QVERIFY(m_view->isVisible());
    }

    // Uses an existing folder with a file in it, so Save has no question to ask and the sync has
    // something to upload.
    void anAutomaticSettingSyncsAtOnce()
    {
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Private")));
        ScriptedPrompts prompts;
        const QString full = makeFolder(QStringLiteral("Mine"), true);
        prompts.folders << full;
        m_view->on_localFolderButton_clicked();
        visibleBox(QStringLiteral("Warning: Local folder already exists"))
            ->buttonByText(QStringLiteral("Use existing"))
            ->click();
        QTRY_COMPARE(QDir::fromNativeSeparators(localFolderText()), full);
        RecordingBoxAnswerer boxes;
        QSignalSpy syncRequests(m_view.data(), &AddSettingView::synchronizeNow);
        saveFromFoldersPage(true, false);
        QVERIFY2(boxes.titles.isEmpty(), qPrintable(boxes.titles.join(QLatin1Char(','))));
        QCOMPARE(syncRequests.size(), 1);
        const QList<SyncSetting> stored = settings();
        QCOMPARE(stored.size(), 1);
        // The signal carries the id of the stored setting, so the row has to be in the database
        // before the signal is sent.
        QCOMPARE(syncRequests.first().first().toInt(), stored.first().id());
        QCOMPARE(stored.first().mode(), 0);
        QCOMPARE(stored.first().encryption(), 0);
        // The file's arrival on the service shows that the signal led to a real sync run and not
        // just to a request for one.
        QTRY_VERIFY_WITH_TIMEOUT(fake().objectAt(privateSafeId(), QStringLiteral("/hello.txt")).has_value(), 30000);
        QCOMPARE(fake().content(fake().objectAt(privateSafeId(), QStringLiteral("/hello.txt"))->id),
                 QByteArray("hello"));
    }

    // The store refuses a setting whose safe is missing from the local table. The user gets the
    // error box, the view closes, and no setting remains.
    void aRefusedStoreGivesTooManyEncryptedSafesAndLeavesNoRow()
    {
        QVERIFY(openView());
        QVERIFY(toFoldersPage(QStringLiteral("Team.Docs")));
        // The safe leaves the local table meanwhile, so the store refuses the setting.
        m_fixture->fileSafes()->deleteFileSafe(m_teamSafe);
        RecordingBoxAnswerer boxes;
        boxes.answers.insert(QStringLiteral("Info"), QStringLiteral("Yes"));
        saveFromFoldersPage(true, false);
        QVERIFY(boxes.titles.contains(QStringLiteral("Error")));
        QVERIFY(boxes.texts.last().contains(QStringLiteral("Too many encrypted safes")));
        QVERIFY(settings().isEmpty());
        QTRY_VERIFY(!m_view->isVisible());
        // The next refresh stores the safe again.
        QVERIFY(openView());
        // The safe has to be back in the table for the next test, which chooses Team.Docs again.
        QVERIFY(rowOf(QStringLiteral("Team.Docs")) >= 0);
    }

    // Last: the credential store stays locked for the rest of this program.
    void aRefusingKeyringGivesTooManyEncryptedSafesAndLeavesNoRow()
    {
        QVERIFY(openView());
        // The pages are gone through before the store is locked, so that the refusal comes at
        // Save, when the key has to be stored.
        QVERIFY(toFoldersPage(QStringLiteral("Team.Docs")));
        QVERIFY(refuseCredentialStore());
        RecordingBoxAnswerer boxes;
        boxes.answers.insert(QStringLiteral("Info"), QStringLiteral("Yes"));
        QSignalSpy syncRequests(m_view.data(), &AddSettingView::synchronizeNow);
        saveFromFoldersPage(true, true);
        QCOMPARE(boxes.titles, QStringList({QStringLiteral("Info"), QStringLiteral("Error")}));
        QVERIFY(boxes.texts.last().contains(QStringLiteral("Too many encrypted safes")));
        // Without a stored key an encrypted setting would be of no use, so its row must not stay
        // behind, and no sync may be asked for.
        QVERIFY(settings().isEmpty());
        QCOMPARE(syncRequests.size(), 0);
        QTRY_VERIFY(!m_view->isVisible());
    }
};

int main(int argc, char **argv)
{
    // The application object comes first because widgets need it. The fixture is made later, in
    // initTestCase(), after prepareProcess() has run.
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestAddSettingView test;
    // The number of failed tests becomes the exit code, so 0 means that the whole run passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addsettingview.moc"
