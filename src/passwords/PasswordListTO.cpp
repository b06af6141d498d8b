#include "PasswordListTO.h"

#include <QJsonArray>

#include "JsonUtil.h"
#include "TransferSecrets.h"

PasswordListTO::~PasswordListTO()
{
    forgetTransportSecrets();
}

void PasswordListTO::forgetTransportSecrets()
{
    wipeSecret(iv);
    wipeSecret(key);
}

bool PasswordListTO::loadFromJsonObject(const QJsonObject &json)
{
    bool ok = false;
    const QJsonArray entries = JsonUtil::getArray(json, QStringLiteral("passwords"), true, ok, m_errorString);
    if (!ok) {
        forgetTransportSecrets();
        return false;
    }
    // Entries are QObjects and copied, not moved, when the list grows: reserved, and each one read where it
    // stays, so none is copied.
    passwords.reserve(passwords.size() + entries.size());
    for (const QJsonValue &entry : entries) {
        TarvekPasswordTO &password = passwords.emplaceBack(key);
        password.iv = iv;
        const bool loaded = password.loadFromJsonObject(entry.toObject());
        password.iv.clear();
        if (!loaded) {
            m_errorString = password.errorString();
            passwords.removeLast();
            forgetTransportSecrets();
            return false;
        }
    }
    forgetTransportSecrets();
    return true;
}
