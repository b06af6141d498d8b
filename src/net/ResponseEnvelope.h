#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The server's wrapper around every answer, in one of two forms:
//   status envelope {"status": number, "message": string?, "data": object?}  (code stays -1)
//   error envelope  {"error": string, "code": number?}                       (code 0 when absent)
// Any other body, the empty object included, is raw data: {"bytes": Base64 of the body}.
class ResponseEnvelope
{
public:
    bool parse(const QByteArray &bytes);
    bool loadFromJsonObject(const QJsonObject &object);

    // 200 is stored as 0.
    int status() const { return m_status; }
    const QString &message() const { return m_message; }
    const QJsonObject &data() const { return m_data; }
    int code() const { return m_code; }
    const QString &errorString() const { return m_errorString; }

private:
    bool loadStatusEnvelope(const QJsonObject &object);
    bool loadErrorEnvelope(const QJsonObject &object);

    int m_status = 0;
    QString m_message;
    QJsonObject m_data;
    int m_code = -1;
    QString m_errorString;
};
