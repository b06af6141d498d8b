#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPair>
#include <QSslSocket>
#include <QtTest>

#include <memory>

#include "LoopbackSession.h"

// One HTTP/1.1 connection to the service over TLS, written and read by hand: for the requests no client
// would send (a forged cookie, a body without a login, a name with a NUL byte, a head a byte at a time) and
// for measuring how the service answers them. Every wait runs the event loop.
class RawServiceClient
{
public:
    struct Reply
    {
        int status = 0; // 0 when no whole answer came
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const
        {
            for (const auto &pair : headers) {
                if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                    return pair.second;
            }
            return QByteArray();
        }
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
        // The id of the first object a file-safe answer lists.
        QByteArray firstObjectId() const
        {
            const QJsonArray objects =
                json().value(QStringLiteral("data")).toObject().value(QStringLiteral("filesafe_objects")).toArray();
            return objects.at(0).toObject().value(QStringLiteral("object_id")).toString().toUtf8();
        }
        // The error envelope's "error" text, or the answer's "message".
        QString error() const
        {
            const QJsonObject object = json();
            return object.contains(QStringLiteral("error")) ? object.value(QStringLiteral("error")).toString()
                                                            : object.value(QStringLiteral("message")).toString();
        }
    };

    // What a logged-in client sends with each request: the session's cookie, its XSRF token and, for
    // bodies that are encrypted, its key.
    struct Login
    {
        QByteArray sessionCookie;
        QByteArray xsrfToken;
        QByteArray key;
    };

    static Login loginOf(LoopbackSession &session)
    {
        Login login;
        for (const QNetworkCookie &cookie :
             session.networkAccessManager()->cookieJar()->cookiesForUrl(QUrl(session.baseUrl()))) {
            if (cookie.name() == "JSESSIONID")
                login.sessionCookie = cookie.value();
        }
        login.xsrfToken = session.xsrfToken();
        login.key = session.sessionKey();
        return login;
    }

    RawServiceClient() : m_socket(std::make_unique<QSslSocket>()) {}

    QSslSocket &socket() { return *m_socket; }

    // Connects and finishes the TLS handshake, trusting the CA; false when either fails in time.
    bool connectTo(quint16 port, const QSslCertificate &ca, int timeoutMs = 30000)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(ca);
        configuration.setProtocol(QSsl::TlsV1_2);
        m_socket->setSslConfiguration(configuration);
        m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        return QTest::qWaitFor(
                   [this]() {
                       return m_socket->isEncrypted() || m_socket->state() == QAbstractSocket::UnconnectedState;
                   },
                   timeoutMs) &&
               m_socket->isEncrypted();
    }

    bool isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    // Waits until the service has closed the connection; false when it is still open after the time.
    bool waitForClose(int timeoutMs)
    {
        return QTest::qWaitFor([this]() { return !isOpen(); }, timeoutMs) || !isOpen();
    }

    // A request head with a Host, a Content-Length and, when given, the login's cookie and token.
    static QByteArray head(const QByteArray &method, const QByteArray &path, qint64 contentLength,
                           const QList<QPair<QByteArray, QByteArray>> &headers = {}, const Login *login = nullptr)
    {
        QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (login && !login->sessionCookie.isEmpty())
            text += "Cookie: JSESSIONID=" + login->sessionCookie + "\r\n";
        if (login && !login->xsrfToken.isEmpty())
            text += "X-XSRF-TOKEN: " + login->xsrfToken + "\r\n";
        for (const auto &header : headers)
            text += header.first + ": " + header.second + "\r\n";
        return text + "Content-Length: " + QByteArray::number(contentLength) + "\r\n\r\n";
    }

    void send(const QByteArray &bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }

    // Writes the bytes as the socket drains, in pieces, until they are all written or the connection
    // closes; the count written.
    qint64 sendWhileOpen(const QByteArray &piece, qint64 total, int timeoutMs = 60000)
    {
        qint64 written = 0;
        QElapsedTimer clock;
        clock.start();
        while (written < total && isOpen() && clock.elapsed() < timeoutMs) {
            if (m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() > 4 * piece.size()) {
                QTest::qWait(1);
                continue;
            }
            const QByteArray next = piece.left(qMin<qint64>(piece.size(), total - written));
            m_socket->write(next);
            written += next.size();
        }
        m_socket->flush();
        return written;
    }

    // The whole request, then its answer.
    Reply request(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray(),
                  const QList<QPair<QByteArray, QByteArray>> &headers = {}, const Login *login = nullptr,
                  int timeoutMs = 60000)
    {
        send(head(method, path, body.size(), headers, login) + body);
        return readReply(timeoutMs);
    }

    // The next answer on the connection: its status, headers and Content-Length body; status 0 when the
    // connection closed or the time ran out first.
    Reply readReply(int timeoutMs = 60000)
    {
        Reply reply;
        QElapsedTimer clock;
        clock.start();
        qsizetype headEnd = -1;
        qint64 length = -1;
        while (clock.elapsed() < timeoutMs) {
            m_received += m_socket->readAll();
            if (headEnd < 0) {
                headEnd = m_received.indexOf("\r\n\r\n");
                if (headEnd >= 0) {
                    const QList<QByteArray> lines = m_received.left(headEnd).split('\n');
                    reply.status = lines.value(0).split(' ').value(1).toInt();
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        const QByteArray line = lines.at(i).trimmed();
                        const qsizetype colon = line.indexOf(':');
                        if (colon > 0)
                            reply.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                    }
                    length = reply.header("Content-Length").toLongLong();
                    m_received.remove(0, headEnd + 4);
                }
            }
            if (headEnd >= 0 && m_received.size() >= length) {
                reply.body = m_received.left(length);
                m_received.remove(0, length);
                return reply;
            }
            if (!isOpen() && m_socket->bytesAvailable() == 0)
                break;
            m_socket->waitForReadyRead(10);
            QCoreApplication::processEvents();
        }
        return Reply();
    }

private:
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_received;
};
