/*
 * Runs a file-system driver on its own thread and follows it through its states while the client's
 * poll answers steer it. Control goes from start() through run() to exec(), which polls, builds
 * the driver and blocks in it until the folder is unmounted. Poll answers and stop() may come at
 * any point in that, so the state, the flags and the driver pointer are shared under one recursive
 * lock. An exit event only raises a flag; stop() does the unmounting, joining and cleaning up.
 */
#include "DriverThread.h"

#include "CommunicationSocket.h"
#include "DaemonConfig.h"
#include "DaemonStatus.h"
#include "Driver.h"
#include "Log.h"
#include "Logging.h"
#include "platform/Platform.h"

#include <stdexcept>
#include <system_error>

namespace halvorn::daemon {
namespace {
// A state without a text, such as Created, gives null, and setState() then logs nothing.
const char *stateText(DriverThread::State state)
{
    switch (state) {
    case DriverThread::State::Starting:
        return "FS thread starting";
    case DriverThread::State::Started:
        return "FS driver started";
    case DriverThread::State::Mounting:
        return "FS driver mounting";
    case DriverThread::State::Mounted:
        return "FS driver mounted";
    case DriverThread::State::Unmounting:
        return "FS driver unmounting";
    case DriverThread::State::Unmounted:
        return "FS driver unmounted";
    case DriverThread::State::Stopping:
        return "FS driver stopping";
    case DriverThread::State::Stopped:
        return "FS driver stopped";
    default:
        return nullptr;
    }
}

} // namespace

DriverThread::DriverThread(CommunicationSocket &link, EncryptorFactory &factory, const DaemonConfig &config)
    : m_link(link), m_factory(factory), m_config(config)
{
}

// Waits without asking the driver to unmount, so stop() has to come first or the join lasts as
// long as the mount. After a stop() made on the driver thread itself, the thread is still joinable
// and is joined here.
DriverThread::~DriverThread()
{
    if (m_thread.joinable()) {
        m_thread.join();
        if (state() != State::Stopped)
            setState(State::Stopped);
    }
}

DriverThread::State DriverThread::state()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_state;
}

void DriverThread::start()
{
    // Set before the thread exists, so that Starting cannot overwrite the Started that exec()
    // records.
    setState(State::Starting);
    m_thread = std::thread([this] { run(); });
    LOG_INFO("Driver thread started");
}

void DriverThread::run()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_driverThreadId = std::this_thread::get_id();
    }
    try {
        exec();
    } catch (const std::exception &error) {
        LOG_INFO("Error: {}", error.what());
        m_exitCode = api::Exception;
        // Stopping makes isFinished() true; the clean-up is still left to stop().
        setState(State::Stopping);
    } catch (...) {
        LOG_INFO("Unknown exception, crashing");
        m_exitCode = api::UnknownException;
        // Leaving the thread function with an exception ends the process through std::terminate.
        throw;
    }
}

void DriverThread::exec()
{
    LOG_DEBUG("DriverThread::exec");
    LOG_DEBUG("DriverThread::exec - mount: '{}' to '{}' (loaded from syncsetting - on load, credentials should be read "
              "as well)",
              m_config.storage, m_config.mount);
    if (!setState(State::Started))
        return;
    poll();
    {
        std::unique_ptr<Driver> driver = Platform::createDriver(m_config, m_factory);
        driver->setCallbacks({[this] { setState(State::Mounted); }, [this] { setState(State::Unmounted); }});
        // Held while the early events are applied and the driver is published: an event is either
        // already in the saved fields or finds m_driver set, so none falls between.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_removeShadowDir)
            driver->removeShadowDir = true;
        if (m_usedSize)
            driver->usedSize = *m_usedSize;
        m_driver = std::move(driver);
    }
    if (!setState(State::Mounting))
        return;
    // Called without the lock, since it lasts as long as the mount and stop() and onPoll() need
    // the lock meanwhile.
    m_exitCode = m_driver->exec();
    setState(State::Stopping);
    if (isExitRequested())
        return;
    // The driver ended by itself: the folder was unmounted from outside, or mounting failed.
    stop();
}

bool DriverThread::setState(State state)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_state = state;
    if (const char *text = stateText(state))
        LOG_INFO("{}", text);
    if (state == State::Mounted) {
        // A stop() during Mounting could not unmount yet and only set m_stopping; the unmount is
        // made up for here, and "ready" is not sent.
        if (m_stopping) {
            setState(State::Unmounting);
            m_driver->stop();
            m_driverStopped = true;
        } else {
            m_link.request("ready", nlohmann::json{{"pid", Platform::processId()}}, nullptr);
        }
    }
    if (state == State::Stopped)
        m_driver.reset();
    return !m_stopping;
}

void DriverThread::stop()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_state == State::Stopped || m_stopping)
            return;
        m_stopping = true;
        if (m_state == State::Mounted) {
            setState(State::Unmounting);
            m_driver->stop();
            m_driverStopped = true;
        }
    }
    // The join is made with the lock released, as the ending thread still takes it in setState().
    // On the driver thread the join is skipped, because a thread cannot join itself.
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id()) {
        try {
            m_thread.join();
            LOG_INFO("DriverThread::stop: Driver thread joined");
        } catch (const std::system_error &error) {
            LOG_DEBUG("DriverThread::stop: Caught exception: {}", error.what());
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_driver)
            m_driver->cleanup();
        // An "exit_clean" that came before the driver could unmount still removes the storage folder.
        if (m_removeShadowDir && !m_driverStopped)
            Platform::removeStorageFolder(m_config.storage);
    }
    // This also destroys the driver, so it comes after cleanup().
    setState(State::Stopped);
}

bool DriverThread::isFinished()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_state == State::Stopping || m_state == State::Stopped;
}

void DriverThread::requestExit()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_exitRequested = true;
}

bool DriverThread::isExitRequested()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_exitRequested;
}

void DriverThread::poll()
{
    m_link.request("poll", nullptr, this, &DriverThread::onPoll);
}

void DriverThread::onPoll(const nlohmann::json &body)
{
    const std::string event = body.at("event").get<std::string>();
    if (event == "exit" || event == "exit_clean") {
        LOG_INFO("Got exit event: {}", event);
        requestExit();
        if (event == "exit_clean") {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_removeShadowDir = true;
            if (m_driver)
                m_driver->removeShadowDir = true;
        }
        // No new poll follows an exit event, which ends the chain of requests.
        return;
    }
    if (event == "log") {
        const std::string level = body.at("level").get<std::string>();
        if (const auto severity = Logging::severityFromText(level)) {
            // Info level is set first so that the message appears even when the old level, such as
            // error, would hide it.
            spdlog::default_logger_raw()->set_level(spdlog::level::info);
            LOG_INFO("Changing log severity to {}", Logging::severityName(*severity));
            spdlog::default_logger_raw()->set_level(*severity);
        }
    } else if (event == "size_info") {
        const std::string text = body.at("size").get<std::string>();
        LOG_INFO("Changing used size to {}", text);
        const std::int64_t size = parseSignedSize(text);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_usedSize = size;
        if (m_driver)
            m_driver->usedSize = size;
    }
    poll();
}

} // namespace halvorn::daemon
