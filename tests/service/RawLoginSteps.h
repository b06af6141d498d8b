#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include "LocalService.h"
#include "RawServiceClient.h"

// The first steps of a login as a client that knows no password sends them, one connection per
// session: for what the service tells about an account name before any proof, and how it answers a
// wrong proof.
class RawLoginSteps
{
public:
    static QByteArray loginPath() { return LocalService::syncApiPath(QStringLiteral("/auth/login")).toUtf8(); }

    explicit RawLoginSteps(quint16 port, const QSslCertificate &ca) : m_ok(m_client.connectTo(port, ca)) {}

    // Opens the session; false when the service refused it.
    bool createSession()
    {
        const QJsonObject device{{"appName", "raw"}, {"OS", "linux"}, {"model", "test"}, {"device", "raw-1"}};
        const RawServiceClient::Reply reply =
            step(QJsonObject{{"step", "CREATE_SESSION"},
                             {"deviceIdentifier", "raw-device"},
                             {"client", "SYNC"},
                             {"version", "1"},
                             {"deviceInformation", QString::fromUtf8(QJsonDocument(device).toJson())}});
        const QByteArray cookie = reply.header("Set-Cookie");
        m_login.sessionCookie = cookie.mid(cookie.indexOf('=') + 1).split(';').value(0);
        return m_ok && reply.status == 200 && !m_login.sessionCookie.isEmpty();
    }

    // The salt the service answers the name with (hex); empty when it answered none.
    QString identify(const QString &name)
    {
        // A client value the group takes: any number below N that is not 0.
        QByteArray a(128, '\0');
        for (char &byte : a)
            byte = char(QRandomGenerator::global()->bounded(256));
        a[0] = char(0x12);
        const RawServiceClient::Reply reply =
            step(QJsonObject{{"step", "IDENTIFY_USER"}, {"username", name}, {"a", QString::fromLatin1(a.toHex())}});
        return reply.json().value(QStringLiteral("data")).toObject().value(QStringLiteral("salt")).toString();
    }

    // Sends a proof that cannot match; how long the answer took, and its message.
    qint64 proveWrongly(QString *message)
    {
        QElapsedTimer clock;
        clock.start();
        const RawServiceClient::Reply reply =
            step(QJsonObject{{"step", "VERIFY_M1"}, {"m1", QString::fromLatin1(QByteArray(32, '\x01').toHex())}});
        *message = reply.error();
        return clock.elapsed();
    }

private:
    RawServiceClient::Reply step(const QJsonObject &body)
    {
        return m_client.request("POST", loginPath(), QJsonDocument(body).toJson(QJsonDocument::Compact),
                                {{"Content-Type", "application/json"}}, &m_login);
    }

    RawServiceClient m_client;
    RawServiceClient::Login m_login;
    bool m_ok = false;
};
