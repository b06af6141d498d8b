#pragma once

#include <QString>

// Socket files of the local servers. A server listens on a full path in the user's private runtime
// folder; a file there that belongs to another user is left alone.
class LocalSocketFile
{
public:
    LocalSocketFile() = delete;

    // The user's runtime folder (created with mode 0700 when missing) followed by the name.
    static QString pathFor(const QString &name);
    // True when a file exists at the path and its owner is the current user.
    static bool isOwnedByCurrentUser(const QString &path);
    // Removes a socket file that nothing answers on any more; false when the file stays (it belongs
    // to another user, or a server still listens on it).
    static bool removeStale(const QString &path);
    // The login name of the current user, from the password database (the environment as fallback).
    static QString currentUserName();
};
