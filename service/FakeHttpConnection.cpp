/*
 * Serves HTTP/1.1 requests on one TLS socket as a state machine driven by the socket's signals and
 * a single deadline timer. readAvailable() collects a head, readHead() parses it and asks the
 * service for a route, readBody() feeds the route's sink or the request record, and reply()
 * fetches the answer that writeReply() hands to a FakeBodyPump. When the pump ends, replyDone()
 * goes back to waiting for a head or closes. Head and body reading share m_buffer, so bytes that
 * arrive early wait there for the next stage. A refused request skips the body stage and ends with
 * the connection closed.
 */
#include "FakeHttpConnection.h"

#include <QPointer>

#include <QBuffer>
#include <QTimer>
#include <QUrl>

#include <limits>

#include "FakeBodyPump.h"
#include "FakeUploadSink.h"

namespace {
// Checked while the blank line that ends a head is still missing, so a client cannot make the
// buffer grow without end.
constexpr qsizetype maxHeadSize = 64 * 1024;
constexpr qint64 pieceSize = 1024 * 1024;
// What the record of a request keeps of its body.
constexpr qsizetype recordedBodySize = 1024 * 1024;
// How far a head that never ends goes before the fake itself gives up.
constexpr qint64 endlessHeadLimit = qint64(48) << 20;
// Of a body refused unread, at most this much is read and dropped, for at most this long.
constexpr qint64 discardedBodyLimit = 1024 * 1024;
// An upper bound: replyDone() takes the idle time-out instead when that is shorter.
constexpr int drainingTimeMs = 2000;

// Header lines without end, made up as they are read.
class EndlessHeaderLines : public QIODevice
{
public:
    EndlessHeaderLines() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // A constant, so that the device looks as if it had more to give however much was read.
    qint64 bytesAvailable() const override { return std::numeric_limits<qint32>::max(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        static const QByteArray line = "X-Filler: " + QByteArray(1000, 'h') + "\r\n";
        // The position runs on across reads, so lines join without a seam. A line has 10 + 1000 +
        // 2 = 1012 bytes; after a first read of 4096 bytes the next one starts at offset 4096 %
        // 1012 = 48 of the line.
        for (qint64 i = 0; i < maxSize; ++i)
            data[i] = line.at((m_position + i) % line.size());
        m_position += maxSize;
        return maxSize;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_position = 0;
};
} // namespace

// The connection is a child of its socket and is destroyed with it; the socket in turn deletes
// itself once disconnected.
FakeHttpConnection::FakeHttpConnection(QSslSocket *socket, LocalService *service)
    : QObject(socket), m_socket(socket), m_service(service)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &FakeHttpConnection::giveUp);
    connect(socket, &QSslSocket::readyRead, this, &FakeHttpConnection::readAvailable);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Counts bytes that really left for the network; bytes merely queued in the socket would hide
    // a client that has stopped reading.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &FakeHttpConnection::noteProgress);
    waitFor(m_service->connectionLimits().idleTimeoutMs);
    // Bytes that came in before the signal was connected announce themselves no second time, so
    // they are fetched here.
    readAvailable();
}

// Restarts the one deadline, replacing what was waited for before. Zero or less starts nothing and
// leaves a running deadline as it is.
void FakeHttpConnection::waitFor(int milliseconds)
{
    if (milliseconds > 0)
        m_deadline.start(milliseconds);
}

void FakeHttpConnection::noteProgress()
{
    // In the Draining state bytes still leaving must not stretch the short time given there, and
    // in the Stalled state no deadline should run at all.
    if (m_state == State::Replying)
        waitFor(m_service->connectionLimits().idleTimeoutMs);
}

void FakeHttpConnection::giveUp()
{
    if (!m_socket)
        return;
    // An upload under way goes with the connection, and its part file with it.
    m_socket->abort();
    m_socket->deleteLater();
}

void FakeHttpConnection::readAvailable()
{
    // The rest of a refused body must be dropped here, or it would be parsed as the head of a next
    // request.
    if (m_discardRemaining > 0) {
        discardBody();
        return;
    }
    // While an answer is worked out or written, the loop does not run: a following request stays
    // unread until replyDone() calls in again.
    while (m_socket && (m_state == State::Head || m_state == State::Body)) {
        if (m_state == State::Head) {
            // Has to be noted before the append: only the first bytes of a head start its
            // deadline, and later ones do not renew it.
            const bool headStarts = m_buffer.isEmpty();
            m_buffer += m_socket->readAll();
            // The whole head has the idle time from its first byte on, however slowly the rest comes.
            if (headStarts && !m_buffer.isEmpty())
                waitFor(m_service->connectionLimits().idleTimeoutMs);
            if (!readHead())
                return;
        }
        if (m_state == State::Body) {
            readBody();
            if (m_state == State::Body)
                return;
        }
        if (m_state == State::Head && m_buffer.isEmpty() && m_socket->bytesAvailable() == 0)
            return;
    }
}

// True when a request was parsed and its body is to be read. False stops the caller's loop: the
// head is incomplete, the connection was aborted, or the request was refused and already answered.
bool FakeHttpConnection::readHead()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > maxHeadSize)
            m_socket->abort();
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    // What follows the blank line stays in the buffer: the start of the body, or the next request
    // when there is no body.
    m_buffer.remove(0, end + 4);
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        m_socket->abort();
        return false;
    }
    m_request = ReceivedRequest();
    m_request.method = requestLine.at(0).toUpper();
    // path is percent-decoded while rawPath keeps the bytes as sent: "/a%20b?x=1" gives the path
    // "/a b" and the raw path "/a%20b".
    const QUrl url = QUrl::fromEncoded(requestLine.at(1));
    m_request.path = url.path();
    const QByteArray &target = requestLine.at(1);
    const qsizetype pathEnd = target.indexOf('?');
    m_request.rawPath = pathEnd < 0 ? target : target.left(pathEnd);
    m_request.query = QUrlQuery(url);
    qint64 contentLength = 0;
    m_closeAfterReply = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        m_request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        if (name.compare("Connection", Qt::CaseInsensitive) == 0 && value.compare("close", Qt::CaseInsensitive) == 0)
            m_closeAfterReply = true;
    }
    // A missing, unreadable or negative length counts as 0; readBody() then goes straight on to
    // the reply.
    m_bodyRemaining = qMax<qint64>(0, contentLength);
    m_request.contentLength = m_bodyRemaining;
    // The route is chosen from the head alone, so method, path, query, headers and length must be
    // filled in before this call.
    m_route = m_service->routeFor(m_request);
    if (m_route.refusal) {
        // A copy, because refuseBody() resets m_route and would destroy the answer it was given by
        // reference.
        const FakeReply refusal = *m_route.refusal;
        refuseBody(refusal);
        return false;
    }
    m_state = State::Body;
    waitFor(m_service->connectionLimits().idleTimeoutMs);
    return true;
}

// Takes the bytes that came along with the head first, then reads from the socket. Returning with
// bytes still missing leaves the state at Body, and the next readyRead continues here.
void FakeHttpConnection::readBody()
{
    while (m_bodyRemaining > 0) {
        if (m_buffer.isEmpty())
            // Only what has arrived: a read allots its whole length first.
            m_buffer = m_socket->read(qMin(qMin(pieceSize, m_bodyRemaining), m_socket->bytesAvailable()));
        if (m_buffer.isEmpty())
            return;
        // A body that moves has the idle time again from each piece on.
        waitFor(m_service->connectionLimits().idleTimeoutMs);
        // Cut at the body's end: with 10 bytes missing and 25 buffered, 10 are taken and 15 stay
        // for the next head.
        const QByteArray piece = m_buffer.left(m_bodyRemaining);
        m_buffer.remove(0, piece.size());
        m_bodyRemaining -= piece.size();
        m_request.bodySize += piece.size();
        // A negative breakOffAt means no break. The piece that reaches the limit counts in
        // bodySize but goes neither to the sink nor into the record.
        if (m_route.breakOffAt >= 0 && m_request.bodySize >= m_route.breakOffAt) {
            m_service->brokenOff(m_request);
            m_socket->abort();
            return;
        }
        if (m_route.sink || m_route.answerInstead) {
            if (m_route.sink)
                m_route.sink->write(piece);
            // The sink gets the whole body, the record just its start: of 3 MiB, body keeps 1 MiB
            // while bodySize still counts all 3.
            const qsizetype room = recordedBodySize - m_request.body.size();
            if (room > 0)
                m_request.body += piece.left(room);
        } else {
            m_request.body += piece;
        }
    }
    reply();
}

void FakeHttpConnection::reply()
{
    m_state = State::Replying;
    // The service works the answer out now; whatever it takes, the client is not to blame.
    m_deadline.stop();
    const FakeReply answer = m_route.answerInstead
                                 ? m_route.answerInstead(m_request)
                                 : m_service->answer(m_request, m_route.sink.get(), m_route.uploadRefusal);
    // Taken out before the route is reset; the reset comes after the answer because the service
    // still uses the route's sink and refusal for it.
    const auto holdAnswer = std::move(m_route.holdAnswer);
    m_route = RequestRoute();
    if (holdAnswer && answer.action == FakeReply::Action::Respond) {
        m_state = State::Stalled;
        // The service may call back after the connection is gone, so the callback holds a guarded
        // pointer and its own copy of the answer.
        holdAnswer([guard = QPointer<FakeHttpConnection>(this), answer]() {
            if (guard)
                guard->resume(answer);
        });
        return;
    }
    switch (answer.action) {
    case FakeReply::Action::Respond:
        if (answer.delayMs > 0) {
            m_state = State::Stalled;
            // Never early: a coarse timer may fire a twentieth before its time.
            QTimer::singleShot(answer.delayMs, Qt::PreciseTimer, this, [this, answer]() { resume(answer); });
        } else {
            writeReply(answer);
        }
        break;
    case FakeReply::Action::Stall:
        // With the deadline stopped above, nothing in this class ends the wait; the connection
        // stays until the client or the service closes it.
        m_state = State::Stalled;
        break;
    case FakeReply::Action::Drop:
        m_socket->abort();
        break;
    }
}

void FakeHttpConnection::resume(const FakeReply &answer)
{
    if (!m_socket)
        return;
    // Back to Replying, so that noteProgress() renews the deadline for the bytes of this answer.
    m_state = State::Replying;
    writeReply(answer);
}

void FakeHttpConnection::refuseBody(const FakeReply &answer)
{
    // Answered before the body is read, so the connection cannot carry another request.
    m_state = State::Replying;
    m_closeAfterReply = true;
    m_route = RequestRoute();
    // Must be worked out before m_bodyRemaining is cleared. An announced body of 5 MiB leaves 1
    // MiB to drop, one of 300 bytes leaves 300.
    m_discardRemaining = qMin(m_bodyRemaining, discardedBodyLimit);
    m_bodyRemaining = 0;
    m_service->brokenOff(m_request);
    discardBody();
    writeReply(answer);
}

void FakeHttpConnection::discardBody()
{
    const qint64 buffered = qMin<qint64>(m_buffer.size(), m_discardRemaining);
    m_buffer.remove(0, buffered);
    m_discardRemaining -= buffered;
    while (m_socket && m_discardRemaining > 0 && m_socket->bytesAvailable() > 0) {
        const QByteArray dropped = m_socket->read(qMin<qint64>(m_discardRemaining, pieceSize));
        if (dropped.isEmpty())
            break;
        m_discardRemaining -= dropped.size();
    }
    // Closes only when Draining; in the Replying state the answer is still on its way, and
    // replyDone() closes later.
    if (m_socket && m_discardRemaining == 0 && m_state == State::Draining)
        m_socket->disconnectFromHost();
}

QByteArray FakeHttpConnection::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

void FakeHttpConnection::writeReply(const FakeReply &answer)
{
    waitFor(m_service->connectionLimits().idleTimeoutMs);
    // No finish callback is set for an endless head, so replyDone() does not follow and no further
    // request is read.
    if (answer.endlessHead) {
        m_socket->write("HTTP/1.1 200 OK\r\n");
        // Never finished: the pump goes with the connection.
        auto *pump = new FakeBodyPump(m_socket, std::make_shared<EndlessHeaderLines>(), endlessHeadLimit);
        pump->setOnEnd([service = QPointer<LocalService>(m_service)](qint64 written) {
            if (service)
                service->noteEndlessHead(written);
        });
        pump->start();
        return;
    }
    if (!answer.wire.isEmpty() || answer.trickleMs > 0) {
        // Written as it is, or one byte at a time: the head goes with the body.
        auto buffer = std::make_shared<QBuffer>();
        // wire replaces status line, headers and body together. A trickled answer must have its
        // content in body, since bodyStream is not looked at on this path.
        buffer->setData(answer.wire.isEmpty() ? headOf(answer, answer.body.size()) + answer.body : answer.wire);
        buffer->open(QIODevice::ReadOnly);
        auto *pump = new FakeBodyPump(m_socket, buffer, -1);
        pump->setTrickle(answer.trickleMs);
        pump->setCloseAtEnd(answer.closeAfterWire || m_closeAfterReply);
        pump->setFinished([this, guard = QPointer<FakeHttpConnection>(this)]() {
            if (guard)
                replyDone();
        });
        pump->start();
        return;
    }
    // A stream comes with its length in bodyLength; a body in memory is wrapped in a buffer so
    // that the pump handles both alike.
    std::shared_ptr<QIODevice> body = answer.bodyStream;
    qint64 length = answer.bodyLength;
    if (!body) {
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(answer.body);
        buffer->open(QIODevice::ReadOnly);
        body = buffer;
        length = answer.body.size();
    }
    m_socket->write(headOf(answer, length));
    auto *pump = new FakeBodyPump(m_socket, body, answer.dropAfter);
    pump->setChunked(answer.chunked);
    pump->setFinished([this, guard = QPointer<FakeHttpConnection>(this)]() {
        if (guard)
            replyDone();
    });
    pump->start();
}

QByteArray FakeHttpConnection::headOf(const FakeReply &answer, qint64 length) const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    for (const auto &header : answer.headers)
        head += header.first + ": " + header.second + "\r\n";
    // The two ways to mark a body's end exclude each other in HTTP/1.1, so a chunked answer
    // carries no length.
    if (answer.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (m_closeAfterReply)
        head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

void FakeHttpConnection::replyDone()
{
    if (!m_socket)
        return;
    if (m_closeAfterReply) {
        // What the client still sends of a refused body is read and dropped for a moment, so that closing
        // with unread bytes does not reset the connection before the client has read the answer.
        if (m_discardRemaining > 0) {
            // Set before discardBody(), which closes at once if the rest of the body has already
            // arrived.
            m_state = State::Draining;
            waitFor(qMin(m_service->connectionLimits().idleTimeoutMs, drainingTimeMs));
            discardBody();
            return;
        }
        m_socket->disconnectFromHost();
        return;
    }
    m_state = State::Head;
    waitFor(m_service->connectionLimits().idleTimeoutMs);
    // A request that arrived meanwhile waits in the buffers; take it up from the event loop.
    QTimer::singleShot(0, this, &FakeHttpConnection::readAvailable);
}
