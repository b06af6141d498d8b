/*
 * Helpers that encrypt, decrypt and build password contents for the tests with the fake service's
 * cipher. As the client's own classes take no part, a mistake in them cannot cancel itself out in
 * a comparison.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FakeTransportCipher.h"

// The service's cipher, to make and read contents independently of the client's classes.
inline QByteArray fakeEncrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv)
{
    FakeTransportCipher cipher;
    if (!cipher.start(true, key, iv))
        return QByteArray();
    QByteArray out = cipher.update(plain);
    QByteArray last;
    // A null result means that update failed. An empty one is no error, as the remaining bytes may
    // come only from finish, and so the two parts are joined.
    if (out.isNull() || !cipher.finish(last))
        return QByteArray();
    return out + last;
}

inline QByteArray fakeDecrypt(const QByteArray &cipherText, const QByteArray &key, const QByteArray &iv)
{
    FakeTransportCipher cipher;
    if (!cipher.start(false, key, iv))
        return QByteArray();
    QByteArray out = cipher.update(cipherText);
    QByteArray last;
    if (out.isNull() || !cipher.finish(last))
        return QByteArray();
    // A failure also gives an empty array, so it looks like a decrypted empty text.
    return out + last;
}

inline QJsonObject contentObject(const QString &password = QStringLiteral("s3cret"))
{
    return QJsonObject{{"title", "Bank"},
                       {"username", "alice"},
                       {"password", password},
                       {"comment", "main account"},
                       {"url", "https://bank.example"}};
}

// The base64 "content" of a gateway password.
inline QString encryptedContent(const QByteArray &plain, const QByteArray &key, const QByteArray &iv)
{
    // If encryption fails, the result is an empty string.
    return QString::fromLatin1(fakeEncrypt(plain, key, iv).toBase64());
}

// QJsonObject keeps its keys sorted, so "comment" comes before "title" whatever order they were
// written in.
inline QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
