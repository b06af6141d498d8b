#pragma once

#include <QString>
#include <Qt>

// The item roles of the password views: the table model's cells (password id, safe id, the user's role in
// the safe) and the category view's selector entries (entry type, safe id).
namespace PasswordViewRoles {
constexpr int passwordId = Qt::UserRole;
constexpr int safeId = Qt::UserRole + 1;
constexpr int userRole = Qt::UserRole + 2;
constexpr int comboItemType = Qt::UserRole;
constexpr int comboSafeId = Qt::UserRole + 1;

// Application-wide: the end of the biometric lockout of the lock overlay.
inline QString lockExpirationKey()
{
    return QStringLiteral("password/lockExpiration");
}
} // namespace PasswordViewRoles
