#pragma once

#include "ActivityFilterProxyModel.h"

#include <QDateTime>
#include <QWidget>

class IClock;
class QToolButton;

namespace Ui {
class FilterWidget;
}

// One row of the activity view's filter list: the time period (a period or the span between two date-times)
// for the first row, an Action or Status value with "is" or "is not" for the others. Every user change ends
// in one emission of the row's filter.
class FilterWidget : public QWidget
{
    Q_OBJECT

public:
    enum FilterMode { PeriodMode = 0, BetweenMode = 1, ActionMode = 2, StatusMode = 3 };

    // The clock gives "now" for the periods; null takes the machine's.
    FilterWidget(ActivityFilterProxyModel *model, QWidget *parent, IClock *clock = nullptr);
    ~FilterWidget() override;

    // Called once after the row's signals are connected: makes it the time row or an Action row and emits
    // its first filter.
    void initFilter(bool isTimeFilter);
    QToolButton *addFilterButton() const;
    void setAddButtonEnabled(bool enabled);
    int filterMode() const { return m_mode; }

    // The range of a time row, as local date-times.
    QDateTime getFrom() const;
    QDateTime getTo() const;

signals:
    void filterRemoved();
    void filterColumnChanged(FilterWidget *widget, ActivityFilterProxyModel::Column col,
                             ActivityFilterProxyModel::Operation op, QString text);
    void filterDateRangeChanged(QDateTime from, QDateTime to);

public slots:
    void updateModel();

private slots:
    void on_searchFieldChanged(int idx);
    void on_dateComboChanged(int idx);
    void on_queryChanged(QString text);
    void on_optionChanged(int idx);
    void on_currentTextChanged(QString text);
    void on_styleUpdate();

private:
    // Holds back the emissions of the slots that a rebuild of the row's own controls sets off.
    class Suppression
    {
    public:
        explicit Suppression(int &counter) : m_counter(counter) { ++m_counter; }
        ~Suppression() { --m_counter; }
        Q_DISABLE_COPY_MOVE(Suppression)

    private:
        int &m_counter;
    };

    void setupControls();
    void resetDateRange();
    void setRemoveButtonEnabled(bool enabled);
    void lockAsTimeFilter();
    void showTimePeriodFilter();
    void showDateRangeFilter();
    void showActionFilter();
    void showStatusFilter();
    void showColumnFilter(FilterMode mode, int columnIndex);
    void fillOperations(const QStringList &texts, const QString &current);
    QDateTime now() const;

    Ui::FilterWidget *m_ui;
    bool m_positive = true;
    int m_supressUpdates = 0;
    // Set while the row clears and refills its operation list.
    bool m_fillingOperations = false;
    int m_mode = PeriodMode;
    ActivityFilterProxyModel *m_model;
    IClock *m_clock;
};
