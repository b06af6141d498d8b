#pragma once

#include <QString>

// The desktop's file manager.
namespace FileManager {
// Opens the folder that holds the existing file or folder at path. The path only ever travels as a URL,
// never through a command line.
void showItem(const QString &path);
} // namespace FileManager
