#pragma once

#include "IPasswordsView.h"

class BiometricConfig;
class PasswordController;
class Storage;

// PLACEHOLDER until the passwords view is built: an empty page that answers the controller's calls without
// effect.
class PasswordsView : public IPasswordsView
{
    Q_OBJECT

public:
    PasswordsView(PasswordController *controller, Storage *storage, BiometricConfig *biometricConfig, QWidget *parent);

    void applyLockState() override {}
    bool isPasswordEditInProgress() override { return false; }
    void on_getSinglePassword(PasswordViewModel, bool) override {}
    QIcon restrictedSafeIcon() override { return QIcon(); }
    void showPasswordQuotaExceeded() override {}
    void rememberSelection(const QString &, int) override {}
    int findRow(const QString &, int) override { return -1; }
    void selectRow(int) override {}
    void setTableUpdatesEnabled(bool) override {}
    void showAddPasswordDialog(int) override {}
    void on_getPasswords() override {}

public slots:
    void requestPasswords() override {}
    void lockImmediate() override {}
    void preload() override;

private:
    PasswordController *m_controller;
};
