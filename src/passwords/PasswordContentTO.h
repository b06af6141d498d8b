#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

// The clear content of one gateway password, and its transport encryption under the session key.
class PasswordContentTO : public QObject
{
    Q_OBJECT
public:
    PasswordContentTO() = default;
    explicit PasswordContentTO(const QByteArray &secret);
    PasswordContentTO(const PasswordContentTO &other);
    PasswordContentTO &operator=(const PasswordContentTO &other);
    ~PasswordContentTO() override;

    bool loadFromJsonObject(const QJsonObject &json);
    QJsonObject toJsonObject() const;
    // Draws a fresh IV into iv and returns the base64 cipher text of the indented JSON content; empty,
    // with encrypted false, when the key is not 32 bytes or the cipher or the random generator fails.
    QString toBase64EncryptedData(QByteArray &iv, bool *encrypted = nullptr) const;
    QString errorString() const { return m_errorString; }

    QString title;
    QString username;
    QString password;
    QString comment;
    QString url;
    QByteArray secret;

private:
    QString m_errorString;
};

Q_DECLARE_METATYPE(PasswordContentTO)
