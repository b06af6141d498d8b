#pragma once

#include <QByteArray>
#include <QDebug>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <type_traits>

#include "Callback.h"
#include "ErrorCode.h"
#include "ISession.h"
#include "ResponseEnvelope.h"
#include "Result.h"

class QIODevice;
class QNetworkRequest;
class QTimer;

// One REST call to the service. Created by a factory, configured, then started with execute<T>()
// (typed delivery to a Callback) or executeInner() (the caller reads the reply itself). It ends by
// emitting success() or error() exactly once -- a success whose content proves unreadable is followed
// by one error -- and deletes itself afterwards. While running it is a child of the session's
// network access manager.
class Request : public QObject
{
    Q_OBJECT
public:
    enum Type {
        Get = 2,
        Put = 3,
        Post = 4,
        Delete = 5,
    };

    using ProgressCallback = std::function<void(qint64, qint64)>;
    using ReadyReadCallback = std::function<void()>;

    static constexpr int defaultTimeout = 150000;
    // What a reply that is read whole (a JSON answer) may bring at most.
    static constexpr qint64 defaultMaximumReplySize = 64 * 1024 * 1024;

    static Request *get(const QString &path);
    static Request *put(const QString &path);
    static Request *putJson(const QString &path, const QJsonDocument &document);
    static Request *postJson(const QString &path, const QJsonDocument &document);
    static Request *postData(const QString &path, const QByteArray &bytes, const QString &contentType);
    static Request *postDevice(const QString &path, QIODevice *device, const QString &contentType);
    static Request *deleteResource(const QString &path);

    Request(Type type, const QString &path);
    ~Request() override;

    void setJson(const QJsonDocument &document);
    void setBodyBytes(const QByteArray &bytes, const QString &contentType);
    void setBodyDevice(QIODevice *device, const QString &contentType);

    void setTimeout(int milliseconds);
    void setQueryItems(const QMap<QString, QString> &queryItems);
    void setRawHeaders(const QMap<QByteArray, QByteArray> &rawHeaders);
    void setDownloadProgressCallback(ProgressCallback callback);
    void setUploadProgressCallback(ProgressCallback callback);
    void setReadyReadCallback(ReadyReadCallback callback);
    void setCriticalStatuses(const QList<int> &statuses);
    // Bounds what the reply holds unread; a reader that consumes the data as it arrives (a download)
    // then keeps memory flat however fast the network is. 0, the default, means no bound.
    void setReadBufferSize(qint64 bytes);
    // What a download is expected to bring; a large one goes on a connection of its own (DirectReply).
    void setExpectedReplySize(qint64 bytes);
    // Bounds a reply that is read whole, announced or counted as it arrives: a larger one ends the
    // request with ERR_BAD_RESPONSE before it fills the memory. Replies consumed by a ready-read
    // callback (downloads) are bounded by their reader instead.
    void setMaximumReplySize(qint64 bytes);

    Type type() const { return m_type; }
    const QString &path() const { return m_path; }
    int timeout() const { return m_timeout; }
    int requestNumber() const { return m_requestNumber; }

    void executeInner(ISession *session);
    void abortWithError(ErrorCode code, const QString &text);
    QByteArray readAll();
    QByteArray rawHeader(const QByteArray &name) const;

    // Typed delivery: reads a successful reply into T and calls the callback exactly once.
    template <typename T> void execute(ISession *session, const Callback<T> &callback);
    // True when the reply was a success envelope whose data read into value; otherwise the request
    // has already been ended with an error.
    template <typename T> bool readResult(T &value);

    bool readEnvelope(ResponseEnvelope &envelope);
    bool isCriticalStatus(int status) const;

    static ErrorCode errorCodeForStatus(int status);
    static ErrorCode networkErrorToErrorCode(QNetworkReply::NetworkError code);
    static QString networkErrorName(QNetworkReply::NetworkError code);
    static QString userAgent();
    // The request whose end is being reported to its session right now (inside requestSuccessful
    // or requestFailed), otherwise null: lets the session tell its own check from other requests.
    static const Request *reportingToSession() { return reportingRequest; }
    // Header values that carry names or paths travel percent-encoded: UTF-8, with only
    // A-Z, a-z, 0-9 and "-._~" kept.
    static QByteArray percentEncoded(const QString &text);
    // An id as one segment of a URL path, encoded as header values are, so "/", "?", "#" and "%"
    // in it cannot reach another path or the query. Empty for an id that names nothing: "", "."
    // or "..".
    static QString pathSegment(const QString &id);
    // Makes execution end at once with ERR_INVALID_URL and "Invalid URL: " + reason, sending nothing.
    void refuseToSend(const QString &reason);

    // Server throttling (process-wide).
    static QTimer *syncDelayTimer();
    static QTimer *loginDelayTimer();
    static bool isDelayActive();
    static QString replyHeaderValue(const QNetworkReply *reply, const QString &name);
    void activateSyncDelayTimer();
    void activateLoginDelayTimer();

    // Traffic dumps (category "net.traffic").
    static QStringList requestHeaderLines(const QNetworkRequest &request);
    static QStringList replyHeaderLines(const QNetworkReply *reply);
    void logRequest(const QNetworkRequest &request) const;
    void logReplyHeaders() const;

signals:
    void error(ErrorCode errorCode, QString message);
    void success();

public slots:
    void abort();
    void onErrorOccurred(QNetworkReply::NetworkError code);
    void onRedirected(const QUrl &url);
    void onFinished();
    void onSslErrors(const QList<QSslError> &errors);
    void onTimeout();
    void onError(ErrorCode errorCode, const QString &message);
    void restartTimer(qlonglong done, qlonglong all);
    void onSyncDelayTimerTimeout();
    void onLoginDelayTimerTimeout();

private:
    QUrl buildUrl(QString *errorText) const;
    QNetworkRequest buildNetworkRequest(const QUrl &url) const;
    QNetworkReply *send(const QNetworkRequest &request);
    void connectReply();
    void startTimer();
    bool isReplyRunning() const;
    int elapsedMilliseconds() const;
    int httpStatus() const;
    // Ends the request for an HTTP status that does not carry data (critical statuses, 429, 503,
    // redirects and other non-2xx statuses).
    void failWithHttpStatus(int status);
    // True when the reply has brought or announced more than it may; the request has then ended.
    bool failIfReplyTooLarge(qint64 received);
    void logEnvelope(qsizetype size) const;

    static int requestCounter;
    static const Request *reportingRequest;

    Type m_type;
    QString m_path;
    QMap<QString, QString> m_queryItems;
    QMap<QByteArray, QByteArray> m_rawHeaders;
    ProgressCallback m_downloadProgressCallback;
    ProgressCallback m_uploadProgressCallback;
    ReadyReadCallback m_readyReadCallback;
    int m_timeout = defaultTimeout;
    qint64 m_readBufferSize = 0;
    qint64 m_expectedReplySize = 0;
    qint64 m_maximumReplySize = defaultMaximumReplySize;
    QIODevice *m_body = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_timer = nullptr;
    QString m_contentType;
    bool m_errorReported = false;
    std::optional<QList<int>> m_criticalStatuses;
    QPointer<ISession> m_session;
    int m_requestNumber = 0;
    QString m_refusal;
};

// A transfer object that sets "static constexpr bool readsDataWithAnyStatus = true" is read from the
// data of a status envelope whatever its status; only data that does not read makes the status fail.
template <typename T, typename = void> struct ReadsDataWithAnyStatus : std::false_type
{
};
template <typename T>
struct ReadsDataWithAnyStatus<T, std::void_t<decltype(T::readsDataWithAnyStatus)>>
    : std::bool_constant<T::readsDataWithAnyStatus>
{
};

template <typename T> void Request::execute(ISession *session, const Callback<T> &callback)
{
    connect(
        this, &Request::success, this,
        [this, callback]() {
            T value;
            if (readResult(value) && callback.isSet())
                callback.invokeValue(value);
        },
        Qt::DirectConnection);
    connect(
        this, &Request::error, this,
        [callback](ErrorCode errorCode, const QString &message) {
            qWarning() << "Request::execute: Request::error code:" << errorCode << message;
            if (callback.isSet())
                callback.invokeError(errorCode, message);
        },
        Qt::DirectConnection);
    executeInner(session);
}

template <typename T> bool Request::readResult(T &value)
{
    ResponseEnvelope envelope;
    if (!readEnvelope(envelope))
        return false;
    if (envelope.code() == -1) {
        if (envelope.status() != 0) {
            if constexpr (ReadsDataWithAnyStatus<T>::value) {
                if (value.loadFromJsonObject(envelope.data()))
                    return true;
            }
            onError(errorCodeForStatus(envelope.status()),
                    QStringLiteral("Response status: code:%1 message: %2")
                        .arg(QString::number(envelope.status()), envelope.message()));
            return false;
        }
        if (value.loadFromJsonObject(envelope.data()))
            return true;
        onError(ERR_BAD_RESPONSE, QStringLiteral("Response data: %1").arg(value.errorString()));
        return false;
    }
    // The server signals a failed validation only through this text.
    const int code = envelope.message() == QLatin1String("ValidationException") ? 10901 : envelope.code();
    onError(errorCodeForStatus(code),
            QStringLiteral("Response status: code:%1 message: %2").arg(QString::number(code), envelope.message()));
    return false;
}
