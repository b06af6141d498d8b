#pragma once

#include <QObject>
#include <QString>

// The roles of a member of a team safe and the password operations each role may perform.
// A fixed table with static questions; no instance is needed.
class SafeAccessRights : public QObject
{
    Q_OBJECT
public:
    enum class UserRole {
        PrivateOrMailInUser = -1,
        USER_ROLE_MIN = PrivateOrMailInUser,
        Undefined = 0,
        Administrator = 1,
        Editor = 2,
        RestrictedViewer = 3,
        Viewer = 4,
        Archiver = 5,
        Updater = 6,
        USER_ROLE_MAX = Updater,
        Invalid = 7,
    };
    Q_ENUM(UserRole)

    enum class Operations {
        UNDEFINED = -1,
        COPY_LOGIN_TO_CLIPBOARD = 0,
        OPERATION_MIN = COPY_LOGIN_TO_CLIPBOARD,
        COPY_PASSWORD_TO_CLIPBOARD = 1,
        EXPORT_PASSWORDS = 2,
        IMPORT_PASSWORDS = 3,
        VIEW_ACTIVITY_LOG = 4,
        ADD_PASSWORD = 5,
        EDIT_PASSWORD = 6,
        DELETE_PASSWORD = 7,
        GENERATE_NEW_PASSWORD = 8,
        DISPLAY_PASSWORD = 9,
        CREATE_PASSWORD_CATEGORY = 10,
        CHANGE_PASSWORD_CATEGORY = 11,
        REMOVE_PASSWORD_CATEGORY = 12,
        OPEN_URL = 13,
        OPERATION_MAX = OPEN_URL,
    };
    Q_ENUM(Operations)

    explicit SafeAccessRights(QObject *parent = nullptr);

    // -1 and 1 to 6.
    static bool isValidRole(int role);
    // The role itself when valid; otherwise Invalid, logged as critical.
    static UserRole toUserRole(int role);
    static bool isOperationAllowed(Operations operation, UserRole role);
    // Translated display name; empty for roles without one.
    static QString roleName(UserRole role);
};

Q_DECLARE_METATYPE(SafeAccessRights *)
