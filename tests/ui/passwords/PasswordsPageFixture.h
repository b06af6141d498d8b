/*
 * Brings up a real main window over a fake service, with the biometric prompt and the lock policy
 * under the control of the caller. The constructor swaps in the lock policy and the session bus,
 * builds the window and then fills the service with safes and entries, so nothing has to be loaded
 * until logIn() is called. logIn() goes through the login to the passwords page and waits until
 * the table model holds the entries that fillService() stored. The destructor takes the window
 * down before it puts the bus and the previous policy back.
 */
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest>

#include <memory>

#include "BiometricConfig.h"
#include "ClientConfig.h"
#include "IAppConfig.h"
#include "IBiometricAuthImpl.h"
#include "LockPolicy.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "PasswordController.h"
#include "PasswordViewRoles.h"
#include "PasswordsView.h"
#include "SafeAccessRights.h"
#include "platform/SleepSignal.h"
#include "ILockPolicy.h"

// The platform side of a biometric prompt, answered by the test: a prompt stays open until complete().
class ScriptedBiometricImpl : public IBiometricAuthImpl
{
public:
    void authenticate(BiometricAuthType, const QString &) override
    {
        // Counts the prompt before answering it. A queued answer is taken from the front and sent
        // 50 ms later, so with two answers queued the first two prompts get them in order and a
        // third stays open until the test calls complete().
        ++started;
        if (!nextAnswers.isEmpty())
            complete(nextAnswers.takeFirst(), 50);
    }
    bool isAvailable(BiometricAuthType) override { return available; }
    void close() override { ++closed; }
    // Answers the open prompt from the event loop, as the platform does (after the prompt's modal window
    // has opened).
    void complete(BiometricAuthResult result, int delayMs = 0)
    {
        // Even a delay of 0 goes through the event loop, so the signal does not fire inside the
        // call itself. This object is the timer's context, so an answer still pending when it is
        // destroyed is dropped.
        QTimer::singleShot(delayMs, this, [this, result] { emit authenticationCompleted(result); });
    }

    // Answers for the prompts still to come, in order; a prompt without one stays open.
    QList<BiometricAuthResult> nextAnswers;
    bool available = true;
    int started = 0;
    int closed = 0;
};

// A lock policy whose private-space lock the test switches.
class SwitchableLockPolicy : public ILockPolicy
{
public:
    bool isSafeLocked(const SyncSetting &) const override { return false; }
    bool isPrivateSpaceLocked() const override { return privateSpaceLocked; }
    bool privateSpaceLocked = false;
};

// The real main window over the fake service with a private safe and team safes of several roles, each
// with passwords: logged in, on the passwords page, the entries loaded.
class PasswordsPageFixture
{
public:
    static constexpr const char *secret = "s3cr3t-Pa55";
    static constexpr int editorSafe = 701;
    static constexpr int readerSafe = 702;
    static constexpr int archiveSafe = 703;

    PasswordsPageFixture()
    {
        // Read before install() replaces it, as the destructor needs it to put the old policy
        // back.
        previousPolicy = LockPolicy::current();
        LockPolicy::install(&lockPolicy);
        // The suspend notice comes over the test's private session bus.
        SleepSignal::useBus(QDBusConnection::sessionBus());
        // The raw pointer stays here so that tests can script the prompts; this class does not
        // delete the object.
        biometric = new ScriptedBiometricImpl;
        window = std::make_unique<MainWindowFixture>(nullptr, biometric);
        if (!window->isReady())
            return;
        // Reached only with a window that is ready. After the early return above, settings and
        // service are left as they were, while the destructor still restores the bus and the
        // policy.
        settings()->setValue(QStringLiteral("password/lockSeconds"), qint64(3600), true);
        settings()->setValue(QStringLiteral("app/auto_unlock_pwd_safe"), true, true);
        fillService();
    }

    ~PasswordsPageFixture()
    {
        // The window goes first, while the policy and the bus it ran with are still in place. The
        // old policy must be back before the members are destroyed, because install() was given
        // the address of lockPolicy.
        window.reset();
        SleepSignal::useSystemBus();
        LockPolicy::install(previousPolicy);
    }

    static IAppConfig *settings() { return ClientConfig::instance()->appConfig(); }

    static FakePasswordEntry entry(const QString &title, const QString &username, const QString &url,
                                   QList<int> categories = {}, const QString &comment = QString())
    {
        FakePasswordEntry e;
        e.title = title;
        e.username = username;
        e.password = QString::fromLatin1(secret);
        e.url = url;
        e.comment = comment;
        e.categoryIds = categories;
        return e;
    }

    void addTeamSafe(const QString &name, int id, SafeAccessRights::UserRole role)
    {
        // A team safe is entered twice under one id: here with its role, and below in the password
        // store that holds its entries. store() dereferences its lookup, so the safe has to be
        // added before its entries are.
        window->service().fileSafes().addSafe(
            QStringLiteral("TEAMSAFE"), name,
            QJsonObject{{"role_type", int(role)},
                        {"safeId", QJsonObject{{"type", "TEAM"}, {"id", id}}},
                        {"passwordSafe4TeamsEnabled", true}});
        window->service().passwords().addTeamSafe(id);
    }

    FakePasswordSafe &store(const QString &type, int id) { return *window->service().passwords().safe(type, id); }

    void fillService()
    {
        // Two entries go into the private safe, two into Engineering and one each into Readers and
        // Archive: 2 + 2 + 1 + 1 = 6, the row count loaded() waits for. Adding or removing an
        // entry here means changing that number too.
        FakePasswords &passwords = window->service().passwords();
        FakePasswordSafe &own = passwords.privateSafe();
        const int mail = passwords.addCategory(own, QStringLiteral("Mail"));
        passwords.addPassword(own, entry("Mail login", "alice", "https://mail.example.org/inbox/today", {mail},
                                         "a<b & c"));
        passwords.addPassword(own, entry("Bank [main]", "", "", {}, "PIN in drawer"));
        addTeamSafe(QStringLiteral("Engineering"), editorSafe, SafeAccessRights::UserRole::Editor);
        addTeamSafe(QStringLiteral("Readers"), readerSafe, SafeAccessRights::UserRole::RestrictedViewer);
        addTeamSafe(QStringLiteral("Archive"), archiveSafe, SafeAccessRights::UserRole::Archiver);
        const int ops = passwords.addCategory(store("TEAM", editorSafe), QStringLiteral("Ops"));
        passwords.addPassword(store("TEAM", editorSafe), entry("Router", "admin", "http://192.168.1.1/admin", {ops}));
        passwords.addPassword(store("TEAM", editorSafe), entry("wiki Engineering", "eng", "https://wiki.example.org"));
        const int docs = passwords.addCategory(store("TEAM", readerSafe), QStringLiteral("Docs"));
        passwords.addPassword(store("TEAM", readerSafe), entry("Wiki", "bob", "https://wiki.example.org", {docs}));
        const int ops2 = passwords.addCategory(store("TEAM", archiveSafe), QStringLiteral("Ops"));
        passwords.addPassword(store("TEAM", archiveSafe), entry("Old FTP", "ftp", "ftp.example.org", {ops2}));
    }

    bool logIn()
    {
        if (!window->logInToMainPage())
            return false;
        mainView()->selectTab(MainView::MAIN_TAB_PASSWORDS);
        return QTest::qWaitFor([this] { return loaded(); }, 20000);
    }

    MainView *mainView() const { return window->mainView(); }
    PasswordController *controller() const { return window->passwords(); }
    PasswordsView *page() const { return mainView() ? qobject_cast<PasswordsView *>(mainView()->getPasswordsView()) : nullptr; }
    QTableView *table() const { return page()->findChild<QTableView *>(QStringLiteral("passwordsTableView")); }
    QStandardItemModel *model() const { return controller()->getPasswordData()->passwordTableModel.data(); }
    // page() is asked first because it is null without a main view, and refreshEnabled()
    // dereferences it. The row count alone could not tell a finished reload() from the six rows of
    // the load before, hence the button.
    bool loaded() const { return page() && model()->rowCount() == 6 && refreshEnabled(); }
    bool refreshEnabled() const
    {
        auto *refresh = page()->findChild<QWidget *>(QStringLiteral("refreshButton"));
        return refresh && refresh->isEnabled();
    }

    // Reloads the entries through the page, as its refresh key does.
    bool reload()
    {
        page()->requestPasswords();
        return QTest::qWaitFor([this] { return loaded(); }, 20000);
    }

    SwitchableLockPolicy lockPolicy;
    ILockPolicy *previousPolicy = nullptr;
    ScriptedBiometricImpl *biometric = nullptr;
    std::unique_ptr<MainWindowFixture> window;
};
