#include "ResetConfirmationDialogs.h"

#include "ForgetCredentialsConfirmationDialog.h"
#include "KeptFilesNotice.h"
#include "ResetRefusedNotice.h"

ResetConfirmation::ResetConfirmation(QWidget *parent) : m_dialog(new ForgetCredentialsConfirmationDialog(parent)) {}

ResetConfirmation::~ResetConfirmation()
{
    delete m_dialog;
}

int ResetConfirmation::exec()
{
    // The window that parents the dialog may close while it is open; then the reset is not confirmed.
    return m_dialog ? m_dialog->exec() : 0;
}

bool ResetConfirmation::isDeleteLocalDataChecked() const
{
    return m_dialog && m_dialog->isDeleteLocalDataChecked();
}

void ResetConfirmationDialogFactory::showKeptFiles(QWidget *parent, const QStringList &files)
{
    KeptFilesNotice::show(parent, files);
}

void ResetConfirmationDialogFactory::showResetRefused(QWidget *parent)
{
    ResetRefusedNotice::show(parent);
}
