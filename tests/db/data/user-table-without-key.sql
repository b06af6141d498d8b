-- A current database whose user table went through the old rebuild without a primary key.
create table db_info (id INTEGER PRIMARY KEY, db_version TEXT, device_id TEXT, device_name TEXT, creation_time TEXT, parameters BLOB);
CREATE TABLE user(id,server_id,account_name,last_login);
insert into db_info (db_version, device_id, device_name, creation_time) values ('2.0.2', 'dev-3', 'Kelvara-3', 'Mon Jan 1 12:00:00 2024');
insert into user values (1, 'PROD', 'alice', 1000);
insert into user values (NULL, 'PROD', 'bob', 2000);
