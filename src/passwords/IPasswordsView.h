#pragma once

#include <QFrame>
#include <QIcon>
#include <QString>

#include "PasswordViewModel.h"

// The passwords page: what the password controller asks of it, and what the main view calls and hears.
class IPasswordsView : public QFrame
{
    Q_OBJECT

public:
    explicit IPasswordsView(QWidget *parent = nullptr) : QFrame(parent) {}

    virtual void restoreLockState() = 0;
    virtual bool isEditInProgress() = 0;
    virtual void on_getSinglePassword(PasswordViewModel viewModel, bool success) = 0;
    virtual QIcon restrictedViewerIcon() = 0;
    virtual void showQuotaExceeded() = 0;
    virtual void rememberSelection(const QString &passwordId, int safeKey) = 0;
    // -1 when no row shows that password.
    virtual int findRow(const QString &passwordId, int safeKey) = 0;
    virtual void selectRow(int row) = 0;
    virtual void setTableUpdatesEnabled(bool enabled) = 0;
    virtual void showAddPasswordDialog(int safeKey) = 0;
    // Refreshes the page from the loaded passwords and ends its busy state.
    virtual void on_getPasswords() = 0;

signals:
    // The user was locked out of the passwords; the settings page shows its values again.
    void lockout();

public slots:
    // Shows the busy state and starts a complete reload through the controller.
    virtual void requestPasswords() = 0;
    // Locks the page at once.
    virtual void lockImmediate() = 0;
    // Reached once from the controller's passwordsReady() after a login; the page ends that connection itself.
    virtual void preload() = 0;
};
