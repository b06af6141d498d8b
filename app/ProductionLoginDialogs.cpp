/*
 * Builds the login's dialogs: the reset dialog is returned for the caller to own and run, while
 * the unlock dialog is run here to its end.
 */
#include "ProductionLoginDialogs.h"

#include <QString>

#include "ResetDialog.h"
#include "UnlockWithPasswordDialog.h"

std::unique_ptr<IResetDialog> ProductionLoginDialogs::createResetDialog(QWidget *parent)
{
    return std::make_unique<ResetDialog>(parent);
}

bool ProductionLoginDialogs::askUnlockPassword(QWidget *parent, QString &password)
{
    UnlockWithPasswordDialog dialog(parent);
    dialog.setErrorVisible(false);
    // Any result but 1 leaves the caller's password text untouched.
    if (dialog.exec() != 1)
        return false;
    password = dialog.password();
    return true;
}
