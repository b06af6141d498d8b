// The pipe between the client and the drive daemon, both ways. The daemon's line reader, fed in pieces
// the input chooses, must hand over exactly the lines that fit its buffer; its reply router takes any
// line without crashing (a malformed one throws, which ends the daemon's loop); the client's end reads
// the daemon's requests off a real local socket.

#include <QCoreApplication>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "ClientConnection.h"
#include "CommunicationSocket.h"
#include "FuzzSupport.h"
#include "QuietDaemonLog.h"
#include "MessageSocket.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// A MessageSocket whose reads come from a list of pieces.
class PieceSocket : public halvorn::daemon::MessageSocket
{
public:
    explicit PieceSocket(std::deque<std::string> pieces) : m_pieces(std::move(pieces)) {}
    bool isConnected() const override { return !m_pieces.empty(); }
    std::vector<std::string> written;

protected:
    bool readData(char *destination, std::size_t size, std::size_t &count) override
    {
        if (m_pieces.empty())
            return false;
        std::string &piece = m_pieces.front();
        count = std::min(size, piece.size());
        std::copy(piece.data(), piece.data() + count, destination);
        piece.erase(0, count);
        if (piece.empty())
            m_pieces.pop_front();
        return true;
    }
    bool writeData(const char *data, std::size_t size) override
    {
        written.emplace_back(data, size);
        return true;
    }

private:
    std::deque<std::string> m_pieces;
};

// The input with its '#' bytes each standing for a run of 16 KiB, so that lines beyond the buffer occur.
std::string expand(const QByteArray &bytes)
{
    std::string text;
    for (char c : bytes) {
        if (c == '#')
            text.append(16 * 1024, 'x');
        else
            text.push_back(c);
    }
    return text;
}

std::deque<std::string> cut(const std::string &stream, const QByteArray &splits)
{
    std::deque<std::string> pieces;
    std::size_t offset = 0;
    for (qsizetype i = 0; offset < stream.size(); ++i) {
        const std::size_t length =
            splits.isEmpty() ? stream.size() : 1 + std::size_t(quint8(splits.at(i % splits.size()))) * 97;
        pieces.push_back(stream.substr(offset, length));
        offset += length;
    }
    return pieces;
}

void readLines(FuzzSupport::InputReader &input)
{
    const QByteArray splits = input.part();
    const std::string stream = expand(input.rest());

    std::vector<std::string> expected;
    for (std::size_t begin = 0;;) {
        const std::size_t lineFeed = stream.find('\n', begin);
        if (lineFeed == std::string::npos)
            break;
        if (lineFeed - begin < halvorn::daemon::MessageSocket::capacity)
            expected.push_back(stream.substr(begin, lineFeed - begin));
        begin = lineFeed + 1;
    }

    PieceSocket socket(cut(stream, splits));
    std::vector<std::string> lines;
    // Each call hands over what one read brought, as soon as it holds a line; the main loop calls on.
    do {
        socket.readLine([&lines](const char *first, const char *last) { lines.emplace_back(first, last); });
    } while (socket.isConnected());
    check(lines == expected);
}

void routeReplies(FuzzSupport::InputReader &input)
{
    PieceSocket socket(cut(expand(input.rest()), QByteArray()));
    halvorn::daemon::CommunicationSocket communication(socket);
    int answered = 0;
    for (int i = 0; i < 3; ++i)
        communication.request("poll", nlohmann::json::object(), [&answered](const nlohmann::json &body) {
            ++answered;
            body.dump();
        });
    for (;;) {
        try {
            if (!communication.processOne())
                break;
        } catch (const std::exception &) {
            // The daemon's main loop ends here; the rest of the pipe is read on for the fuzzer's sake.
        }
    }
    check(answered <= 3);
}

// The client's end: the bytes are written into one end of a socket pair that ClientConnection reads.
void readRequests(FuzzSupport::InputReader &input)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    auto *socket = new QLocalSocket;
    if (!socket->setSocketDescriptor(ends[0])) {
        delete socket;
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    const QByteArray bytes = input.rest();
    const bool peerKnown = !bytes.isEmpty() && (bytes.at(0) & 1);
    {
        // A connection that saw its daemon go deletes itself later, as it does in the client.
        auto *owned = new ClientConnection(socket, nullptr, nullptr, peerKnown ? 4242 : -1);
        QPointer<ClientConnection> guard(owned);
        ClientConnection &connection = *owned;
        qsizetype offset = 0;
        while (offset < bytes.size()) {
            const ssize_t sent = ::write(ends[1], bytes.constData() + offset, size_t(bytes.size() - offset));
            if (sent <= 0)
                break;
            offset += sent;
            socket->waitForReadyRead(100);
            connection.dataAvailable();
        }
        connection.postEvent(QStringLiteral("size"));
        connection.postCloseEvent(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete guard.data();
    }
    ::close(ends[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUpQt();
    quietDaemonLog();
    FuzzSupport::InputReader input(data, size);
    switch (input.byte() % 3) {
    case 0: readLines(input); break;
    case 1: routeReplies(input); break;
    default: readRequests(input); break;
    }
    return 0;
}
