/*
 * Sets up the process-wide spdlog logger that the LOG_ macros write to. setUp reads the level,
 * installs a console logger as the default and then, if a file is named, adds a rotating file sink
 * to the same logger. Both sinks get their formatter from makeFormatter, which knows two extra
 * flags: one for the writing function, one for the severity as severityName spells it. Notes from
 * before the logger exists go to standard error.
 */
#include "Logging.h"

#include "Log.h"
#include "platform/Platform.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace halvorn::daemon::Logging {
namespace {
constexpr std::size_t maximumFileSize = 5242880;
// Counts the rolled-over files spdlog keeps; the one being written comes on top.
constexpr std::size_t maximumFiles = 30;
const char *const infoName = "INFO";

std::string logFile;

// Writes the record's severity by our names, padded to one width.
class SeverityFlag : public spdlog::custom_flag_formatter
{
public:
    void format(const spdlog::details::log_msg &message, const std::tm &, spdlog::memory_buf_t &destination) override
    {
        const std::string_view name = severityName(message.level);
        destination.append(name.data(), name.data() + name.size());
        // A four-letter name such as "INFO" gets one blank and "FATAL" none, so the columns after
        // it line up.
        for (std::size_t width = name.size(); width < 5; ++width)
            destination.push_back(' ');
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<SeverityFlag>(); }
};

// Writes the qualified name of the writing function: the signature without its result type and
// parameters.
class FunctionFlag : public spdlog::custom_flag_formatter
{
public:
    void format(const spdlog::details::log_msg &message, const std::tm &, spdlog::memory_buf_t &destination) override
    {
        // For "void a::B::c(int)" the cut at the first bracket leaves "void a::B::c", and the text
        // after the last blank is "a::B::c". A bare name passes unchanged, and a record without a
        // function writes nothing.
        std::string_view name = message.source.funcname ? message.source.funcname : "";
        if (const auto open = name.find('('); open != std::string_view::npos)
            name = name.substr(0, open);
        if (const auto blank = name.rfind(' '); blank != std::string_view::npos)
            name = name.substr(blank + 1);
        destination.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<FunctionFlag>(); }
};

// At the debug and verbose levels the log names the safe's files in clear: every file it opens, the
// first and each one after a roll-over, is the user's alone, whatever the umask or an older file says.
spdlog::file_event_handlers ownerOnlyFiles()
{
    spdlog::file_event_handlers handlers;
    handlers.before_open = [](const spdlog::filename_t &path) {
        // Creates a missing file with owner-only rights before spdlog opens it, so that it does
        // not exist with wider ones in between. Without O_TRUNC an older file keeps its records.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0)
            ::close(fd);
    };
    handlers.after_open = [](const spdlog::filename_t &path, std::FILE *file) {
        struct stat status;
        const int fd = ::fileno(file);
        // The mode given to open counts only for a new file, so an older one is narrowed here:
        // 0644 & 0700 gives 0600. Going through the open handle changes the very file spdlog
        // writes to.
        if (::fstat(fd, &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
            ::fchmod(fd, status.st_mode & S_IRWXU) != 0)
            std::cerr << "Could not make the log file " << path << " private: " << std::strerror(errno) << std::endl;
    };
    return handlers;
}

std::unique_ptr<spdlog::formatter> makeFormatter(const std::string &pattern)
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flags are added before set_pattern, which parses the pattern and has to know them by
    // then.
    formatter->add_flag<SeverityFlag>('*').add_flag<FunctionFlag>('&').set_pattern(pattern);
    return formatter;
}

spdlog::level::level_enum levelFromEnvironment()
{
    const char *value = std::getenv("KELVARA_LOG_LEVEL");
    if (!value) {
        std::cerr << "Log level not specified, logging to level " << infoName
                  << ". Use environment variable KELVARA_LOG_LEVEL to specify the severity" << std::endl;
        return spdlog::level::info;
    }
    // A value that is set but empty ends in the notice below, as severityFromText finds no letter
    // in it.
    if (const auto level = severityFromText(value))
        return *level;
    std::cerr << "Invalid log level value, logging to level " << infoName << ". " << std::endl;
    return spdlog::level::info;
}
} // namespace

std::optional<spdlog::level::level_enum> severityFromText(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    // Only the first letter counts: "debug" and "D" mean the same, while "trace" gives nothing, as
    // that level goes by V. The cast is needed because toupper is undefined for negative char
    // values.
    switch (std::toupper(static_cast<unsigned char>(text.front()))) {
    case 'F': return spdlog::level::critical;
    case 'E': return spdlog::level::err;
    case 'W': return spdlog::level::warn;
    case 'I': return spdlog::level::info;
    case 'D': return spdlog::level::debug;
    case 'V': return spdlog::level::trace;
    default: return std::nullopt;
    }
}

const char *severityName(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::critical: return "FATAL";
    case spdlog::level::err: return "ERROR";
    case spdlog::level::warn: return "WARN";
    case spdlog::level::info: return "INFO";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::trace: return "VERB";
    default: return "NONE";
    }
}

void setUp()
{
    const spdlog::level::level_enum level = levelFromEnvironment();
    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    console->set_formatter(makeFormatter("%&@%#: %v"));
    auto logger = std::make_shared<spdlog::logger>("encrypted", console);
    logger->set_level(level);
    // Trace is the lowest level, so each record is flushed at once and is not lost in a buffer if
    // the process crashes.
    logger->flush_on(spdlog::level::trace);
    // Made the default before the file is opened, so that a failure to open it can already be
    // logged to the console.
    spdlog::set_default_logger(logger);

    if (const char *path = std::getenv("KELVARA_LOG_FILE")) {
        logFile = path;
        std::cerr << "Logging to file " << logFile << std::endl;
        try {
            // The false keeps spdlog from rolling over at the start: after a restart the log goes
            // on in the current file.
            auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logFile, maximumFileSize, maximumFiles,
                                                                               false, ownerOnlyFiles());
            file->set_formatter(makeFormatter("%Y-%m-%d %H:%M:%S.%e %* [%t] [%&@%#] %v"));
            // spdlog does not lock the sink list, so setUp has to run before other threads log.
            logger->sinks().push_back(file);
        } catch (const spdlog::spdlog_ex &error) {
            LOG_ERROR("Unable to open log file {}: {}", logFile, error.what());
        }
        LOG_INFO("Redirecting stderr to file {}", Platform::redirectStderr(logFile));
    } else {
        std::cerr << "Log file not specified, logging to console only. Use environment variable KELVARA_LOG_FILE to "
                     "specify the log file"
                  << std::endl;
    }
}

// Only setUp writes this string, and without a lock, so other threads should ask for it after
// setUp is done.
const std::string &logFilePath()
{
    return logFile;
}

} // namespace halvorn::daemon::Logging
