/*
 * Builds the JSON body of a gateway save or edit, encrypting the content on the way.
 */
#include "NewUpdatePasswordTO.h"

#include <QJsonArray>
#include <QJsonObject>

#include "TransferSecrets.h"

NewUpdatePasswordTO::NewUpdatePasswordTO(const QByteArray &secret) : secret(secret), content(secret) {}

NewUpdatePasswordTO::~NewUpdatePasswordTO()
{
    wipeSecret(secret);
}

QJsonDocument NewUpdatePasswordTO::toJsonDocument(QByteArray &iv, bool *encrypted) const
{
    QJsonObject body;
    body.insert("safeId", QJsonObject{{"type", safeTypeToString(safeType)}, {"id", safeId}});
    // This call fills iv and encrypted, so the caller can use them only after the body is built.
    body.insert("content", content.toBase64EncryptedData(iv, encrypted));
    QJsonArray ids;
    for (int categoryId : categoryIds)
        ids.append(categoryId);
    body.insert("categoryIds", ids);
    // The id goes out only together with a version, so an edit has to set both.
    if (version != noVersion) {
        body.insert("version", version);
        body.insert("id", id);
    }
    return QJsonDocument(body);
}
