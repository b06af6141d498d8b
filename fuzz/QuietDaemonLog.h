#pragma once

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <memory>

// The daemon's log goes nowhere in a fuzz program, but every record is still formatted, so that the
// formatting of what the input put into a record runs too.
inline void quietDaemonLog()
{
    static const bool done = [] {
        auto logger = std::make_shared<spdlog::logger>("fuzz", std::make_shared<spdlog::sinks::null_sink_mt>());
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
        return true;
    }();
    (void)done;
}
