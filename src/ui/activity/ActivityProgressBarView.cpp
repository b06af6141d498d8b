/*
 * Shows a transfer's progress by scaling 64-bit byte counts down to the int range of the form's
 * bar.
 */
#include "ActivityProgressBarView.h"
#include "ui_ActivityProgressBarView.h"

#include <limits>

ActivityProgressBarView::ActivityProgressBarView(QWidget *parent)
    : QFrame(parent), m_ui(new Ui::ActivityProgressBarView)
{
    m_ui->setupUi(this);
}

ActivityProgressBarView::~ActivityProgressBarView()
{
    delete m_ui;
}

QProgressBar *ActivityProgressBarView::progressBar() const
{
    return m_ui->progressBar;
}

void ActivityProgressBarView::setBytes(qint64 done, qint64 total)
{
    total = qMax<qint64>(total, 0);
    // Needs total at 0 or more first, or the bounds would cross. A done beyond a positive total
    // shows a full bar.
    done = qBound<qint64>(0, done, total);
    constexpr qint64 largest = std::numeric_limits<int>::max();
    while (total > largest) {
        total >>= 1;
        done >>= 1;
    }
    m_ui->progressBar->setMaximum(int(total));
    m_ui->progressBar->setValue(int(done));
}
