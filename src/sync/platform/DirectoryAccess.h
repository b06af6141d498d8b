#pragma once

#include <QString>

// Whether the entries of a folder can be listed and examined: on this platform the folder needs
// read permission (for the names) and search permission (to look at each entry).
bool canListDirectory(const QString &path);
