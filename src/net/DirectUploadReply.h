#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslError>

#include "HttpResponseReader.h"

class QNetworkCookieJar;
class QSslSocket;

// An upload sent on a TLS connection of its own instead of through Qt's HTTP layer. That layer asks
// for the body 16 KiB at a time across threads and waits for each piece, which holds a large upload
// far below what the cipher and the connection manage. Here the body goes out from this thread in
// large pieces, as fast as the connection takes it.
//
// It behaves as the manager's reply would: the request's own TLS configuration with peer
// verification, the jar's cookies sent and the reply's stored, TLS errors reported and never
// ignored, HTTP errors, upload progress and the end of the connection as Qt reports them. One
// request per connection ("Connection: close"). Redirects are not followed: the body cannot be sent
// twice, so a 3xx is the reply.
class DirectUploadReply : public QNetworkReply
{
    Q_OBJECT
public:
    // Below this size the body is sent through the manager: a connection of its own costs more than
    // the manager's small steps.
    static constexpr qint64 minimumBodySize = 1024 * 1024;

    // Whether an upload of this body to the request's URL goes this way: an https URL reached
    // without a proxy, and a body of known length of at least minimumBodySize.
    static bool suits(QNetworkAccessManager *manager, const QNetworkRequest &request, const QIODevice *body);

    DirectUploadReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QIODevice *body,
                      QNetworkAccessManager *manager);
    ~DirectUploadReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    QByteArray requestHead() const;
    void sendBody();
    void readFromSocket();
    void takeReplyHead();
    void onSocketError();
    void onSslErrors(const QList<QSslError> &errors);
    void completeReply();
    void fail(NetworkError code, const QString &text);
    void announceFinished();

    QSslSocket *m_socket;
    QPointer<QIODevice> m_body;
    QPointer<QNetworkAccessManager> m_manager;
    QPointer<QNetworkCookieJar> m_cookieJar;
    qint64 m_bodySize = 0;
    qint64 m_bodySent = 0;
    HttpResponseReader m_response;
    // The reply's body, not read yet.
    QByteArray m_content;
    bool m_done = false;
};
