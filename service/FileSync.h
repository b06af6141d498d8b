#pragma once

#include <QByteArray>
#include <QString>

// File operations that reach the disk before they return, so that what they did survives a crash of
// the system, not only of the program.
namespace FileSync {
// Has the system write the file's content out.
bool syncFile(const QString &path);
// Has the system write the folder's entries out (a rename or a new file in it).
bool syncFolder(const QString &folder);
// Renames from to to (replacing a file there) and writes the folder's entries out.
bool renameDurably(const QString &from, const QString &to);
// Writes the content into a new file of the owner's alone (0600), under a temporary name first, and
// puts it in place only once it is whole and written out.
bool writePrivateFile(const QString &path, const QByteArray &content);
} // namespace FileSync
