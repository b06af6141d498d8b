#pragma once

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DravoDatabase.h"
#include "IAppConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>

#include <memory>

#include <sys/stat.h>

namespace DatabaseTestSupport {

// The brand configuration as the program loads it; created once per test program. A test that
// shares the credential store with other test programs passes its own internal name, so that its
// entries cannot collide with theirs.
inline void createClientConfig(const QString &appNameInternal = QString())
{
    if (ClientConfig::instance()) {
        return;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorn"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
    static ConfigManager tree;
    tree.load(QStringLiteral(":/config.json"));
    if (!appNameInternal.isEmpty()) {
        tree.writeString(QStringLiteral("brand/appNameInternal"), appNameInternal);
    }
    ClientConfig::create(&tree);
}

inline QString databasePath()
{
    return ClientConfig::instance()->databasePath();
}

// Closes and forgets the named connection so the next init starts from scratch.
inline void dropConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(DravoDatabase::connectionName, false);
        if (db.isValid()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(DravoDatabase::connectionName);
}

// Removes the database file and every copy beside it.
inline void removeDatabaseFiles()
{
    const QFileInfo info(databasePath());
    QDir folder(info.absolutePath());
    folder.mkpath(QStringLiteral("."));
    for (const QString &name : folder.entryList({info.fileName() + QLatin1Char('*')}, QDir::Files)) {
        folder.remove(name);
    }
}

// A new, empty database opened on the shared connection; null when it cannot be opened.
inline std::unique_ptr<DravoDatabase> openFreshDatabase()
{
    dropConnection();
    removeDatabaseFiles();
    auto database = std::make_unique<DravoDatabase>();
    if (!database->init()) {
        return nullptr;
    }
    return database;
}

// The permission bits as the operating system reports them; -1 when the file is missing.
inline int unixMode(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 07777);
}

inline QSqlDatabase connection()
{
    return QSqlDatabase::database(DravoDatabase::connectionName, false);
}

// Runs the sqlite3 command line on a file, so the file is read by a program other than ours.
inline QString sqlite3(const QString &path, const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {path, command});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(process.readAllStandardError());
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Settings held in memory; the key form of application-wide and per-user values is not at stake here.
class MemoryAppConfig : public IAppConfig
{
public:
    void remove(const QStringList &keys) override
    {
        for (const QString &key : keys) {
            values.remove(key);
        }
    }
    QVariant value(const QString &key, bool) override { return values.value(key); }
    void setValue(const QString &key, const QVariant &value, bool) override { values.insert(key, value); }

    QHash<QString, QVariant> values;
};

} // namespace DatabaseTestSupport
