/*
 * Fills the login transfer objects from the JSON data of server answers. Fields are read in
 * sequence, each only if the previous read succeeded, so the first failure ends the chain and its
 * error text is not overwritten. A false result can leave earlier fields filled, so callers must
 * check it before using them. VerifyM1TO adds a second pass that turns method names into an
 * enum-keyed collection.
 */
#include "LoginTransferObjects.h"

#include <QDebug>

#include "JsonUtil.h"

bool IdentifyUserTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    loginState = JsonUtil::getString(data, QStringLiteral("loginState"), true, ok, m_errorString);
    if (ok)
        salt = JsonUtil::getString(data, QStringLiteral("salt"), true, ok, m_errorString);
    if (ok)
        b = JsonUtil::getString(data, QStringLiteral("b"), true, ok, m_errorString);
    return ok;
}

// Use a fresh object for each answer: supported2faMethods is not cleared here, so entries from an
// earlier load would remain.
bool VerifyM1TO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    iterations = JsonUtil::getArray(data, QStringLiteral("iterations"), false, ok, m_errorString);
    if (ok)
        loginState = JsonUtil::getString(data, QStringLiteral("loginState"), true, ok, m_errorString);
    if (ok)
        m2 = JsonUtil::getString(data, QStringLiteral("m2"), false, ok, m_errorString);
    QJsonArray methods;
    if (ok)
        methods = JsonUtil::getArray(data, QStringLiteral("supported2faMethods"), false, ok, m_errorString);
    if (!ok)
        return false;
    // A "thirdParty" member that is no object counts as empty.
    const QJsonObject thirdParty = data.value(QStringLiteral("thirdParty")).toObject();
    if (!readMethods(methods, thirdParty))
        return false;
    if (!thirdParty.isEmpty()) {
        // The phone number is optional: its error text goes into a throwaway string and a failed
        // read yields an empty number, while the answer as a whole still succeeds.
        QString ignored;
        const QString number =
            JsonUtil::getString(thirdParty, QStringLiteral("MTAN_mobilePhoneNumber"), false, ok, ignored);
        mobileNumber = ok ? number : QString();
    }
    return true;
}

bool VerifyM1TO::readMethods(const QJsonArray &methods, const QJsonObject &thirdParty)
{
    // Indexes in the error text count from zero: for ["x", 5] the message names value 1. Entries
    // before the bad one have already been processed by then.
    for (int index = 0; index < methods.size(); ++index) {
        if (!methods.at(index).isString()) {
            m_errorString = QStringLiteral("json array: value %1 is not a string").arg(index);
            return false;
        }
        const QString text = methods.at(index).toString();
        const TwoFactorMethod method = twoFactorMethodFromString(text);
        if (method == TWO_FACTOR_NONE) {
            qWarning().noquote()
                << QStringLiteral("VerifyM1TO::loadFromJsonObject: Ignoring unknown 2FA method: '%1'").arg(text);
            // An unknown name is skipped rather than failing the answer, so a server may offer new
            // methods without breaking this login.
            continue;
        }
        TwoFactorMethodState state = TWO_FACTOR_STATE_ACTIVE;
        QString stateText = QStringLiteral("default_active");
        if (!thirdParty.isEmpty()) {
            // The key is built from the enum's own text plus "_status", not from the received
            // string.
            const QJsonValue member = thirdParty.value(twoFactorMethodToString(method) + QStringLiteral("_status"));
            // A missing or non-text state leaves the method active.
            stateText = member.isString() ? member.toString() : QString();
            if (member.isString())
                state = twoFactorMethodStateFromString(stateText);
        }
        qInfo().noquote() << QStringLiteral("VerifyM1TO::loadFromJsonObject: Available 2FA method: '%1' (state '%2')")
                                 .arg(text, stateText);
        supported2faMethods.insert(method, state);
    }
    return true;
}

bool TanMethodResponseTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    loginState = JsonUtil::getString(data, QStringLiteral("loginState"), true, ok, m_errorString);
    if (ok)
        code = JsonUtil::getString(data, QStringLiteral("code"), false, ok, m_errorString);
    return ok;
}

bool ConcludeWithKeyTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    loginState = JsonUtil::getString(data, QStringLiteral("loginState"), true, ok, m_errorString);
    return ok;
}
