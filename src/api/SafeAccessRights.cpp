/*
 * Answers which password operations a role may perform, from a constant table. Raw role numbers go
 * through toUserRole(), which turns bogus ones into Invalid; isOperationAllowed() checks the role
 * once more, so a value cast straight to the enum is refused as well. Display names come from a
 * second table, filled from SafeRoleNames.
 */
#include "SafeAccessRights.h"

#include <QDebug>
#include <QList>
#include <QMap>

#include "SafeRoleNames.h"

namespace {

using Role = SafeAccessRights::UserRole;
using Op = SafeAccessRights::Operations;

// Enumerated by hand: an operation left out here is refused even to an Administrator.
const QList<Op> everyOperation = {
    Op::COPY_LOGIN_TO_CLIPBOARD,
    Op::COPY_PASSWORD_TO_CLIPBOARD,
    Op::EXPORT_PASSWORDS,
    Op::IMPORT_PASSWORDS,
    Op::VIEW_ACTIVITY_LOG,
    Op::ADD_PASSWORD,
    Op::EDIT_PASSWORD,
    Op::DELETE_PASSWORD,
    Op::GENERATE_NEW_PASSWORD,
    Op::DISPLAY_PASSWORD,
    Op::CREATE_PASSWORD_CATEGORY,
    Op::CHANGE_PASSWORD_CATEGORY,
    Op::REMOVE_PASSWORD_CATEGORY,
    Op::OPEN_URL,
};

// What a viewer may do: look at and copy passwords, never change them.
const QList<Op> viewing = {Op::COPY_LOGIN_TO_CLIPBOARD, Op::COPY_PASSWORD_TO_CLIPBOARD, Op::VIEW_ACTIVITY_LOG,
                           Op::DISPLAY_PASSWORD, Op::OPEN_URL};

// Built from the two lists above, which must stay defined before it, because globals of one source
// file are initialised in order. An Archiver gets 5 + 7 = 12 of the 14 operations: all but editing
// and deleting passwords.
const QMap<Role, QList<Op>> permissions = {
    {Role::PrivateOrMailInUser, everyOperation},
    {Role::Administrator, everyOperation},
    {Role::Editor, everyOperation},
    {Role::RestrictedViewer, viewing},
    {Role::Viewer, viewing + QList<Op>{Op::EXPORT_PASSWORDS}},
    {Role::Archiver,
     viewing + QList<Op>{Op::EXPORT_PASSWORDS, Op::IMPORT_PASSWORDS, Op::ADD_PASSWORD, Op::GENERATE_NEW_PASSWORD,
                         Op::CREATE_PASSWORD_CATEGORY, Op::CHANGE_PASSWORD_CATEGORY, Op::REMOVE_PASSWORD_CATEGORY}},
    {Role::Updater, everyOperation},
    {Role::Invalid, {}},
};

} // namespace

SafeAccessRights::SafeAccessRights(QObject *parent) : QObject(parent) {}

bool SafeAccessRights::isValidRole(int role)
{
    // Undefined (0) lies inside the range -1 to 6 and needs its own exclusion; Invalid (7) already
    // falls outside.
    return role >= int(UserRole::USER_ROLE_MIN) && role <= int(UserRole::USER_ROLE_MAX) &&
           role != int(UserRole::Undefined);
}

SafeAccessRights::UserRole SafeAccessRights::toUserRole(int role)
{
    if (isValidRole(role))
        return static_cast<UserRole>(role);
    qCritical("SafeAccessRights::toUserRole: invalid as user role is bogus: %d", role);
    return UserRole::Invalid;
}

bool SafeAccessRights::isOperationAllowed(Operations operation, UserRole role)
{
    if (!isValidRole(int(role))) {
        qCritical("SafeAccessRights::isOperationAllowed: not allowed as user role is bogus: %d", int(role));
        return false;
    }
    // For a role without an entry value() gives an empty list, so a role added to the enum but not
    // to the table may do nothing.
    return permissions.value(role).contains(operation);
}

QString SafeAccessRights::roleName(UserRole role)
{
    // Translated once, on first use, so the names keep the language of that moment.
    static const QMap<int, QString> names = []() {
        // Entered by hand with an empty name, since the loop starts at 1 to pass over Undefined.
        QMap<int, QString> map{{int(UserRole::PrivateOrMailInUser), QString()}};
        for (int value = int(UserRole::Administrator); value <= int(UserRole::USER_ROLE_MAX); ++value)
            map.insert(value, SafeRoleNames::roleName(value));
        return map;
    }();
    // Undefined and Invalid have no entry and yield a null string.
    return names.value(int(role));
}
