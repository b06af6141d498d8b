/*
 * Fills a password from the gateway's JSON reply, decrypting its content in the middle of the
 * read. Both secret and iv must be set before loadFromJsonObject, which reads the plain fields,
 * passes the encrypted text to decryptContent and returns false at the first step that fails.
 * Copies carry key and IV along, and the destructor wipes both.
 */
#include "TarvekPasswordTO.h"

#include <QJsonDocument>

#include "AESCBCCalculator.h"
#include "GatewayJson.h"
#include "JsonUtil.h"
#include "TransferSecrets.h"

// Gives content the same secret; assigning the public secret member later does not reach it.
TarvekPasswordTO::TarvekPasswordTO(const QByteArray &secret) : content(secret), secret(secret) {}

// The base is built fresh instead of copied, so the source's error text is not taken over; the
// assignment brings the rest.
TarvekPasswordTO::TarvekPasswordTO(const TarvekPasswordTO &other) : PasswordIdTO()
{
    *this = other;
}

TarvekPasswordTO &TarvekPasswordTO::operator=(const TarvekPasswordTO &other)
{
    if (this == &other)
        return *this;
    // The error text of the source stays behind: a copy starts clean.
    copyIdFrom(other);
    version = other.version;
    createdTimestamp = other.createdTimestamp;
    modifiedTimestamp = other.modifiedTimestamp;
    categoryIds = other.categoryIds;
    content = other.content;
    iv = other.iv;
    secret = other.secret;
    return *this;
}

TarvekPasswordTO::~TarvekPasswordTO()
{
    // Copies share their byte buffers, so wipeSecret overwrites the bytes only for the last
    // holder; an earlier one just drops its reference.
    wipeSecret(iv);
    wipeSecret(secret);
}

bool TarvekPasswordTO::loadFromJsonObject(const QJsonObject &json)
{
    if (!PasswordIdTO::loadFromJsonObject(json))
        return false;
    bool ok = false;
    const int readVersion = JsonUtil::getInt(json, QStringLiteral("version"), true, ok, m_errorString);
    if (!ok)
        return false;
    QDateTime created;
    QDateTime modified;
    if (!GatewayJson::readTimestamps(json, created, modified, m_errorString))
        return false;
    const QString encrypted = JsonUtil::getString(json, QStringLiteral("content"), true, ok, m_errorString);
    if (!ok || !decryptContent(encrypted))
        return false;
    const QJsonArray ids = JsonUtil::getArray(json, QStringLiteral("categoryIds"), true, ok, m_errorString);
    if (!ok)
        return false;
    // These members change only now, when every read has succeeded. content was filled earlier, so
    // after a failure on categoryIds it already holds the new data.
    GatewayJson::appendCategoryIds(ids, categoryIds);
    version = readVersion;
    createdTimestamp = created;
    modifiedTimestamp = modified;
    return true;
}

bool TarvekPasswordTO::decryptContent(const QString &base64Content)
{
    // The lenient decoding skips characters outside the base64 alphabet.
    const QByteArray cipherText = QByteArray::fromBase64(base64Content.toUtf8());
    QByteArray plain;
    if (!AESCBCCalculator(secret).decrypt(cipherText, plain, iv)) {
        qWarning("TarvekPasswordTO::loadFromJsonObject: failed to decrypt content, iv length = %lld, secret length = "
                 "%lld",
                 static_cast<long long>(iv.size()), static_cast<long long>(secret.size()));
        m_errorString = QStringLiteral("Decryption failed");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(plain, &parseError);
    // The parsed document holds its own data, so the plain text can go before the error checks,
    // and no early return below skips the wipe.
    wipeSecret(plain);
    if (parseError.error != QJsonParseError::NoError) {
        m_errorString = QStringLiteral("Failed to parse decrypted JSON: ") + parseError.errorString();
        return false;
    }
    if (!document.isObject()) {
        m_errorString = QStringLiteral("Decrypted JSON is not a JSON object");
        return false;
    }
    if (!content.loadFromJsonObject(document.object())) {
        m_errorString = QStringLiteral("Failed to load content: ") + content.errorString();
        return false;
    }
    return true;
}
