#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace halvorn::daemon {

class Socket;

// Requests to the client with ids, and the routing of each reply to the handler of its request.
// Requests may come from any thread; replies are routed on the thread that runs processOne.
class CommunicationSocket
{
public:
    // Takes a reply's "body" (null when it has none). May be empty.
    using ReplyHandler = std::function<void(const nlohmann::json &body)>;

    explicit CommunicationSocket(Socket &socket);

    // Sends {"body", "id", "request"} with the next id and waits for its reply to call the handler.
    // Returns the id.
    std::int64_t request(const std::string &type, const nlohmann::json &body, ReplyHandler handler);
    template<typename Receiver>
    std::int64_t request(const std::string &type, const nlohmann::json &body, Receiver *receiver,
                         void (Receiver::*member)(const nlohmann::json &))
    {
        return request(type, body, [receiver, member](const nlohmann::json &reply) { (receiver->*member)(reply); });
    }

    // Parses one reply line and calls its handler; throws on a malformed line or an unknown id.
    void processCommand(const char *first, const char *last);

    // Routes every reply waiting on the pipe; false once the pipe is gone.
    bool processOne();

    // Sends a request and waits up to 5 s for its reply; needs processOne running on another thread.
    nlohmann::json blockingRequest(const std::string &type, const nlohmann::json &body);

private:
    Socket &m_socket;
    std::mutex m_mutex; // guards the counter, the table and the socket's write
    std::int64_t m_counter = 0;
    std::map<std::int64_t, ReplyHandler> m_waiting;
};

} // namespace halvorn::daemon
