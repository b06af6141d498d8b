#pragma once

#include "PasswordGenerator.h"

#include <QDialog>

namespace Ui {
class SuggestPasswordDialog;
}

// The window "Generate Password": shows one generated password at a time with its strength, lets the user
// choose a memorizable or a random one and its make-up, and hands the shown password back on OK. A logout
// closes it without a result; on destruction it overwrites the shown password in its field.
class SuggestPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // As the application object's state: 1 started or logged out, 2 logged in.
    using AppState = qint32;

    explicit SuggestPasswordDialog(QWidget *parent = nullptr);
    ~SuggestPasswordDialog() override;

    // The password shown last.
    QString password() const;

public slots:
    void applicationStateChanged(AppState newStatus);
    void generateNewPassword();
    void on_pwdTypeIndexChanged(int index);

private:
    PasswordGenerator m_generator;
    Ui::SuggestPasswordDialog *m_ui;
};
