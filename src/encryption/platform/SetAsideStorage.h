#pragma once

#include <QString>

// The storage folder a daemon renamed beside itself to remove it on "exit_clean": a daemon ended during
// that removal leaves the rest there, which only the client, once the daemon is gone, removes.
namespace SetAsideStorage {

// "/home/Safe/.Team-encrypted/" gives "/home/Safe/.Team-encrypted.removing".
QString pathOf(const QString &storageFolder);

// Removes what a daemon left of the storage folder set aside, every entry by its name from its folder's
// descriptor and no link followed. A link or a file in its place is no folder of a daemon's and stays.
// False while a set-aside folder is still there: it could not be emptied, or something is mounted on it.
bool removeRemains(const QString &storageFolder);

} // namespace SetAsideStorage
