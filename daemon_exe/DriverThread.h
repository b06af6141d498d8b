#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace halvorn::daemon {

class CommunicationSocket;
class Driver;
class EncryptorFactory;
struct DaemonConfig;

// Runs the file-system driver on a thread of its own, tells the client "ready" once mounted, keeps
// one poll open and carries out the events that come back.
class DriverThread
{
public:
    enum class State : std::int32_t {
        Created = 0,
        Starting = 1,
        Started = 2,
        Mounting = 3,
        Mounted = 4,
        Unmounting = 5,
        Unmounted = 6,
        Stopping = 7,
        Stopped = 8,
    };

    DriverThread(CommunicationSocket &link, EncryptorFactory &factory, const DaemonConfig &config);
    ~DriverThread();
    DriverThread(const DriverThread &) = delete;
    DriverThread &operator=(const DriverThread &) = delete;

    void start();
    // Unmounts, joins and cleans up; safe to call more than once and from the driver thread.
    void stop();
    bool isFinished();
    void requestExit();
    bool isExitRequested();
    int exitCode() const { return m_exitCode; }
    State state();

    // Records the state; false once a stop was requested.
    bool setState(State state);
    void poll();
    void onPoll(const nlohmann::json &body);

private:
    void exec();
    void run();

    CommunicationSocket &m_link;
    EncryptorFactory &m_factory;
    const DaemonConfig &m_config;
    std::recursive_mutex m_lock;
    State m_state = State::Created;
    bool m_stopping = false;
    bool m_exitRequested = false;
    std::unique_ptr<Driver> m_driver;
    std::thread m_thread;
    std::thread::id m_driverThreadId;
    int m_exitCode = 209;
    // Events that came before the driver existed, applied when it is created.
    bool m_removeShadowDir = false;
    bool m_driverStopped = false; // the driver was asked to unmount (and so to remove the storage)
    std::optional<std::int64_t> m_usedSize;
};

} // namespace halvorn::daemon
