#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include "PasswordContentTO.h"
#include "PasswordIdTO.h"

// A password as the gateway returns it; its content is decrypted while it is read, under the key and
// the reply's IV that the caller sets beforehand.
class TarvekPasswordTO : public PasswordIdTO
{
public:
    TarvekPasswordTO() = default;
    explicit TarvekPasswordTO(const QByteArray &secret);
    TarvekPasswordTO(const TarvekPasswordTO &other);
    TarvekPasswordTO &operator=(const TarvekPasswordTO &other);
    ~TarvekPasswordTO() override;

    bool loadFromJsonObject(const QJsonObject &json) override;

    int version = 0;
    QDateTime createdTimestamp;
    QDateTime modifiedTimestamp;
    QList<int> categoryIds;
    PasswordContentTO content;
    QByteArray iv;
    QByteArray secret;

private:
    bool decryptContent(const QString &base64Content);
};
