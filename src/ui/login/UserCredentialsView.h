#pragma once

#include <QPointer>

#include "IUserCredentialsView.h"

class QLineEdit;
class QTimer;
namespace Ui {
class UserCredentialsView;
}

// The credentials page: a framed user-name and password input, each with its icon, bounded by validators,
// with a caps-lock sign beside the password that is polled while the page is shown.
class UserCredentialsView : public IUserCredentialsView
{
    Q_OBJECT
public:
    static constexpr int kMinUserNameLength = 4;
    static constexpr int kMaxUserNameLength = 50;
    static constexpr int kMaxPasswordLength = 256;
    static constexpr int kCapsLockPollMs = 200;

    explicit UserCredentialsView(QWidget *parent = nullptr);
    ~UserCredentialsView() override;

    QString getUsername() override;
    QString getPassword() override;
    bool isInputValid() override;
    void setInputEnabled(bool enabled) override;
    void setUsername(const QString &userName) override;
    void setPassword(const QString &password) override;

    QLineEdit *usernameInput() const;
    QLineEdit *passwordInput() const;

signals:
    void doSetFocus();

public slots:
    // Into the user name while it is empty, otherwise into the password.
    void setFocus();
    void onUpdateCapsLockState() override;
    void on_styleUpdate(bool isDark);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Ui::UserCredentialsView *m_ui;
    QPointer<QTimer> m_capsLockTimer;
};
