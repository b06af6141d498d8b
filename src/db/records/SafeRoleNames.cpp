/*
 * Turns a role number into its display name through one translated lookup per call, so the name
 * follows the translation installed at that moment.
 */
#include "SafeRoleNames.h"

#include <QCoreApplication>

namespace SafeRoleNames {

QString roleName(int role)
{
    switch (role) {
    case 1:
        // The context "SafeAccessRights" is part of the lookup key; under another one,
        // translations filed here are not found.
        return QCoreApplication::translate("SafeAccessRights", "Administrator");
    case 2:
        return QCoreApplication::translate("SafeAccessRights", "Editor");
    case 3:
        return QCoreApplication::translate("SafeAccessRights", "Restricted Viewer");
    case 4:
        return QCoreApplication::translate("SafeAccessRights", "Viewer");
    case 5:
        return QCoreApplication::translate("SafeAccessRights", "Archivist");
    case 6:
        return QCoreApplication::translate("SafeAccessRights", "Updater");
    default:
        return QString();
    }
}

} // namespace SafeRoleNames
