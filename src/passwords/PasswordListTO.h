#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "TarvekPasswordTO.h"

// The gateway's passwords of one safe; key and IV are set by the reply handler and emptied by the reader.
class PasswordListTO
{
public:
    PasswordListTO() = default;
    PasswordListTO(const PasswordListTO &) = default;
    PasswordListTO &operator=(const PasswordListTO &) = default;
    ~PasswordListTO();

    bool loadFromJsonObject(const QJsonObject &json);
    QString errorString() const { return m_errorString; }

    QList<TarvekPasswordTO> passwords;
    QByteArray iv;
    QByteArray key;

private:
    void forgetTransportSecrets();

    QString m_errorString;
};
