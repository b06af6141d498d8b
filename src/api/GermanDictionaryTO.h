#pragma once

#include <QJsonObject>
#include <QString>

// The downloaded word list, as the Base64 text under which the reply reader presents a raw body.
class GermanDictionaryTO
{
public:
    static const QString bytesKey;

    bool loadFromJsonObject(const QJsonObject &data);

    QString bytes() const { return m_bytes; }
    QString errorString() const { return m_errorString; }

private:
    QString m_bytes;
    QString m_errorString;
};
