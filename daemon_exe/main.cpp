/*
 * Runs the daemon from start-up to its exit code. Once logging, crash reporting and signal
 * handling are set up, the configuration is loaded, and the encryptor factory, socket,
 * communication layer and driver thread are built, each on what came before it. The main thread
 * then serves the client through processOne while the driver thread works beside it. The loop ends
 * when that thread finishes, an exit is asked for or the socket is gone; an unfinished thread is
 * stopped before teardown.
 */
#include "AesEncryptorFactory.h"
#include "CommunicationSocket.h"
#include "DaemonConfig.h"
#include "DaemonStatus.h"
#include "DriverThread.h"
#include "Log.h"
#include "Logging.h"
#include "platform/Platform.h"
#include "platform/WindowsSocket.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <memory>

using namespace halvorn::daemon;

namespace {
const char *const crashPipe = "\\\\.\\pipe\\kvra-breakpad";

// Crash dumps go beside the log, or into the private runtime folder without one.
std::string dumpFolder()
{
    // "/var/log/d.log" gives "/var/log", "/d.log" gives "/", and a bare "d.log" gives ".".
    const std::string &logFile = Logging::logFilePath();
    const auto slash = logFile.rfind('/');
    if (slash != std::string::npos)
        return slash == 0 ? "/" : logFile.substr(0, slash);
    if (!logFile.empty())
        return ".";
    return Platform::readEnvironment("XDG_RUNTIME_DIR");
}

// SIGTERM and SIGINT ask for the same end as the client's "exit".
volatile std::sig_atomic_t exitSignalled = 0;

void onExitSignal(int)
{
    // Only the flag is set here, as a handler may interrupt any code; the loop in main reads it
    // between two calls of processOne.
    exitSignalled = 1;
}

void installSignalHandlers()
{
    struct sigaction action;
    // The zeroed sa_flags leave out SA_RESTART, so a signal makes a blocking read return with
    // EINTR instead of resuming it.
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A closed pipe is seen by its write failing, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
}
} // namespace

int main()
{
    // Logging comes first: dumpFolder asks it for the log path, and startCrashHandler logs its
    // outcome.
    Logging::setUp();
    Platform::startCrashHandler(crashPipe, dumpFolder());
    LOG_DEBUG("main: mountpoint: '{}' (loaded from syncsetting - on load, credentials should be read as well)",
              Platform::readEnvironment("KELVARA_MOUNT"));

    installSignalHandlers();
    // Declared outside the try block so that the catch block can still stop the thread and release
    // them in order.
    std::unique_ptr<DaemonConfig> config;
    std::unique_ptr<AesEncryptorFactory> factory;
    std::unique_ptr<WindowsSocket> socket;
    std::unique_ptr<CommunicationSocket> communication;
    std::unique_ptr<DriverThread> driverThread;
    // Users go before what they use: the thread holds the communication, factory and
    // configuration, and the communication holds the socket.
    const auto destroyAll = [&] {
        driverThread.reset();
        communication.reset();
        socket.reset();
        factory.reset();
        config.reset();
    };
    try {
        LOG_INFO("main: App starting");
        config = std::make_unique<DaemonConfig>(DaemonConfig::load());
        factory = config->buildEncryptorFactory();
        socket = Platform::createSocket(config->nameInt);
        communication = std::make_unique<CommunicationSocket>(*socket);
        driverThread = std::make_unique<DriverThread>(*communication, *factory, *config);
        driverThread->start();

        bool socketAlive = true;
        while (!driverThread->isFinished() && !driverThread->isExitRequested() && !exitSignalled) {
            socketAlive = communication->processOne();
            if (!socketAlive)
                break;
        }
        LOG_INFO("main: quit loop, socketAlive:{}", socketAlive ? 1 : 0);
        if (!driverThread->isFinished()) {
            LOG_INFO("main: Stopping FS thread");
            driverThread->stop();
        }
        // Read after the stop, and before destroyAll frees the thread object.
        const int status = driverThread->exitCode();
        destroyAll();
        return status;
    } catch (const std::exception &error) {
        // The folder is unmounted and the thread joined before anything it uses goes.
        if (driverThread && !driverThread->isFinished())
            driverThread->stop();
        destroyAll();
        LOG_ERROR("main. Error {}", error.what());
        return halvorn::daemon::api::Exception;
    }
}
