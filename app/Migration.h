#pragma once

#include <QString>

class ClientConfig;

// Moves the user's data from the places earlier versions used: old log files are removed, an old
// database moves to the current location unless one is there already.
class Migration
{
public:
    Migration() = delete;

    static void run(const ClientConfig &config);
    static void removeOldLogFiles(QString oldPath, QString currentPath);
    static void migrateFile(QString oldPath, QString newPath);
};
