#pragma once

#include <spdlog/common.h>

#include <optional>
#include <string>

namespace halvorn::daemon::Logging {

// The severity a level text names by its first letter (F, E, W, I, D, V, any case); nothing for any
// other text.
std::optional<spdlog::level::level_enum> severityFromText(const std::string &text);

// The name a record's severity is written with: "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "VERB".
const char *severityName(spdlog::level::level_enum level);

// The log set-up of the start: the level from KELVARA_LOG_LEVEL, the console, and the rolling file
// KELVARA_LOG_FILE when it is set. Notes on what was chosen go to standard error.
void setUp();

// The file the log rolls into, empty without one.
const std::string &logFilePath();

} // namespace halvorn::daemon::Logging
