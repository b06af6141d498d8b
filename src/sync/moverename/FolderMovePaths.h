#pragma once

#include "SyncAction.h"

#include <QString>

namespace FolderMovePaths {

// A relative path from its folder and name; an object at the top has no folder.
inline QString joined(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// Where the folder pass finds an action: a file move under the place its file left, every other
// action under its own place.
inline QString keyOf(const SyncAction &action)
{
    if (action.actionType == SyncAction::MoveRenameLocalFile || action.actionType == SyncAction::MoveRenameRemoteFile)
        return action.oldRelativePath();
    return action.relativePath();
}

} // namespace FolderMovePaths
