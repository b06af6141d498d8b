/*
 * Replaces spdlog's default logger with one that writes into a string stream and puts the earlier
 * logger back on destruction, so a test can search what was logged in between.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <QString>

#include <sstream>

// Collects the daemon's log at every level while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_stream);
        // Level name, a space, then the message, as in "info mounted".
        sink->set_pattern("%l %v");
        m_previous = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(m_previous); }

    QString text() const { return QString::fromStdString(m_stream.str()); }
    bool contains(const QString &part) const { return text().contains(part); }

private:
    std::ostringstream m_stream;
    std::shared_ptr<spdlog::logger> m_previous;
};
