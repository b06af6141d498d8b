/*
 * Types into the inputs of the login frame and checks what they keep, when they count as complete,
 * and what a click on Login does with them. No service or controller takes part: the frame's own
 * checks either stop the click with a tool tip or let it out as a signal, and a spy catches that.
 * Each test and each data row gets a new, visible frame from init(), so no text or chosen method
 * carries over. The tool tip and the caps lock source belong to the whole process, so the tests
 * that use them reset them.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include "CapsLock.h"
#include "DarkModeHandler.h"
#include "LoginChecklistView.h"
#include "LoginCommandView.h"
#include "LoginDualView.h"
#include "LoginPagesView.h"
#include "LoginTestSupport.h"
#include "MainWindowFixture.h"
#include "PhotoTanView.h"
#include "SmsCodeView.h"
#include "TestApplication.h"
#include "UserCredentialsView.h"
#include "platform/ICapsLockState.h"

using namespace logintest;

namespace {
// Used for the length limits; a count of 0 gives an empty string.
QString repeated(int count)
{
    return QString(count, QLatin1Char('x'));
}
} // namespace

// The inputs of the login pages and the Login button's checks, typed into the real widgets.
class TestLoginInputs : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoginDualView> m_frame;

    // Asks the current frame each time, because a pointer kept from one test would be dead in the
    // next.
    LoginPagesView *pages() const { return m_frame->pagesView(); }
    QPushButton *loginButton() const { return child<QPushButton>(m_frame.get(), "loginLoginButton"); }

    static void typeInto(QLineEdit *input, const QString &text)
    {
        // Types key by key, so that the input's limits apply and textEdited is sent, which
        // setText() does not do.
        input->clear();
        QTest::keyClicks(input, text);
    }

private slots:
    void init()
    {
        // QtTest calls this before every data row as well, not just once per test function.
        m_frame = std::make_unique<LoginDualView>();
        m_frame->show();
        // The tests check keyboard focus and tool tips, which need a window on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    void cleanup() { m_frame.reset(); }

    void userNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("valid");
        // The rows sit on both sides of the limits: 3 and 4 characters for the least, 50 and 51
        // for the most.
        QTest::newRow("3 characters") << "abc"
                                      << "abc" << false;
        QTest::newRow("4 characters") << "abcd"
                                      << "abcd" << true;
        QTest::newRow("50 characters") << repeated(50) << repeated(50) << true;
        QTest::newRow("51 characters: the last is refused") << repeated(51) << repeated(50) << true;
        // The blank is dropped while the rest is kept: ab cd becomes abcd, and its four characters
        // are just enough.
        QTest::newRow("a blank is refused") << "ab cd"
                                            << "abcd" << true;
    }

    void userNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, valid);
        typeInto(pages()->userNameInput(), typed);
        // One character is enough for a password, so the result depends on the user name alone.
        typeInto(pages()->passwordInput(), QStringLiteral("p"));
        QCOMPARE(pages()->getUsername(), kept);
        QCOMPARE(m_frame->isCredentialsInputValid(), valid);
    }

    void passwords_data()
    {
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << 0 << 0 << false;
        QTest::newRow("1 character") << 1 << 1 << true;
        QTest::newRow("256 characters") << 256 << 256 << true;
        // The extra key is ignored and the first 256 stay, so the password is still valid.
        QTest::newRow("257 characters: the last is refused") << 257 << 256 << true;
    }

    void passwords()
    {
        QFETCH(int, typed);
        QFETCH(int, kept);
        QFETCH(bool, valid);
        // Five characters, a valid user name, so that only the password decides.
        typeInto(pages()->userNameInput(), QStringLiteral("alice"));
        typeInto(pages()->passwordInput(), repeated(typed));
        QCOMPARE(pages()->getPassword().size(), kept);
        QCOMPARE(m_frame->isCredentialsInputValid(), valid);
    }

    // What stays in a code input (in capitals) and whether it is complete.
    void codes_data()
    {
        QTest::addColumn<bool>("photoTan");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("valid");
        QTest::newRow("SMS a1B2") << false << "a1B2"
                                  << "A1B2" << true;
        QTest::newRow("SMS three characters") << false << "a1B"
                                              << "A1B" << false;
        QTest::newRow("SMS a fifth is refused") << false << "a1B2c"
                                                << "A1B2" << true;
        QTest::newRow("SMS hyphen is refused") << false << "a1-B2"
                                               << "A1B2" << true;
        QTest::newRow("SMS blank is refused") << false << "a1 B2"
                                              << "A1B2" << true;
        QTest::newRow("TAN 6 digits") << true << "123456"
                                      << "123456" << false;
        QTest::newRow("TAN 7 digits") << true << "1234567"
                                      << "1234567" << true;
        // The two letters are dropped and leave 12345, five digits of the seven needed, so the
        // code is incomplete.
        QTest::newRow("TAN letters are refused") << true << "12ab345"
                                                 << "12345" << false;
        QTest::newRow("TAN an eighth is refused") << true << "12345678"
                                                  << "1234567" << true;
    }

    void codes()
    {
        QFETCH(bool, photoTan);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, valid);
        // The method decides which of the two code views the page uses, and with it the input and
        // the length asked for below.
        pages()->on2FASelected(photoTan ? TWO_FACTOR_PHOTOTAN : TWO_FACTOR_SMS);
        m_frame->switchPage(ILoginPagesView::TWO_FA_PAGE, ILoginDualView::INVISIBLE);
        QLineEdit *input = pages()->twoFACodeInput();
        // Makes sure the keys go to the input of the chosen method before any text is judged.
        QCOMPARE(input, photoTan ? pages()->photoTanView()->codeInput() : pages()->smsCodeView()->codeInput());
        typeInto(input, typed);
        QCOMPARE(input->text(), kept);
        QCOMPARE(m_frame->is2FACodeValid(), valid);
        // The full length depends on the method: seven for photoTAN, four for SMS.
        QCOMPARE(m_frame->get2FACodeLength(), photoTan ? 7 : 4);
    }

    // A lower-case letter stays in capitals, and the controller hears of it once, in capitals.
    void lowerCaseBecomesOneCapitalSignal()
    {
        // No method is chosen here, so the page uses the SMS input.
        m_frame->switchPage(ILoginPagesView::TWO_FA_PAGE, ILoginDualView::INVISIBLE);
        QSignalSpy changed(pages(), &ILoginPagesView::TwoFACodeInputTextChanged);
        QSignalSpy edited(pages(), &ILoginPagesView::TwoFACodeInputTextEdited);
        QTest::keyClick(pages()->twoFACodeInput(), Qt::Key_A);
        QCOMPARE(pages()->twoFACodeInput()->text(), QStringLiteral("A"));
        // Exactly one signal: putting the capital in place of a letter already entered would send
        // a second one.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("A"));
        // As typed.
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().first().toString(), QStringLiteral("a"));
    }

    // The Login button's checks: the message as a tool tip on the right input, nothing emitted.
    void loginButtonChecks_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        // The object name of the input that must get the focus. An empty target marks a row where
        // the click has to pass.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        const int credentials = ILoginPagesView::USER_CREDENTIALS_PAGE;
        const int code = ILoginPagesView::TWO_FA_PAGE;
        // With both inputs empty, the user name is reported first, and only one message is shown.
        QTest::newRow("empty user name, empty password") << credentials << ""
                                                         << ""
                                                         << ""
                                                         << "loginUserName"
                                                         << "Please fill out this field";
        // A password is given here, so the message can only be about the length of the name.
        QTest::newRow("3-character user name") << credentials << "abc"
                                               << "p"
                                               << ""
                                               << "loginUserName"
                                               << "The username must be at least 4 characters in length";
        QTest::newRow("empty password") << credentials << "abcd"
                                        << ""
                                        << ""
                                        << "loginPassword"
                                        << "Please fill out this field";
        // The code rows leave the credentials empty, which shows that only the page on display is
        // checked.
        QTest::newRow("empty code") << code << ""
                                    << ""
                                    << ""
                                    << "smsCodeInput"
                                    << "Please fill out this field";
        QTest::newRow("short code") << code << ""
                                    << ""
                                    << "12"
                                    << "smsCodeInput"
                                    << "Your code must be at least 4 characters in length";
        QTest::newRow("credentials pass") << credentials << "abcd"
                                          << "p"
                                          << ""
                                          << ""
                                          << "";
        QTest::newRow("code passes") << code << ""
                                     << ""
                                     << "1234"
                                     << ""
                                     << "";
    }

    void loginButtonChecks()
    {
        QFETCH(int, page);
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, target);
        QFETCH(QString, message);
        // The credentials are typed before the switch, while their page is still the one shown.
        typeInto(pages()->userNameInput(), userName);
        typeInto(pages()->passwordInput(), password);
        m_frame->switchPage(ILoginPagesView::LOGIN_LOADER_PAGES(page), ILoginDualView::INVISIBLE);
        // The code input can be used only after the switch to its page.
        if (page == ILoginPagesView::TWO_FA_PAGE)
            typeInto(pages()->twoFACodeInput(), code);
        QSignalSpy clicked(m_frame.get(), &ILoginDualView::loginButtonClicked);
        // Tool tip text is shared by the process, so one left from the row before could pass for
        // the one expected here.
        QToolTip::hideText();
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        if (target.isEmpty()) {
            // A click that passes sends the signal once and leaves no tool tip style behind.
            QCOMPARE(clicked.size(), 1);
            QVERIFY(!m_frame->errorTipStyleWidget());
            return;
        }
        QCOMPARE(clicked.size(), 0);
        QTRY_COMPARE(QToolTip::text(), message);
        // The focus moves to the input at fault, so the user can correct it straight away.
        QCOMPARE(QApplication::focusWidget()->objectName(), target);
        QWidget *style = m_frame->errorTipStyleWidget();
        QVERIFY(style);
        const QString colour = DarkModeHandler::color(QStringLiteral("STATUS_ERROR"));
        // With no colour defined for STATUS_ERROR the style falls back to red, so the expected
        // value does the same.
        QCOMPARE(style->styleSheet(), QStringLiteral("background: ") + (colour.isEmpty() ? "red" : colour));
        // A refused click marks the first row as failed, not the credentials row: nothing has been
        // sent yet, so the other four stay at 0.
        const QList<int> expected = {ILoginChecklistView::FAILED, 0, 0, 0, 0};
        if (page == ILoginPagesView::USER_CREDENTIALS_PAGE)
            QCOMPARE(lights(m_frame->checklistView()), expected);
    }

    // Each tool tip has a style widget of its own; the one before is released, the last goes with the frame.
    void toolTipStyleWidgetsAreReleased()
    {
        // The inputs of a new frame are empty, so each click here is refused and brings up a tool
        // tip.
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        // A QPointer turns null when its widget is deleted, so the test can see the release
        // without touching a dead widget.
        QPointer<QWidget> first = m_frame->errorTipStyleWidget();
        QVERIFY(first);
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QPointer<QWidget> second = m_frame->errorTipStyleWidget();
        QVERIFY(second);
        QVERIFY(!first);
        // No event loop runs between this and the check, so the widget has to go together with the
        // frame and not by a later deletion. The reset in cleanup() then finds nothing to do.
        m_frame.reset();
        QVERIFY(!second);
    }

    // The other pages pass the click on unchecked.
    void otherPagesPassTheClickOn_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("selection") << int(ILoginPagesView::SELECT_2FA_PAGE);
        QTest::newRow("unsupported") << int(ILoginPagesView::UNSUPPORTED_2FA_PAGE);
        QTest::newRow("biometric") << int(ILoginPagesView::BIOMETRIC_PAGE);
    }

    void otherPagesPassTheClickOn()
    {
        QFETCH(int, page);
        m_frame->switchPage(ILoginPagesView::LOGIN_LOADER_PAGES(page), ILoginDualView::INVISIBLE);
        QSignalSpy clicked(m_frame.get(), &ILoginDualView::loginButtonClicked);
        // Called directly, because the Login button is not visible on some of these pages and
        // could not be clicked.
        m_frame->onLoginButtonClicked();
        QCOMPARE(clicked.size(), 1);
    }

    void capsLockShowsItsSign()
    {
        struct FixedCapsLock : ICapsLockState
        {
            // A plain flag that tells nobody when it changes, so the sign can follow it only if
            // the frame reads the state again by itself. That is why the checks below wait up to 2
            // seconds.
            bool on = false;
            bool isOn() const override { return on; }
        } capsLock;
        // Replaces the real keyboard state for the whole process.
        setCapsLockState(&capsLock);
        auto *sign = child<QLabel>(m_frame.get(), "passwordCapsLockIndicator");
        QTRY_VERIFY(!sign->isVisible());
        capsLock.on = true;
        QTRY_VERIFY_WITH_TIMEOUT(sign->isVisible(), 2000);
        QCOMPARE(sign->toolTip(), QStringLiteral("Caps Lock is on"));
        capsLock.on = false;
        QTRY_VERIFY_WITH_TIMEOUT(!sign->isVisible(), 2000);
        // The object above is local to this function, so it has to be taken out before the
        // function ends.
        setCapsLockState(nullptr);
    }

    void focusGoesToTheFirstEmptyInput()
    {
        UserCredentialsView *credentials = pages()->credentialsView();
        credentials->setUsername(QString());
        // The focus is chosen when the view is shown, so hiding and showing it makes the view
        // choose again.
        credentials->hide();
        credentials->show();
        QTRY_COMPARE(QApplication::focusWidget(), pages()->userNameInput());
        // With the name filled in, the password is the first empty input and must get the focus.
        credentials->setUsername(QStringLiteral("alice"));
        credentials->hide();
        credentials->show();
        QTRY_COMPARE(QApplication::focusWidget(), pages()->passwordInput());
    }

    void disabledInputsRefuseTyping()
    {
        // One call covers both inputs of the page, and the same call with true gives them back.
        m_frame->setInputEnabled(false);
        QVERIFY(!pages()->userNameInput()->isEnabled());
        QVERIFY(!pages()->passwordInput()->isEnabled());
        m_frame->setInputEnabled(true);
        QVERIFY(pages()->userNameInput()->isEnabled());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    // Sets a known colour mode before the first frame is created.
    app.switchColorMode(false);
    TestLoginInputs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logininputs.moc"
