/*
 * Clicks the login switches of the settings page in the main window and checks the check marks,
 * the stored settings, the keyring and the boxes that appear. Each test first calls startOver,
 * which logs out, clears what earlier tests stored and logs in again with the settings tab
 * selected. A click then either applies at once or opens a prompt, which the test answers, closes
 * or expects to be a refusal. The biometric activation box hangs on the main window and not on the
 * page, so tests that cause one also remove it.
 */
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "BiometricConfig.h"
#include "ClientConfig.h"
#include "DravoSession.h"
#include "LoginController.h"
#include "MainSettingsView.h"
#include "MainSettingsViewController.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "TestApplication.h"
#include "UserCredUtil.h"

namespace {
IAppConfig *settings()
{
    return ClientConfig::instance()->appConfig();
}

// Clicks near the left edge at half the height, for a box 30 high at (8, 15). A check box reacts
// only over its mark and caption, so the middle of a wide one could miss.
void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// A missing key gives an invalid value, which reads as false, so this cannot tell a switch stored
// as off from one never stored.
bool storedBool(const char *key)
{
    return settings()->value(QLatin1String(key), true).toBool();
}
} // namespace

// The login section of the settings page with the key-credential layer switched on, in the real main window
// over the real login controller, the fake service, the private keyring and the settings store: what each
// switch stores, the logout prompt, the refusal while programs hold files in encrypted safes, and the box shown
// when biometric login goes on.
class TestLoginSection : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;
    // The tests' own access to the keyring: it reads back what the page stored and plants entries
    // the page has to deal with.
    UserCredUtil m_credentials;

    // Looked up again at each call and not kept, because a logout and a new login can bring
    // another page. Gives null without a main view.
    MainSettingsView *page() const
    {
        return m_fixture->mainView() ? qobject_cast<MainSettingsView *>(m_fixture->mainView()->getMainSettingsView())
                                     : nullptr;
    }
    // Uses the page without a null check, so it may be called only after ensureMainPage has
    // succeeded.
    QCheckBox *box(const char *name) const { return page()->findChild<QCheckBox *>(QLatin1String(name)); }
    QCheckBox *rememberUser() const { return box("rememberUsernameCheckbox"); }
    QCheckBox *rememberPassword() const { return box("rememberUsernamePasswordCheckbox"); }
    QCheckBox *autoLogin() const { return box("autoLoginCheckbox"); }
    QCheckBox *biometric() const { return box("bioLoginCheckbox"); }
    // Gives null for a hidden box as well as for a missing one, so waiting for null works whether
    // a closed box is deleted at once, later or not at all.
    MessageBoxDialog *openBox(const char *name) const
    {
        auto *found = page()->findChild<MessageBoxDialog *>(QLatin1String(name));
        return found && found->isVisible() ? found : nullptr;
    }
    QString server() const { return DravoSession::instance()->user().serverId(); }
    QString account() const { return QString::fromLatin1(MainWindowFixture::accountName); }
    QString storedPassword() { return m_credentials.retrievePassword(server(), account()); }

    // Returns at once if the user is logged in and page 1 is showing. From any other logged-in
    // state it logs out first, then logs in and selects the settings tab, so the page exists when
    // this returns true by that way.
    bool ensureMainPage()
    {
        if (m_fixture->login()->isLoggedIn() && m_fixture->currentPage() == 1)
            return true;
        if (m_fixture->login()->isLoggedIn() && !m_fixture->logOut())
            return false;
        if (!m_fixture->logInToMainPage())
            return false;
        m_fixture->mainView()->selectTab(MainView::MAIN_TAB_SETTINGS);
        return page() != nullptr;
    }
    // Everything off, as a new device has it, and a fresh login.
    bool startOver()
    {
        // The logout comes before the clearing, so that the next login finds the cleared settings
        // and not the other way round.
        if (m_fixture->login()->isLoggedIn() && !m_fixture->logOut())
            return false;
        settings()->remove({QStringLiteral("account/save_username"), QStringLiteral("account/save_password"),
                            QStringLiteral("account/saved_username"), QStringLiteral("app/auto_login")});
        // First the mark in the keyring goes, then the configuration object is read again to match
        // it, and at last its switches are set to off.
        m_credentials.setBiometric(server(), account(), false);
        m_fixture->biometric()->loadFromQSettings();
        m_fixture->biometric()->setEnabled(false);
        m_fixture->biometric()->setSaveUsername(false);
        m_fixture->biometric()->setSavePassword(false);
        // Nobody is logged in by now, so this goes through a complete login and does not return
        // early.
        return ensureMainPage();
    }
    // Answers the logout prompt that a click opened.
    void answerLogoutBox(const QString &button)
    {
        // There is no waiting for the prompt: it has to be open as soon as the click on the switch
        // returns.
        MessageBoxDialog *prompt = openBox("loginSettingLogoutBox");
        QVERIFY(prompt);
        QCOMPARE(prompt->windowTitle(), QStringLiteral("Logout"));
        // Guarded, because the click closes the prompt and the button may be deleted along with
        // it.
        QPointer<PushButton> choice = prompt->buttonByText(button);
        QVERIFY(choice);
        click(choice);
        QTRY_VERIFY(!openBox("loginSettingLogoutBox"));
    }

private slots:
    void initTestCase()
    {
        // Has to be stored before the fixture builds the window, so that the window starts with
        // the layer switched on.
        settings()->setValue(QStringLiteral("login/keyCredentialsEnabled"), true, true);
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        m_fixture->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
        QVERIFY(startOver());
    }

    void cleanupTestCase() { m_fixture.reset(); }

    // A program left in this list would make the next test's click end in the refusal instead of
    // the logout prompt.
    void cleanup() { m_fixture->drives().appsWithOpenFiles.clear(); }

    void biometricRowShowsWithTheKeyCredentialLayer()
    {
        QVERIFY(startOver());
        QVERIFY(page()->findChild<QFrame *>(QStringLiteral("frame_9"))->isVisible());
        QVERIFY(biometric()->isEnabled());
        // The leading blank is part of the caption. No user is named in it as long as nobody has
        // biometric login switched on.
        QCOMPARE(biometric()->text(), QStringLiteral(" Use Keyring Key"));
        for (QCheckBox *each : {rememberUser(), rememberPassword(), autoLogin(), biometric()})
            QVERIFY(!each->isChecked());
    }

    void rememberUsernameAppliesAtOnce()
    {
        QVERIFY(startOver());
        click(rememberUser());
        QVERIFY(!openBox("loginSettingLogoutBox"));
        QVERIFY(storedBool("account/save_username"));
        QCOMPARE(settings()->value(QStringLiteral("account/saved_username"), true).toString(), account());
        // Switching it off has to remove the stored name too, not just the flag.
        click(rememberUser());
        QVERIFY(!settings()->value(QStringLiteral("account/save_username"), true).toBool());
        QVERIFY(settings()->value(QStringLiteral("account/saved_username"), true).toString().isEmpty());
    }

    void rememberPasswordLaterStoresAndStaysLoggedIn()
    {
        QVERIFY(startOver());
        click(rememberPassword());
        answerLogoutBox(QStringLiteral("Later"));
        QVERIFY(storedBool("account/save_password"));
        // Remembering the password includes the user name, so one click stores both flags and
        // checks both boxes.
        QVERIFY(storedBool("account/save_username"));
        QVERIFY(rememberPassword()->isChecked());
        QVERIFY(rememberUser()->isChecked());
        QVERIFY(m_fixture->login()->isLoggedIn());
        // Switching it off asks nothing, clears the flag and the stored password.
        m_credentials.storePassword(server(), account(), QStringLiteral("correct horse"));
        // The password planted just before gives the switch something to delete; without it the
        // empty result would prove nothing.
        click(rememberPassword());
        QVERIFY(!openBox("loginSettingLogoutBox"));
        QVERIFY(!storedBool("account/save_password"));
        QVERIFY(storedPassword().isEmpty());
    }

    void rememberPasswordLogOutNowStoresAndLogsOut()
    {
        QVERIFY(startOver());
        // Attached to the controller of the present page before the click, as the logout ends this
        // page's session and the next one is looked up anew.
        QSignalSpy logout(page()->loginSectionController(), &MainSettingsViewController::doLogout);
        click(rememberPassword());
        answerLogoutBox(QStringLiteral("Log out now"));
        // The choice is stored when the prompt is answered, before the logout has finished, and so
        // it is there for the next login.
        QVERIFY(storedBool("account/save_password"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->login()->isLoggedIn(), 20000);
        QCOMPARE(logout.count(), 1);
        // The next login's page shows the stored choice.
        QVERIFY(ensureMainPage());
        QVERIFY(rememberPassword()->isChecked());
    }

    void automaticLoginAsksOnlyWithoutTheRememberedPassword()
    {
        QVERIFY(startOver());
        click(autoLogin());
        answerLogoutBox(QStringLiteral("Later"));
        QVERIFY(storedBool("app/auto_login"));
        // Automatic login cannot do without the password, so confirming it stores that flag as
        // well.
        QVERIFY(storedBool("account/save_password"));
        QVERIFY(m_fixture->login()->isLoggedIn());
        click(autoLogin());
        QVERIFY(!settings()->value(QStringLiteral("app/auto_login"), true).isValid() || !storedBool("app/auto_login"));
        // Now that the password is remembered, switching it on applies at once.
        click(autoLogin());
        QVERIFY(!openBox("loginSettingLogoutBox"));
        QVERIFY(storedBool("app/auto_login"));
    }

    void biometricLoginShowsTheActivationBoxAndReplacesIt()
    {
        QVERIFY(startOver());
        // With the password remembered first, neither automatic nor biometric login has a reason
        // to open the logout prompt later on.
        click(rememberPassword());
        answerLogoutBox(QStringLiteral("Later"));
        click(autoLogin());
        QVERIFY(storedBool("app/auto_login"));

        click(biometric());
        QVERIFY(!openBox("loginSettingLogoutBox"));
        // The box is reached through a static function and its parent is the main window, so it
        // does not depend on the page. The guarded pointer shows below when it is replaced.
        QPointer<MessageBoxDialog> first = MainSettingsView::biometricActivationBox();
        QVERIFY(first);
        QTRY_VERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Keyring Key activated"));
        QCOMPARE(first->parentWidget(), m_fixture->window());
        // Automatic and biometric login exclude each other.
        QVERIFY(!autoLogin()->isChecked());
        QVERIFY(!storedBool("app/auto_login"));
        QCOMPARE(m_credentials.biometricUser().name, account());
        QVERIFY(m_credentials.biometricUser().active);
        QCOMPARE(biometric()->text(), QStringLiteral(" Use Keyring Key (only for user %1)").arg(account()));

        // Off and on again: the first box has to be deleted and a new one shown, so two never
        // stand side by side.
        click(biometric());
        QVERIFY(!m_credentials.biometricUser().active);
        click(biometric());
        QTRY_VERIFY(!first);
        QVERIFY(MainSettingsView::biometricActivationBox());
        QVERIFY(MainSettingsView::biometricActivationBox()->isVisible());
        MainSettingsView::biometricActivationBox()->close();

        // Forgetting the user name clears all four and switches biometric login off, with no box.
        delete MainSettingsView::biometricActivationBox();
        // The other three switches depend on the remembered user name, so this one click takes
        // them all back.
        click(rememberUser());
        for (QCheckBox *each : {rememberUser(), rememberPassword(), autoLogin(), biometric()})
            QVERIFY(!each->isChecked());
        QVERIFY(!m_credentials.biometricUser().active);
        QVERIFY(!MainSettingsView::biometricActivationBox());
    }

    void biometricLoginWithoutThePasswordAsksToLogOut()
    {
        QVERIFY(startOver());
        QSignalSpy logout(page()->loginSectionController(), &MainSettingsViewController::doLogout);
        click(biometric());
        answerLogoutBox(QStringLiteral("Later"));
        // "Later" puts off only the logout: the password flag is stored and biometric login is
        // active at once.
        QCOMPARE(logout.count(), 0);
        QVERIFY(storedBool("account/save_password"));
        QVERIFY(m_credentials.biometricUser().active);
        QVERIFY(MainSettingsView::biometricActivationBox());
        // The box belongs to the window and would stay into the next test, where it could be taken
        // for one that test had caused.
        delete MainSettingsView::biometricActivationBox();
    }

    void biometricLoginWithLogOutNowShowsTheBoxAndLogsOut()
    {
        QVERIFY(startOver());
        QSignalSpy logout(page()->loginSectionController(), &MainSettingsViewController::doLogout);
        click(biometric());
        answerLogoutBox(QStringLiteral("Log out now"));
        QVERIFY(storedBool("account/save_password"));
        QVERIFY(m_credentials.biometricUser().active);
        // Checked before the logout is awaited: the box appears with the answer and does not need
        // the next login.
        QVERIFY(MainSettingsView::biometricActivationBox());
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->login()->isLoggedIn(), 20000);
        QCOMPARE(logout.count(), 1);
        delete MainSettingsView::biometricActivationBox();
    }

    void automaticLoginWhileBiometricLoginIsOnSwitchesItOff()
    {
        QVERIFY(startOver());
        click(rememberPassword());
        answerLogoutBox(QStringLiteral("Later"));
        click(biometric());
        QVERIFY(m_credentials.biometricUser().active);
        // With this box gone, the check for none further down speaks only of the click on
        // automatic login.
        delete MainSettingsView::biometricActivationBox();

        click(autoLogin());
        QVERIFY(!openBox("loginSettingLogoutBox"));
        QVERIFY(!MainSettingsView::biometricActivationBox());
        QVERIFY(storedBool("app/auto_login"));
        QVERIFY(autoLogin()->isChecked());
        QVERIFY(!biometric()->isChecked());
        QVERIFY(!m_credentials.biometricUser().active);
        // The two kinds of login exclude each other, but both use the remembered password, so the
        // change from one to the other keeps it.
        QVERIFY(storedBool("account/save_password"));
        QVERIFY(m_fixture->login()->isLoggedIn());
    }

    void refusalWhileProgramsHoldFilesEscapesTheirNames()
    {
        QVERIFY(startOver());
        // The first path is listed twice, and the names contain characters that Markdown would
        // read as emphasis or a link.
        m_fixture->drives().appsWithOpenFiles = {QStringLiteral("/usr/bin/my*editor"), QStringLiteral("/opt/[tool](x)"),
                                                 QStringLiteral("/usr/bin/my*editor")};
        click(rememberPassword());
        MessageBoxDialog *refusal = openBox("loginSettingRefusalBox");
        QVERIFY(refusal);
        QCOMPARE(refusal->findChild<QLabel *>(QStringLiteral("headerText"))->text(),
                 QStringLiteral("The change could not be applied"));
        const QString message = refusal->findChild<QLabel *>(QStringLiteral("messageText"))->text();
        // Paths are cut to the file name, special characters get a backslash, doubles are dropped
        // and the names are joined by a line break. So "/opt/[tool](x)" becomes "\[tool\]\(x\)",
        // and "my*editor" appears once although two entries name it. The star at the end has no
        // backslash: it is markup around the list.
        QVERIFY2(message.contains(QStringLiteral("my\\*editor<br />\\[tool\\]\\(x\\)*")), qPrintable(message));
        QCOMPARE(message.count(QStringLiteral("my\\*editor")), 1);
        click(refusal->button(IMessageBoxDialog::StandardButton::Ok));
        QTRY_VERIFY(!openBox("loginSettingRefusalBox"));
        // The refusal has to undo the click in all three places: the check box, the store and the
        // controller's state.
        QVERIFY(!rememberPassword()->isChecked());
        QVERIFY(!storedBool("account/save_password"));
        QVERIFY(!page()->loginSectionController()->state()->rememberUsernamePassword);
    }

    void promptClosedByTheWindowUnchecksTheBox_data()
    {
        // The same click opens either box, depending on whether a program holds files, and both
        // have to treat being closed unanswered as a no.
        QTest::addColumn<bool>("programsOpen");
        QTest::newRow("logout box") << false;
        QTest::newRow("refusal box") << true;
    }

    void promptClosedByTheWindowUnchecksTheBox()
    {
        QFETCH(bool, programsOpen);
        QVERIFY(startOver());
        if (programsOpen)
            m_fixture->drives().appsWithOpenFiles = {QStringLiteral("/usr/bin/vim")};
        click(autoLogin());
        MessageBoxDialog *prompt = openBox(programsOpen ? "loginSettingRefusalBox" : "loginSettingLogoutBox");
        QVERIFY(prompt);
        // Escape is swallowed by the box; the window's close button closes it unanswered.
        QTest::keyClick(prompt, Qt::Key_Escape);
        QVERIFY(prompt->isVisible());
        // Closing without an answer must leave no trace: neither automatic login nor the password
        // flag that comes with it may be stored, and the session goes on.
        prompt->close();
        QTRY_VERIFY(!openBox(programsOpen ? "loginSettingRefusalBox" : "loginSettingLogoutBox"));
        QVERIFY(!autoLogin()->isChecked());
        QVERIFY(!storedBool("app/auto_login"));
        QVERIFY(!storedBool("account/save_password"));
        QVERIFY(m_fixture->login()->isLoggedIn());
    }

    void biometricLoginOfAnotherUserLocksTheSection()
    {
        QVERIFY(startOver());
        const QString other = QStringLiteral("bob@example.org");
        // Another account gets the biometric login in the keyring. The configuration object is
        // then read again, and the page after it, because neither would notice a change made
        // behind its back.
        m_credentials.storePassword(server(), other, QStringLiteral("bobs secret"));
        m_credentials.setBiometric(server(), other, true);
        m_fixture->biometric()->loadFromQSettings();
        page()->initFromQSettings();
        for (QCheckBox *each : {rememberUser(), rememberPassword(), autoLogin(), biometric()})
            QVERIFY2(!each->isEnabled(), qPrintable(each->objectName()));
        QCOMPARE(biometric()->text(), QStringLiteral(" Use Keyring Key (only for user %1)").arg(other));
        // A change made through the controller all the same stores nothing of the biometric configuration.
        page()->loginSectionController()->biometricCheckbox(false, false);
        // The call asks to switch biometric login off, going past the disabled check box. The
        // other user's entry has to survive it, and the box has to stay checked.
        QCOMPARE(m_credentials.biometricUser().name, other);
        QVERIFY(m_credentials.biometricUser().active);
        QVERIFY(biometric()->isChecked());
        // startOver resets only the fixture's own account, so the other user's entries have to be
        // removed here.
        m_credentials.setBiometric(server(), other, false);
        m_credentials.clearPassword(server(), other);
    }
};

int main(int argc, char **argv)
{
    // The application is declared before the test object and so outlives it, and the process is
    // prepared before initTestCase builds the window.
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestLoginSection test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginsection.moc"
