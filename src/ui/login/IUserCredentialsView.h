#pragma once

#include <QFrame>
#include <QString>

// The credentials page: a user name and a password within their limits.
class IUserCredentialsView : public QFrame
{
    Q_OBJECT
public:
    explicit IUserCredentialsView(QWidget *parent = nullptr) : QFrame(parent) {}

    virtual QString getUsername() = 0;
    virtual QString getPassword() = 0;
    // Both inputs complete under their validators.
    virtual bool isInputValid() = 0;
    virtual void setInputEnabled(bool enabled) = 0;
    virtual void setUsername(const QString &userName) = 0;
    virtual void setPassword(const QString &password) = 0;

public slots:
    virtual void onUpdateCapsLockState() = 0;
};
