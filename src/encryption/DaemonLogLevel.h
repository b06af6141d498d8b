#pragma once

#include "ApplicationLog.h"

#include <QString>

// The name under which a drive daemon knows a log level of the client ("INFO" for anything unknown).
QString logLevelName(ApplicationLog::LogLevel level);
