#pragma once

#include <spdlog/spdlog.h>

// The daemon's log calls. Every record carries the writing function and line (see Logging.cpp).
// The arguments are only worked out when the level is on: the most frequent requests log at trace.
#define LOG_AT(level, ...)                                                                                   \
    do {                                                                                                     \
        if (spdlog::default_logger_raw()->should_log(level))                                                 \
            SPDLOG_LOGGER_CALL(spdlog::default_logger_raw(), level, __VA_ARGS__);                            \
    } while (false)
#define LOG_VERBOSE(...) LOG_AT(spdlog::level::trace, __VA_ARGS__)
#define LOG_DEBUG(...) LOG_AT(spdlog::level::debug, __VA_ARGS__)
#define LOG_INFO(...) LOG_AT(spdlog::level::info, __VA_ARGS__)
#define LOG_WARNING(...) LOG_AT(spdlog::level::warn, __VA_ARGS__)
#define LOG_ERROR(...) LOG_AT(spdlog::level::err, __VA_ARGS__)
#define LOG_FATAL(...) LOG_AT(spdlog::level::critical, __VA_ARGS__)
