#pragma once

#include <QFileDevice>
#include <QString>

// The database file and its copies hold the user's sync state: only the owner may read them.
namespace DatabaseFilePermissions {

// Owner read and write, nothing else (0600).
constexpr QFileDevice::Permissions privatePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Creates an empty file with privatePermissions, and its folder, when none exists; true when the file exists
// afterwards.
bool createPrivateFileIfMissing(const QString &path);

} // namespace DatabaseFilePermissions
