#pragma once

#include <QString>

// The desktop's file manager.
namespace FileManager {
// The session-bus service through which a file manager selects items in their folders.
inline constexpr const char *serviceName = "org.freedesktop.FileManager1";

// Shows the existing file or folder at path selected in its folder, through the file manager's ShowItems
// call where the session bus offers one, else opens the folder that holds it. The item itself is never
// opened or run, and the path only ever travels as a URL, never through a command line.
void showItem(const QString &path);
} // namespace FileManager
