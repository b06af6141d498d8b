#include "ProductionLoginDialogs.h"

#include <QString>

#include "UnlockWithPasswordDialog.h"

std::unique_ptr<IResetDialog> ProductionLoginDialogs::createResetDialog(QWidget *)
{
    // [later: reset] the ResetDialog of the setup wizard; without it the reset is not offered and the
    // login shows the encryption error.
    return nullptr;
}

bool ProductionLoginDialogs::askUnlockPassword(QWidget *parent, QString &password)
{
    UnlockWithPasswordDialog dialog(parent);
    dialog.setErrorVisible(false);
    if (dialog.exec() != 1)
        return false;
    password = dialog.password();
    return true;
}
