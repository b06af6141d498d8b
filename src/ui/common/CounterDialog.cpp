/*
 * Drives one shared progress box through an operation: showCounter fills and opens it,
 * updateCounter moves the bar and reports a Cancel, and finishCounter holds it at 100 % until a
 * timer calls on_hide. The last shown percentage is the base the next repaint is measured against,
 * and on_hide sets it back to zero. Pending events are processed inside showCounter, updateCounter
 * and on_hide, so other slots can run before these return.
 */
#include "CounterDialog.h"

#include "ui_CounterDialog.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

float CounterDialog::s_lastShownPercentage = 0.0f;

CounterDialog *CounterDialog::instance()
{
    // Created on first use and kept for the life of the process.
    static CounterDialog *box = new CounterDialog();
    return box;
}

CounterDialog::CounterDialog() : QDialog(nullptr), m_ui(new Ui::CounterDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    m_ui->progress->setProgress(s_lastShownPercentage);
    m_ui->cancelButton->setProperty("cancelButton", true);
    // The box stays open on Cancel: the caller learns of it from its next updateCounter.
    connect(m_ui->cancelButton, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    m_finishTimer.setSingleShot(true);
    connect(&m_finishTimer, &QTimer::timeout, this, &CounterDialog::on_hide);
    hide();
}

CounterDialog::~CounterDialog()
{
    delete m_ui;
}

void CounterDialog::showCounter(const QString &text, const QString &header, bool showCancel, bool showPercentage)
{
    CounterDialog *box = instance();
    // A new operation starts here even when the box of the last one is still finishing: its Cancel must
    // not stop this one.
    box->m_cancelled = false;
    // While finishing, the texts and the button stay as they are, and on_hide still closes the box
    // when the pending delay ends.
    if (box->m_finishing)
        return;

    box->m_ui->label_top->setText(
        QStringLiteral(
            "<html><head/><body><p><span style=\"font-size:20px; font-weight:bold;\">%1</span></p></body></html>")
            .arg(header));
    // Both filled at once: a "%1" or "%2" in the text is not filled again.
    box->m_ui->label->setText(QStringLiteral("<p style=\"height:84px; text-align: left; font-size: 16px\">%1</p>\n"
                                             "<p style=\"height:54px\">&nbsp;</p>\n\n"
                                             "<p style=\"text-align: center; font-weight: bold;font-size: 16px; "
                                             "width: 500px; height: 20px;\"><b>%2</b></p>")
                                  .arg(text, showPercentage ? tr("Progress") : QString()));
    box->m_ui->cancelButton->setVisible(showCancel);
    if (showPercentage)
        box->m_ui->progress->showPercentage();
    else
        box->m_ui->progress->hidePercentage();
    box->m_ui->progress->start();
    box->show();
    QCoreApplication::processEvents();
}

bool CounterDialog::updateCounter(qint64 count, qint64 total)
{
    CounterDialog *box = instance();
    // Without a visible box the numbers are dropped, yet the caller still gets the Cancel state.
    if (!box->m_finishing && box->isVisible()) {
        float percent = 0.0f;
        // Rounded to two decimals: 1 of 3 gives 10000 / 3, rounded to 3333, then 33.33. A total of
        // zero counts as 0 %.
        if (total != 0)
            percent = std::round(static_cast<float>(count) * 10000.0f / static_cast<float>(total)) / 100.0f;
        if (percent > 100.0f) {
            qWarning("Percentage over 100, count: %lld, total: %lld", static_cast<long long>(count),
                     static_cast<long long>(total));
            // A count beyond the total shows 99, or what the bar had if that is higher: from 40 it
            // jumps to 99, from 99.5 nothing is repainted.
            percent = std::max(s_lastShownPercentage, 99.0f);
        }
        // At most about a hundred repaints per operation, however often the caller asks.
        if (percent - s_lastShownPercentage >= 1.0f) {
            s_lastShownPercentage = percent;
            box->m_ui->progress->setProgress(percent);
            box->show();
            QCoreApplication::processEvents();
        }
    }
    return !box->m_cancelled;
}

void CounterDialog::finishCounter(int delayMs)
{
    CounterDialog *box = instance();
    if (box->m_finishing)
        return;
    // From here until on_hide, updateCounter leaves the bar at 100 and a second finishCounter
    // cannot extend the delay.
    box->m_finishing = true;
    box->m_ui->progress->setProgress(100.0f);
    box->m_finishTimer.start(delayMs);
}

void CounterDialog::on_hide()
{
    m_finishTimer.stop();
    m_finishing = false;
    // Without this reset the next operation's bar would stand still until it got a full point
    // beyond the last one's percentage.
    s_lastShownPercentage = 0.0f;
    m_ui->progress->setProgress(0.0f);
    m_ui->progress->stop();
    hide();
    QCoreApplication::processEvents();
}

float CounterDialog::lastShownPercentage()
{
    return s_lastShownPercentage;
}

bool CounterDialog::isFinishing() const
{
    return m_finishing;
}

bool CounterDialog::isCancelled() const
{
    return m_cancelled;
}

QString CounterDialog::headerText() const
{
    return m_ui->label_top->text();
}

QString CounterDialog::bodyText() const
{
    return m_ui->label->text();
}

ProgressIndicator *CounterDialog::indicator() const
{
    return m_ui->progress;
}

PushButton *CounterDialog::cancelButton() const
{
    return m_ui->cancelButton;
}
