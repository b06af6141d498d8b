// Stores, loads and moves 100,000 file objects, loads them once more with every time stamp
// distinct, and loads 1,000 history rows out of 100,000 through the local database stores;
// prints each time beside the time the same SQL takes through the sqlite3 command line on the
// same data (loads: the best of three runs on each side, the objects loaded freed after the timing,
// with what that takes printed below). The store should stay within three times that figure.
// Run: build/bench/db_bench [--load-only] [folder for the database files, default a temporary folder]
// --load-only stores the objects in one transaction and times only the loads and the history: the
// store of one transaction per object takes minutes.
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DatabaseSchema.h"
#include "DravoDatabase.h"
#include "DravoSession.h"
#include "FileObjectDao.h"
#include "IDatabaseKeyStore.h"
#include "SensitiveValueFilter.h"
#include "SyncHistoryDao.h"
#include "SyncSetting.h"
#include "User.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QTextStream out(stdout);

// 316 folders of 316 objects each, the folder itself and 315 files, give 99,856; with the root the
// tree holds 99,857 objects, reported as 100,000.
constexpr int folders = 316;
constexpr int filesPerFolder = 316;
constexpr int historyRows = 100000;
constexpr int historyLimit = 1000;
// Has to equal the id of the user row inserted in main() and the user_id 1 written into the
// history statements.
constexpr int userId = 1;

// Holds keys in memory for the run, so this class touches no key store of the system. An id
// without a key yields an empty array.
class MemoryKeyStore : public IDatabaseKeyStore
{
public:
    QByteArray getDatabaseKey(int id) override { return keys.value(id); }
    void setDatabaseKey(int id, const QByteArray &key) override { keys.insert(id, key); }
    QMap<int, QByteArray> keys;
};

double timeOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Loads are timed as the best of a few runs on each side: a single run of either varies by half
// from run to run on a machine doing anything else.
constexpr int loadRuns = 3;

// The measure returns its own time, so it can set up and clean up outside the timed part. One run
// comes before the loop and two in it, three in all.
double bestOf(const std::function<double()> &measure)
{
    double best = measure();
    for (int run = 1; run < loadRuns; ++run) {
        best = std::min(best, measure());
    }
    return best;
}

// The script runs in one sqlite3 process; its output is thrown away like a reader would consume it.
double sqliteCli(const QString &database, const QString &scriptPath)
{
    return timeOf([&] {
        QProcess process;
        process.setStandardInputFile(scriptPath);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("sqlite3"), {database});
        // -1 waits without a limit, since the default of 30 seconds could end the wait for a long
        // store script early. A failure is printed and the elapsed time still returned, so the
        // ratio beside such a line tells nothing.
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            out << "sqlite3 failed: " << process.readAllStandardError() << Qt::endl;
        }
    });
}

// Makes an SQL text literal by doubling each quote inside: it's becomes 'it''s'.
QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Writes each entry on a line of its own, replacing an older script. The file is flushed and
// closed when this returns, so sqlite3 can read it straight after.
void writeScript(const QString &path, const QStringList &lines)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QString &line : lines) {
        file.write(line.toUtf8());
        file.write("\n");
    }
}

// The best time of a few loads of the setting, each timed without freeing what it loaded: the sync
// engine keeps the loaded state through its run. What freeing takes is told in freeing (the last run's).
double timeOfLoads(FileObjectDao &dao, const SyncSetting &setting, int &loaded, double &freeing)
{
    return bestOf([&] {
        // Declared outside the timed call, so that destroying the hash isn't counted in the load
        // time. loaded and freeing are overwritten by each run and end with the values of the
        // last.
        QHash<QString, FsObject> objects;
        const double time = timeOf([&] { objects = dao.load(setting); });
        loaded = int(objects.size());
        freeing = timeOf([&] { objects = QHash<QString, FsObject>(); });
        return time;
    });
}

void reportFreeing(double freeing)
{
    out << "    freeing the objects loaded takes " << QString::number(freeing, 'f', 1) << " ms more" << Qt::endl;
}

// Prints both times and their ratio, and marks a ratio above 3: 300 ms against 100 ms passes, 301
// ms is marked. The field width applies to each item written until changed, so it's set back to 0
// before the labels.
void report(const char *what, double store, double cli)
{
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << " store " << qSetFieldWidth(10) << Qt::right
        << QString::number(store, 'f', 1) << qSetFieldWidth(0) << " ms   sqlite3 " << qSetFieldWidth(10)
        << QString::number(cli, 'f', 1) << qSetFieldWidth(0) << " ms   ratio " << QString::number(store / cli, 'f', 2)
        << (store <= 3 * cli ? "" : "   OVER 3x") << Qt::endl;
}

// Builds the tree with each parent ahead of its children: R0, then D0 followed by F0-0 to F0-314,
// then D1. Paths are full ones, such as Root/folder-007/report 12.pdf with id F7-12 and parent D7.
// All objects share one time stamp, which the later part with distinct times replaces.
QList<FsObject> objectTree()
{
    QList<FsObject> objects;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1700000000000);
    objects << FsObject("R0", "Root", 0, time, QDateTime(), QString(), FsObject::typeDir, QString(), "TOP");
    for (int d = 0; d < folders; ++d) {
        const QString folder = QStringLiteral("Root/folder-%1").arg(d, 3, 10, QLatin1Char('0'));
        objects << FsObject(QStringLiteral("D%1").arg(d), folder, 0, time, QDateTime(), QString(), FsObject::typeDir,
                            QString(), "R0");
        for (int f = 0; f + 1 < filesPerFolder; ++f) {
            objects << FsObject(QStringLiteral("F%1-%2").arg(d).arg(f),
                                folder + QStringLiteral("/report %1.pdf").arg(f), 4096 + f, time, time, QString(),
                                FsObject::typeFile, QStringLiteral("sum%1").arg(f), QStringLiteral("D%1").arg(d));
        }
    }
    return objects;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    const bool loadOnly = argc > 1 && qstrcmp(argv[1], "--load-only") == 0;
    const int folderArgument = loadOnly ? 2 : 1;
    const QString folder = argc > folderArgument ? QString::fromLocal8Bit(argv[folderArgument]) : sandbox.path();
    // The paths and logging rules are read from the environment during the setup below, so they
    // have to be set before the application object and ClientConfig exist.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + "/data"));
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorn"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvara-bench"));
    static ConfigManager tree;
    tree.load(QStringLiteral(":/config.json"));
    ClientConfig::create(&tree);
    const QString path = ClientConfig::instance()->databasePath();
    // SQLite creates a missing database file but not its folder. An older file is removed, so that
    // the run starts without rows whose ids would clash with the new ones.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);

    DravoDatabase database;
    if (!database.init()) {
        out << "cannot open " << path << Qt::endl;
        return 1;
    }
    // This is the connection DravoDatabase works on, not a second one, so the direct queries below
    // share its transactions.
    QSqlDatabase db = QSqlDatabase::database(DravoDatabase::connectionName);
    {
        QSqlQuery user(db);
        user.exec(QStringLiteral("insert into user (id, server_id, account_name) values (1, 'PROD', 'bench')"));
    }
    DravoSession::instance()->setUser(User(userId, "bench", "PROD", QDateTime()));
    MemoryKeyStore keys;
    SensitiveValueFilter filter(nullptr, &keys);
    filter.generateKey();
    filter.syncKey(userId);
    // Read after syncKey(), so it's the key in force. The hand-written rows are encrypted with it
    // and loaded through the DAO, and the move part decrypts paths the DAO stored, so both sides
    // have to use the same key.
    const QByteArray key = filter.getKey();

    out << "database: " << path << Qt::endl;
    const QList<FsObject> objects = objectTree();
    const SyncSetting setting(1);
    FileObjectDao dao(&database);

    // Store: one transaction per object, as the sync engine stores them.
    if (loadOnly) {
        database.beginWriteGroup();
    }
    const double storeTime = timeOf([&] {
        for (const FsObject &object : objects) {
            dao.store(object, object.parentId(), setting);
        }
    });
    if (loadOnly) {
        database.commitWriteGroup();
    }
    // sqlite3 stores into a database of its own with the same table definitions, since the rows
    // already exist in the first one. The schema is created outside the timed part.
    const QString cliDatabase = folder + "/cli.db3";
    QFile::remove(cliDatabase);
    QStringList script;
    for (const DatabaseSchema::Table &table : DatabaseSchema::tables()) {
        script << table.createStatement + ";";
    }
    writeScript(folder + "/schema.sql", script);
    sqliteCli(cliDatabase, folder + "/schema.sql");
    script.clear();
    for (const FsObject &object : objects) {
        const QPair<QString, QByteArray> protectedPath = SensitiveValueFilter::protectValueWithIv(object.path(), key);
        // Each statement gets its own BEGIN and COMMIT to match one transaction per object. An
        // arg() call fills the lowest markers left, so the calls have to stay in the order of %1
        // to %9.
        script << QStringLiteral("BEGIN; INSERT INTO fs_object (object_id, path, setting_id, checksum, local_mtime, "
                                 "remote_mtime, type, size, iv, parent_id)  VALUES (%1, %2, 1, %3, %4, %5, %6, %7, "
                                 "%8, %9); COMMIT;")
                      .arg(quoted(object.objectId()), quoted(protectedPath.first), quoted(object.checksum()))
                      .arg(object.localMtime().toMSecsSinceEpoch())
                      .arg(object.remoteMtime().isValid() ? object.remoteMtime().toMSecsSinceEpoch() : 0)
                      .arg(quoted(object.type()))
                      .arg(object.size())
                      .arg(quoted(QString::fromLatin1(protectedPath.second)), quoted(object.parentId()));
    }
    writeScript(folder + "/store.sql", script);
    if (!loadOnly) {
        report("store 100,000 objects", storeTime, sqliteCli(cliDatabase, folder + "/store.sql"));
    }

    // Load the whole state of the setting.
    int loaded = 0;
    double freeing = 0;
    const double loadTime = timeOfLoads(dao, setting, loaded, freeing);
    writeScript(folder + "/load.sql", {"SELECT object_id, path, size, local_mtime, remote_mtime, type, checksum, iv, "
                                       "parent_id FROM fs_object WHERE setting_id = 1;"});
    // sqlite3 reads the very file the DAO loaded from and gives the paths out still encrypted;
    // decrypting them and building the objects falls to the store's side of the ratio.
    report("load 100,000 objects", loadTime, bestOf([&] { return sqliteCli(path, folder + "/load.sql"); }));
    reportFreeing(freeing);
    // The hash has one entry per key, so both missing rows and repeated keys show here as a lower
    // count.
    if (loaded != objects.size()) {
        out << "loaded " << loaded << " of " << objects.size() << Qt::endl;
    }

    // Move the root folder, and with it every object, to a new prefix.
    if (!loadOnly) {
        // The copy is taken before dao.move() changes the rows, so both sides start from the same
        // state. QFile::copy() doesn't overwrite, hence the removal first.
        const QString moveCopy = folder + "/move.db3";
        QFile::remove(moveCopy);
        QFile::copy(path, moveCopy);
        const double moveTime = timeOf([&] { dao.move("R1", "R0", "Root", "Archive/Root", "TOP2", setting); });
        // The children are pointed to R1 before the recursive query, which starts at R1 and
        // follows parent_id; the other way round it would find the root alone.
        script = QStringList{
            "BEGIN;", "UPDATE fs_object SET object_id = 'R1' WHERE setting_id = 1 AND object_id = 'R0';",
            "UPDATE fs_object SET parent_id = 'R1' WHERE setting_id = 1 AND parent_id = 'R0';",
            "WITH RECURSIVE children(id) AS (    VALUES('R1') UNION ALL      SELECT object_id      FROM fs_object, "
            "children "
            "     WHERE fs_object.parent_id = children.id AND fs_object.setting_id = 1) SELECT object_id, path, iv, "
            "fs_object._rowid_ FROM fs_object JOIN children ON object_id = children.id WHERE setting_id = 1;"};
        {
            QSqlQuery rows(db);
            // Read after dao.move(), so the root row already has the id R1 that the script gives
            // it in the copy before these updates run; with R0 its update would match nothing.
            rows.exec("SELECT _rowid_, object_id, path, iv FROM fs_object WHERE setting_id = 1");
            while (rows.next()) {
                const QPair<QString, QByteArray> moved = SensitiveValueFilter::protectValueWithIv(
                    "Archive/" +
                        SensitiveValueFilter::releaseValue(rows.value(2).toString(), key, rows.value(3).toByteArray()),
                    key);
                script << QStringLiteral(
                              "UPDATE fs_object SET path = %1, iv = %2 WHERE setting_id = 1 AND object_id = %3 "
                              "AND _rowid_ = %4;")
                              .arg(quoted(moved.first), quoted(QString::fromLatin1(moved.second)),
                                   quoted(rows.value(1).toString()))
                              .arg(rows.value(0).toLongLong());
            }
        }
        script << "COMMIT;";
        writeScript(folder + "/move.sql", script);
        report("move a folder with 100,000 objects", moveTime, sqliteCli(moveCopy, folder + "/move.sql"));
    }

    // The same tree in a second setting, stored in one transaction, with every local and remote time
    // its own: the load can then reuse no converted time.
    {
        const SyncSetting distinctSetting(2);
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO fs_object (object_id, path, setting_id, checksum, local_mtime, remote_mtime, type, "
                       "size, iv, parent_id) VALUES (:id, :path, 2, :checksum, :local, :remote, :type, :size, :iv, "
                       ":parent)");
        for (int i = 0; i < objects.size(); ++i) {
            const FsObject &object = objects.at(i);
            const QPair<QString, QByteArray> protectedPath =
                SensitiveValueFilter::protectValueWithIv(object.path(), key);
            // Local times fall on even seconds from the base and remote ones on the odd second
            // after: row 0 gets +0 and +1000 ms, row 1 +2000 and +3000, so no two are equal.
            // Folders share a remote time of 0.
            const qint64 local = 1600000000000 + i * 2000LL;
            insert.bindValue(":id", object.objectId());
            insert.bindValue(":path", protectedPath.first);
            insert.bindValue(":checksum", object.checksum());
            insert.bindValue(":local", local);
            insert.bindValue(":remote", object.isFile() ? local + 1000 : 0);
            insert.bindValue(":type", object.type());
            insert.bindValue(":size", object.size());
            insert.bindValue(":iv", protectedPath.second);
            insert.bindValue(":parent", object.parentId());
            insert.exec();
        }
        db.commit();
        const double distinctTime = timeOfLoads(dao, distinctSetting, loaded, freeing);
        writeScript(folder + "/load-distinct.sql",
                    {"SELECT object_id, path, size, local_mtime, remote_mtime, type, checksum, iv, parent_id FROM "
                     "fs_object WHERE setting_id = 2;"});
        report("load 100,000 objects, all times distinct", distinctTime,
               bestOf([&] { return sqliteCli(path, folder + "/load-distinct.sql"); }));
        reportFreeing(freeing);
        if (loaded != objects.size()) {
            out << "loaded " << loaded << " of " << objects.size() << Qt::endl;
        }
    }

    // History: 100,000 steps of one run, the newest 1,000 listed.
    {
        QSqlQuery run(db);
        run.exec("INSERT INTO sync_history (start_time, state, user_id) VALUES (1, 3, 1)");
        // Taken straight after the insert, as later inserts change it; it ties the step rows to
        // this run.
        const qint64 runId = run.lastInsertId().toLongLong();
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO sync_history_object (sync_history_id, local_dir, remote_dir, type, state, action, "
                       "timestamp, iv) VALUES (:run, :local, :remote, 'f', 2, :action, :timestamp, :iv)");
        for (int i = 0; i < historyRows; ++i) {
            const QPair<QString, QByteArray> local =
                SensitiveValueFilter::protectValueWithIv(QStringLiteral("/home/bench/Team/file %1.txt").arg(i), key);
            insert.bindValue(":run", runId);
            insert.bindValue(":local", local.first);
            // A row has a single iv column, so the remote path is encrypted with the iv of the
            // local one. protectValueWithIv() returns that iv as Base64Url text, which is decoded
            // for protectValue().
            insert.bindValue(":remote", SensitiveValueFilter::protectValue(
                                            QStringLiteral("Team: /file %1.txt").arg(i), key,
                                            QByteArray::fromBase64(local.second, QByteArray::Base64UrlEncoding)));
            // Gives the actions 3 to 22, which all meet the query's conditions action >= 3 and
            // action != 41, so no row is filtered out.
            insert.bindValue(":action", 3 + i % 20);
            insert.bindValue(":timestamp", 1700000000000 + i * 1000LL);
            insert.bindValue(":iv", local.second);
            insert.exec();
        }
        db.commit();
    }
    SyncHistoryDao history(&database);
    int listed = 0;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(1700000000000);
    // The steps are one second apart: the last is at from + 99,999 s, and to is from + 100,000 s,
    // so the range takes in all of them and the limit picks rows 99,000 to 99,999.
    const QDateTime to = from.addSecs(historyRows);
    const double historyTime =
        bestOf([&] { return timeOf([&] { listed = history.load(from, to, {}, {}, historyLimit).size(); }); });
    // The 1000 in LIMIT and the user_id 1 are written out, so they have to be changed along with
    // historyLimit and userId, or the two sides list different rows.
    writeScript(folder + "/history.sql",
                {QStringLiteral("SELECT sho.id, sho.sync_history_id, sho.local_dir, sho.remote_dir, sho.type, "
                                "sho.state, sho.action, sho.timestamp, sho.iv FROM sync_history_object as sho JOIN "
                                "sync_history as sh ON sh.id = sho.sync_history_id WHERE sh.user_id = 1 AND "
                                "sho.timestamp <= %1 AND sho.timestamp >= %2 AND action >= 3 AND action != 41  ORDER "
                                "BY sho.timestamp DESC LIMIT 1000;")
                     .arg(to.toMSecsSinceEpoch())
                     .arg(from.toMSecsSinceEpoch())});
    report("load 1,000 of 100,000 history rows", historyTime,
           bestOf([&] { return sqliteCli(path, folder + "/history.sql"); }));
    if (listed != historyLimit) {
        out << "listed " << listed << " history rows" << Qt::endl;
    }
    return 0;
}
