/*
 * Holds the table definitions as a list that is built on the first call and then handed out by
 * reference. DravoDatabase goes through it at each start and runs the statements of the tables it
 * does not find, so an entry's name must equal the name inside its create statement. A changed
 * create statement reaches only files that lack the table; existing tables are altered by
 * migration steps instead.
 */
#include "DatabaseSchema.h"

namespace DatabaseSchema {

const QList<Table> &tables()
{
    // No table declares a foreign key, so SQLite cascades nothing and code that deletes rows must
    // follow the links itself: file_safe.user_id to user, sync_setting.file_safe_id to file_safe,
    // fs_object.setting_id to sync_setting, sync_history.user_id to user and
    // sync_history_object.sync_history_id to sync_history. The failure line of db_info is the one
    // with placeholders; the others are logged as they stand.
    static const QList<Table> all = {
        {QStringLiteral("db_info"),
         QStringLiteral("create table db_info (id INTEGER PRIMARY KEY, db_version TEXT, device_id TEXT, "
                        "device_name TEXT, creation_time TEXT, parameters BLOB)"),
         QString(), QStringLiteral("DravoDatabase::init: create db_info table failed: %1, %2, %3")},
        {QStringLiteral("file_safe"),
         QStringLiteral("create table file_safe (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, "
                        "safe_id TEXT, password_safe_id INTEGER, safe_name TEXT, display_safe_name TEXT, "
                        "safe_type TEXT, access TEXT, storage_quota INTEGER, storage_used INTEGER, "
                        "has_trash INTEGER, root_folder_id TEXT, role_type INTEGER, last_event TEXT, "
                        "expiry_date TEXT, has_team_password_safe INTEGER)"),
         QString(), QStringLiteral("DravoDatabase::init: create file_safe table failed")},
        {QStringLiteral("user"),
         QStringLiteral("create table user (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id TEXT, "
                        "account_name TEXT, last_login INTEGER)"),
         QString(), QStringLiteral("DravoDatabase::init: create user table failed")},
        {QStringLiteral("fs_object"),
         QStringLiteral("create table fs_object (id INTEGER PRIMARY KEY AUTOINCREMENT, setting_id INTEGER, "
                        "path TEXT, checksum TEXT, local_mtime INTEGER, remote_mtime INTEGER, type TEXT, "
                        "size INTEGER, object_id TEXT, iv BLOB, parent_id TEXT)"),
         QString(), QStringLiteral("DravoDatabase::init: create fs_object table failed")},
        {QStringLiteral("sync_history"),
         QStringLiteral("create table sync_history (id INTEGER PRIMARY KEY AUTOINCREMENT, start_time INTEGER, "
                        "end_time INTEGER, state INTEGER, user_id INTEGER)"),
         QString(), QStringLiteral("DravoDatabase::init: create sync_history_table failed")},
        {QStringLiteral("sync_setting"),
         QStringLiteral("CREATE TABLE sync_setting (id INTEGER PRIMARY KEY AUTOINCREMENT, file_safe_id INTEGER, "
                        "remote_dir TEXT, local_dir TEXT, last_sync INTEGER, mode INTEGER, remote_state INTEGER, "
                        "root_folder_id TEXT, synced_last_event TEXT, encryption INTEGER, "
                        "iv_list_warning_shown INTEGER)"),
         QString(), QStringLiteral("DravoDatabase::init:: create sync_setting table failed")},
        {QStringLiteral("sync_history_object"),
         QStringLiteral("CREATE TABLE sync_history_object (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "sync_history_id INTEGER, local_dir TEXT, remote_dir TEXT, type TEXT, state INTEGER, "
                        "action INTEGER, timestamp INTEGER, iv BLOB)"),
         QStringLiteral("CREATE INDEX sync_history_object_timestamp ON sync_history_object(timestamp)"),
         QStringLiteral("DravoDatabase::init: create sync_history_object table failed")},
    };
    return all;
}

} // namespace DatabaseSchema
