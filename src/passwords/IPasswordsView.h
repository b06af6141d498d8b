#pragma once

#include <QIcon>
#include <QString>

#include "PasswordViewModel.h"

// What the password controller asks of the passwords page.
class IPasswordsView
{
public:
    virtual void applyLockState() = 0;
    virtual bool isPasswordEditInProgress() = 0;
    virtual void on_getSinglePassword(PasswordViewModel viewModel, bool success) = 0;
    virtual QIcon restrictedSafeIcon() = 0;
    virtual void showPasswordQuotaExceeded() = 0;
    virtual void rememberSelection(const QString &passwordId, int safeKey) = 0;
    // -1 when no row shows that password.
    virtual int findRow(const QString &passwordId, int safeKey) = 0;
    virtual void selectRow(int row) = 0;
    virtual void setTableUpdatesEnabled(bool enabled) = 0;
    virtual void showAddPasswordDialog(int safeKey) = 0;
    // Shows the busy state and starts a complete reload through the controller.
    virtual void requestPasswords() = 0;
    // Refreshes the page from the loaded passwords and ends its busy state.
    virtual void on_getPasswords() = 0;

protected:
    ~IPasswordsView() = default;
};
