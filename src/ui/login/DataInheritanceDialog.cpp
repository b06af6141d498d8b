/*
 * Shows the pending data inheritance in an application-modal window that stays open until the view
 * reports an answer. The answer is noted, passed on by signal, and only then is the dialog closed
 * and thereby deleted.
 */
#include "DataInheritanceDialog.h"

#include "ui_DataInheritanceDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

DataInheritanceDialog::DataInheritanceDialog(quint32 executionTime, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::DataInheritanceDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_ui->dataInheritanceView->setExecutionTime(executionTime);
    connect(m_ui->dataInheritanceView, &DataInheritanceView::inheritanceConfirmed, this,
            &DataInheritanceDialog::on_inheritanceConfirmed);
}

DataInheritanceDialog::~DataInheritanceDialog()
{
    delete m_ui;
}

void DataInheritanceDialog::on_inheritanceConfirmed(bool inheritanceStopped)
{
    // Must be set before close(), because closeEvent refuses to close an unanswered dialog.
    m_answered = true;
    emit inheritanceConfirmed(inheritanceStopped);
    close();
}

void DataInheritanceDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject itself on Escape, which would end the dialog without an answer; other
    // keys are handled as usual.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void DataInheritanceDialog::closeEvent(QCloseEvent *event)
{
    // Closed unanswered, the dialog would be deleted and the login would wait for ever.
    if (!m_answered) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
