/*
 * Turns a client log level into the word a daemon gets in KELVARA_LOG_LEVEL; INFO breaks out to
 * the final return, which also serves unlisted values.
 */
#include "DaemonLogLevel.h"

QString logLevelName(ApplicationLog::LogLevel level)
{
    switch (level) {
    case ApplicationLog::VERB:
        return QStringLiteral("VERB");
    case ApplicationLog::DBG:
        return QStringLiteral("DEBUG");
    case ApplicationLog::WARN:
        return QStringLiteral("WARN");
    case ApplicationLog::Error:
        return QStringLiteral("ERROR");
    case ApplicationLog::FATAL:
        return QStringLiteral("FATAL");
    case ApplicationLog::INFO:
        break;
    }
    return QStringLiteral("INFO");
}
