#pragma once

#include <QObject>

// The login as the main window, the tray and the settings views see it.
class ILoginController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ILoginController() override = default;

    virtual bool isLoggedIn() = 0;
    // Neither logged in, nor logging in, nor logging out.
    virtual bool isLoggedOut() = 0;
    virtual void setAutologin(bool on) = 0;

public slots:
    virtual void forceLogout() = 0;
    virtual void on_logoutRequested() = 0;

signals:
    void loggedOut();
};
