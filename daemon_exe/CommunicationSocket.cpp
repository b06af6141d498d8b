/*
 * Matches replies from the client to the requests that caused them. request stores a handler under
 * a new id and sends one JSON text; processOne reads incoming lines and processCommand takes the
 * handler with the reply's id out of the table and calls it. blockingRequest builds on the same
 * path, with a Barrier as the handler, and sleeps until the reading thread fills it.
 */
#include "CommunicationSocket.h"

#include "Barrier.h"
#include "Log.h"
#include "Socket.h"

#include <stdexcept>

namespace halvorn::daemon {
namespace {
constexpr auto replyTimeout = std::chrono::seconds(5);

std::int64_t requestId(const nlohmann::json &reply)
{
    const nlohmann::json &id = reply.at("id");
    // Without this check get would cut an id of 7.5 to 7 and hand the reply to the wrong request.
    if (!id.is_number_integer())
        throw std::runtime_error("\"id\" is not an integer: " + id.dump());
    return id.get<std::int64_t>();
}
} // namespace

CommunicationSocket::CommunicationSocket(Socket &socket) : m_socket(socket) {}

std::int64_t CommunicationSocket::request(const std::string &type, const nlohmann::json &body, ReplyHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t id = ++m_counter;
    // nlohmann::json keeps its keys sorted: "body", "id", "request".
    const nlohmann::json message = {{"id", id}, {"request", type}, {"body", body}};
    // Stored before the write: the reading thread may see the reply as soon as the text is out and
    // must find the handler.
    m_waiting[id] = std::move(handler);
    const std::string text = message.dump();
    LOG_INFO("Sending request ID {}", id);
    LOG_VERBOSE("Sending request {}", text);
    m_socket.write(text);
    return id;
}

void CommunicationSocket::processCommand(const char *first, const char *last)
{
    const nlohmann::json reply = nlohmann::json::parse(first, last);
    const std::int64_t id = requestId(reply);
    ReplyHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto waiting = m_waiting.find(id);
        if (waiting == m_waiting.end()) {
            LOG_ERROR("Unknown command id: '{}'", id);
            throw std::runtime_error("Unknown command id");
        }
        // Moved out and erased under the lock, so a second reply with the same id throws as
        // unknown.
        handler = std::move(waiting->second);
        m_waiting.erase(waiting);
    }
    // Called without the lock: a handler may send the next request.
    if (handler) {
        const auto body = reply.find("body");
        handler(body == reply.end() ? nlohmann::json() : *body);
    }
}

bool CommunicationSocket::processOne()
{
    m_socket.readLine([this](const char *first, const char *last) { processCommand(first, last); });
    return m_socket.isConnected();
}

nlohmann::json CommunicationSocket::blockingRequest(const std::string &type, const nlohmann::json &body)
{
    Barrier<nlohmann::json> barrier;
    const std::int64_t id = request(type, body, barrier.getCallback());
    LOG_INFO("Blocking for request response");
    if (auto reply = barrier.wait(replyTimeout))
        return *reply;
    {
        // The barrier ends here; its handler must not be called after.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.erase(id);
    }
    // The zero timeout only looks: a reply stored since the first wait gave up is still returned.
    if (auto reply = barrier.wait(std::chrono::milliseconds(0)))
        return *reply;
    throw std::runtime_error("Did not receive a reply");
}

} // namespace halvorn::daemon
