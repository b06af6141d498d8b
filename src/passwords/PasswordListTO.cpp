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
    // Entries are QObjects and copied, not moved, when the list grows.
    passwords.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        TarvekPasswordTO password(key);
        password.iv = iv;
        if (!password.loadFromJsonObject(entry.toObject())) {
            m_errorString = password.errorString();
            forgetTransportSecrets();
            return false;
        }
        password.iv.clear();
        passwords.append(password);
    }
    forgetTransportSecrets();
    return true;
}
