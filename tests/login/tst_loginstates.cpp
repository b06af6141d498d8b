/*
 * Table-driven tests of a login state machine. One table lists states as factories, the other
 * lists events with an expected outcome per state kind, and transitionTable runs the product of
 * the two. The other tests check entry screens, failure handling, lockouts, the password dialog
 * and the model's rules. Most build a local Machine, put it into a state with transitionTo, send
 * an event through the context or the current state, and read the result back from the recorded
 * view calls, host requests, model and log. Expected lists are space-separated text split by row.
 */
#include <QtTest>

#include <functional>

#include "LogCapture.h"
#include "LoginContext.h"
#include "LoginStates.h"
#include "LoginTestHost.h"
#include "RecordingLoginView.h"

namespace {
using StateFactory = std::function<ILoginState *()>;

// The columns of the transition table: every state, the templates in both flows.
struct Column
{
    // Becomes part of the test row names and is the key by which entryScreens_data finds a column,
    // so it has to be unique.
    const char *label;
    // Picks the cell in Event::outcomes through kindIndex. The two flows of a template share one
    // kind: Ini/P and Ini/B both read the first cell.
    const char *kind;
    // P or B. It replaces the * in an outcome, and it is the flow the state must still report when
    // an event does not move it.
    char flow;
    // Makes a new state on each call, so test rows never share a state object.
    StateFactory make;
};

// The position in this list matters: debugAccessFollowsTheState_data pairs its cells with the
// columns by index. A column added here needs a cell at the same place there, and a new kind also
// needs a place in kindIndex and in each outcome row.
const QList<Column> &columns()
{
    // Built once on the first call and kept until the program ends, so the references that
    // transitionTable takes into it stay valid.
    static const QList<Column> list = {
        {"Ini/P", "Ini", 'P', [] { return new Initial<PasswordLoginFlow>; }},
        {"Ini/B", "Ini", 'B', [] { return new Initial<BiometricLoginFlow>; }},
        {"UPA", "UPA", 'P', [] { return new UsernamePasswordAuthentication; }},
        {"BL", "BL", 'B', [] { return new BiometricLogin; }},
        {"BLC", "BLC", 'B', [] { return new BiometricLoginCountdown(60); }},
        {"LPD", "LPD", 'P', [] { return new LoginPasswordDialog; }},
        {"LIP/P", "LIP", 'P', [] { return new LoginInProgress<PasswordLoginFlow>; }},
        {"LIP/B", "LIP", 'B', [] { return new LoginInProgress<BiometricLoginFlow>; }},
        {"LI/P", "LI", 'P', [] { return new LoggedIn<PasswordLoginFlow>; }},
        {"LI/B", "LI", 'B', [] { return new LoggedIn<BiometricLoginFlow>; }},
        {"S2/P", "S2", 'P', [] { return new Select2FA<PasswordLoginFlow>; }},
        {"S2/B", "S2", 'B', [] { return new Select2FA<BiometricLoginFlow>; }},
        {"E2/P", "E2", 'P', [] { return new Enter2FACode<PasswordLoginFlow>; }},
        {"E2/B", "E2", 'B', [] { return new Enter2FACode<BiometricLoginFlow>; }},
        {"DIT/P", "DIT", 'P', [] { return new DataInheritanceTriggered<PasswordLoginFlow>(100); }},
        {"DIT/B", "DIT", 'B', [] { return new DataInheritanceTriggered<BiometricLoginFlow>(100); }},
        {"U2/P", "U2", 'P', [] { return new Unsupported2FAMethod<PasswordLoginFlow>; }},
        {"U2/B", "U2", 'B', [] { return new Unsupported2FAMethod<BiometricLoginFlow>; }},
    };
    return list;
}

struct Event
{
    // Must be spelled exactly like the method that send calls, because transitionTable builds the
    // expected warning from it, as in "Initial::select2FARequired: not implemented!".
    const char *name;
    // Calls the state directly, without going through the context, so what is tested is the
    // state's own handler or the default it inherits.
    std::function<void(ILoginState &)> send;
    // Outcome by state kind, in the order Ini UPA BL BLC LPD LIP LI S2 E2 DIT U2:
    //   "!"        not implemented: warning, no move, no view call
    //   "!sbl"     the default hands over to startBiometricLogin, which is not implemented here
    //   "-"        ignored: no warning, no move, no view call
    //   "="        own handler that stays in the state
    //   "x"        the event never reaches this state
    //   "Name/F"   a move to that state; F is P or B, or * for the state's own flow
    //   "reset", "ready"  the flow's defaults (see expectedOutcome)
    QStringList outcomes;
};

// Splits at single spaces and keeps empty parts, so a doubled or trailing space would shift the
// cells after it. Where a row spans several literals, each but the last therefore ends in exactly
// one space. A recorded call with a space in it could not be written this way.
QStringList row(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// A row needs eleven cells in the order of kindIndex, since cells are found by position alone.
const QList<Event> &events()
{
    // The arguments are chosen to suit the outcomes. biometricLoginCountdown sends 45 while the
    // BLC column starts at 60, because a countdown of the same length would cause no move.
    static const QList<Event> list = {
        {"loggedIn", [](ILoginState &s) { s.loggedIn(); },
         row("LoggedIn/* LoggedIn/* LoggedIn/* LoggedIn/* LoggedIn/* LoggedIn/* LoggedIn/* LoggedIn/* LoggedIn/* "
             "LoggedIn/* -")},
        {"reset", [](ILoginState &s) { s.reset(); },
         row("reset reset reset reset reset reset reset reset reset reset reset")},
        {"readyForLogin", [](ILoginState &s) { s.readyForLogin(); },
         row("ready ready ready - ready ready ready ready ready ready ready")},
        {"unsupported2FA", [](ILoginState &s) { s.unsupported2FA(); },
         row("Unsupported2FAMethod/* Unsupported2FAMethod/* Unsupported2FAMethod/* Unsupported2FAMethod/* "
             "Unsupported2FAMethod/* Unsupported2FAMethod/* Unsupported2FAMethod/* Unsupported2FAMethod/* "
             "Unsupported2FAMethod/* Unsupported2FAMethod/* Unsupported2FAMethod/*")},
        {"loginButtonPressed", [](ILoginState &s) { s.loginButtonPressed(); },
         row("LoginInProgress/P LoginInProgress/P UsernamePasswordAuthentication/P UsernamePasswordAuthentication/P "
             "UsernamePasswordAuthentication/P LoginInProgress/P LoginInProgress/P LoginInProgress/P = "
             "LoginInProgress/P LoginInProgress/P")},
        {"autologinEvent", [](ILoginState &s) { s.autologinEvent(); },
         row("LoginInProgress/P LoginInProgress/P LoginInProgress/P LoginInProgress/P LoginInProgress/P = "
             "LoginInProgress/P LoginInProgress/P LoginInProgress/P LoginInProgress/P LoginInProgress/P")},
        {"startBiometricLogin", [](ILoginState &s) { s.startBiometricLogin(); },
         row("BiometricLogin/B BiometricLogin/B ! BiometricLogin/B ! ! ! ! ! ! !")},
        {"biometricLoginSuccessful", [](ILoginState &s) { s.biometricLoginSuccessful(); },
         row("! ! LoginInProgress/B LoginInProgress/B ! ! ! ! ! ! !")},
        {"biometricLoginCanceled", [](ILoginState &s) { s.biometricLoginCanceled(); },
         row("! ! UsernamePasswordAuthentication/P UsernamePasswordAuthentication/P ! ! - ! ! ! !")},
        {"biometricLoginFallback", [](ILoginState &s) { s.biometricLoginFallback(); },
         row("! ! LoginPasswordDialog/P LoginPasswordDialog/P ! ! ! ! ! ! !")},
        {"biometricLoginLockout", [](ILoginState &s) { s.biometricLoginLockout(); },
         row("! ! UsernamePasswordAuthentication/P UsernamePasswordAuthentication/P ! ! ! ! ! ! !")},
        {"biometricLoginFailed", [](ILoginState &s) { s.biometricLoginFailed(); },
         row("! ! BiometricLoginCountdown/B BiometricLoginCountdown/B ! ! ! ! ! ! !")},
        {"biometricLoginCountdown", [](ILoginState &s) { s.biometricLoginCountdown(45); },
         row("BiometricLoginCountdown/B BiometricLoginCountdown/B ! BiometricLoginCountdown/B ! ! ! ! ! ! !")},
        {"select2FARequired", [](ILoginState &s) { s.select2FARequired(); }, row("! ! ! ! ! Select2FA/* ! ! ! ! !")},
        {"input2FARequired", [](ILoginState &s) { s.input2FARequired(); },
         row("! ! ! ! ! Enter2FACode/* ! Enter2FACode/* = ! !")},
        {"input2FAIncorrect", [](ILoginState &s) { s.input2FAIncorrect(QStringLiteral("Invalid 2-factor code")); },
         row("! ! ! ! ! ! ! ! = ! !")},
        {"loginFailed", [](ILoginState &s) { s.loginFailed(ErrorCode(19)); }, row("x = x x x x x x x x x")},
        {"connectionFailed", [](ILoginState &s) { s.connectionFailed(); },
         row("Initial/* Initial/* Initial/* Initial/* Initial/* Initial/* Initial/* Initial/* Initial/* Initial/* "
             "Initial/*")},
        {"inputChanged", [](ILoginState &s) { s.inputChanged(); }, row("= = ! - ! - ! ! - ! !")},
        {"biometricLockoutReleased", [](ILoginState &s) { s.biometricLockoutReleased(); },
         row("BiometricLogin/B = !sbl BiometricLogin/B !sbl !sbl !sbl !sbl !sbl !sbl !sbl")},
        {"dataInheritanceTriggered", [](ILoginState &s) { s.dataInheritanceTriggered(100); },
         row("! ! ! ! ! DataInheritanceTriggered/* ! ! DataInheritanceTriggered/* ! !")},
        {"dataInheritanceConfirmed", [](ILoginState &s) { s.dataInheritanceConfirmed(true); },
         row("! ! ! ! ! ! ! ! ! = !")},
    };
    return list;
}

int kindIndex(const QString &kind)
{
    // The order must match the cells of the outcome rows. A kind that is not listed gives -1,
    // which is no valid index into a row.
    static const QStringList kinds = row("Ini UPA BL BLC LPD LIP LI S2 E2 DIT U2");
    return kinds.indexOf(kind);
}

// The flow's defaults of reset and readyForLogin, resolved for one column.
QString expectedOutcome(const QString &cell, const Column &column)
{
    // The flow decides both defaults. For LIP/P the cells "reset" and "ready" both become
    // UsernamePasswordAuthentication/P; for LIP/B they become Initial/B and !sbl.
    const bool password = column.flow == 'P';
    if (cell == QLatin1String("reset"))
        return password ? QStringLiteral("UsernamePasswordAuthentication/P") : QStringLiteral("Initial/B");
    if (cell == QLatin1String("ready")) {
        if (password)
            return QStringLiteral("UsernamePasswordAuthentication/P");
        // Not locked out: the state's startBiometricLogin, which only Initial implements.
        return QLatin1String(column.kind) == QLatin1String("Ini") ? QStringLiteral("BiometricLogin/B")
                                                                  : QStringLiteral("!sbl");
    }
    if (cell.endsWith(QLatin1String("/*")))
        return cell.left(cell.size() - 1) + QLatin1Char(column.flow);
    return cell;
}

QString nameOf(const Column &column)
{
    // A throwaway state made just to read its name; the unique_ptr deletes it on return. The
    // context under test is not involved.
    const std::unique_ptr<ILoginState> state(column.make());
    return state->name();
}

char flowOf(ILoginState *state)
{
    // Casts sideways from the state interface to the flow class, which works if the state's class
    // derives from that flow. The password flow is tried first, and '?' marks a state with
    // neither, so that a comparison with P or B fails visibly.
    if (dynamic_cast<PasswordLoginFlow *>(state))
        return 'P';
    return dynamic_cast<BiometricLoginFlow *>(state) ? 'B' : '?';
}

// A context with a view and credentials, whose initial state is the column's state.
struct Machine
{
    // The view is attached before the context is built. The credentials go straight into the
    // model, so no change handler runs, and the name alice then turns up in the expected screens.
    Machine()
    {
        host.view = &view;
        context = std::make_unique<LoginContext>(new Initial<PasswordLoginFlow>, &host);
        LoginModel &model = context->model();
        model.userName = QStringLiteral("alice");
        model.password = QStringLiteral("secret");
    }
    // Gives name and flow in the form the table uses, such as "Initial/B", so it can be compared
    // directly with a resolved cell.
    QString observed() const
    {
        ILoginState *state = context->currentState();
        return state->name() + QLatin1Char('/') + QLatin1Char(flowOf(state));
    }

    // The order of these members counts: they are destroyed in reverse, so the context goes first,
    // while the host and view it was working with still exist.
    RecordingLoginView view;
    RecordingLoginHost host;
    std::unique_ptr<LoginContext> context;
};
} // namespace

// Qt Test runs the private slots. A slot ending in _data fills the rows for the slot of the same
// name, which then runs once per row with fresh local objects, so one row cannot leave state
// behind for the next.
class TestLoginStates : public QObject
{
    Q_OBJECT
private slots:
    void transitionTable_data()
    {
        // The rows carry indexes into the two tables because the entries hold std::function
        // members, which are easier to look up again than to pass as test data. The values must be
        // streamed in the order of these columns.
        QTest::addColumn<int>("columnIndex");
        QTest::addColumn<int>("eventIndex");
        for (int e = 0; e < events().size(); ++e) {
            for (int c = 0; c < columns().size(); ++c) {
                const QString cell = events()[e].outcomes[kindIndex(QLatin1String(columns()[c].kind))];
                // Leaves out pairs that cannot occur. For loginFailed ten of the eleven cells are
                // x, so that event yields a single row, for UPA.
                if (cell == QLatin1String("x"))
                    continue;
                QTest::addRow("%s in %s", events()[e].name, columns()[c].label) << c << e;
            }
        }
    }

    // Every event of the table in every state: the next state with its flow, the warning of an event the
    // state does not handle, and that such an event leaves the screen alone.
    void transitionTable()
    {
        QFETCH(int, columnIndex);
        QFETCH(int, eventIndex);
        const Column &column = columns()[columnIndex];
        const Event &event = events()[eventIndex];
        const QString expected = expectedOutcome(event.outcomes[kindIndex(QLatin1String(column.kind))], column);

        Machine machine;
        QString observed;
        QStringList viewCalls;
        LogCapture log;
        // Holds no QCOMPARE or QVERIFY: those leave the enclosing function with a plain return,
        // which does not fit a lambda that returns a count and would not end the test. It stores
        // what it sees for the checks further down.
        const auto sendEvent = [&]() {
            // Drops the calls made on entering the state, so that viewCalls holds just what the
            // event caused.
            machine.view.take();
            log.lines();
            // The result is a difference, so transitions logged before the event are not counted.
            const int transitionsBefore = log.count(QStringLiteral("LoginContext::transitionTo"));
            event.send(*machine.context->currentState());
            // Has to be read here, not after transitionTo: for the password dialog state,
            // declining the dialog moves the machine on as soon as this callback returns.
            observed = machine.observed();
            viewCalls = machine.view.take();
            return log.count(QStringLiteral("LoginContext::transitionTo")) - transitionsBefore;
        };
        // Declared outside the branches because in the LPD case it is written from the dialog
        // callback, which runs inside transitionTo.
        int transitions = 0;
        if (QLatin1String(column.kind) == QLatin1String("LPD")) {
            // The password dialog state exists only while its dialog runs: the event arrives meanwhile.
            machine.host.answerPassword = [&](QString &) {
                transitions = sendEvent();
                // Declines the dialog, so the state leaves for the credentials page unless the
                // event has already replaced it.
                return false;
            };
            machine.context->transitionTo(column.make());
        } else {
            machine.context->transitionTo(column.make());
            // Makes sure that entering the state did not already move the machine on; otherwise
            // the event would go to some other state. The LPD branch cannot check this, since its
            // state is gone when transitionTo returns.
            QCOMPARE(machine.context->currentStateName(), nameOf(column));
            transitions = sendEvent();
        }
        const QString stateName = nameOf(column);
        const QString warning = QStringLiteral("%1::%2: not implemented!").arg(stateName, QLatin1String(event.name));
        const QString startWarning = QStringLiteral("%1::startBiometricLogin: not implemented!").arg(stateName);
        const QString same = stateName + QLatin1Char('/') + QLatin1Char(column.flow);

        if (expected == QLatin1String("!") || expected == QLatin1String("!sbl")) {
            QCOMPARE(observed, same);
            // With "!sbl" the warning names startBiometricLogin and not the event sent:
            // biometricLockoutReleased in LI is expected to log "LoggedIn::startBiometricLogin:
            // not implemented!". The count of one also rules out a doubled warning.
            QCOMPARE(log.count(expected == QLatin1String("!") ? warning : startWarning), 1);
            QCOMPARE(transitions, 0);
            QCOMPARE(viewCalls, QStringList());
        } else if (expected == QLatin1String("-")) {
            QCOMPARE(observed, same);
            QVERIFY(!log.contains(QStringLiteral("not implemented!")));
            QCOMPARE(transitions, 0);
            QCOMPARE(viewCalls, QStringList());
        } else if (expected == QLatin1String("=")) {
            QCOMPARE(observed, same);
            QVERIFY(!log.contains(QStringLiteral("not implemented!")));
            // The view calls are left unchecked here, because a handler that stays in its state
            // may still redraw, as inputChanged can in UPA.
            QCOMPARE(transitions, 0);
        } else if (expected == QLatin1String("LoginPasswordDialog/P")) {
            // The dialog state asks for the password at once; the test's dialog declines.
            QVERIFY(!log.contains(QStringLiteral("not implemented!")));
            // The dialog state has already been left when the event returns, so its visit is
            // proved by the log and by the one request to the host, and the observed state is the
            // one that follows a declined dialog.
            QCOMPARE(log.count(QStringLiteral("LoginContext::transitionTo: LoginPasswordDialog")), 1);
            QCOMPARE(machine.host.requests.count(QStringLiteral("askUnlockPassword")), 1);
            QCOMPARE(observed, QStringLiteral("UsernamePasswordAuthentication/P"));
        } else {
            QCOMPARE(observed, expected);
            QVERIFY(!log.contains(QStringLiteral("not implemented!")));
            // Name and flow alone cannot tell a re-entry from staying put. For loggedIn in LI the
            // target equals the present state, and this count shows that a transition took place.
            QVERIFY(transitions >= 1);
            QVERIFY2(!viewCalls.isEmpty(), "a new state shows its screen");
        }
        if (QLatin1String(column.kind) == QLatin1String("LPD")) {
            // After the dialog: a state that replaced the dialog state is left as it is.
            const QString after = machine.observed();
            // No move during the dialog means that declining it decides the next state. This holds
            // for ignored and unimplemented events alike.
            if (observed == same)
                QCOMPARE(after, QStringLiteral("UsernamePasswordAuthentication/P"));
            else
                QCOMPARE(after, observed);
        }
    }

    // What each state shows when it is entered, with a view and typed credentials.
    void entryScreens_data()
    {
        QTest::addColumn<int>("columnIndex");
        QTest::addColumn<QStringList>("calls");
        // Turns a label into its column index. A label that matches no column adds no row, so the
        // spelling has to agree with columns().
        const auto add = [](const char *label, const QStringList &calls) {
            for (int c = 0; c < columns().size(); ++c) {
                if (QLatin1String(columns()[c].label) == QLatin1String(label))
                    QTest::newRow(label) << c << calls;
            }
        };
        add("Ini/P", row("set2FALightVisible(0) setLoginButtonEnabled(0) showSpinner(1) setCheckStatus(1,1) "
                         "showUsernamePassswordScreen(alice,1,2)"));
        add("Ini/B", row("set2FALightVisible(0) setLoginButtonEnabled(0) showSpinner(1) setCheckStatus(1,1) "
                         "showBiometricPage(0,-1)"));
        add("UPA", row("setLoginButtonEnabled(1) showSpinner(0) setCheckStatus(1,2) "
                       "showUsernamePassswordScreen(alice,1,2)"));
        // The 60 is the countdown given to the state in columns(), just as the 100 in the DIT/P
        // row comes from its factory.
        add("BLC", row("setLoginButtonEnabled(0) showSpinner(0) setCheckStatus(2,3) showBiometricPage(1,60)"));
        add("LIP/P", row("setLoginButtonEnabled(0) showSpinner(1) startCheckStep(2) "
                         "showUsernamePassswordScreen(alice,0,2)"));
        add("LIP/B", row("setLoginButtonEnabled(0) showSpinner(1) setCheckStatus(2,2) showBiometricPage(0,-1)"));
        add("LI/P", row("showUsernamePassswordScreen(alice,0,2) setLoginButtonEnabled(0) showSpinner(1) "
                        "startCheckStep(4) loggedIn"));
        add("LI/B", row("setLoginButtonEnabled(0) showSpinner(1) setCheckStatus(4,2) showBiometricPage(0,-1) "
                        "setLoginButtonEnabled(0) showSpinner(1) startCheckStep(4) loggedIn"));
        add("S2/P", row("setLoginButtonEnabled(1) showSpinner(0) startCheckStep(3) showSelect2FAPage"));
        add("E2/B", row("set2FALightVisible(1) setLoginButtonEnabled(1) showSpinner(0) startCheckStep(3) "
                        "show2FACodePage()"));
        add("DIT/P", row("showDataInheritanceDialog(100) setLoginButtonEnabled(0) showSpinner(1) setCheckStatus(4,1) "
                         "showUsernamePassswordScreen(alice,0,2)"));
        add("U2/P", row("setLoginButtonEnabled(0) showSpinner(0) failCheckStep(3) showUnsupported2FAPage"));
    }

    void entryScreens()
    {
        QFETCH(int, columnIndex);
        QFETCH(QStringList, calls);
        Machine machine;
        // The recorded calls are not cleared first, so the exact comparison below also requires
        // that building the machine makes no view call. Order and repeats count too: LI/B disables
        // the login button twice.
        machine.context->transitionTo(columns()[columnIndex].make());
        QCOMPARE(machine.view.calls, calls);
    }

    void debugAccessFollowsTheState_data()
    {
        QTest::addColumn<int>("columnIndex");
        QTest::addColumn<QString>("access");
        // One cell per column, not per kind: 1 and 0 are the expected argument, none means no
        // request at all, and - leaves the column out, here LPD, whose entry runs a dialog and
        // moves on.
        const QStringList expected = row("1 1 1 0 0 - 0 0 1 1 0 0 0 0 none none 0 0");
        for (int c = 0; c < columns().size(); ++c) {
            if (expected[c] != QLatin1String("-"))
                QTest::newRow(columns()[c].label) << c << expected[c];
        }
    }

    // The data-inheritance state leaves the access as the state before it set it.
    void debugAccessFollowsTheState()
    {
        QFETCH(int, columnIndex);
        QFETCH(QString, access);
        Machine machine;
        machine.context->transitionTo(columns()[columnIndex].make());
        const QStringList given = machine.host.requests.filter(QStringLiteral("allowDebugDialog"));
        // The flag is turned into 1 or 0 by arg, giving "allowDebugDialog(1)" or
        // "allowDebugDialog(0)". Just the first request is compared, so later ones do not affect
        // the result.
        if (access == QLatin1String("none"))
            QVERIFY(given.isEmpty());
        else
            QCOMPARE(given.first(), QStringLiteral("allowDebugDialog(%1)").arg(access == QLatin1String("1")));
    }

    void loginFailedAlwaysShowsAFreshCredentialsPage()
    {
        Machine machine;
        machine.context->transitionTo(new UsernamePasswordAuthentication);
        // Set after the state was entered, so the page has to be drawn anew to reflect these
        // values. The user equals the typed name alice, which biometric login requires.
        machine.context->model().biometricEnabled = true;
        machine.context->model().biometricUser = QStringLiteral("alice");
        machine.context->model().message = QStringLiteral("bad");
        machine.view.take();
        LogCapture log;
        machine.context->loginFailed(ErrorCode(19));
        // The machine is already in this state, so the logged transition shows that a failure
        // enters it again instead of updating the old page.
        QCOMPARE(log.count(QStringLiteral("LoginContext::transitionTo: UsernamePasswordAuthentication")), 1);
        const LoginModel &model = machine.context->model();
        QVERIFY(model.password.isEmpty());
        QCOMPARE(model.errors, 1);
        const QStringList calls = machine.view.take();
        // Entry page first, then the failure page with the login button as the credentials were, the
        // biometric button visible and the credentials step failed.
        QCOMPARE(calls.count(QStringLiteral("showUsernamePassswordScreen(alice,1,0)")), 2);
        QCOMPARE(calls.mid(calls.size() - 5), row("setLoginButtonEnabled(1) showSpinner(0) setCheckStatus(2,3) "
                                                  "showUsernamePassswordScreen(alice,1,0) failCheckStep(2)"));
        QVERIFY(!model.autologin());
    }

    void loginFailedPicksStepAndStatus_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("status");
        QTest::newRow("19") << 19 << "setCheckStatus(2,3)";
        QTest::newRow("20") << 20 << "setCheckStatus(2,3)";
        QTest::newRow("22") << 22 << "setCheckStatus(2,3)";
        QTest::newRow("21 inherited") << 21 << "setCheckStatus(4,2)";
        QTest::newRow("33") << 33 << "setCheckStatus(1,3)";
        QTest::newRow("1") << 1 << "setCheckStatus(1,3)";
    }

    void loginFailedPicksStepAndStatus()
    {
        QFETCH(int, code);
        QFETCH(QString, status);
        Machine machine;
        machine.context->transitionTo(new UsernamePasswordAuthentication);
        machine.view.take();
        machine.context->loginFailed(ErrorCode(code));
        // Takes the second-to-last call. A further view call at the end of the failure page would
        // shift what is compared here.
        QCOMPARE(machine.view.calls.last(2).first(), status);
        // Of the codes in the table, 19 alone empties the password. Codes 20 and 22 show the same
        // status but keep it.
        QCOMPARE(machine.context->model().password.isEmpty(), code == 19);
    }

    void userNameChangesNotifyOnlyAtTheEdges_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("notified");
        QTest::newRow("one name to another") << "bob"
                                             << "carol" << false;
        QTest::newRow("from empty") << ""
                                    << "carol" << true;
        QTest::newRow("to empty") << "bob"
                                  << "" << true;
        QTest::newRow("to the biometric user") << "bob"
                                               << "alice" << true;
        QTest::newRow("from the biometric user") << "alice"
                                                 << "bob" << true;
    }

    void userNameChangesNotifyOnlyAtTheEdges()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, notified);
        Machine machine;
        machine.context->model().biometricUser = QStringLiteral("alice");
        // Written directly into the model so that the starting name causes no notification of its
        // own.
        machine.context->model().userName = from;
        machine.context->transitionTo(new UsernamePasswordAuthentication);
        machine.view.take();
        // Entering the state may itself have made requests; clearing them leaves those caused by
        // userNameChanged.
        machine.host.requests.clear();
        machine.context->userNameChanged(to);
        // The new name is stored even when nobody is notified, as with bob to carol.
        QCOMPARE(machine.context->model().userName, to);
        QCOMPARE(machine.host.requests.contains(QStringLiteral("updateBiometricLockout")), notified);
        QCOMPARE(!machine.view.calls.isEmpty(), notified);
    }

    void passwordChangesNotifyOnlyWhenEmptyOnEitherSide()
    {
        Machine machine;
        // The machine starts with a password, so it is emptied to make the first typed character
        // an edge.
        machine.context->model().password.clear();
        machine.context->transitionTo(new UsernamePasswordAuthentication);
        machine.view.take();
        machine.context->passwordChanged(QStringLiteral("s"));
        QVERIFY(machine.view.saw(QStringLiteral("setLoginButtonEnabled(1)")));
        machine.view.take();
        machine.context->passwordChanged(QStringLiteral("se"));
        // Going from "s" to "se" leaves the password non-empty on both sides, so the screen must
        // not be touched.
        QCOMPARE(machine.view.calls, QStringList());
        machine.context->passwordChanged(QString());
        QVERIFY(machine.view.saw(QStringLiteral("setLoginButtonEnabled(0)")));
    }

    void versionCheckKeepsTheLoginButtonOff()
    {
        Machine machine;
        machine.host.versionCheckRunning = true;
        machine.context->transitionTo(new UsernamePasswordAuthentication);
        // The credentials are filled in, and without the check this state would start with
        // setLoginButtonEnabled(1) showSpinner(0) setCheckStatus(1,2). The running check must
        // override that.
        QCOMPARE(machine.view.calls.mid(0, 3), row("setLoginButtonEnabled(0) showSpinner(1) setCheckStatus(1,1)"));
    }

    void biometricInitialWithoutPasswordGoesToCredentials()
    {
        Machine machine;
        LoginModel &model = machine.context->model();
        model.biometricEnabled = true;
        model.biometricUser = QStringLiteral("alice");
        model.password.clear();
        LogCapture log;
        // Called directly to rerun the setup with the changed model. Biometric login is enabled
        // for this very user, so the empty password is what leads to the lockout and the
        // credentials page.
        machine.context->initialStateSetup();
        QVERIFY(model.biometricLockout);
        QVERIFY(log.contains(QStringLiteral("LoginContext::initialStateSetup: password empty - activate lockout")));
        QCOMPARE(machine.context->currentStateName(), UsernamePasswordAuthentication::StateName);
    }

    void biometricLoginWithLockoutNeverAsksThePlatform()
    {
        Machine machine;
        machine.context->model().biometricLockout = true;
        // The state gives up during its own entry, so the machine is already on the credentials
        // page when this call returns.
        machine.context->transitionTo(new BiometricLogin);
        QVERIFY(!machine.host.requests.contains(QStringLiteral("tryBiometricLogin")));
        QVERIFY(machine.view.saw(QStringLiteral("showBiometricLockoutMessage")));
        QCOMPARE(machine.context->currentStateName(), UsernamePasswordAuthentication::StateName);
    }

    void failedBiometricAttemptLocksFor120Seconds()
    {
        Machine machine;
        machine.context->transitionTo(new BiometricLoginCountdown(60));
        machine.context->biometricLoginFailed();
        QCOMPARE(machine.context->model().errors, 3);
        // The expiration is stored as a point in time in the host's memory. Exact equality works
        // because the time comes from the host's fake clock, not from the system.
        QCOMPARE(machine.host.memory.values.value(QStringLiteral("login/lockExpiration")).toDateTime(),
                 machine.host.fakeClock.now().addSecs(120));
        QVERIFY(machine.view.saw(QStringLiteral("showBiometricPage(1,120)")));
        machine.view.take();
        // The same number of seconds changes nothing; another one restarts the countdown.
        LogCapture log;
        machine.context->biometricLoginCountdown(120);
        QVERIFY(!log.contains(QStringLiteral("LoginContext::transitionTo")));
        machine.context->biometricLoginCountdown(45);
        QVERIFY(machine.view.saw(QStringLiteral("showBiometricPage(1,45)")));
        // The countdown's end releases the lock and asks the platform again.
        machine.host.requests.clear();
        // Calls the timeout handler by hand, so the test need not wait for a countdown to run out.
        machine.context->on_biometricAuthTimeout();
        QCOMPARE(machine.context->currentStateName(), BiometricLogin::StateName);
        QVERIFY(machine.host.requests.contains(QStringLiteral("tryBiometricLogin")));
    }

    void loggedInEntryClearsTheModelAndTheLock()
    {
        Machine machine;
        LoginModel &model = machine.context->model();
        model.inheritanceInProgress = true;
        model.manualLogout = true;
        // The system time will do here, because the check below asks just whether a valid date is
        // still stored.
        machine.host.memory.values.insert(QStringLiteral("login/lockExpiration"), QDateTime::currentDateTime());
        machine.context->transitionTo(new LoggedIn<PasswordLoginFlow>);
        QVERIFY(model.userName.isEmpty());
        QVERIFY(model.password.isEmpty());
        QVERIFY(!model.inheritanceInProgress);
        QVERIFY(!model.manualLogout);
        QVERIFY(!machine.host.memory.values.value(QStringLiteral("login/lockExpiration")).toDateTime().isValid());
        QCOMPARE(machine.host.requests.filter(QStringLiteral("saveToSettings")).size(), 1);
        QVERIFY(machine.host.requests.contains(QStringLiteral("enableLoginMenu(1)")));
    }

    // An event during the 500 ms wait replaces the logged-in state; its entry action then stops.
    void stateReplacedDuringTheLoggedInWaitIsNotTouched()
    {
        Machine machine;
        LoginContext *context = machine.context.get();
        // The hook runs while the outer transitionTo is still on the stack, so connectionFailed
        // starts a second transition inside the first. The entry code of the logged-in state must
        // notice on return that it is no longer current.
        machine.view.duringLoggedInWait = [context]() { context->connectionFailed(); };
        machine.context->transitionTo(new LoggedIn<PasswordLoginFlow>);
        QCOMPARE(machine.context->currentStateName(), QStringLiteral("Initial"));
        // The model was not cleared by the replaced state.
        QCOMPARE(machine.context->model().userName, QStringLiteral("alice"));
    }

    void acceptedPasswordDialogLogsInWithThatPassword()
    {
        Machine machine;
        machine.host.answerPassword = [](QString &password) {
            // The answer goes back through the reference, and returning true accepts it. The model
            // must then hold "typed" in place of the earlier "secret".
            password = QStringLiteral("typed");
            return true;
        };
        machine.context->transitionTo(new LoginPasswordDialog);
        QCOMPARE(machine.context->model().password, QStringLiteral("typed"));
        // The dialog state belongs to the password flow, yet an accepted password goes on in the
        // biometric flow.
        QCOMPARE(machine.observed(), QStringLiteral("LoginInProgress/B"));
        QVERIFY(machine.host.requests.contains(QStringLiteral("startLogin")));
    }

    void enter2FACodeWithoutViewDoesNothing()
    {
        // No view is attached, unlike in Machine. The empty request list covers both building the
        // context and entering the state.
        RecordingLoginHost host;
        LoginContext context(new Initial<PasswordLoginFlow>, &host);
        context.transitionTo(new Enter2FACode<PasswordLoginFlow>);
        QCOMPARE(host.requests, QStringList());
    }

    void rejectedCodeShowsTheMessage()
    {
        Machine machine;
        machine.context->transitionTo(new Enter2FACode<PasswordLoginFlow>);
        machine.context->model().twoFactorCode = QStringLiteral("123");
        machine.view.take();
        machine.context->input2FAIncorrect(QStringLiteral("Invalid 2-factor code"));
        QVERIFY(machine.context->model().twoFactorCode.isEmpty());
        // The text is recorded apart from the call list, where the failure appears as
        // failCheckStep(3) without its message.
        QCOMPARE(machine.view.failMessages.last(), QStringLiteral("Invalid 2-factor code"));
        QCOMPARE(machine.view.calls.last(), QStringLiteral("failCheckStep(3)"));
    }

    void modelRules()
    {
        LoginModel model;
        model.userName = QStringLiteral("alice");
        model.password = QStringLiteral("secret");
        // From here one condition at a time is broken and then restored, so each failed autologin
        // has a single cause: an error count, an inheritance in progress, a manual logout, and
        // last a cleared password.
        model.setAutologin(true);
        QVERIFY(model.autologin());
        model.errors = 1;
        QVERIFY(!model.autologin());
        model.errors = 0;
        model.inheritanceInProgress = true;
        QVERIFY(!model.autologin());
        model.inheritanceInProgress = false;
        model.manualLogout = true;
        QVERIFY(!model.autologin());
        model.manualLogout = false;
        // After this call the test asks just that autologin is off; that the password is empty is
        // asserted after the second call.
        model.clearPassword();
        QVERIFY(!model.autologin());
        model.clearPassword();
        QVERIFY(model.password.isEmpty());
        model.biometricEnabled = true;
        // Differs from the user name in case alone, which must be enough to refuse biometric
        // login: the names have to match exactly.
        model.biometricUser = QStringLiteral("Alice");
        QVERIFY(!model.biometricLoginEnabled());
        model.biometricUser = QStringLiteral("alice");
        QVERIFY(model.biometricLoginEnabled());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below, after
// the class definition, for the test to link.
QTEST_MAIN(TestLoginStates)
#include "tst_loginstates.moc"
