#pragma once

#include "IResetConfirmationDialog.h"

#include <QPointer>

#include "ForgetCredentialsConfirmationDialog.h"

// The reset's confirmation as the local data cleaner asks it: the dialog, run modally, deleted with this.
class ResetConfirmation : public IResetConfirmationDialog
{
    Q_OBJECT

public:
    explicit ResetConfirmation(QWidget *parent);
    ~ResetConfirmation() override;

    int exec() override;
    bool isDeleteLocalDataChecked() const override;

    ForgetCredentialsConfirmationDialog *dialog() const { return m_dialog; }

private:
    QPointer<ForgetCredentialsConfirmationDialog> m_dialog;
};

class ResetConfirmationDialogFactory : public IResetConfirmationDialogFactory
{
public:
    IResetConfirmationDialog *create(QWidget *parent) override { return new ResetConfirmation(parent); }
    void showKeptFiles(QWidget *parent, const QStringList &files) override;
    void showResetRefused(QWidget *parent) override;
};
