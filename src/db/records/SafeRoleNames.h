#pragma once

#include <QString>

// Display names of the user's role in a safe, as the sync settings show them.
namespace SafeRoleNames {

// 1 Administrator, 2 Editor, 3 Restricted Viewer, 4 Viewer, 5 Archivist, 6 Updater; empty otherwise.
QString roleName(int role);

} // namespace SafeRoleNames
