/*
 * Supplies the schema upgrades as plain data: an ordered list of steps, each with a starting
 * version, a resulting version and the SQL between them. Each step starts at the version where the
 * one before it ends, so a file at 1.0.2 needs the last three steps, through 2.0.0 and 2.0.1 to
 * 2.0.2. Nothing is executed here.
 */
#include "SchemaMigrationSteps.h"

namespace SchemaMigrationSteps {

// The list is built on the first call and lives until the process ends, so callers may keep the
// reference.
const QList<Step> &steps()
{
    // A new step belongs at the end, starting at the last resulting version. Statement order
    // inside a step matters: a column is added before an UPDATE fills it, since existing rows get
    // NULL in a new column, and the user rows are copied out before their table is dropped and go
    // back with their old ids. The temporary backup table exists only on the connection that
    // created it, so that step must run on one connection. ADD COLUMN fails when the column
    // already exists, so a step cannot simply be run twice.
    static const QList<Step> chain = {
        {QStringLiteral("0.2.8"),
         QStringLiteral("0.2.9"),
         {QStringLiteral("DELETE FROM sync_history_object;"), QStringLiteral("DELETE FROM sync_history;")}},
        // The rebuilt user table keeps a real primary key, so new accounts get ids.
        {QStringLiteral("0.2.9"),
         QStringLiteral("1.0.0"),
         {QStringLiteral("DROP TABLE sync_queue;"),
          QStringLiteral("ALTER TABLE sync_setting ADD COLUMN remote_state INTEGER;"),
          QStringLiteral("CREATE TEMPORARY TABLE user_backup(id,server_id,account_name,last_login);"),
          QStringLiteral("INSERT INTO user_backup SELECT id,server_id,account_name,last_login FROM user;"),
          QStringLiteral("DROP TABLE user;"),
          QStringLiteral("CREATE TABLE user(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id TEXT, account_name "
                         "TEXT, last_login INTEGER);"),
          QStringLiteral("INSERT INTO user SELECT id,server_id,account_name,last_login FROM user_backup;"),
          QStringLiteral("DROP TABLE user_backup;")}},
        {QStringLiteral("1.0.0"),
         QStringLiteral("1.0.1"),
         {QStringLiteral("ALTER TABLE file_safe ADD COLUMN root_folder_id TEXT;"),
          QStringLiteral("ALTER TABLE file_safe ADD COLUMN role_type INTEGER;"),
          QStringLiteral("ALTER TABLE file_safe ADD COLUMN last_event TEXT;"),
          QStringLiteral("ALTER TABLE file_safe ADD COLUMN expiry_date TEXT;"),
          QStringLiteral("ALTER TABLE sync_setting ADD COLUMN root_folder_id TEXT;"),
          QStringLiteral("ALTER TABLE sync_setting ADD COLUMN synced_last_event TEXT;"),
          QStringLiteral("ALTER TABLE fs_object ADD COLUMN object_id TEXT;"),
          QStringLiteral("DELETE FROM sync_history_object;"), QStringLiteral("DELETE FROM sync_history;"),
          QStringLiteral("UPDATE sync_setting SET root_folder_id = '0';")}},
        {QStringLiteral("1.0.1"),
         QStringLiteral("1.0.2"),
         {QStringLiteral("ALTER TABLE sync_setting ADD COLUMN encryption INTEGER;"),
          QStringLiteral("UPDATE sync_setting SET encryption = 0;")}},
        {QStringLiteral("1.0.2"),
         QStringLiteral("2.0.0"),
         {QStringLiteral("ALTER TABLE file_safe ADD COLUMN display_safe_name TEXT;"),
          QStringLiteral("ALTER TABLE fs_object ADD COLUMN iv BLOB;"),
          QStringLiteral("ALTER TABLE fs_object ADD COLUMN parent_id TEXT;"),
          QStringLiteral("ALTER TABLE sync_history_object ADD COLUMN iv BLOB;"),
          QStringLiteral("UPDATE fs_object SET iv = NULL;"),
          QStringLiteral("UPDATE sync_history_object SET iv = NULL;")}},
        {QStringLiteral("2.0.0"),
         QStringLiteral("2.0.1"),
         {QStringLiteral("ALTER TABLE db_info ADD COLUMN parameters BLOB;")}},
        {QStringLiteral("2.0.1"),
         QStringLiteral("2.0.2"),
         {QStringLiteral("ALTER TABLE sync_setting ADD COLUMN iv_list_warning_shown INTEGER;"),
          QStringLiteral("ALTER TABLE file_safe ADD COLUMN password_safe_id INTEGER;"),
          QStringLiteral("ALTER TABLE file_safe ADD COLUMN has_team_password_safe INTEGER;"),
          QStringLiteral("UPDATE sync_setting SET iv_list_warning_shown = 0;"),
          QStringLiteral("UPDATE file_safe SET has_team_password_safe = 0;"),
          QStringLiteral("UPDATE file_safe SET password_safe_id = NULL;")}},
    };
    return chain;
}

} // namespace SchemaMigrationSteps
