/*
 * Reads and writes settings under keys that are either application-wide or placed below the group
 * of the current session's user. Reads and writes both pass through userKey, so a change in
 * SessionContext redirects later calls to another user's entries. Defaults stay in memory under
 * the plain key; setDefaults has to run before value can fall back on them.
 */
#include "AppConfig.h"

#include "SessionContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QSettings>
#include <QSize>

AppConfig::AppConfig(QObject *parent) : QObject(parent) {}

void AppConfig::setDefaults(const QVariantMap &overrides)
{
    // Assigning the whole table drops what an earlier call had put in, overrides included. The
    // folder entry keeps its ${...} markers as text; nothing here expands them.
    m_defaults = {
        {QStringLiteral("app/default_folder_name"), QStringLiteral("${HOME}/${FOLDER_NAME}")},
        {QStringLiteral("ui/show_mail_in_warning"), true},
        {QStringLiteral("app/last_stage"), QString()},
        {QStringLiteral("ui/show_delete_files_warning"), true},
        {QStringLiteral("login/lockExpiration"), QDateTime()},
        {QStringLiteral("app/dark_mode_last"), QStringLiteral("false")},
        {QStringLiteral("app/dark_mode_option"), 0},
        {QStringLiteral("app/auto_login"), false},
        {QStringLiteral("app/check_updates"), true},
        {QStringLiteral("app/sync_interval_minutes"), 15},
        {QStringLiteral("app/start_minimized"), false},
        {QStringLiteral("password/lastOperationTimestamp"), qint64(0)},
        {QStringLiteral("password/timeoutSeconds"), 30},
        {QStringLiteral("password/lockSeconds"), 60},
        {QStringLiteral("password/lockExpiration"), QDateTime()},
        {QStringLiteral("app/show_pwd_safe"), true},
        {QStringLiteral("app/auto_unlock_pwd_safe"), false},
        {QStringLiteral("password/locked"), false},
        {QStringLiteral("ui/show_encryption_introduction"), true},
        {QStringLiteral("ui/show_biometric_introduction"), true},
        {QStringLiteral("ui/main_window_size"), QSize(0, 0)},
        {QStringLiteral("ui/main_window_position"), QPoint(0, 0)},
        {QStringLiteral("ui/main_window_geometry"), QByteArray()},
        {QStringLiteral("account/save_username"), false},
        {QStringLiteral("account/save_password"), false},
        {QStringLiteral("account/saved_username"), QString()},
        {QStringLiteral("app/biometric_login_user"), QString()},
        {QStringLiteral("app/biometric_login"), false},
        {QStringLiteral("app/last_db_rotation_timestamp"), qint64(0)},
        {QStringLiteral("app/auto_start"), false},
    };
    // Overrides come last so that they win: an entry of 5 for app/sync_interval_minutes replaces
    // the 15 above.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QString AppConfig::userKey(const QString &key, bool appWide)
{
    if (appWide)
        return key;
    // With server prefix "s1" and user id "42", app/auto_start becomes user/s1/42/app/auto_start.
    return userGroup(SessionContext::serverPrefix(), SessionContext::userServerId()) + QLatin1Char('/') + key;
}

QString AppConfig::userGroup(const QString &serverPrefix, const QString &accountName)
{
    return QStringLiteral("user/%1/%2").arg(serverPrefix, accountName);
}

// Takes keys as stored, without userKey, so a user's entry needs its full path. QSettings also
// removes what lies below a key: passing a result of userGroup clears that user's settings.
void AppConfig::remove(const QStringList &keys)
{
    QSettings settings;
    for (const QString &key : keys)
        settings.remove(key);
}

QVariant AppConfig::value(const QString &key, bool appWide)
{
    QSettings settings;
    // The default is looked up by the plain key, not the stored one; with neither present the
    // result is an invalid QVariant.
    return settings.value(userKey(key, appWide), m_defaults.value(key));
}

void AppConfig::setValue(const QString &key, const QVariant &value, bool appWide)
{
    QSettings settings;
    settings.setValue(userKey(key, appWide), value);
}
