#pragma once

#include <QString>

class ClientConfig;

// Moves the user's data from the places earlier versions used: old log files are removed, an old
// database moves to the current location unless one is there already, in which case it is renamed
// beside itself with the suffix ".old". The most recent old database is the one that moves.
class Migration
{
public:
    Migration() = delete;

    static void run(const ClientConfig &config);
    static void removeOldLogFiles(QString oldPath, QString currentPath);
    static void migrateFile(QString oldPath, QString newPath);

private:
    static void keepBeside(const QString &oldPath);
};
