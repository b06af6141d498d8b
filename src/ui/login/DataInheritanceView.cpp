/*
 * Asks in two steps whether the data inheritance should be stopped or go on. The buttons of the
 * first page only turn to the confirmation page; the answer goes out when a button there emits
 * inheritanceConfirmed, with true for stop and false for continue. setExecutionTime() fills in the
 * time left and does not change the page.
 */
#include "DataInheritanceView.h"

#include "ui_DataInheritanceView.h"

#include "PushButton.h"
#include "TimeUntil.h"

#include <QDebug>
#include <QMetaEnum>

DataInheritanceView::DataInheritanceView(QWidget *parent) : QStackedWidget(parent), m_ui(new Ui::DataInheritanceView)
{
    m_ui->setupUi(this);
    m_ui->stopButton->setProperty("type", int(PushButton::ButtonType::Primary));
    m_ui->stopButton_2->setProperty("type", int(PushButton::ButtonType::Primary));
    connect(m_ui->stopButton, &QPushButton::clicked, this, &DataInheritanceView::stopDataInheritance);
    connect(m_ui->continueButton, &QPushButton::clicked, this, &DataInheritanceView::continueDataInheritance);
    connect(m_ui->stopButton_2, &QPushButton::clicked, this, &DataInheritanceView::stopDataInheritanceConfirmed);
    connect(m_ui->continueButton_2, &QPushButton::clicked, this,
            &DataInheritanceView::continueDataInheritanceConfirmed);
}

DataInheritanceView::~DataInheritanceView()
{
    delete m_ui;
}

void DataInheritanceView::setExecutionTime(quint32 executionTime)
{
    quint32 days = 0, hours = 0, minutes = 0, seconds = 0;
    secondsUntil(qint64(executionTime), days, hours, minutes, seconds);
    // The subtractions treat hours and minutes as running totals, not remainders: 1 day, 26 hours
    // and 1563 minutes give 26 - 24 = 2 and 1563 - 1560 = 3, shown as 1 d, 2 h and 3 min. The
    // seconds are left out.
    const QString timeLeft = tr("%1 d, %2 h and %3 min").arg(days).arg(hours - 24 * days).arg(minutes - 60 * hours);
    qInfo() << "DataInheritanceView::setExecutionTime execTime (secs since Epoch):" << executionTime
            << "timeLeftStr:" << timeLeft;
    m_ui->frameText_2->setText(timeLeft);
}

void DataInheritanceView::switchToPageIndex(int pageIndex)
{
    // Q_ENUM on PAGE_INDEX is what lets the log show the page's name instead of its number.
    qInfo() << "DataInheritanceView::switchToPageIndex: Current page index set to:"
            << QMetaEnum::fromType<PAGE_INDEX>().valueToKey(pageIndex);
    setCurrentIndex(pageIndex);
}

void DataInheritanceView::stopDataInheritance()
{
    switchToPageIndex(INHERITANCE_CONFIRMATION);
}

void DataInheritanceView::continueDataInheritance()
{
    // The column of the action asked about stands on the right.
    if (QLayoutItem *continueColumn = m_ui->horizontalLayout_2->takeAt(0))
        m_ui->horizontalLayout_2->addItem(continueColumn);
    m_ui->headerText_3->setText(tr("Do you really want to continue the inheritance process?"));
    switchToPageIndex(INHERITANCE_CONFIRMATION);
}

void DataInheritanceView::stopDataInheritanceConfirmed()
{
    emit inheritanceConfirmed(true);
}

void DataInheritanceView::continueDataInheritanceConfirmed()
{
    emit inheritanceConfirmed(false);
}
