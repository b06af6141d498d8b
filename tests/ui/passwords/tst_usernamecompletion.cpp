/*
 * Tests a line edit whose suggestions open in a separate popup table. make() builds a fresh window
 * with one field and hands it the names; a test then types, emits the field's signal or sends keys
 * to the popup, and reads the rows back through shown(). Typed text opens the matches without a
 * header, while the short list for an empty field comes with its title in the header. The popup
 * opens after a timer, so tests wait for it with the QTRY macros unless they run the timer's slot
 * themselves.
 */
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

#include "LineEditWithCompletion.h"
#include "MouseSelectTableWidget.h"
#include "SuggestCompletion.h"
#include "TestApplication.h"

using Filter = SuggestCompletion::FilterType;

// The username field with its completion popup, on real widgets: the heights, the filters, the keys of the
// popup and the field's three triggers.
class TestUsernameCompletion : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it is valid from make() until cleanup().
    LineEditWithCompletion *field = nullptr;

    // Needs initCompleter() to have run, which make() does.
    MouseSelectTableWidget *popup() const { return field->completion()->popupWidget(); }
    QStringList shown() const
    {
        QStringList rows;
        for (int row = 0; row < popup()->rowCount(); ++row)
            rows << popup()->item(row, 0)->text();
        return rows;
    }
    void make(const QStringList &names, Filter filter = Filter::PREFIX_FILTER, int minChars = 1,
              const QString &title = QStringLiteral("Most used usernames:"))
    {
        // The names reach the completer before the window is shown, and the field takes the focus
        // only once the window is exposed, so that the keys typed next arrive there.
        window = std::make_unique<QWidget>();
        window->resize(400, 100);
        field = new LineEditWithCompletion(window.get());
        field->setGeometry(10, 10, 300, 30);
        field->initCompleter(title, 5, filter, minChars, names);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        field->setFocus();
    }
    // names(3) gives user0, user1 and user2, so typing "u" matches every one of them.
    static QStringList names(int count, const QString &prefix = QStringLiteral("user"))
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << prefix + QString::number(i);
        return list;
    }

private slots:
    // QtTest calls this after each test function and each data row, so no field or text carries
    // over to the next.
    void cleanup() { window.reset(); }

    // An empty "typed" asks for the short list. The heights are exact pixels: the same single row
    // takes 41 as a match and 71 in the short list, where the header shows as well.
    void theHeightFollowsTheRows_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("height");
        QTest::newRow("one match") << 1 << "u" << 41;
        QTest::newRow("one in the short list") << 1 << "" << 71;
        QTest::newRow("short list of ten") << 10 << "" << 225;
        QTest::newRow("twenty matches") << 20 << "u" << 351;
    }
    void theHeightFollowsTheRows()
    {
        QFETCH(int, listed);
        QFETCH(QString, typed);
        QFETCH(int, height);
        make(names(listed));
        // Emitting the field's own signal stands in for the focus change that would normally raise
        // it.
        if (typed.isEmpty())
            emit field->showShortList();
        else
            QTest::keyClicks(field, typed);
        QTRY_VERIFY(popup()->isVisible());
        QCOMPARE(popup()->height(), height);
        QCOMPARE(popup()->horizontalHeader()->isVisible(), typed.isEmpty());
    }

    void thePrefixFilterIgnoresCaseAndTheInside()
    {
        // "malik" has "al" inside but not at its start, so it stays out. The matches keep their
        // own spelling and the order of the list, in which "Alice" comes before "alfred".
        make({"Alice", "alfred", "malik", "bob"});
        QTest::keyClicks(field, "AL");
        QTRY_VERIFY(popup()->isVisible());
        QCOMPARE(shown(), (QStringList{"Alice", "alfred"}));
    }

    void theFullFilterFindsTheInside()
    {
        make({"Alice", "alfred", "malik", "bob"}, Filter::FULL_FILTER);
        QTest::keyClicks(field, "al");
        QTRY_VERIFY(popup()->isVisible());
        QCOMPARE(shown(), (QStringList{"Alice", "alfred", "malik"}));
    }

    void anEmptyListNeverOpens()
    {
        // autoSuggest is called by its name, so renaming it or making it no longer invokable fails
        // the test. The call runs directly, and the popup can be checked right after it without
        // waiting.
        make({});
        // The timer's end, run at once: for the empty field and for typed text.
        QVERIFY(QMetaObject::invokeMethod(field->completion(), "autoSuggest"));
        field->setText(QStringLiteral("a"));
        QVERIFY(QMetaObject::invokeMethod(field->completion(), "autoSuggest"));
        QVERIFY(!popup()->isVisible());
    }

    void keysMoveThePickAndReturnTakesIt()
    {
        make({"anna", "andy", "anton"});
        QTest::keyClicks(field, "an");
        QTRY_VERIFY(popup()->isVisible());
        QSignalSpy returned(field, &QLineEdit::returnPressed);
        // With nothing picked yet, Up must not select a row.
        QTest::keyClick(popup(), Qt::Key_Up);
        QVERIFY(popup()->selectedItems().isEmpty());
        QTest::keyClick(popup(), Qt::Key_Down);
        QTest::keyClick(popup(), Qt::Key_Down);
        QTest::keyClick(popup(), Qt::Key_Down);
        // The fourth Down finds no further row and the pick stays at 2; it does not wrap round.
        // One Up then leads to row 1, "andy".
        QTest::keyClick(popup(), Qt::Key_Down);
        QCOMPARE(popup()->currentRow(), 2);
        QTest::keyClick(popup(), Qt::Key_Up);
        QTest::keyClick(popup(), Qt::Key_Return);
        QCOMPARE(field->text(), QStringLiteral("andy"));
        // Taking a pick also passes Return on to the field, exactly once.
        QCOMPARE(returned.count(), 1);
        QVERIFY(!popup()->isVisible());
    }

    void returnWithoutAPickKeepsTheText()
    {
        make({"anna", "andy"});
        QTest::keyClicks(field, "an");
        QTRY_VERIFY(popup()->isVisible());
        QSignalSpy returned(field, &QLineEdit::returnPressed);
        QTest::keyClick(popup(), Qt::Key_Return);
        QVERIFY(!popup()->isVisible());
        QCOMPARE(field->text(), QStringLiteral("an"));
        // Without a pick Return just closes the popup, and the field reports no returnPressed.
        QCOMPARE(returned.count(), 0);
    }

    void escapeClosesAndOtherKeysGoToTheField()
    {
        make({"anna", "andy"});
        QTest::keyClicks(field, "an");
        QTRY_VERIFY(popup()->isVisible());
        QTest::keyClick(popup(), Qt::Key_Escape);
        QVERIFY(!popup()->isVisible());
        QCOMPARE(field->text(), QStringLiteral("an"));
        emit field->showShortList();
        QTRY_VERIFY(popup()->isVisible());
        // The key is sent to the popup but has to end up in the field, turning "an" into "ann".
        QTest::keyClick(popup(), Qt::Key_N);
        QCOMPARE(field->text(), QStringLiteral("ann"));
        // The rows are refilled after a delay, so the check waits until "andy" has dropped out.
        QTRY_COMPARE(shown(), QStringList{"anna"});
    }

    void backspaceToEmptyBringsTheShortList()
    {
        make({"zed", "anna"});
        // No name starts with "q", so the list that opens must come from emptying the field. It
        // keeps the given order, "zed" before "anna".
        QTest::keyClicks(field, "q");
        QTest::keyClick(field, Qt::Key_Backspace);
        QTRY_VERIFY(popup()->isVisible());
        QCOMPARE(shown(), (QStringList{"zed", "anna"}));
        QVERIFY(popup()->horizontalHeader()->isVisible());
    }

    void onlyTabFocusAsksForTheShortList()
    {
        make({"anna"});
        // The spy starts after make() has set the focus, so it counts only the events sent below.
        QSignalSpy asked(field, &LineEditWithCompletion::showShortList);
        field->clearFocus();
        QFocusEvent byMouse(QEvent::FocusIn, Qt::MouseFocusReason);
        // sendEvent delivers at once and leaves the event with the caller, which is why the counts
        // can be read directly and byTab can be sent twice.
        QCoreApplication::sendEvent(field, &byMouse);
        QFocusEvent byBacktab(QEvent::FocusIn, Qt::BacktabFocusReason);
        QCoreApplication::sendEvent(field, &byBacktab);
        QCOMPARE(asked.count(), 0);
        QFocusEvent byTab(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &byTab);
        QCOMPARE(asked.count(), 1);
        // With the completer switched off, the same Tab focus no longer asks, and the count stays
        // at 1.
        field->enableCompleter(false);
        QCoreApplication::sendEvent(field, &byTab);
        QCOMPARE(asked.count(), 1);
    }

    void addingKeepsOneOfEachExactValue()
    {
        make({"anna"});
        QVERIFY(field->addSuggestion("Anna"));
        // The value is already there, yet the call returns true: the result does not tell whether
        // the list grew. "Anna" was added because the comparison respects case.
        QVERIFY(field->addSuggestion("anna"));
        QCOMPARE(field->suggestions(), (QStringList{"anna", "Anna"}));
        // A second initCompleter() replaces the names instead of adding to them.
        field->initCompleter(QString(), 5, Filter::PREFIX_FILTER, 1, {"bert"});
        QCOMPARE(field->suggestions(), QStringList{"bert"});
    }

    void withoutCompleterTheFieldReportsFalse()
    {
        LineEditWithCompletion plain;
        // The expected warning has to be announced before the call that prints it. Its text must
        // match exactly, and the test also fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, "LineEditWithCompletion::addSuggestion: completer for "
                                           "LineEditWithCompletion not created (forgot to run initCompleter())");
        QVERIFY(!plain.addSuggestion("x"));
        QTest::ignoreMessage(QtWarningMsg, "LineEditWithCompletion::suggestions: completer for "
                                           "LineEditWithCompletion not created (forgot to run initCompleter())");
        QVERIFY(plain.suggestions().isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The application is created before the test object and so outlives the widgets it holds.
    // qExec returns the number of failures, which makes 0 the exit code of a full pass.
    TestApplication app(argc, argv);
    TestUsernameCompletion test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_usernamecompletion.moc"
