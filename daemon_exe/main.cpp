#include "AesEncryptorFactory.h"
#include "CommunicationSocket.h"
#include "DaemonConfig.h"
#include "DaemonStatus.h"
#include "Log.h"
#include "Logging.h"
#include "platform/Platform.h"
#include "platform/WindowsSocket.h"

#include <exception>
#include <memory>

using namespace halvorn::daemon;

namespace {
const char *const crashPipe = "\\\\.\\pipe\\kvra-breakpad";

// Crash dumps go beside the log, or into the private runtime folder without one.
std::string dumpFolder()
{
    const std::string &logFile = Logging::logFilePath();
    const auto slash = logFile.rfind('/');
    if (slash != std::string::npos)
        return slash == 0 ? "/" : logFile.substr(0, slash);
    if (!logFile.empty())
        return ".";
    return Platform::readEnvironment("XDG_RUNTIME_DIR");
}
} // namespace

int main()
{
    Logging::setUp();
    Platform::startCrashHandler(crashPipe, dumpFolder());
    LOG_DEBUG("main: mountpoint: '{}' (loaded from syncsetting - on load, credentials should be read as well)",
              Platform::readEnvironment("KELVARA_MOUNT"));

    std::unique_ptr<DaemonConfig> config;
    std::unique_ptr<AesEncryptorFactory> factory;
    std::unique_ptr<WindowsSocket> socket;
    std::unique_ptr<CommunicationSocket> communication;
    try {
        LOG_INFO("main: App starting");
        config = std::make_unique<DaemonConfig>(DaemonConfig::load());
        factory = config->buildEncryptorFactory();
        socket = Platform::createSocket(config->nameInt);
        communication = std::make_unique<CommunicationSocket>(*socket);
    } catch (const std::exception &error) {
        communication.reset();
        socket.reset();
        factory.reset();
        config.reset();
        LOG_ERROR("main. Error {}", error.what());
        return halvorn::daemon::api::Exception;
    }
    // The drive is not mounted yet: without a driver the daemon ends as one that never mounted.
    return halvorn::daemon::api::NotMounted;
}
