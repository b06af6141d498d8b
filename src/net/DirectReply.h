#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslError>

#include "HttpResponseReader.h"

class QNetworkCookieJar;
class QSslSocket;

// A large upload or download on a TLS connection of its own instead of through Qt's HTTP layer.
// That layer asks for an upload's body 16 KiB at a time across threads and waits for each piece,
// and hands a download over from its own thread piece by piece; both hold a large transfer far below
// what the cipher and the connection manage. Here the body goes out, and the reply comes in, on this
// thread in large pieces, as fast as the connection and the reader take them.
//
// It behaves as the manager's reply would: the request's own TLS configuration with peer
// verification, the jar's cookies sent and the reply's stored, TLS errors reported and never
// ignored, HTTP errors, progress, the read buffer's bound and the end of the connection as Qt
// reports them. One request per connection ("Connection: close"). Redirects are not followed: an
// upload's body cannot be sent twice, so a 3xx is the reply.
class DirectReply : public QNetworkReply
{
    Q_OBJECT
public:
    // Below this size a transfer goes through the manager: a connection of its own costs more than
    // the manager's small steps.
    static constexpr qint64 minimumBodySize = 1024 * 1024;

    // Whether the request goes this way: an https URL reached without a proxy, and an upload body
    // of known length, or a download expected to bring, of at least minimumBodySize.
    static bool suits(QNetworkAccessManager *manager, const QNetworkRequest &request, const QIODevice *body);
    static bool suitsDownload(QNetworkAccessManager *manager, const QNetworkRequest &request, qint64 expectedSize);

    // The raw headers a reply shows for the header lines of a response head: repeated lines join as
    // Qt joins them, cookies line by line, others with commas, under the last line's spelling of the
    // name. Repeated Content-Length lines, which the reader takes only when they agree, are shown
    // once, so that the reply announces the length the body is framed by.
    static QList<RawHeaderPair> joinedHeaders(const QList<QPair<QByteArray, QByteArray>> &lines);

    // body: the upload's body, or null for a request without one (a download).
    DirectReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QIODevice *body,
                QNetworkAccessManager *manager);
    ~DirectReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    QByteArray requestHead() const;
    QByteArray methodName() const;
    void sendBody();
    void readFromSocket();
    void takeReplyHead();
    static bool progressIsDue(QElapsedTimer &clock);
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
    QElapsedTimer m_uploadProgressClock;
    QElapsedTimer m_downloadProgressClock;
    QByteArray m_piece;
    HttpResponseReader m_response;
    // The reply's body, not read yet.
    QByteArray m_content;
    bool m_done = false;
};
