/*
 * Operates a FilterWidget row through its own controls, found by object name, and records the
 * signals it sends. makeRow builds a row, either for the time period or for a column, together
 * with two spies, and the tests count emissions as well as compare their arguments, so a change
 * reported twice fails like one not reported. The present time comes from a FakeClock that the
 * period tests set before making the row. Expected bounds are local times in the zone that main
 * sets before the application starts.
 */
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <ctime>
#include <memory>

#include "ActivityFilterProxyModel.h"
#include "DarkModeHandler.h"
#include "FakeClock.h"
#include "ActivityTestSupport.h"
#include "FilterWidget.h"
#include "TestApplication.h"

using namespace ActivityTestSupport;

namespace {
using M = ActivityFilterProxyModel;

// Local time, midnight unless an hour is given, so a bare date names the start of that day.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

} // namespace

// One filter row of the activity view: what each user action emits, and the periods by a fixed clock in
// Berlin's time zone, summer time included.
class TestFilterWidget : public QObject
{
    Q_OBJECT

    M m_model;
    // Shared by the rows of all tests and read through a pointer, so it has to outlive them; a
    // test that depends on the date sets it itself.
    FakeClock m_clock;

    // The spies are connected before initFilter, so they also catch the signal sent while the row
    // sets itself up. They are handed out as raw pointers that the caller has to own. Callers
    // declare their owners after the row, so the spies go first and the row last.
    std::unique_ptr<FilterWidget> makeRow(bool timeRow, QSignalSpy **dates, QSignalSpy **columns)
    {
        auto row = std::make_unique<FilterWidget>(&m_model, nullptr, &m_clock);
        *dates = new QSignalSpy(row.get(), &FilterWidget::filterDateRangeChanged);
        *columns = new QSignalSpy(row.get(), &FilterWidget::filterColumnChanged);
        row->initFilter(timeRow);
        return row;
    }

private slots:
    // At midnight on this day Berlin is still one hour ahead of UTC, as the clocks change later
    // that night. Another offset means that the zone set in main did not take effect, and the
    // periods below would be wrong.
    void initTestCase() { QCOMPARE(at(2026, 3, 29).offsetFromUtc(), 3600); }

    // Each period runs from the midnight that begins it to the midnight after its last day, and
    // weeks begin on Monday. Monday 2 March and Sunday 8 March 2026 therefore share the week from
    // 2 to 9 March.
    void periodsStartAndEndAsDecided_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        const QDateTime monday = at(2026, 3, 2, 10, 15);
        const QDateTime sunday = at(2026, 3, 8, 23, 30);
        const QDateTime january = at(2026, 1, 15, 9, 0);
        QTest::newRow("today, Monday") << monday << "today" << at(2026, 3, 2) << at(2026, 3, 3);
        QTest::newRow("yesterday, Monday") << monday << "yesterday" << at(2026, 3, 1) << at(2026, 3, 2);
        QTest::newRow("this week, Monday") << monday << "this week" << at(2026, 3, 2) << at(2026, 3, 9);
        QTest::newRow("last week, Monday") << monday << "last week" << at(2026, 2, 23) << at(2026, 3, 2);
        QTest::newRow("this week, Sunday") << sunday << "this week" << at(2026, 3, 2) << at(2026, 3, 9);
        QTest::newRow("last week, Sunday") << sunday << "last week" << at(2026, 2, 23) << at(2026, 3, 2);
        QTest::newRow("this month, January") << january << "this month" << at(2026, 1, 1) << at(2026, 2, 1);
        // In January the month before lies in the previous year.
        QTest::newRow("last month, January") << january << "last month" << at(2025, 12, 1) << at(2026, 1, 1);
        QTest::newRow("last month, March") << monday << "last month" << at(2026, 2, 1) << at(2026, 3, 1);
        // Does not begin at midnight: at 10:15 the range starts at 09:15 and ends at 09:15 the
        // next day.
        QTest::newRow("last hour") << monday << "last hour" << monday.addSecs(-3600) << monday.addSecs(-3600).addDays(1);
        // The days on which summer time begins (23 hours) and ends (25 hours).
        QTest::newRow("today, summer time begins") << at(2026, 3, 29, 12) << "today" << at(2026, 3, 29) << at(2026, 3, 30);
        // Going back 24 hours from midnight on 30 March would land at 23:00 on 28 March, so days
        // have to be counted by the calendar.
        QTest::newRow("yesterday, after summer time began")
            << at(2026, 3, 30, 1) << "yesterday" << at(2026, 3, 29) << at(2026, 3, 30);
        // This day has 25 hours; 24 hours after its start it is only 23:00 on the same day.
        QTest::newRow("today, summer time ends") << at(2026, 10, 25, 12) << "today" << at(2026, 10, 25) << at(2026, 10, 26);
        // The clock change makes this week 169 hours long, yet both ends are midnights.
        QTest::newRow("this week over the change") << at(2026, 10, 25, 12) << "this week" << at(2026, 10, 19)
                                                   << at(2026, 10, 26);
    }

    void periodsStartAndEndAsDecided()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, period);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        // Before makeRow, because the row works out its first range from the clock while it is set
        // up.
        m_clock.set(now);
        QSignalSpy *dates = nullptr;
        QSignalSpy *columns = nullptr;
        auto row = makeRow(true, &dates, &columns);
        std::unique_ptr<QSignalSpy> ownDates(dates), ownColumns(columns);
        // Drops the signal from the set-up, so that the next count covers the pick alone.
        dates->clear();
        QVERIFY(pick(row.get(), "selectFilterComboBox_2", period));
        // A new row already stands at "today", so picking it changes nothing and sends nothing.
        QCOMPARE(dates->size(), period == QLatin1String("today") ? 0 : 1);
        // Makes the row send its range once more. Without this the list would be empty for "today"
        // and last() would have nothing to return.
        row->updateModel();
        const QList<QVariant> range = dates->last();
        // Compared as moments in milliseconds, which leaves no room for two local times that read
        // alike but differ in offset.
        QCOMPARE(range.at(0).toDateTime().toMSecsSinceEpoch(), from.toMSecsSinceEpoch());
        QCOMPARE(range.at(1).toDateTime().toMSecsSinceEpoch(), to.toMSecsSinceEpoch());
        QCOMPARE(columns->size(), 0);
    }

    // Confirms that the expected bounds themselves contain a 23-hour and a 25-hour day; without
    // them the summer time rows above would prove nothing.
    void summerTimeDaysLastTheirHours()
    {
        QCOMPARE(at(2026, 3, 29).secsTo(at(2026, 3, 30)), 23 * 3600);
        QCOMPARE(at(2026, 10, 25).secsTo(at(2026, 10, 26)), 25 * 3600);
    }

    // Follows one time row through five emissions: the set-up, a new period, the change to "is
    // between", an edited date and the change back to "is".
    void theTimeRowEmitsOnceForEachChange()
    {
        m_clock.set(at(2026, 3, 4, 8));
        QSignalSpy *dates = nullptr;
        QSignalSpy *columns = nullptr;
        auto row = makeRow(true, &dates, &columns);
        std::unique_ptr<QSignalSpy> ownDates(dates), ownColumns(columns);
        QCOMPARE(dates->size(), 1);
        QCOMPARE(dates->at(0).at(0).toDateTime(), at(2026, 3, 4));
        QCOMPARE(dates->at(0).at(1).toDateTime(), at(2026, 3, 5));
        // The time row is fixed: it can be neither removed nor turned to another column.
        QVERIFY(!control<QToolButton>(row.get(), "removeFilterButton")->isEnabled());
        QVERIFY(!control<QComboBox>(row.get(), "columnCombo_2")->isEnabled());
        QCOMPARE(control<QStackedWidget>(row.get(), "stackedWidget")->currentIndex(), 1);
        QCOMPARE(control<QLabel>(row.get(), "label")->text(), QStringLiteral("Time period"));

        QVERIFY(pick(row.get(), "selectFilterComboBox_2", QStringLiteral("this month")));
        QCOMPARE(dates->size(), 2);
        // The range now comes from the two date edits, which still hold the day the row was made,
        // 4 to 5 March, and not the month picked before.
        QVERIFY(pick(row.get(), "comboBox_2", QStringLiteral("is between")));
        QCOMPARE(dates->size(), 3);
        QCOMPARE(row->filterMode(), int(FilterWidget::BetweenMode));
        QCOMPARE(dates->last().at(0).toDateTime(), at(2026, 3, 4));
        QCOMPARE(dates->last().at(1).toDateTime(), at(2026, 3, 5));
        // The date edits offer no day after the one that followed the row's making.
        QCOMPARE(control<QDateTimeEdit>(row.get(), "toDateTimeEdit_2")->maximumDate(), QDate(2026, 3, 5));
        control<QDateTimeEdit>(row.get(), "fromDateTimeEdit_2")->setDateTime(at(2026, 3, 1, 6));
        QCOMPARE(dates->size(), 4);
        QCOMPARE(dates->last().at(0).toDateTime(), at(2026, 3, 1, 6));
        // The period chosen earlier is still selected, so the whole of March comes back and the
        // edited start of 06:00 no longer counts.
        QVERIFY(pick(row.get(), "comboBox_2", QStringLiteral("is")));
        QCOMPARE(dates->size(), 5);
        QCOMPARE(row->filterMode(), int(FilterWidget::PeriodMode));
        QCOMPARE(dates->last().at(0).toDateTime(), at(2026, 3, 1));
        QCOMPARE(dates->last().at(1).toDateTime(), at(2026, 4, 1));
        QCOMPARE(columns->size(), 0);
    }

    void anActionRowEmitsOnceForEachChange()
    {
        QSignalSpy *dates = nullptr;
        QSignalSpy *columns = nullptr;
        auto row = makeRow(false, &dates, &columns);
        std::unique_ptr<QSignalSpy> ownDates(dates), ownColumns(columns);
        // Checks the running total and the newest signal together. The first argument must be the
        // row itself, as the model keeps filters by row object. A failing QCOMPARE returns from
        // the lambda only, so the test is marked as failed but runs on.
        const auto expect = [&](int count, M::Column column, M::Operation operation, const QString &name) {
            QCOMPARE(columns->size(), count);
            const QList<QVariant> last = columns->last();
            QCOMPARE(last.at(0).value<FilterWidget *>(), row.get());
            QCOMPARE(last.at(1).value<M::Column>(), column);
            QCOMPARE(last.at(2).value<M::Operation>(), operation);
            QCOMPARE(last.at(3).toString(), name);
        };
        // Setting up the row already reports a filter, with the first name in the list of actions.
        expect(1, M::ActionColumn, M::Is, QStringLiteral("Backup then download"));
        QCOMPARE(control<QComboBox>(row.get(), "columnCombo_2")->count(), 2);
        QVERIFY(pick(row.get(), "comboBox_2", QStringLiteral("is not")));
        expect(2, M::ActionColumn, M::IsNot, QStringLiteral("Backup then download"));
        QVERIFY(pick(row.get(), "comboBox", QStringLiteral("Upload")));
        expect(3, M::ActionColumn, M::IsNot, QStringLiteral("Upload"));
        QCOMPARE(control<QLineEdit>(row.get(), "columnQuery_2")->text(), QStringLiteral("Upload"));
        // A new column brings a new list of names and starts at its first entry, while "is not" is
        // kept. Refilling the list must not send signals of its own, so the total rises by one.
        QVERIFY(pick(row.get(), "columnCombo_2", QStringLiteral("Status")));
        expect(4, M::StatusColumn, M::IsNot, QStringLiteral("Attribute conflict"));
        QCOMPARE(control<QComboBox>(row.get(), "comboBox_2")->currentText(), QStringLiteral("is not"));
        QVERIFY(pick(row.get(), "comboBox", QStringLiteral("Failed")));
        expect(5, M::StatusColumn, M::IsNot, QStringLiteral("Failed"));
        QVERIFY(pick(row.get(), "comboBox_2", QStringLiteral("is")));
        expect(6, M::StatusColumn, M::Is, QStringLiteral("Failed"));
        // The earlier choice "Upload" is not remembered; the column starts at its first name
        // again.
        QVERIFY(pick(row.get(), "columnCombo_2", QStringLiteral("Action")));
        expect(7, M::ActionColumn, M::Is, QStringLiteral("Backup then download"));
        QCOMPARE(dates->size(), 0);

        QSignalSpy removed(row.get(), &FilterWidget::filterRemoved);
        QTest::mouseClick(control<QToolButton>(row.get(), "removeFilterButton"), Qt::LeftButton);
        QCOMPARE(removed.size(), 1);
        // Removal is reported by its own signal and must not look like one more change of the
        // filter.
        QCOMPARE(columns->size(), 7);
    }

    // The row is made once and the mode switched twice, so calendars that already exist have to
    // take the new colour. Light comes last, which leaves the application in that mode.
    void weekendsTakeTheErrorColourOfTheMode()
    {
        QSignalSpy *dates = nullptr;
        QSignalSpy *columns = nullptr;
        auto row = makeRow(true, &dates, &columns);
        std::unique_ptr<QSignalSpy> ownDates(dates), ownColumns(columns);
        auto *app = static_cast<TestApplication *>(qApp);
        for (bool dark : {true, false}) {
            app->switchColorMode(dark);
            // Read after the switch, since the colour belongs to the current mode.
            const QColor expected(DarkModeHandler::color(QStringLiteral("STATUS_ERROR")));
            for (const char *edit : {"fromDateTimeEdit_2", "toDateTimeEdit_2"}) {
                QCalendarWidget *calendar = control<QDateTimeEdit>(row.get(), edit)->calendarWidget();
                QCOMPARE(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), expected);
                QCOMPARE(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), expected);
            }
        }
    }
};

int main(int argc, char **argv)
{
    // The periods are reckoned in local time: the test's own zone has summer time.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read TZ again. Both steps come before the application and the first
    // local time, so that no other zone is in use by then.
    tzset();
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    TestFilterWidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filterwidget.moc"
