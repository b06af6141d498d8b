#pragma once

#include <QLoggingCategory>

// Request and reply dumps; off unless the rule "net.traffic.debug=true" switches them on.
Q_DECLARE_LOGGING_CATEGORY(netTraffic)
