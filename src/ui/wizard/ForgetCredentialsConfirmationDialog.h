#pragma once

#include <QDialog>

namespace Ui {
class ForgetCredentialsConfirmationDialog;
}

// The question before the local settings of the logged-in account are reset, with the choice of also deleting
// the local files and passwords. It only answers: the caller acts on it.
class ForgetCredentialsConfirmationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ForgetCredentialsConfirmationDialog(QWidget *parent = nullptr);
    ~ForgetCredentialsConfirmationDialog() override;

    bool isDeleteLocalDataChecked() const;

private:
    Ui::ForgetCredentialsConfirmationDialog *m_ui;
};
