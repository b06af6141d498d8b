/*
 * Defines the asynchronous boundary between the login controller and the work of logging in.
 * Requests return no result; outcomes arrive as signals, while the three state queries answer
 * directly. A second factor adds a round trip, in which the offered methods are announced, one is
 * selected and its code is handed over.
 */
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "ErrorCode.h"
#include "ILoginRI.h"
#include "TwoFactorMethod.h"
#include "User.h"

// The login process as the login controller drives it: operations one after another, replies as signals.
class ILoginProcess : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ILoginProcess() override = default;

    virtual bool isLoginInProgress() = 0;
    virtual bool isLogoutInProgress() = 0;
    virtual bool isLoggedIn() = 0;
    virtual void setLoggedOut() = 0;
    virtual void logout() = 0;
    // Connect the signals before calling this, since a signal emitted without a receiver is lost.
    virtual void doLogin(const User &user, const QString &password) = 0;
    virtual void select2FAMethod(TwoFactorMethod method) = 0;
    virtual void setTanCode(const QString &code) = 0;
    virtual void loadInheritanceInfo() = 0;
    virtual void cancelInheritance() = 0;
    virtual void requestFeatures() = 0;
    virtual void requestGermanDictionary() = 0;

signals:
    void loginFailed(ErrorCode code, QString message);
    void loggedOut();
    void tanRequired(bool userError);
    // Maps each offered method to its state; a method missing from the map counts as not offered.
    void twoFactorMethodsChanged(QMap<TwoFactorMethod, TwoFactorMethodState> supported2fa);
    void mobileNumberChanged(QString mobileNumber);
    void challenge2FAChanged(TwoFactorMethod method, QString reference);
    void progress(ILoginRI::Step loginStep);
    void dataInheritanceInfo(bool infoValid, bool inheritanceTriggered, qlonglong executionTime);
    void dataInheritanceStopped(bool success);
    void features(bool success, bool privateSafeUsesTarvekFlag);
    void germanDictionary(bool success, QString base64bytes);
};
