#include "StoredStringCipher.h"

#include "AESCBCCalculator.h"
#include "StoredStringSecrets.h"

#include <stdexcept>

QString encryptStoredString(const QString &text)
{
    if (text.isEmpty())
        return text;
    const StoredStringSecrets &secrets = StoredStringSecrets::installation();
    AESCBCCalculator calculator(secrets.key());
    QString result;
    if (!calculator.encryptString(text, result, secrets.iv()))
        throw std::runtime_error("Unable to encrypt");
    return result;
}

QString decryptStoredString(const QString &storedText)
{
    if (storedText.isEmpty())
        return storedText;
    const StoredStringSecrets &secrets = StoredStringSecrets::installation();
    AESCBCCalculator calculator(secrets.key());
    QString result;
    if (!calculator.decryptHexString(storedText, result, secrets.iv()))
        throw std::runtime_error("Unable to decrypt");
    return result;
}
