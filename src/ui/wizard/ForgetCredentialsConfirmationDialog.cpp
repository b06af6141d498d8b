/*
 * Builds the modal yes/no question with its texts set in code, and leaves the check box readable
 * after exec() has returned, for as long as the dialog exists.
 */
#include "ForgetCredentialsConfirmationDialog.h"

#include "ui_ForgetCredentialsConfirmationDialog.h"

#include <QPushButton>

ForgetCredentialsConfirmationDialog::ForgetCredentialsConfirmationDialog(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::ForgetCredentialsConfirmationDialog)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Confirm action"));
    m_ui->label->setText(tr("<p><b>Do you want to reset the ${SERVICE_NAME} settings?</b></p>\n\n<p>Your files and "
                            "passwords will no longer be synchronised.\nAdditionally, all information regarding your "
                            "${SERVICE_NAME} account on this device will be deleted.</p>"));
    m_ui->checkBox->setText(tr("Delete files and passwords on this device.\nYour data is still available in your "
                               "${SERVICE_NAME} online."));
    // button() returns null when the form has no such standard button, so each is tested before
    // its text is set.
    if (QPushButton *yes = m_ui->buttonBox->button(QDialogButtonBox::Yes))
        yes->setText(QObject::tr("Yes"));
    if (QPushButton *no = m_ui->buttonBox->button(QDialogButtonBox::No))
        no->setText(QObject::tr("No"));
}

ForgetCredentialsConfirmationDialog::~ForgetCredentialsConfirmationDialog()
{
    // Frees only the struct of widget pointers; the widgets are children of the dialog and go with
    // it.
    delete m_ui;
}

bool ForgetCredentialsConfirmationDialog::isDeleteLocalDataChecked() const
{
    return m_ui->checkBox->isChecked();
}
