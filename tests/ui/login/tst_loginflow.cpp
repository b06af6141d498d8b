/*
 * Runs whole logins through the main window, from typed credentials to the page after login, and
 * checks the checklist, the error line and the page shown on the way. One fixture with window,
 * controller and fake service lives through all tests. A test first sets what the fake service
 * will answer, then types and clicks, and waits for the result, because the answers arrive through
 * the event loop. As the fixture is shared, cleanup() logs out and puts the account back to a
 * password-only login, and a test that changes further server state has to have it reset there
 * too.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolTip>
#include <QtTest>

#include <memory>

#include "DataInheritanceDialog.h"
#include "FakeService.h"
#include "LoginChecklistView.h"
#include "LoginCommandView.h"
#include "LoginController.h"
#include "LoginDualView.h"
#include "LoginErrorView.h"
#include "LoginPagesView.h"
#include "LoginTestSupport.h"
#include "LoginView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "PhotoTanView.h"
#include "Select2FAItem.h"
#include "Select2FAView.h"
#include "SmsCodeView.h"
#include "TestApplication.h"

using namespace logintest;

namespace {
// One entry per checklist row, the second-factor row included even when it is hidden.
const QList<int> allDone = {ILoginChecklistView::DONE, ILoginChecklistView::DONE, ILoginChecklistView::DONE,
                            ILoginChecklistView::DONE, ILoginChecklistView::DONE};
}

// The real login controller drives the real login screen of the real main window against the fake service:
// every login here is typed and clicked.
class TestLoginFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;

    // These helpers look everything up again on each call and keep no pointer. They work only
    // while the fixture exists, from initTestCase() to cleanupTestCase().
    LoginView *view() const { return m_fixture->window()->loginView(); }
    LoginDualView *frame() const { return view()->loginDualView(); }
    LoginPagesView *pages() const { return frame()->pagesView(); }
    // A reference into the fake service: what a test changes here is what the server goes by at
    // the next login.
    FakeLoginAccount &account() { return *m_fixture->service().login().account(MainWindowFixture::accountName); }
    QPushButton *loginButton() const { return child<QPushButton>(frame(), "loginLoginButton"); }
    QString errorLine() const { return frame()->errorView()->message(); }
    int page() const { return pages()->currentPageIndex(); }

    void typeInto(QLineEdit *input, const QString &text)
    {
        // Cleared first, because the keys are added to what is there: the second code in
        // smsWrongThenRight() would otherwise follow the first. Key by key, the text passes the
        // input's own checks as it does for a user.
        input->clear();
        QTest::keyClicks(input, text);
    }

    // Types the account's credentials and clicks Login, as a user does.
    void typeCredentialsAndLogIn(const QString &password = QString::fromLatin1(MainWindowFixture::password))
    {
        // The test before may have logged out only just now, so the credentials page can take a
        // while to come back.
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::USER_CREDENTIALS_PAGE), 20000);
        typeInto(pages()->userNameInput(), QString::fromLatin1(MainWindowFixture::accountName));
        typeInto(pages()->passwordInput(), password);
        // The Login button waits for a password.
        QTRY_VERIFY_WITH_TIMEOUT(loginButton()->isEnabled(), 20000);
        QTest::mouseClick(loginButton(), Qt::LeftButton);
    }

    bool leftTheLoginPage() const
    {
        // Index 0 is the login page. The result is false after 30 seconds, so callers have to
        // check it.
        return QTest::qWaitFor([this]() { return m_fixture->currentPage() != 0; }, 30000);
    }

    void clickSelect(TwoFactorMethod method)
    {
        for (Select2FAItem *row : pages()->select2FAView()->findChildren<Select2FAItem *>()) {
            if (row->method() == method) {
                QTest::mouseClick(child<QPushButton>(row, "selectButton"), Qt::LeftButton);
                // Returning at the match keeps the failure below for a method without a row.
                return;
            }
        }
        QFAIL("no row for the method");
    }

private slots:
    void initTestCase()
    {
        // Built once, as the tests share window and service; cleanup() separates them.
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        MainWindowFixture::storeConsent(false);
        m_fixture->window()->show();
        // Typing and clicking need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
    }

    // Takes the window down while the application object in main still exists, as widgets require.
    void cleanupTestCase() { m_fixture.reset(); }

    void cleanup()
    {
        // Runs after failed tests too, so it cannot assume how far a login got, and logs out only
        // if there is one.
        if (m_fixture->login()->isLoggedIn())
            QVERIFY(m_fixture->logOut());
        // A test that fails before its dialog is answered leaves the dialog in the window, where
        // the next findChild() would find it.
        for (DataInheritanceDialog *dialog : m_fixture->window()->findChildren<DataInheritanceDialog *>())
            delete dialog;
        // With no second factor listed, the next login asks only for the password unless its test
        // says otherwise.
        account().secondFactors.clear();
        account().thirdParty = QJsonObject();
        // A second-factor login starts a Tandrel chain, which would answer the next one without the user.
        account().tandrel.clear();
        // Undoes the TRIGGERED state of the inheritance tests, which would open the dialog at each
        // later login.
        m_fixture->service().account().setInheritance(QStringLiteral("READY"));
        // Ends only when the login page is back, so the next test starts there.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->currentPage(), 0, 20000);
    }

    // The view replaces the placeholder on page 0 and shows the credentials page.
    void theLoginScreenStandsOnTheLoginPage()
    {
        QCOMPARE(m_fixture->currentPage(), 0);
        QVERIFY(frame()->isVisible());
        QVERIFY(view()->isAncestorOf(frame()));
        QVERIFY(pages()->userNameInput()->isVisible());
        QVERIFY(pages()->passwordInput()->isVisible());
        QVERIFY(loginButton()->isVisible());
    }

    void passwordOnlyLoginFinishesTheChecklist()
    {
        // The spy is set up before the click, so a quick login cannot be missed.
        QSignalSpy loggedIn(m_fixture->login(), &LoginController::loggedIn);
        typeCredentialsAndLogIn();
        // wait() sees only signals that arrive after it starts and returns false if the login was
        // already reported; the second half covers that case.
        QVERIFY(loggedIn.wait(30000) || !loggedIn.isEmpty());
        QVERIFY(leftTheLoginPage());
        // The lights can still be read after the login page is left. The row below is asked with
        // isHidden(), because isVisible() is false for everything on a page that is not current.
        QCOMPARE(lights(frame()->checklistView()), allDone);
        // Without a second factor the second-factor row is not part of the list.
        QVERIFY(child<QLabel>(frame(), "loginCheckList_Step_4")->isHidden());
        QCOMPARE(child<QLabel>(frame(), "loginCheckList_Step_5")->text(), QStringLiteral("Login successful"));
        QVERIFY(errorLine().isEmpty());
    }

    void wrongPasswordFailsTheCredentialsStep()
    {
        typeCredentialsAndLogIn(QStringLiteral("wrong horse"));
        // The macro reads the lights again at each try until the step has failed or 30 seconds are
        // over.
        QTRY_COMPARE_WITH_TIMEOUT(lights(frame()->checklistView()).at(ILoginChecklistView::CREDENTIALS),
                                  int(ILoginChecklistView::FAILED), 30000);
        QVERIFY(!errorLine().isEmpty());
        QCOMPARE(m_fixture->currentPage(), 0);
    }

    // Both methods active: the user picks SMS, types a wrong code, then the right one in lower case.
    void smsWrongThenRight()
    {
        // Two methods, both active, leave a choice, so the selection page must come up. With a
        // single active one it is skipped, as lockedMethodIsShownButCannotBeChosen() shows.
        account().secondFactors = QStringList{"SMS", "PHOTOTAN"};
        account().thirdParty = QJsonObject{{"SMS_status", "active"}, {"PHOTOTAN_status", "active"}};
        // Code and reference are set before the login starts, so they are ready when the method is
        // picked.
        m_fixture->service().login().setNextTan(QStringLiteral("AB12"));
        m_fixture->service().login().setNextChallenge(QStringLiteral("<b>x</b>"));
        typeCredentialsAndLogIn();
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::SELECT_2FA_PAGE), 30000);
        // The step counts as started as soon as the user is asked for a method, before any code is
        // sent.
        QCOMPARE(lights(frame()->checklistView()).at(ILoginChecklistView::TANDREL), int(ILoginChecklistView::STARTED));
        QVERIFY(child<QPushButton>(frame(), "selectCancelButton")->isVisible());
        clickSelect(TWO_FACTOR_SMS);

        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::TWO_FA_PAGE), 30000);
        QTRY_VERIFY(pages()->smsCodeView()->isVisible());
        QVERIFY(!child<QLabel>(frame(), "loginCheckList_Step_4")->isHidden());
        // The server's reference shows as it was written, markup and all.
        auto *reference = child<QLabel>(pages()->smsCodeView(), "smsRefText");
        QCOMPARE(reference->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(reference->textFormat(), Qt::PlainText);

        // A click on a disabled button does nothing, so each attempt waits until the button can be
        // used.
        QTRY_VERIFY_WITH_TIMEOUT(loginButton()->isEnabled(), 20000);
        // Four characters pass the button's own length check, so this code gets as far as the
        // server and is refused there, as it is not AB12.
        typeInto(pages()->twoFACodeInput(), QStringLiteral("ZZ99"));
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lights(frame()->checklistView()).at(ILoginChecklistView::TANDREL),
                                  int(ILoginChecklistView::FAILED), 30000);
        QVERIFY(!errorLine().isEmpty());
        // A wrong code keeps the user on the login page, where another can be typed without
        // starting over.
        QCOMPARE(m_fixture->currentPage(), 0);

        // Created after the refused attempt, so a signal in it can only come from the second code.
        QSignalSpy loggedIn(m_fixture->login(), &LoginController::loggedIn);
        QTRY_VERIFY_WITH_TIMEOUT(loginButton()->isEnabled(), 20000);
        typeInto(pages()->twoFACodeInput(), QStringLiteral("ab12"));
        // The input turns the letters into capitals while typing, and so ab12 matches the AB12 set
        // above.
        QCOMPARE(pages()->twoFACodeInput()->text(), QStringLiteral("AB12"));
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QVERIFY(loggedIn.wait(30000) || !loggedIn.isEmpty());
        QVERIFY(leftTheLoginPage());
        QCOMPARE(lights(frame()->checklistView()), allDone);
    }

    void photoTanShowsTheGraphicAndTakesSevenDigits()
    {
        account().secondFactors = QStringList{"SMS", "PHOTOTAN"};
        account().thirdParty = QJsonObject{{"SMS_status", "active"}, {"PHOTOTAN_status", "active"}};
        // Seven digits, the full length of this input; the test types the first six and adds the
        // last one separately.
        m_fixture->service().login().setNextTan(QStringLiteral("1234567"));
        m_fixture->service().login().setNextChallenge(FakeLogin::photoTanChallenge(quarteredPng(175)));
        typeCredentialsAndLogIn();
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::SELECT_2FA_PAGE), 30000);
        clickSelect(TWO_FACTOR_PHOTOTAN);
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::TWO_FA_PAGE), 30000);
        QTRY_VERIFY(pages()->photoTanView()->isVisible());
        QVERIFY(!pages()->smsCodeView()->isVisible());
        auto *graphic = child<QLabel>(pages()->photoTanView(), "phototanImage");
        // The label can be visible before its picture has arrived, so the picture is waited for on
        // its own.
        QTRY_VERIFY_WITH_TIMEOUT(!graphic->pixmap().isNull(), 20000);
        // Looks at one pixel, which shows that the picture sent by the service was decoded, not
        // merely that the label holds some picture.
        QCOMPARE(graphic->pixmap().toImage().pixelColor(10, 10), QColor(Qt::red));

        // Six digits are refused by the Login button's check, seven log in.
        QTRY_VERIFY_WITH_TIMEOUT(loginButton()->isEnabled(), 20000);
        typeInto(pages()->twoFACodeInput(), QStringLiteral("123456"));
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Your code must be at least 7 characters in length"));
        QSignalSpy loggedIn(m_fixture->login(), &LoginController::loggedIn);
        // Adds to the six digits already there: 123456 and 7 make the expected 1234567.
        QTest::keyClick(pages()->twoFACodeInput(), Qt::Key_7);
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QVERIFY(loggedIn.wait(30000) || !loggedIn.isEmpty());
        QVERIFY(leftTheLoginPage());
    }

    // One method locked leaves one active: it is chosen without asking, and its row cannot be chosen.
    void lockedMethodIsShownButCannotBeChosen()
    {
        account().secondFactors = QStringList{"SMS", "PHOTOTAN"};
        account().thirdParty = QJsonObject{{"SMS_status", "active"}, {"PHOTOTAN_status", "temporarily.locked"}};
        m_fixture->service().login().setNextTan(QStringLiteral("CD34"));
        // The photoTAN page was in use at an earlier login: the method chosen now brings its own page.
        pages()->useCodePageFor(TWO_FACTOR_PHOTOTAN);
        typeCredentialsAndLogIn();
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::TWO_FA_PAGE), 30000);
        QTRY_VERIFY(pages()->smsCodeView()->isVisible());
        QVERIFY(!pages()->photoTanView()->isVisible());
        QList<Select2FAItem *> rows;
        // The assignment is part of the condition, so the rows are looked up again at each try
        // until both exist.
        QTRY_VERIFY((rows = pages()->select2FAView()->findChildren<Select2FAItem *>()).size() == 2);
        for (Select2FAItem *row : rows) {
            // SMS is the active method in the status above, so its row alone has an enabled
            // button.
            const bool active = row->method() == TWO_FACTOR_SMS;
            QCOMPARE(child<QPushButton>(row, "selectButton")->isEnabled(), active);
        }
        QSignalSpy loggedIn(m_fixture->login(), &LoginController::loggedIn);
        QTRY_VERIFY_WITH_TIMEOUT(loginButton()->isEnabled(), 20000);
        typeInto(pages()->twoFACodeInput(), QStringLiteral("cd34"));
        // Return in the code input logs in like a click on Login.
        QTest::keyClick(pages()->twoFACodeInput(), Qt::Key_Return);
        QVERIFY(loggedIn.wait(30000) || !loggedIn.isEmpty());
    }

    // A second factor that this client cannot serve: the unsupported page with help, cancel and download.
    void unknownMethodOpensTheUnsupportedPage()
    {
        account().secondFactors = QStringList{"FIDO2"};
        typeCredentialsAndLogIn();
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::UNSUPPORTED_2FA_PAGE), 30000);
        // The step fails although no error text is set: the page itself tells the user what is
        // wrong.
        QTRY_COMPARE(lights(frame()->checklistView()).at(ILoginChecklistView::TANDREL),
                     int(ILoginChecklistView::FAILED));
        QVERIFY(child<QPushButton>(frame(), "loginDownloadButton")->isVisible());
        QVERIFY(child<QPushButton>(frame(), "loginCancelButton")->isVisible());
        QVERIFY(!loginButton()->isVisible());
        QVERIFY(errorLine().isEmpty());
        // Cancel returns to the credentials page.
        QTest::mouseClick(child<QPushButton>(frame(), "loginCancelButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::USER_CREDENTIALS_PAGE), 20000);
        QVERIFY(!m_fixture->login()->isLoggedIn());
    }

    void inheritanceStoppedLogsIn()
    {
        m_fixture->service().account().setInheritance(QStringLiteral("TRIGGERED"),
                                                      QStringLiteral("2030-06-01 12:00:00"));
        typeCredentialsAndLogIn();
        DataInheritanceDialog *dialog = nullptr;
        // The dialog is created during the login, so it is searched for again at each try and kept
        // once found.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_fixture->window()->findChild<DataInheritanceDialog *>()), 30000);
        QTRY_VERIFY(dialog->isVisible());
        // The login is held open while the dialog waits: the last step has started but is not
        // done.
        QCOMPARE(lights(frame()->checklistView()).at(ILoginChecklistView::FINISH), int(ILoginChecklistView::STARTED));
        // Turns null when the dialog is deleted, while the plain pointer would be left dangling.
        QPointer<DataInheritanceDialog> guard(dialog);
        QSignalSpy loggedIn(m_fixture->login(), &LoginController::loggedIn);
        // Stopping takes two clicks, first on stopButton and then on stopButton_2.
        QTest::mouseClick(child<QPushButton>(dialog, "stopButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dialog, "stopButton_2"), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        QVERIFY(loggedIn.wait(30000) || !loggedIn.isEmpty());
        // Read from the service, to show that the decision reached the server and did not merely
        // close the dialog.
        QCOMPARE(m_fixture->service().account().inheritanceStatus(QString::fromLatin1(MainWindowFixture::accountName)),
                 QStringLiteral("READY"));
        QVERIFY(leftTheLoginPage());
    }

    void inheritanceContinuedLogsOut()
    {
        m_fixture->service().account().setInheritance(QStringLiteral("TRIGGERED"),
                                                      QStringLiteral("2030-06-01 12:00:00"));
        typeCredentialsAndLogIn();
        DataInheritanceDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_fixture->window()->findChild<DataInheritanceDialog *>()), 30000);
        QPointer<DataInheritanceDialog> guard(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "continueButton"), Qt::LeftButton);
        // As with stopping, the choice needs a second click, on continueButton_2.
        QTest::mouseClick(child<QPushButton>(dialog, "continueButton_2"), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::USER_CREDENTIALS_PAGE), 30000);
        QVERIFY(!m_fixture->login()->isLoggedIn());
        // Continuing changes nothing on the server: the state stays TRIGGERED, and the user ends
        // on the credentials page without a login.
        QCOMPARE(m_fixture->service().account().inheritanceStatus(QString::fromLatin1(MainWindowFixture::accountName)),
                 QStringLiteral("TRIGGERED"));
        QCOMPARE(m_fixture->currentPage(), 0);
    }
};

int main(int argc, char **argv)
{
    // The application object comes first, as widgets cannot exist without it, and the fixture is
    // built later, inside the test run.
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestLoginFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginflow.moc"
