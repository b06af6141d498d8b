#pragma once

#include <QString>

namespace StateStorageKeys {
// The settings group below which the object state storage persists its groups.
inline const QString stateGroup = QStringLiteral("state");
} // namespace StateStorageKeys
