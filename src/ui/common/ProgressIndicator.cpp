/*
 * Builds a panel in which a spinner and a percentage label share one area, and lets each be shown
 * or hidden without touching the other. start and stop act on the spinner; setProgress and the
 * percentage methods act on the label. Nothing is stored beside the widgets, so the query methods
 * read the state back from them.
 */
#include "ProgressIndicator.h"

#include "ui_ProgressIndicator.h"

#include <QLabel>
#include <QLayout>
#include <QSvgWidget>

#include <cmath>

ProgressIndicator::ProgressIndicator(QWidget *parent)
    : QFrame(parent), m_ui(new Ui::ProgressIndicator), m_spinner(nullptr), m_percentage(nullptr)
{
    m_ui->setupUi(this);

    // The spinner takes the place holder's spot in the layout; the place holder stays behind it and carries
    // the percentage text, so both cover the same area.
    m_spinner = new QSvgWidget(QStringLiteral(":/res/da8003.progress.svg"), this);
    m_spinner->setGeometry(m_ui->svgWidget->geometry());
    // replaceWidget hands back the layout item of the replaced widget and its ownership, so it is
    // deleted here; the place holder widget itself lives on.
    delete layout()->replaceWidget(m_ui->svgWidget, m_spinner, Qt::FindChildrenRecursively);

    m_percentage = new QLabel(QStringLiteral("0%"), m_ui->svgWidget);
    m_percentage->setMinimumSize(m_ui->svgWidget->width(), m_ui->svgWidget->height());
    m_percentage->setAlignment(Qt::AlignCenter);
    m_percentage->setStyleSheet(QStringLiteral("font-size: 36px"));

    m_ui->svgWidget->show();
}

ProgressIndicator::~ProgressIndicator()
{
    delete m_ui;
}

void ProgressIndicator::setProgress(float percent)
{
    // lround rounds halves away from zero: 49.4 shows as "49%" and 49.5 as "50%".
    m_percentage->setText(QStringLiteral("%1%").arg(static_cast<long>(std::lround(percent))));
    showPercentage();
}

void ProgressIndicator::showPercentage()
{
    m_percentage->show();
}

void ProgressIndicator::hidePercentage()
{
    m_percentage->hide();
}

void ProgressIndicator::start()
{
    m_spinner->show();
}

void ProgressIndicator::stop()
{
    m_spinner->hide();
}

QString ProgressIndicator::percentageText() const
{
    return m_percentage->text();
}

bool ProgressIndicator::isPercentageVisible() const
{
    // isVisible would be false while the panel itself is not on screen; isHidden reflects the
    // label's own state.
    return !m_percentage->isHidden();
}

bool ProgressIndicator::isSpinning() const
{
    return !m_spinner->isHidden();
}
