/*
 * A background thread accepts one connection, cuts the received bytes into lines and gives each to
 * handle(), which records the JSON request and either answers it or leaves it open. Tests wait on
 * m_changed for the state that handle() sets and reply through sendEvent() or sendLine(). m_mutex
 * guards the recorded state and m_writeMutex the connection; no function holds both at once, so
 * the two cannot deadlock.
 */
#pragma once

#include "TestPipeServer.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// The client's side of the daemon pipe in tests: a socket in XDG_RUNTIME_DIR that takes one daemon,
// answers "ready" at once, holds every poll until a test sends an event, and records every line.
class FakeClient
{
public:
    // With answerReady false the daemon gets no answer to "ready", but its pid is still recorded
    // and waitForReady() works as usual.
    explicit FakeClient(const std::string &name, bool answerReady = true) : m_answerReady(answerReady)
    {
        start(name);
    }

    // Answers the first poll at once with the event, as a client with an event queued before "ready".
    FakeClient(const std::string &name, const nlohmann::json &firstPollAnswer)
        : m_answerReady(true), m_firstPollAnswer(firstPollAnswer)
    {
        start(name);
    }

    // Called from the constructor bodies, when all members are initialised, because the thread
    // uses them at once. The listener comes first, since serve() begins by polling it.
    void start(const std::string &name)
    {
        m_listener = listenInRuntimeFolder(name, 5, m_path);
        m_thread = std::thread([this] { serve(); });
    }

    // The thread is joined before the listener is closed, so serve() never polls a closed
    // descriptor. Its poll timeout of 50 ms limits how long m_quit can go unnoticed.
    ~FakeClient()
    {
        m_quit = true;
        m_thread.join();
        closeConnection();
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }

    // Every request the daemon sent so far, in order.
    QList<nlohmann::json> requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // The pid of "ready", or nothing when it did not come in time.
    std::optional<std::int64_t> waitForReady(int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_readyPid.has_value(); });
        return m_readyPid;
    }

    // The id of the open poll, once there is one.
    std::optional<std::int64_t> waitForPoll(int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_openPoll.has_value(); });
        return m_openPoll;
    }

    // Polls still waiting for an answer. The one answered from m_firstPollAnswer is never counted.
    int openPolls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_openPolls;
    }

    // Answers the open poll with the event; false when none was open in time.
    bool sendEvent(const nlohmann::json &event, int timeoutMs = 20000)
    {
        const auto id = waitForPoll(timeoutMs);
        if (!id)
            return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Cleared before the answer is sent: the daemon may send its next poll as soon as it
            // has the answer, and clearing afterwards could wipe out that new id.
            m_openPoll.reset();
            --m_openPolls;
        }
        return sendLine(nlohmann::json{{"body", event}, {"id", *id}}.dump());
    }

    bool sendLine(const std::string &line)
    {
        const std::string text = line + "\n";
        std::lock_guard<std::mutex> lock(m_writeMutex);
        // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
        // SIGPIPE, which would end the test program. A partial send counts as a failure.
        return m_client >= 0 && ::send(m_client, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }

    void closeConnection()
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        // Shut down but not closed: recv() in serve() then returns 0, and that thread closes the
        // descriptor itself once it has stopped using it.
        if (m_client >= 0)
            ::shutdown(m_client, SHUT_RDWR);
    }

private:
    void serve()
    {
        while (!m_quit && m_client < 0) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) == 1) {
                // Other threads read m_client in sendLine() and closeConnection(), so it is set
                // under their lock.
                std::lock_guard<std::mutex> lock(m_writeMutex);
                m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            }
        }
        std::string received;
        while (!m_quit) {
            pollfd waiting{m_client, POLLIN, 0};
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            char buffer[4096];
            const ssize_t count = ::recv(m_client, buffer, sizeof(buffer), 0);
            if (count <= 0)
                break;
            received.append(buffer, std::size_t(count));
            // One recv() may bring part of a line or several lines. From "a\nb" the loop handles
            // "a" and keeps "b" until its line feed arrives.
            for (std::size_t lineFeed; (lineFeed = received.find('\n')) != std::string::npos;) {
                handle(received.substr(0, lineFeed));
                received.erase(0, lineFeed + 1);
            }
        }
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
    }

    void handle(const std::string &line)
    {
        const nlohmann::json request = nlohmann::json::parse(line);
        bool answer = false;
        std::optional<nlohmann::json> event;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded before any answer goes out, so a test that sees the daemon react to an
            // answer also finds the request in requests().
            m_requests.append(request);
            if (request.at("request") == "poll" && m_firstPollAnswer) {
                event = m_firstPollAnswer;
                m_firstPollAnswer.reset();
            } else if (request.at("request") == "poll") {
                m_openPoll = request.at("id").get<std::int64_t>();
                ++m_openPolls;
            } else if (request.at("request") == "ready") {
                m_readyPid = request.at("body").at("pid").get<std::int64_t>();
                answer = m_answerReady;
            }
        }
        m_changed.notify_all();
        if (event)
            sendLine(nlohmann::json{{"body", *event}, {"id", request.at("id")}}.dump());
        if (answer)
            sendLine(nlohmann::json{{"body", nlohmann::json::object()}, {"id", request.at("id")}}.dump());
    }

    std::string m_path;
    int m_listener = -1;
    int m_client = -1;
    bool m_answerReady;
    std::optional<nlohmann::json> m_firstPollAnswer;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::mutex m_writeMutex;
    std::condition_variable m_changed;
    QList<nlohmann::json> m_requests;
    std::optional<std::int64_t> m_openPoll;
    std::optional<std::int64_t> m_readyPid;
    int m_openPolls = 0;
};
