-- A database as version 1.0.2 left it: paths in plain text, no IVs, no parent ids.
create table db_info (id INTEGER PRIMARY KEY, db_version TEXT, device_id TEXT, device_name TEXT, creation_time TEXT);
create table file_safe (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, safe_id TEXT, safe_name TEXT, safe_type TEXT, access TEXT, storage_quota INTEGER, storage_used INTEGER, has_trash INTEGER, root_folder_id TEXT, role_type INTEGER, last_event TEXT, expiry_date TEXT);
create table user (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id TEXT, account_name TEXT, last_login INTEGER);
create table fs_object (id INTEGER PRIMARY KEY AUTOINCREMENT, setting_id INTEGER, path TEXT, checksum TEXT, local_mtime INTEGER, remote_mtime INTEGER, type TEXT, size INTEGER, object_id TEXT);
create table sync_history (id INTEGER PRIMARY KEY AUTOINCREMENT, start_time INTEGER, end_time INTEGER, state INTEGER, user_id INTEGER);
CREATE TABLE sync_setting (id INTEGER PRIMARY KEY AUTOINCREMENT, file_safe_id INTEGER, remote_dir TEXT, local_dir TEXT, last_sync INTEGER, mode INTEGER, remote_state INTEGER, root_folder_id TEXT, synced_last_event TEXT, encryption INTEGER);
CREATE TABLE sync_history_object (id INTEGER PRIMARY KEY AUTOINCREMENT, sync_history_id INTEGER, local_dir TEXT, remote_dir TEXT, type TEXT, state INTEGER, action INTEGER, timestamp INTEGER);
CREATE INDEX sync_history_object_timestamp ON sync_history_object(timestamp);

insert into db_info (db_version, device_id, device_name, creation_time) values ('1.0.2', 'dev-1', 'Kelvara-1', 'Mon Jan 1 10:00:00 2024');
insert into user (id, server_id, account_name, last_login) values (1, 'PROD', 'alice', 1000), (2, 'PROD', 'bob', 2000);
insert into file_safe (id, user_id, safe_id, safe_name, safe_type, root_folder_id) values (1, 1, 'S-A', 'Alpha', 'TEAMSAFE', 'R-A'), (2, 2, 'S-B', 'Beta', 'PRIVATE', 'R-B');
insert into sync_setting (id, file_safe_id, remote_dir, local_dir, last_sync, mode, remote_state, root_folder_id, encryption) values (1, 1, '/', '/home/alice/Alpha/', 0, 0, 0, 'R1', 0), (2, 2, '/', '/home/bob/Beta/', 0, 0, 0, 'R2', 0);
insert into fs_object (setting_id, path, type, object_id, local_mtime, remote_mtime, size) values
  (1, 'Docs', 'd', 'D1', 1, 0, 0),
  (1, 'Docs/a.txt', 'f', 'A1', 1, 1, 5),
  (1, 'Docs/Sub', 'd', 'S1', 1, 0, 0),
  (1, 'Docs/Sub/b.txt', 'f', 'B1', 1, 1, 6),
  (1, 'Orphan/c.txt', 'f', 'C1', 1, 1, 7),
  (2, 'Top.txt', 'f', 'T2', 1, 1, 8),
  (99, 'stray.txt', 'f', 'X9', 1, 1, 9);
insert into sync_history (id, start_time, end_time, state, user_id) values (1, 100, 200, 3, 1), (2, 100, 200, 3, 2);
insert into sync_history_object (sync_history_id, local_dir, remote_dir, type, state, action, timestamp) values
  (1, '/home/alice/Alpha/Docs/a.txt', 'Alpha: /Docs/a.txt', 'f', 2, 8, 150),
  (2, '/home/bob/Beta/Top.txt', 'Beta: /Top.txt', 'f', 2, 9, 160),
  (77, '/lost/run.txt', 'Lost: /run.txt', 'f', 2, 9, 170);
