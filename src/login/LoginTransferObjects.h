#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "TwoFactorMethod.h"

// The answer to IDENTIFY_USER: the login state, the salt and the server's public value B (hex).
class IdentifyUserTO
{
public:
    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    QString loginState;
    QString salt;
    QString b;

private:
    QString m_errorString;
};

// The answer to VERIFY_M1; it counts as an answer whatever the envelope's status when its data reads.
class VerifyM1TO
{
public:
    static constexpr bool readsDataWithAnyStatus = true;

    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    QJsonArray iterations;
    QString loginState;
    QString m2;
    TwoFactorMethods supported2faMethods;
    QString mobileNumber;

private:
    bool readMethods(const QJsonArray &methods, const QJsonObject &thirdParty);

    QString m_errorString;
};

// The answer to SELECT_2FA_METHOD: the login state and the challenge or reference text.
class TanMethodResponseTO
{
public:
    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    QString loginState;
    QString code;

private:
    QString m_errorString;
};

// The answer to both conclusions; it counts as an answer whatever the envelope's status when its data reads.
class ConcludeWithKeyTO
{
public:
    static constexpr bool readsDataWithAnyStatus = true;

    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    QString loginState;

private:
    QString m_errorString;
};

// The answer to the logout: a status-200 envelope is success; its data is never read.
class LogoutTO
{
public:
    bool loadFromJsonObject(const QJsonObject &) { return true; }
    QString errorString() const { return QString(); }

    bool success = false;
    QString message;
};
