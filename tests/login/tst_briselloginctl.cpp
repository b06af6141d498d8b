/*
 * Runs a BriselLoginController against a fake login server and a recording view, and checks how it
 * treats second-factor methods that are locked, inactive, unsupported or not offered. Some tests
 * go through the whole login: they set up the fake account, start the harness, type credentials
 * and enter the TAN the fake issued. Others attach the view, put methods straight into the model
 * and look at the state and message right after the call. The helpers read back the validator's
 * pattern and count the requests that chose a method, which proves that a refused method sent
 * nothing.
 */
#include <QtTest>

#include <QRegularExpressionValidator>

#include "LogCapture.h"
#include "LoginControllerHarness.h"
#include "LoginStates.h"

namespace {
// A null validator or one of another class makes the cast give null and the result an empty
// string, so a comparison with a pattern such as \d{6} fails as an ordinary test failure instead
// of crashing.
QString patternOf(QValidator *validator)
{
    auto *regular = qobject_cast<QRegularExpressionValidator *>(validator);
    return regular ? regular->regularExpression().pattern() : QString();
}

int selectRequests(LoginControllerHarness &h)
{
    // Both conditions must hold, because other steps of a login may use the same path; the marker
    // in the body is what tells a method choice apart. A result of 0 means the server was not
    // asked to use any method.
    int n = 0;
    for (const ReceivedRequest &request : h.fixture.fake().receivedRequests())
        n += request.path == FakeLogin::loginPath() && request.body.contains("SELECT_2FA_METHOD") ? 1 : 0;
    return n;
}
} // namespace

class TestBriselLoginController : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<LoginControllerHarness> h;

    // The cast is not checked at run time. It holds because init() builds the harness with true; a
    // harness with another controller type would make each use of the result undefined.
    BriselLoginController &bank() { return static_cast<BriselLoginController &>(*h->controller); }

private slots:
    // Entries of its own in the credential store, which other test programs share.
    void initTestCase() { DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-briselloginctl")); }

    void init()
    {
        h = std::make_unique<LoginControllerHarness>(true);
        QVERIFY(h->fixture.service.isReady());
        // Settings are reached through a static accessor and can outlast one harness. An automatic
        // login left switched on would start by itself and disturb the requests and states checked
        // here.
        LoginControllerHarness::settings()->remove({QStringLiteral("app/auto_login")});
    }
    void cleanup() { h.reset(); }

    void methodTable_data()
    {
        // The enum travels through the data table as an int, which needs no metatype registration,
        // and is cast back where it is used.
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("temporarily");
        QTest::addColumn<QString>("permanently");
        QTest::addColumn<QString>("unsupported");
        QTest::newRow("MTAN") << int(TWO_FACTOR_MTAN) << "\\d{6}"
                              << "LABEL_2FA_MTAN_LOCKED_TEXT"
                              << "LABEL_2FA_MTAN_LOCKED_TEXT"
                              << "LABEL_2FA_MTAN_UNSUPPORTED_TEXT";
        QTest::newRow("PHOTOTAN") << int(TWO_FACTOR_PHOTOTAN) << "\\d{7}"
                                  << "LABEL_2FA_PHOTOTAN_LOCKED_TEXT"
                                  << "LABEL_2FA_PHOTOTAN_LOCKED_TEXT"
                                  << "LABEL_2FA_PHOTOTAN_UNSUPPORTED_TEXT";
        // The one row whose two lock texts differ, so it is the row that would notice temporary
        // and permanent locks being swapped.
        QTest::newRow("ITAN") << int(TWO_FACTOR_ITAN) << "\\d{6}"
                              << "LABEL_2FA_ITAN_LOCKED_TEMP_TEXT"
                              << "LABEL_2FA_ITAN_LOCKED_PERM_TEXT"
                              << "LABEL_2FA_ITAN_UNSUPPORTED_TEXT";
    }

    void methodTable()
    {
        QFETCH(int, method);
        QFETCH(QString, pattern);
        QFETCH(QString, temporarily);
        QFETCH(QString, permanently);
        QFETCH(QString, unsupported);
        const auto table = bank().methodTable();
        // Must grow together with the data rows: a fourth method in the controller's table fails
        // here until it has a row of its own.
        QCOMPARE(table.size(), 3);
        const BriselLoginController::MethodInfo info = table.value(TwoFactorMethod(method));
        QCOMPARE(patternOf(info.validator), pattern);
        // The controller as QObject parent owns the validator and deletes it, so the pointer
        // handed to the view is valid no longer than the controller.
        QCOMPARE(info.validator->parent(), h->controller.get());
        QCOMPARE(info.temporarilyLockedText, temporarily);
        QCOMPARE(info.permanentlyLockedText, permanently);
        QCOMPARE(info.unsupportedText, unsupported);
    }

    // ITAN never reaches view or model; the one remaining active method is chosen with its validator.
    void itanIsNeverOffered()
    {
        // Two methods are active on the server, but with ITAN dropped one is left. The login
        // therefore goes straight to the code page and does not stop in Select2FA.
        h->account().secondFactors = QStringList{"MTAN", "ITAN"};
        h->account().thirdParty = QJsonObject{{"MTAN_status", "active"}, {"ITAN_status", "active"}};
        h->start();
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(h->waitForState(QStringLiteral("Enter2FACode")));
        QVERIFY(!h->view.methods.contains(TWO_FACTOR_ITAN));
        QVERIFY(h->view.methods.contains(TWO_FACTOR_MTAN));
        QVERIFY(!h->model().twoFactorMethods.contains(TWO_FACTOR_ITAN));
        QCOMPARE(patternOf(h->view.validator), QStringLiteral("\\d{6}"));
        // The TAN is read after the code page has opened, since the fake has none to match before
        // the method was requested.
        h->controller->twoFACodeChanged(h->fixture.login().issuedTan());
        h->controller->loginButtonClicked();
        QVERIFY(loggedIn.wait(60000));
    }

    void onlyItanIsUnsupported()
    {
        // Dropping ITAN leaves an empty choice, which has to end on the unsupported page without a
        // method request.
        h->account().secondFactors = QStringList{"ITAN"};
        h->account().thirdParty = QJsonObject{{"ITAN_status", "active"}};
        h->start();
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(h->waitForState(QStringLiteral("Unsupported2FAMethod")));
        QVERIFY(h->view.saw(QStringLiteral("showUnsupported2FAPage")));
        QCOMPARE(selectRequests(*h), 0);
    }

    // A locked method sends nothing, shows its text as a failed login, and the next login works.
    void lockedMethodSendsNothingAndTheNextLoginWorks()
    {
        // Two active methods make the controller ask the user, which is what lets the test pick
        // the locked third one by hand.
        h->account().secondFactors = QStringList{"SMS", "MTAN", "PHOTOTAN"};
        h->account().thirdParty =
            QJsonObject{{"SMS_status", "active"}, {"MTAN_status", "active"}, {"PHOTOTAN_status", "temporarily.locked"}};
        h->start();
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(h->waitForState(QStringLiteral("Select2FA")));
        h->controller->on2FASelected(TWO_FACTOR_PHOTOTAN);
        // The seven-digit validator is installed even though the method is refused, so the next
        // choice has to replace it.
        QCOMPARE(patternOf(h->view.validator), QStringLiteral("\\d{7}"));
        QCOMPARE(h->model().message, QStringLiteral("LABEL_2FA_PHOTOTAN_LOCKED_TEXT"));
        QCOMPARE(h->state(), QStringLiteral("UsernamePasswordAuthentication"));
        // Runs the event loop for a moment, so that a request queued by the refused choice would
        // reach the fake and be counted.
        QTest::qWait(100);
        QCOMPARE(selectRequests(*h), 0);
        QVERIFY(h->controller->isLoggedOut());

        // Created after the refused attempt, so the log holds lines of the second login alone.
        LogCapture log;
        QSignalSpy loggedIn(h->controller.get(), &LoginController::loggedIn);
        h->typeCredentials();
        h->controller->loginButtonClicked();
        QVERIFY(h->waitForState(QStringLiteral("Select2FA")));
        QVERIFY(!log.contains(QStringLiteral("Login already in progress!")));
        h->controller->on2FASelected(TWO_FACTOR_SMS);
        // SMS is not among the three methods checked in methodTable(), yet choosing it must bring
        // the pattern back from seven digits to six.
        QCOMPARE(patternOf(h->view.validator), QStringLiteral("\\d{6}"));
        QVERIFY(h->waitForState(QStringLiteral("Enter2FACode")));
        h->controller->twoFACodeChanged(h->fixture.login().issuedTan());
        h->controller->loginButtonClicked();
        QVERIFY(loggedIn.wait(60000));
    }

    void methodStates_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("ITAN permanently")
            << int(TWO_FACTOR_ITAN) << int(TWO_FACTOR_STATE_PERMANENTLY_LOCKED) << "LABEL_2FA_ITAN_LOCKED_PERM_TEXT";
        QTest::newRow("ITAN temporarily")
            << int(TWO_FACTOR_ITAN) << int(TWO_FACTOR_STATE_TEMPORARILY_LOCKED) << "LABEL_2FA_ITAN_LOCKED_TEMP_TEXT";
        QTest::newRow("MTAN inactive") << int(TWO_FACTOR_MTAN) << int(TWO_FACTOR_STATE_INACTIVE)
                                       << "LABEL_2FA_MTAN_UNSUPPORTED_TEXT";
        QTest::newRow("Tandrel inactive uses MTAN's")
            << int(TWO_FACTOR_TANDREL) << int(TWO_FACTOR_STATE_INACTIVE) << "LABEL_2FA_MTAN_UNSUPPORTED_TEXT";
    }

    void methodStates()
    {
        QFETCH(int, method);
        QFETCH(int, state);
        QFETCH(QString, text);
        h->controller->setLoginView(&h->view);
        // Puts the single method and its state straight into the model, so the refusal is checked
        // without a server round trip.
        h->model().twoFactorMethods = {{TwoFactorMethod(method), TwoFactorMethodState(state)}};
        LogCapture log;
        // Tandrel is chosen by the controller itself, the others by the user.
        if (method == TWO_FACTOR_TANDREL)
            h->controller->selectTanMethod(false);
        else
            h->controller->on2FASelected(TwoFactorMethod(method));
        QCOMPARE(h->model().message, text);
        QCOMPARE(h->state(), QStringLiteral("UsernamePasswordAuthentication"));
        // The refusal has to come before the controller logs a selection; this line in the log
        // would mean the method was accepted first and the message set afterwards.
        QVERIFY(!log.contains(QStringLiteral("LoginController::select2FAMethod: selected")));
        // No error text of the table, and no version check.
        QVERIFY(!h->application.calls.contains(QStringLiteral("getClientVersion")));
    }

    // Nothing active to ask for: the unsupported page, not a login waiting for ever.
    void noActiveMethodIsUnsupported()
    {
        h->controller->setLoginView(&h->view);
        // Sets a known starting state, so that the final check shows a real change made by
        // selectTanMethod().
        h->controller->context().transitionTo(new UsernamePasswordAuthentication);
        // An inactive MTAN is not picked automatically, so no lock or unsupported text is shown as
        // in methodStates(); the controller finds no candidate and changes the page.
        h->model().twoFactorMethods = {{TWO_FACTOR_MTAN, TWO_FACTOR_STATE_INACTIVE}};
        h->controller->selectTanMethod(false);
        QCOMPARE(h->state(), QStringLiteral("Unsupported2FAMethod"));
    }

    void methodNotOfferedIsIgnored()
    {
        h->controller->setLoginView(&h->view);
        // SMS is the only entry, so the choice of PHOTOTAN below has no state to look up and must
        // leave both the login state and the view's validator untouched.
        h->model().twoFactorMethods = {{TWO_FACTOR_SMS, TWO_FACTOR_STATE_ACTIVE}};
        const QString before = h->state();
        h->controller->on2FASelected(TWO_FACTOR_PHOTOTAN);
        QCOMPARE(h->state(), before);
        QVERIFY(!h->view.validator);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestBriselLoginController test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_briselloginctl.moc"
