/*
 * Carries the clear fields of one password entry between JSON and the encrypted form.
 * loadFromJsonObject fills the five fields, toJsonObject writes them back, and
 * toBase64EncryptedData serialises that JSON and encrypts it under the key in secret. The key must
 * therefore be set before encrypting, while the JSON methods work without it. Copies take the key
 * along.
 */
#include "PasswordContentTO.h"

#include <QJsonDocument>

#include "AESCBCCalculator.h"
#include "CryptographyFailure.h"
#include "EncryptionKinds.h"
#include "JsonUtil.h"
#include "RandomBytes.h"
#include "TransferSecrets.h"

PasswordContentTO::PasswordContentTO(const QByteArray &secret) : secret(secret) {}

// QObject cannot be copied, so the base is built fresh: the copy has no parent and none of the
// source's connections.
PasswordContentTO::PasswordContentTO(const PasswordContentTO &other) : QObject()
{
    *this = other;
}

PasswordContentTO &PasswordContentTO::operator=(const PasswordContentTO &other)
{
    if (this == &other)
        return *this;
    title = other.title;
    username = other.username;
    password = other.password;
    comment = other.comment;
    url = other.url;
    secret = other.secret;
    m_errorString = other.m_errorString;
    return *this;
}

PasswordContentTO::~PasswordContentTO()
{
    wipeSecret(secret);
}

bool PasswordContentTO::loadFromJsonObject(const QJsonObject &json)
{
    // A failed read must not leave the previous password behind.
    password.clear();
    bool ok = false;
    // Collected here first, so a failure at "comment" leaves the old title and user name in place,
    // with the password empty.
    QString values[5];
    const char *const keys[5] = {"title", "username", "password", "comment", "url"};
    for (int i = 0; i < 5; ++i) {
        values[i] = JsonUtil::getString(json, QString::fromLatin1(keys[i]), true, ok, m_errorString);
        if (!ok)
            return false;
    }
    title = values[0];
    username = values[1];
    password = values[2];
    comment = values[3];
    url = values[4];
    return true;
}

QJsonObject PasswordContentTO::toJsonObject() const
{
    return QJsonObject{
        {"title", title}, {"username", username}, {"password", password}, {"url", url}, {"comment", comment}};
}

QString PasswordContentTO::toBase64EncryptedData(QByteArray &iv, bool *encrypted) const
{
    if (encrypted)
        *encrypted = false;
    try {
        // A new IV per call keeps equal contents from giving equal cipher texts; decryption needs
        // it, hence the out parameter.
        iv = randomBytes(ivSizeByKind.value(EncryptionKind::AesCbc256, 16));
    } catch (const CryptographyFailure &) {
        qCritical("PasswordContentTO::toBase64EncryptedData: Encryption failed");
        iv.clear();
        return QString();
    }
    QByteArray plain = QJsonDocument(toJsonObject()).toJson(QJsonDocument::Indented);
    const qsizetype keySize = keySizeByKind.value(EncryptionKind::AesCbc256, 32);
    // An object built without a key has size 0 and ends here; iv keeps the value just drawn.
    if (secret.size() != keySize) {
        qCritical("PasswordContentTO::toBase64EncryptedData: incorrect secret length (%lld)",
                  static_cast<long long>(secret.size()));
        wipeSecret(plain);
        return QString();
    }
    QByteArray cipherText;
    const bool done = AESCBCCalculator(secret).encrypt(plain, cipherText, iv);
    wipeSecret(plain);
    if (!done) {
        qCritical("PasswordContentTO::toBase64EncryptedData: Encryption failed");
        return QString();
    }
    if (encrypted)
        *encrypted = true;
    return QString::fromLatin1(cipherText.toBase64());
}
