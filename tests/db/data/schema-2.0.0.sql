-- A database as version 2.0.0 left it: paths already protected, no device parameters yet.
create table db_info (id INTEGER PRIMARY KEY, db_version TEXT, device_id TEXT, device_name TEXT, creation_time TEXT);
create table file_safe (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, safe_id TEXT, safe_name TEXT, safe_type TEXT, access TEXT, storage_quota INTEGER, storage_used INTEGER, has_trash INTEGER, root_folder_id TEXT, role_type INTEGER, last_event TEXT, expiry_date TEXT, display_safe_name TEXT);
create table user (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id TEXT, account_name TEXT, last_login INTEGER);
create table fs_object (id INTEGER PRIMARY KEY AUTOINCREMENT, setting_id INTEGER, path TEXT, checksum TEXT, local_mtime INTEGER, remote_mtime INTEGER, type TEXT, size INTEGER, object_id TEXT, iv BLOB, parent_id TEXT);
create table sync_history (id INTEGER PRIMARY KEY AUTOINCREMENT, start_time INTEGER, end_time INTEGER, state INTEGER, user_id INTEGER);
CREATE TABLE sync_setting (id INTEGER PRIMARY KEY AUTOINCREMENT, file_safe_id INTEGER, remote_dir TEXT, local_dir TEXT, last_sync INTEGER, mode INTEGER, remote_state INTEGER, root_folder_id TEXT, synced_last_event TEXT, encryption INTEGER);
CREATE TABLE sync_history_object (id INTEGER PRIMARY KEY AUTOINCREMENT, sync_history_id INTEGER, local_dir TEXT, remote_dir TEXT, type TEXT, state INTEGER, action INTEGER, timestamp INTEGER, iv BLOB);
CREATE INDEX sync_history_object_timestamp ON sync_history_object(timestamp);

insert into db_info (db_version, device_id, device_name, creation_time) values ('2.0.0', 'dev-2', 'Kelvara-2', 'Mon Jan 1 11:00:00 2024');
insert into user (id, server_id, account_name, last_login) values (1, 'PROD', 'alice', 1000);
insert into file_safe (id, user_id, safe_id, safe_name, safe_type, root_folder_id) values (1, 1, 'S-A', 'Alpha', 'TEAMSAFE', 'R-A');
insert into sync_setting (id, file_safe_id, remote_dir, local_dir, last_sync, mode, remote_state, root_folder_id, encryption) values (1, 1, '/', '/home/alice/Alpha/', 0, 0, 0, 'R1', 0);
insert into fs_object (setting_id, path, type, object_id, local_mtime, remote_mtime, size, iv, parent_id) values (1, 'cHJvdGVjdGVk', 'f', 'A1', 1, 1, 5, 'aXZpdml2aXZpdml2', 'R1');
