-- A database as version 0.2.8 left it, with the sync queue and without the later columns.
create table db_info (id INTEGER PRIMARY KEY, db_version TEXT, device_id TEXT, device_name TEXT, creation_time TEXT);
create table file_safe (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, safe_id TEXT, safe_name TEXT, safe_type TEXT, access TEXT, storage_quota INTEGER, storage_used INTEGER, has_trash INTEGER);
create table user (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id TEXT, account_name TEXT, last_login INTEGER);
create table fs_object (id INTEGER PRIMARY KEY AUTOINCREMENT, setting_id INTEGER, path TEXT, checksum TEXT, local_mtime INTEGER, remote_mtime INTEGER, type TEXT, size INTEGER);
create table sync_history (id INTEGER PRIMARY KEY AUTOINCREMENT, start_time INTEGER, end_time INTEGER, state INTEGER, user_id INTEGER);
CREATE TABLE sync_setting (id INTEGER PRIMARY KEY AUTOINCREMENT, file_safe_id INTEGER, remote_dir TEXT, local_dir TEXT, last_sync INTEGER, mode INTEGER);
CREATE TABLE sync_history_object (id INTEGER PRIMARY KEY AUTOINCREMENT, sync_history_id INTEGER, local_dir TEXT, remote_dir TEXT, type TEXT, state INTEGER, action INTEGER, timestamp INTEGER);
CREATE INDEX sync_history_object_timestamp ON sync_history_object(timestamp);
create table sync_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, setting_id INTEGER);

insert into db_info (db_version, device_id, device_name, creation_time) values ('0.2.8', 'dev-0', 'Kelvara-0', 'Mon Jan 1 09:00:00 2018');
insert into user (id, server_id, account_name, last_login) values (1, 'PROD', 'alice', 1000);
insert into file_safe (id, user_id, safe_id, safe_name, safe_type) values (1, 1, 'S-A', 'Alpha', 'TEAMSAFE');
insert into sync_setting (id, file_safe_id, remote_dir, local_dir, last_sync, mode) values (1, 1, '/', '/home/alice/Alpha/', 0, 0);
insert into fs_object (setting_id, path, type, local_mtime, remote_mtime, size) values (1, 'Docs', 'd', 1, 0, 0), (1, 'Docs/a.txt', 'f', 1, 1, 5);
insert into sync_queue (setting_id) values (1);
insert into sync_history (id, start_time, end_time, state, user_id) values (1, 100, 200, 3, 1);
insert into sync_history_object (sync_history_id, local_dir, remote_dir, type, state, action, timestamp) values (1, '/home/alice/Alpha/Docs/a.txt', 'Alpha: /Docs/a.txt', 'f', 2, 8, 150);
