#pragma once

#include <QString>

// The JSON message one instance of the client sends another, and the command-line request it carries.
namespace InstanceMessageKeys {
inline const QString op = QStringLiteral("op");
inline const QString fullPathName = QStringLiteral("fullPathName");

// Values of "op".
inline const QString opWakeUp = QStringLiteral("wakeUp");
inline const QString opDeepLink = QStringLiteral("dl");
// A file for the Parcelo feature.
inline const QString opSendSecurely = QStringLiteral("ss");
} // namespace InstanceMessageKeys
