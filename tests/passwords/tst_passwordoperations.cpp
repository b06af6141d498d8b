/*
 * Runs the controller's operations on single passwords against a fake service and checks both the
 * requests sent and the resulting store. Before each test and each data row, init empties and
 * refills the store, registers one private and one team safe, loads them and clears the recorded
 * requests. The flag privateSafeUsesTarvekFlag then decides whether private passwords go through
 * the sync API or the gateway; team passwords use the gateway in either case. Answers arrive in
 * the recording view, a recording dialog or a callback, and the tests wait for them before they
 * compare anything.
 */
#include <QDesktopServices>
#include <QtTest>

#include "ClientConfig.h"
#include "ControllerFixture.h"
#include "IAppConfig.h"
#include "TestApplication.h"

namespace {
// Differs from the "old-secret" that init stores, so a test can tell whether a password came from
// the service or from the model.
const QString typedSecret = QStringLiteral("typed-S3cret!");
constexpr int teamSafe = 12;

// Catches the addresses that the controller hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Has to be a slot of this name, because QDesktopServices::setUrlHandler calls its receiver by
    // the method name "open".
    void open(const QUrl &url) { opened.append(url); }
};
} // namespace

// Reading, saving, editing, deleting and adding passwords through both APIs, against the fake over HTTPS.
class TestPasswordOperations : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ControllerFixture> f;
    int mailFolder = 0;
    int opsCategory = 0;
    // The store hands out these ids and init fills the store anew each time, so they hold for the
    // current test only.
    int privateId = 0;
    int teamId = 0;

    PasswordController &controller() { return f->controller; }
    PasswordData &data() { return *f->controller.getPasswordData(); }
    FakePasswords &store() { return f->service.store(); }
    // Dereferences the lookup directly, which works only after initTestCase has added the safe.
    FakePasswordSafe &team() { return *store().safe("TEAM", teamSafe); }

    PasswordViewModel model(bool isPrivate, const QString &id, const QString &category)
    {
        // The title "Bank" is not among init's entries, so finding it in the store proves that a
        // save or an edit arrived. The private safe goes by key 0 here, not by its gateway id. An
        // empty id stands for a password that is not saved yet.
        PasswordViewModel vm("Bank", typedSecret, "https://bank.example", "erin", "note", category,
                             isPrivate ? "Private" : "Alpha team", isPrivate ? PasswordViewModel::PRIVATE
                                                                             : PasswordViewModel::TEAM,
                             isPrivate ? 0 : teamSafe, PasswordViewModel::EDIT);
        vm.setPasswordId(id);
        return vm;
    }

    void registerAndLoad()
    {
        FileSafes safes;
        safes.fileSafes = {ControllerFixture::fileSafe("PRIVATE", "Private", ControllerFixture::privateGatewayId, -1),
                           ControllerFixture::fileSafe("TEAM", "Alpha team", teamSafe, 1)};
        controller().on_getFileSafes(safes);
        const int pages = f->view.pagesRefreshed;
        controller().doGetPasswords();
        QVERIFY(f->waitForLoad(pages));
        // Comes last, so that the tests compare only their own requests and not those of the load.
        f->service.resetRequests();
    }

    // No request body carries the clear password.
    void verifyNoClearSecretSent()
    {
        // Looks for the typed password as plain UTF-8 bytes in each body recorded since the last
        // reset.
        for (const ReceivedRequest &request : f->service.requests())
            QVERIFY2(!request.body.contains(typedSecret.toUtf8()), qPrintable(request.path));
    }

    // Returns a pointer into the safe's own container, to be used before the entries change again,
    // or a null pointer if no title matches.
    const FakePasswordEntry *stored(FakePasswordSafe &safe, const QString &title)
    {
        for (const FakePasswordEntry &entry : safe.passwords)
            if (entry.title == title)
                return &entry;
        return nullptr;
    }

    bool waitForResult(const QList<QPair<bool, PasswordViewModel>> &results, int before)
    {
        // Watches the caller's list by reference and returns false after 10 seconds. With a fresh
        // dialog, before is 0, so the first result ends the wait.
        return QTest::qWaitFor([&] { return results.size() > before; }, 10000);
    }

private slots:
    void initTestCase()
    {
        f = std::make_unique<ControllerFixture>();
        QVERIFY2(f->service.loggedIn, qPrintable(f->service.loginError));
        controller().setView(&f->view);
        // Added once for the whole run; init empties the safe each time but needs it to exist.
        store().addTeamSafe(teamSafe);
    }

    void init()
    {
        FakePasswordSafe &own = store().privateSafe();
        own.passwords.clear();
        own.categories.clear();
        team().passwords.clear();
        team().categories.clear();
        mailFolder = store().addCategory(own, "Mail");
        opsCategory = store().addCategory(team(), "Ops");
        // One object serves for both entries: "Router" keeps the user name and password set for
        // "Mail login" and changes only title, category and version.
        FakePasswordEntry entry;
        entry.title = "Mail login";
        entry.username = "alice";
        entry.password = "old-secret";
        entry.categoryIds = {mailFolder};
        privateId = store().addPassword(own, entry);
        entry.title = "Router";
        entry.categoryIds = {opsCategory};
        // A value that the tests recognise: reading the team entry has to return version 4, and
        // the edit test sends 4 for it.
        entry.version = 4;
        teamId = store().addPassword(team(), entry);
        // Has to be reset before the load below, as the flag decides which API that load uses for
        // the private safe.
        data().privateSafeUsesTarvekFlag = false;
        store().setPasswordQuota(50);
        registerAndLoad();
    }

    void readsForTheEditorThroughBothApis_data()
    {
        QTest::addColumn<bool>("gatewayPrivate");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QString>("path");
        // The %1 is replaced by the entry's id at run time, since the store assigns a new one for
        // each row.
        QTest::newRow("private, sync API") << false << true << "GET sync/%1";
        QTest::newRow("private, gateway") << true << true << "GET gw/passwords/PRIVATE/7/%1";
        QTest::newRow("team") << false << false << "GET gw/passwords/TEAM/12/%1";
    }
    void readsForTheEditorThroughBothApis()
    {
        QFETCH(bool, gatewayPrivate);
        QFETCH(bool, isPrivate);
        data().privateSafeUsesTarvekFlag = gatewayPrivate;
        const QString id = QString::number(isPrivate ? privateId : teamId);
        // The view is shared by all tests and its list keeps growing, so the test waits for one
        // entry more than before.
        const int before = f->view.singlePasswords.size();
        controller().doGetSinglePassword(model(isPrivate, id, QString()));
        QVERIFY(QTest::qWaitFor([&] { return f->view.singlePasswords.size() > before; }, 10000));
        QVERIFY(f->view.singlePasswords.last().second);
        // The model went out with typedSecret, so "old-secret" shows that the answer replaced it.
        QCOMPARE(f->view.singlePasswords.last().first.getPassword(), QString("old-secret"));
        QFETCH(QString, path);
        QCOMPARE(f->passwordRequestPaths(), QStringList{path.arg(id)});
        if (!isPrivate)
            QCOMPARE(f->view.singlePasswords.last().first.getVersion(), 4);
    }

    void aSecretThatDoesNotDecryptIsAFailure()
    {
        // The scripted answer counts as a success for the request itself; only the decryption of
        // its password fails.
        f->service.fake().script(FakePasswords::syncApiRoot() + "/" + QString::number(privateId),
                                 FakeReply::success(QJsonObject{{"id", QString::number(privateId)},
                                                                {"password", "00112233"},
                                                                {"transportIv", QString(32, '0')}}));
        const int before = f->view.singlePasswords.size();
        controller().doGetSinglePassword(model(true, QString::number(privateId), QString()));
        QVERIFY(QTest::qWaitFor([&] { return f->view.singlePasswords.size() > before; }, 10000));
        QVERIFY(!f->view.singlePasswords.last().second);
        // After the failure the model still holds the password it was sent with, not a
        // half-decrypted one.
        QCOMPARE(f->view.singlePasswords.last().first.getPassword(), typedSecret);
    }

    void savesANewPasswordThroughBothApis_data()
    {
        QTest::addColumn<bool>("gatewayPrivate");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("sync API, existing folder") << false << true << "Mail" << QStringList{"POST sync"};
        // The sync API creates folder and password in one request, whereas the gateway needs a
        // separate category request before the save.
        QTest::newRow("sync API, new folder") << false << true << "Travel" << QStringList{"POST sync/withNewCategory"};
        QTest::newRow("gateway private, no category") << true << true << "" << QStringList{"POST gw/passwords"};
        QTest::newRow("gateway team, existing category") << false << false << "Ops" << QStringList{"POST gw/passwords"};
        QTest::newRow("gateway team, new category")
            << false << false << "Travel" << QStringList{"POST gw/categories", "POST gw/passwords"};
    }
    void savesANewPasswordThroughBothApis()
    {
        QFETCH(bool, gatewayPrivate);
        QFETCH(bool, isPrivate);
        QFETCH(QString, category);
        data().privateSafeUsesTarvekFlag = gatewayPrivate;
        RecordingPasswordDialog dialog;
        const int rows = data().passwordTableModel->rowCount();
        // The dialog marks a category that the user typed anew.
        PasswordViewModel vm = model(isPrivate, QString(), category);
        // "Travel" is the one name in the rows that init does not store; "Mail" and "Ops" exist
        // already.
        vm.setCategoryChanged(category == "Travel");
        controller().doSaveNewPassword(vm, &dialog);
        QVERIFY(waitForResult(dialog.newResults, 0));
        QVERIFY(dialog.newResults.first().first);
        QTEST(f->passwordRequestPaths(), "requests");
        verifyNoClearSecretSent();
        FakePasswordSafe &safe = isPrivate ? store().privateSafe() : team();
        const FakePasswordEntry *entry = stored(safe, "Bank");
        // Stops the test before the null pointer from stored() would be used below.
        QVERIFY(entry);
        // The store ends up with the clear text although no request body contained it, so the
        // secret travels encrypted and the fake can decrypt it.
        QCOMPARE(entry->password, typedSecret);
        QCOMPARE(entry->username, QString("erin"));
        if (!category.isEmpty()) {
            QCOMPARE(entry->categoryIds.size(), 1);
            // Resolving the id back to its name shows that a new category was both created and
            // linked to the password.
            QCOMPARE(safe.categories.value(entry->categoryIds.first()).name, category);
        } else {
            QVERIFY(entry->categoryIds.isEmpty());
        }
        // The new row appears without another load: the request list above contains no GET.
        QCOMPARE(data().passwordTableModel->rowCount(), rows + 1);
        QCOMPARE(dialog.newResults.first().second.getPasswordId(), QString::number(entry->id));
    }

    void aFailedCategoryCreationSendsNoSave()
    {
        // Only the category request is scripted to fail. The exact request list below then shows
        // that the password itself was not sent, so nothing is stored without its category.
        f->service.fake().script(FakePasswords::gatewayRoot() + "/categories", FakeReply::errorEnvelope("no", 500));
        RecordingPasswordDialog dialog;
        controller().doSaveNewPassword(model(false, QString(), "Travel"), &dialog);
        QVERIFY(waitForResult(dialog.newResults, 0));
        QVERIFY(!dialog.newResults.first().first);
        QCOMPARE(f->passwordRequestPaths(), QStringList{"POST gw/categories"});
        QVERIFY(!stored(team(), "Bank"));
    }

    void aFullPrivateSafeRefusesANewPassword()
    {
        // One password of one allowed makes the safe full. The values are set directly, so the
        // store's quota of 50 plays no part.
        data().privateQuota = 1;
        data().privatePasswordCount = 1;
        // An old time is planted because a refused attempt also has to count as user activity.
        ClientConfig::instance()->appConfig()->setValue("password/lastOperationTimestamp", qint64(5), false);
        RecordingPasswordDialog dialog;
        const int notices = f->view.quotaNotices;
        controller().doSaveNewPassword(model(true, QString(), "Mail"), &dialog);
        QCOMPARE(f->view.quotaNotices, notices + 1);
        // The refusal is already there when the call returns, so no waiting is needed; the dialog
        // still gets exactly one result, marked as failed.
        QCOMPARE(dialog.newResults.size(), 1);
        QVERIFY(!dialog.newResults.first().first);
        QTest::qWait(100);
        QVERIFY(f->passwordRequestPaths().isEmpty());
        QVERIFY(controller().getLastOperationTimestamp() > 5);
    }

    void editsThroughBothApis_data()
    {
        QTest::addColumn<bool>("gatewayPrivate");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("requests");
        // A plain edit is a single PUT in both APIs. For a new category the sync API uses another
        // path, while the gateway creates the category first.
        QTest::newRow("sync API, plain") << false << true << "Mail" << QStringList{"PUT sync/%1"};
        QTest::newRow("sync API, into a new folder")
            << false << true << "Travel" << QStringList{"PUT sync/newCategory/%1"};
        QTest::newRow("gateway, plain") << false << false << "Ops" << QStringList{"PUT gw/passwords/TEAM/12/%1"};
        QTest::newRow("gateway, into a new category")
            << false << false << "Travel" << QStringList{"POST gw/categories", "PUT gw/passwords/TEAM/12/%1"};
        QTest::newRow("gateway private, into an existing category")
            << true << true << "Mail" << QStringList{"PUT gw/passwords/PRIVATE/7/%1"};
    }
    void editsThroughBothApis()
    {
        QFETCH(bool, gatewayPrivate);
        QFETCH(bool, isPrivate);
        QFETCH(QString, category);
        QFETCH(QStringList, requests);
        data().privateSafeUsesTarvekFlag = gatewayPrivate;
        // init loaded the private safe through the sync API. The new load fetches its categories
        // from the gateway, so that "Mail" is known under the gateway id 7 as well.
        if (gatewayPrivate)
            registerAndLoad();
        const int id = isPrivate ? privateId : teamId;
        PasswordViewModel vm = model(isPrivate, QString::number(id), category);
        vm.setVersion(isPrivate ? 1 : 4);
        // The mark is set only when the category differs from the one init gave the entry, which
        // in these rows means "Travel".
        vm.setCategoryChanged(category != (isPrivate ? "Mail" : "Ops"));
        RecordingPasswordDialog dialog;
        controller().doEditPassword(vm, &dialog);
        QVERIFY(waitForResult(dialog.editResults, 0));
        QVERIFY(dialog.editResults.first().first);
        // Fills the id into the row's paths; QFETCH made a local copy, so the test table keeps its
        // %1.
        for (QString &request : requests)
            request = request.arg(id);
        QCOMPARE(f->passwordRequestPaths(), requests);
        verifyNoClearSecretSent();
        FakePasswordSafe &safe = isPrivate ? store().privateSafe() : team();
        // value() returns an empty entry for a missing id, so a lost password fails the title
        // check instead of crashing the test.
        const FakePasswordEntry entry = safe.passwords.value(id);
        QCOMPARE(entry.title, QString("Bank"));
        QCOMPARE(entry.password, typedSecret);
        QCOMPARE(safe.categories.value(entry.categoryIds.value(0)).name, category);
    }

    void aGatewayEditWithoutANumericIdIsNotSent()
    {
        RecordingPasswordDialog dialog;
        // "abc" cannot become the number that the gateway path needs. The failure is reported
        // before the call returns, and the wait below only makes sure that no request follows.
        controller().doEditPassword(model(false, "abc", "Ops"), &dialog);
        QCOMPARE(dialog.editResults.size(), 1);
        QVERIFY(!dialog.editResults.first().first);
        QTest::qWait(100);
        QVERIFY(f->passwordRequestPaths().isEmpty());
    }

    void aClosedDialogGetsNoAnswer()
    {
        auto *dialog = new RecordingPasswordDialog;
        const int rows = data().passwordTableModel->rowCount();
        controller().doSaveNewPassword(model(false, QString(), "Ops"), dialog);
        // The dialog is gone before the event loop has delivered an answer, as when a user closes
        // it during a save.
        delete dialog;
        QVERIFY(QTest::qWaitFor([&] { return stored(team(), "Bank") != nullptr; }, 10000));
        QTest::qWait(100);
        // The service holds the password by now, yet the table gains no row, since the answer for
        // a closed dialog is dropped.
        QCOMPARE(data().passwordTableModel->rowCount(), rows);
    }

    void deletesThroughBothApis_data()
    {
        QTest::addColumn<bool>("gatewayPrivate");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QString>("path");
        QTest::newRow("sync API") << false << true << "DELETE sync/%1";
        QTest::newRow("gateway private") << true << true << "DELETE gw/passwords/PRIVATE/7/%1";
        QTest::newRow("gateway team") << false << false << "DELETE gw/passwords/TEAM/12/%1";
    }
    void deletesThroughBothApis()
    {
        QFETCH(bool, gatewayPrivate);
        QFETCH(bool, isPrivate);
        data().privateSafeUsesTarvekFlag = gatewayPrivate;
        PasswordIdTO to;
        to.id = isPrivate ? privateId : teamId;
        // Private passwords are named by key 0 even on the gateway; the controller has to turn
        // that into the 7 seen in the expected path.
        to.safeId = isPrivate ? 0 : teamSafe;
        to.type = isPrivate ? PasswordViewModel::PRIVATE : PasswordViewModel::TEAM;
        // Deleting reports through a callback rather than a dialog; the helper waits for it and
        // hands back its result.
        const auto result = awaitOneResult<Nothing>([&](auto callback) { controller().doDeletePassword(to, callback); });
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        QFETCH(QString, path);
        QCOMPARE(f->passwordRequestPaths(), QStringList{path.arg(to.id)});
        QVERIFY(!(isPrivate ? store().privateSafe() : team()).passwords.contains(to.id));
    }

    void addFlowPicksTheSafe_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("teamRole");
        QTest::addColumn<int>("dialogFor");
        QTest::newRow("room in the private safe") << 0 << 1 << 0;
        // With 50 of 50 private passwords the choice falls to the team safe, where role 1 may add
        // and role 4 may not. The -1 stands for no dialog at all, just the quota notice.
        QTest::newRow("full, team safe may add") << 50 << 1 << teamSafe;
        QTest::newRow("full, team safe read-only") << 50 << 4 << -1;
    }
    void addFlowPicksTheSafe()
    {
        QFETCH(int, count);
        QFETCH(int, teamRole);
        FileSafes safes;
        safes.fileSafes = {ControllerFixture::fileSafe("PRIVATE", "Private", ControllerFixture::privateGatewayId, -1),
                           ControllerFixture::fileSafe("TEAM", "Alpha team", teamSafe, teamRole)};
        // Registers the safes again because init gave the team safe role 1, while a row may need
        // 4.
        controller().on_getFileSafes(safes);
        data().privateQuota = 50;
        data().privatePasswordCount = count;
        const int notices = f->view.quotaNotices;
        const int dialogs = f->view.addDialogs.size();
        controller().addPassword();
        QFETCH(int, dialogFor);
        if (dialogFor < 0) {
            QCOMPARE(f->view.quotaNotices, notices + 1);
            QCOMPARE(f->view.addDialogs.size(), dialogs);
        } else {
            QCOMPARE(f->view.addDialogs.size(), dialogs + 1);
            QCOMPARE(f->view.addDialogs.last(), dialogFor);
        }
    }

    void opensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://bank.example/login" << "https://bank.example/login";
        QTest::newRow("bare host") << "bank.example" << "http://bank.example";
        QTest::newRow("file URL") << "file:///etc/passwd" << "";
        QTest::newRow("local path") << "/usr/bin/xterm" << "";
        QTest::newRow("other scheme") << "smb://host/share" << "";
    }
    void opensOnlyWebAddresses()
    {
        UrlCatcher catcher;
        // "file" and "smb" are caught as well, so an address that should be refused would be
        // counted here and not reach the real desktop.
        for (const char *scheme : {"http", "https", "file", "smb"})
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        QFETCH(QString, address);
        QFETCH(QString, opened);
        ClientConfig::instance()->appConfig()->setValue("password/lastOperationTimestamp", qint64(5), false);
        controller().openUrlInBrowser(QPoint(1, 1), "3", 0, address);
        // Done before the checks, because a failing QCOMPARE leaves the function at once and the
        // handlers would stay registered.
        for (const char *scheme : {"http", "https", "file", "smb"})
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(catcher.opened.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(catcher.opened.first().toString(), opened);
        // Holds for refused addresses too: the attempt counts as activity, and the view remembers
        // the password's id and safe in either case.
        QVERIFY(controller().getLastOperationTimestamp() > 5);
        QCOMPARE(f->view.remembered, (QPair<QString, int>("3", 0)));
    }
};

// The .moc file below covers both classes with Q_OBJECT in this source file, UrlCatcher as well as
// the test class.
KELVARA_UI_TEST_MAIN(TestPasswordOperations)
#include "tst_passwordoperations.moc"
