/*
 * Edits one filter and turns the state of its controls into a signal. The constructor fills the
 * controls; initFilter connects the editing ones, picks the time or column form and sends the
 * first filter. After that the slots adjust the mode, the pages and the lists while a Suppression
 * is held, then call updateModel, which sends either the date range or the column, operation and
 * text, as m_mode tells. Periods are worked out from the clock when asked for, so the same choice
 * gives another range on another day.
 */
#include "FilterWidget.h"
#include "ui_FilterWidget.h"

#include "DarkModeHandler.h"
#include "IDravoApplication.h"
#include "SystemClock.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

namespace {
// The column list's data: the activity table's column index.
constexpr int timeColumnData = 3;
// Position of "today" in the list that setupControls fills. getFrom and getTo switch on the same
// positions, so a period moved or added there has to be changed in both.
constexpr int todayIndex = 1;

QDateTime startOfDay(const QDate &date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}
} // namespace

// A null model leaves the value list of a column filter empty. No filter is sent from here: the
// owner has had no chance to connect yet, and initFilter sends the first one.
FilterWidget::FilterWidget(ActivityFilterProxyModel *model, QWidget *parent, IClock *clock)
    : QWidget(parent), m_ui(new Ui::FilterWidget), m_model(model), m_clock(clock ? clock : SystemClock::instance())
{
    m_ui->setupUi(this);
    const QString transparentBorder = QStringLiteral("border: 1px solid transparent");
    for (QComboBox *combo : {static_cast<QComboBox *>(m_ui->comboBox), static_cast<QComboBox *>(m_ui->comboBox_2),
                             static_cast<QComboBox *>(m_ui->columnCombo_2),
                             static_cast<QComboBox *>(m_ui->selectFilterComboBox_2)})
        combo->setStyleSheet(combo->styleSheet() + transparentBorder);
    setupControls();
}

FilterWidget::~FilterWidget()
{
    delete m_ui;
}

void FilterWidget::setupControls()
{
    m_positive = true;
    m_ui->fromDateTimeEdit_2->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->toDateTimeEdit_2->setAttribute(Qt::WA_MacShowFocusRect, false);

    m_ui->columnCombo_2->clear();
    m_ui->columnCombo_2->addItem(tr("Time period"), timeColumnData);
    m_ui->columnCombo_2->addItem(tr("Action"), int(ActivityFilterProxyModel::ActionColumn));
    m_ui->columnCombo_2->addItem(tr("Status"), int(ActivityFilterProxyModel::StatusColumn));
    m_ui->columnCombo_2->setCurrentIndex(0);

    m_ui->selectFilterComboBox_2->clear();
    const QStringList periods = {tr("last hour"), tr("today"),      tr("yesterday"), tr("this week"),
                                 tr("last week"), tr("this month"), tr("last month")};
    for (int index = 0; index < periods.size(); ++index)
        m_ui->selectFilterComboBox_2->addItem(periods.at(index), index);
    m_ui->selectFilterComboBox_2->setCurrentIndex(todayIndex);

    m_ui->stackedWidget_2->setCurrentIndex(0);
    resetDateRange();
    on_styleUpdate();

    connect(m_ui->removeFilterButton, &QToolButton::clicked, this, &FilterWidget::filterRemoved);
    connect(m_ui->comboBox, &QComboBox::currentIndexChanged, this, &FilterWidget::on_optionChanged);
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

void FilterWidget::resetDateRange()
{
    const QDateTime start = startOfDay(now().date());
    const QDateTime end = startOfDay(start.date().addDays(1));
    // The limit goes in before the values, since an edit clamps its value to its range. It is
    // tomorrow because the end is the next midnight: on the 14th the edits hold the 14th 00:00 and
    // the 15th 00:00.
    m_ui->fromDateTimeEdit_2->setMaximumDate(end.date());
    m_ui->toDateTimeEdit_2->setMaximumDate(end.date());
    m_ui->fromDateTimeEdit_2->setDateTime(start);
    m_ui->toDateTimeEdit_2->setDateTime(end);
    m_ui->selectFilterComboBox_2->setCurrentIndex(todayIndex);
}

// Connects the editing controls only after setupControls has filled them, so the filling sends
// nothing. The suppression covers the switch to the first mode, and its block has to end before
// updateModel, which would otherwise return without emitting. A second call would connect the
// slots again and repeat their emissions.
void FilterWidget::initFilter(bool isTimeFilter)
{
    {
        const Suppression hold(m_supressUpdates);
        m_ui->selectFilterComboBox_2->setIconSize(QSize(20, 16));
        connect(m_ui->selectFilterComboBox_2, &QComboBox::currentIndexChanged, this,
                &FilterWidget::on_dateComboChanged);
        connect(m_ui->fromDateTimeEdit_2, &QDateTimeEdit::dateTimeChanged, this, &FilterWidget::updateModel);
        connect(m_ui->toDateTimeEdit_2, &QDateTimeEdit::dateTimeChanged, this, &FilterWidget::updateModel);
        connect(m_ui->columnCombo_2, &QComboBox::currentIndexChanged, this, &FilterWidget::on_searchFieldChanged);
        connect(m_ui->columnQuery_2, &QLineEdit::textChanged, this, &FilterWidget::on_queryChanged);
        connect(m_ui->comboBox_2, &QComboBox::currentTextChanged, this, &FilterWidget::on_currentTextChanged);
        if (isTimeFilter) {
            lockAsTimeFilter();
        } else {
            // Without the period entry Action stands at 0 and Status at 1, the positions
            // showActionFilter and showStatusFilter pass on. A time row keeps the entry, but its
            // column list is disabled.
            if (m_ui->columnCombo_2->count() > 0 && m_ui->columnCombo_2->itemData(0).toInt() == timeColumnData)
                m_ui->columnCombo_2->removeItem(0);
            showActionFilter();
        }
    }
    updateModel();
}

QToolButton *FilterWidget::addFilterButton() const
{
    return m_ui->addFilterButton;
}

void FilterWidget::setAddButtonEnabled(bool enabled)
{
    m_ui->addFilterButton->setEnabled(enabled);
}

void FilterWidget::setRemoveButtonEnabled(bool enabled)
{
    m_ui->removeFilterButton->setEnabled(enabled);
}

void FilterWidget::lockAsTimeFilter()
{
    showTimePeriodFilter();
    setRemoveButtonEnabled(false);
    m_ui->columnCombo_2->setEnabled(false);
}

void FilterWidget::fillOperations(const QStringList &texts, const QString &current)
{
    // clear and addItems report an empty text and then the first entry, which
    // on_currentTextChanged would take for the user's choice and write to m_positive. A
    // Suppression would not do here: it holds back emissions, not changes of state.
    m_fillingOperations = true;
    m_ui->comboBox_2->clear();
    m_ui->comboBox_2->addItems(texts);
    m_ui->comboBox_2->show();
    m_ui->comboBox_2->setCurrentText(current);
    m_fillingOperations = false;
}

void FilterWidget::showTimePeriodFilter()
{
    m_ui->stackedWidget->setCurrentIndex(1);
    m_mode = PeriodMode;
    fillOperations({tr("is"), tr("is between")}, tr("is"));
    m_ui->stackedWidget_2->setCurrentIndex(2);
}

void FilterWidget::showDateRangeFilter()
{
    // The operation list is left alone, since "is between" has just been chosen in it.
    m_mode = BetweenMode;
    m_ui->stackedWidget->setCurrentIndex(1);
    m_ui->stackedWidget_2->setCurrentIndex(1);
}

// Callers hold a Suppression, so these steps emit nothing themselves. Filling the value list still
// reaches on_optionChanged, which copies the first value to columnQuery_2. m_positive is kept, so
// a row set to "is not" stays so when its column changes from Action to Status.
void FilterWidget::showColumnFilter(FilterMode mode, int columnIndex)
{
    m_mode = mode;
    m_ui->stackedWidget->setCurrentIndex(0);
    m_ui->columnCombo_2->setCurrentIndex(columnIndex);
    m_ui->stackedWidget_2->setCurrentIndex(3);
    m_ui->comboBox->clear();
    m_ui->comboBox->addItems(m_model ? m_model->getValueNames(mode) : QStringList());
    m_ui->comboBox->setCurrentIndex(0);
    fillOperations({tr("is"), tr("is not")}, m_positive ? tr("is") : tr("is not"));
}

void FilterWidget::showActionFilter()
{
    showColumnFilter(ActionMode, 0);
}

void FilterWidget::showStatusFilter()
{
    showColumnFilter(StatusMode, 1);
}

void FilterWidget::on_searchFieldChanged(int)
{
    {
        // The counter nests: while the value list is refilled, on_optionChanged raises it from 1
        // to 2 and back to 1, so its own updateModel is still held back. Only the call after this
        // block emits.
        const Suppression hold(m_supressUpdates);
        const int data = m_ui->columnCombo_2->currentData().toInt();
        qInfo("Search field changed to %d", data);
        if (data == ActivityFilterProxyModel::ActionColumn)
            showActionFilter();
        else if (data == ActivityFilterProxyModel::StatusColumn)
            showStatusFilter();
        else
            qWarning("FilterWidget::on_searchFieldChanged - Unknown option: %d", data);
    }
    updateModel();
}

void FilterWidget::on_dateComboChanged(int)
{
    updateModel();
}

void FilterWidget::on_queryChanged(QString)
{
    updateModel();
}

void FilterWidget::on_optionChanged(int idx)
{
    qInfo("Option changed, current index: %d, current text: %s", idx,
          m_ui->comboBox->currentText().toLocal8Bit().constData());
    {
        // setText reports to on_queryChanged, which would send the filter once before the call
        // below sends it again.
        const Suppression hold(m_supressUpdates);
        m_ui->columnQuery_2->setText(m_ui->comboBox->currentText());
    }
    updateModel();
}

void FilterWidget::on_currentTextChanged(QString text)
{
    if (m_fillingOperations)
        return;
    {
        // In a column row the text only decides the sign. "not" is translated on its own, so its
        // translation has to occur in that of "is not" and must not occur in that of "is".
        const Suppression hold(m_supressUpdates);
        if (text == tr("is between"))
            showDateRangeFilter();
        else if (m_mode == BetweenMode)
            showTimePeriodFilter();
        else
            m_positive = !text.contains(tr("not"));
    }
    updateModel();
}

void FilterWidget::updateModel()
{
    qDebug("FilterWidget::updateModel %i %s supressUpdates:%i", m_mode, m_ui->comboBox_2->currentText().toUtf8().constData(),
           m_supressUpdates);
    // The slot that holds the suppression calls again once its own hold is gone.
    if (m_supressUpdates > 0)
        return;
    const ActivityFilterProxyModel::Operation operation =
        ActivityFilterProxyModel::operationFromText(m_ui->comboBox_2->currentText());
    switch (m_mode) {
    case PeriodMode:
    case BetweenMode:
        emit filterDateRangeChanged(getFrom(), getTo());
        break;
    // An Action row sends the query field, which on_optionChanged fills from the value list; a
    // Status row sends the list's text itself.
    case ActionMode:
        emit filterColumnChanged(this, ActivityFilterProxyModel::ActionColumn, operation, m_ui->columnQuery_2->text());
        break;
    case StatusMode:
        emit filterColumnChanged(this, ActivityFilterProxyModel::StatusColumn, operation, m_ui->comboBox->currentText());
        break;
    default:
        break;
    }
}

QDateTime FilterWidget::now() const
{
    return m_clock->now().toLocalTime();
}

QDateTime FilterWidget::getFrom() const
{
    // A span takes the edits as they stand; the period list keeps its selection but is not read.
    if (m_mode == BetweenMode)
        return m_ui->fromDateTimeEdit_2->dateTime();
    const QDateTime current = now();
    const QDate today = current.date();
    switch (m_ui->selectFilterComboBox_2->currentIndex()) {
    case 0:
        return current.addSecs(-3600);
    case 1:
        return startOfDay(today);
    case 2:
        return startOfDay(today.addDays(-1));
    case 3:
        // dayOfWeek counts Monday as 1. On Wednesday the 14th this week starts 2 days back, on the
        // 12th, and last week 9 days back, on the 5th. On a Sunday (7) this week starts 6 days
        // back.
        return startOfDay(today.addDays(-(today.dayOfWeek() - 1)));
    case 4:
        return startOfDay(today.addDays(-(today.dayOfWeek() + 6)));
    case 5:
        return startOfDay(firstOfMonth(today));
    case 6:
        // Stepping from the first of the month keeps month lengths out of it: the 31st of March
        // becomes 1 March, then 1 February.
        return startOfDay(firstOfMonth(today).addMonths(-1));
    default:
        // Reached with no entry selected (-1), for one. getTo falls back to the current moment
        // too, which leaves next to no range.
        qWarning("FilterWidget::getFrom: invalid filter selection: %d", m_ui->selectFilterComboBox_2->currentIndex());
        return current;
    }
}

// Each period ends where the next one starts: "yesterday" where "today" starts, a week at the next Monday,
// a month at the first of the next month.
QDateTime FilterWidget::getTo() const
{
    if (m_mode == BetweenMode)
        return m_ui->toDateTimeEdit_2->dateTime();
    const QDateTime current = now();
    const QDate today = current.date();
    // On Wednesday the 14th this is the 12th, where last week ends; 7 days more give the 19th,
    // where this week ends.
    const QDate thisMonday = today.addDays(-(today.dayOfWeek() - 1));
    switch (m_ui->selectFilterComboBox_2->currentIndex()) {
    case 0:
        return current.addSecs(-3600).addDays(1);
    case 1:
        return startOfDay(today.addDays(1));
    case 2:
        return startOfDay(today);
    case 3:
        return startOfDay(thisMonday.addDays(7));
    case 4:
        return startOfDay(thisMonday);
    case 5:
        return startOfDay(firstOfMonth(today).addMonths(1));
    case 6:
        return startOfDay(firstOfMonth(today));
    default:
        qWarning("FilterWidget::getTo: invalid filter selection: %d", m_ui->selectFilterComboBox_2->currentIndex());
        return current;
    }
}

void FilterWidget::on_styleUpdate()
{
    QTextCharFormat weekend;
    weekend.setForeground(QBrush(QColor(DarkModeHandler::color(QStringLiteral("STATUS_ERROR")))));
    for (QDateTimeEdit *edit : {m_ui->fromDateTimeEdit_2, m_ui->toDateTimeEdit_2}) {
        // An edit without a calendar popup gives null here. The colour is looked up at each style
        // change, as it depends on the theme.
        if (QCalendarWidget *calendar = edit->calendarWidget()) {
            calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
            calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
        }
    }
}
