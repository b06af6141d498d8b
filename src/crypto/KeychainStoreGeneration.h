#pragma once

#include <QString>

// Process-wide count of the stores begun per credential-store key (main thread only).
namespace KeychainStoreGeneration {
quint64 current(const QString &key);
// Counts a new store and returns its number.
quint64 begin(const QString &key);
} // namespace KeychainStoreGeneration
