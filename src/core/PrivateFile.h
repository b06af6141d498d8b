#pragma once

#include <QString>

// Files that hold account data (settings, logs) are readable by their owner only, and the folders this
// program creates for them are the owner's alone, whatever the process umask says.
namespace PrivateFile {

// Creates the folder and any missing parent; each folder created here gets mode 0700, folders that
// existed are left as they are. True when the folder exists afterwards.
bool ensureFolder(const QString &folder);
// Makes sure the file exists with mode 0600: a missing one is created empty (its folder as ensureFolder
// does), a wider mode is narrowed. True when the file has mode 0600 afterwards.
bool ensure(const QString &path);
// Narrows an open file to mode 0600; true on success.
bool restrict(int fd);

} // namespace PrivateFile
