#include "FileObjectDao.h"

#include "CryptographyFailure.h"
#include "DatabaseConnection.h"
#include "DravoDatabase.h"
#include "DravoSession.h"
#include "StoredRows.h"
#include "StoredTimeCache.h"
#include "StringUtil.h"
#include "SyncSetting.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

const QString insertObject = QStringLiteral(
    "INSERT INTO fs_object (object_id, path, setting_id, checksum, local_mtime, remote_mtime, type, size, iv, "
    "parent_id)  VALUES (:object_id, :path, :setting_id, :checksum, :local_mtime, :remote_mtime, :type, :size, :iv, "
    ":parent_id)");
const QString deleteObject = QStringLiteral("DELETE FROM fs_object WHERE setting_id = :setting_id AND path = :path");
const QString deleteObjectRow =
    QStringLiteral("DELETE FROM fs_object WHERE _rowid_ = :rowid AND setting_id = :setting_id AND path = :path");
const QString selectObjects =
    QStringLiteral("SELECT object_id, path, size, local_mtime, remote_mtime, type, checksum, iv, parent_id FROM "
                   "fs_object WHERE setting_id = :settingsId");
const QString selectObject = QStringLiteral(
    "SELECT object_id, path, size, local_mtime, remote_mtime, type, checksum, iv, parent_id FROM fs_object WHERE "
    "setting_id = :settingsId AND path = :path");
const QString selectObjectRow = QStringLiteral(
    "SELECT object_id, path, size, local_mtime, remote_mtime, type, checksum, iv, parent_id FROM fs_object WHERE "
    "_rowid_ = :rowid AND setting_id = :settingsId AND path = :path");
const QString renameObjectId =
    QStringLiteral("UPDATE fs_object SET object_id = :new_id WHERE setting_id = :setting_id AND object_id = :old_id");
const QString repointChildren =
    QStringLiteral("UPDATE fs_object SET parent_id = :new_id WHERE setting_id = :setting_id AND parent_id = :old_id");
// The row id rides along so each row of the subtree is rewritten without a table scan. The parent ids come
// from the service; UNION visits each id once, so a cycle among them ends the recursion instead of looping.
const QString selectSubtree = QStringLiteral(
    "WITH RECURSIVE children(id) AS (    VALUES(:object_id) UNION      SELECT object_id      FROM fs_object, "
    "children      WHERE fs_object.parent_id = children.id AND fs_object.setting_id = :setting_id_1) SELECT "
    "object_id, path, iv, fs_object._rowid_ FROM fs_object JOIN children ON object_id = children.id WHERE setting_id "
    "= :setting_id_2");
const QString updateMovedObject = QStringLiteral(
    "UPDATE fs_object SET path = :pathTo, iv = :newIv, parent_id  = :parentId WHERE setting_id = :setting_id AND "
    "object_id = :object_id AND _rowid_ = :rowid");
const QString updateObjectBelow = QStringLiteral(
    "UPDATE fs_object SET path = :pathTo, iv = :newIv WHERE setting_id = :setting_id AND object_id = :object_id AND "
    "_rowid_ = :rowid");

// One row of the moved subtree, read in full before any row is rewritten.
struct SubtreeRow
{
    QString objectId;
    QString storedPath;
    QByteArray iv;
    QVariant rowId;
};

qint64 msecs(const QDateTime &time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

// The stored instant in UTC: the sync engine compares times as instants, and comparing a local time
// asks the C library for the zone again (a look at the zone file) every time, three times per file
// of a run. Stamps stored as text still go through the database's conversion.
QDateTime timeOf(const StoredRows &row, int column, StoredTimeCache &times)
{
    if (row.holdsInteger(column)) {
        const qint64 msecs = row.integer(column);
        return msecs > 0 ? QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC) : QDateTime();
    }
    const QDateTime stored = times.dateTime(row.value(column));
    return stored.isValid() ? stored.toUTC() : stored;
}

// The two type texts are shared instead of being copied for every row.
QString typeOf(const StoredRows &row)
{
    QString type = row.text(5);
    if (type == FsObject::typeFile) {
        return FsObject::typeFile;
    }
    return type == FsObject::typeDir ? FsObject::typeDir : type;
}

FsObject objectFromRow(const StoredRows &row, const QString &path, StoredTimeCache &times)
{
    return FsObject(row.text(0), path, row.integer(2), timeOf(row, 3, times), timeOf(row, 4, times), QString(),
                    typeOf(row), row.text(6), row.text(8));
}

// The rows of a load as read, to be made into objects on a few threads: the columns of the common
// row (texts in ASCII or NULL, times as integers) copied into one buffer; any other row made into an
// object without its path at once, as a single thread would.
class ReadRows
{
public:
    // Copies the statement's present row.
    void take(const StoredRows &row, StoredTimeCache &times)
    {
        Row copied;
        copied.size = row.integer(2);
        const char *data[copiedColumns] = {};
        int sizes[copiedColumns] = {};
        bool plain = row.holdsInteger(3) && row.holdsInteger(4);
        qsizetype total = 0;
        for (int i = 0; plain && i < copiedColumns; ++i) {
            const int column = columnOf[i];
            plain = column == 7 ? row.plainBytes(column, data[i], sizes[i]) : row.plainText(column, data[i], sizes[i]);
            total += sizes[i];
        }
        if (plain && total <= chunkSize) {
            if (m_chunks.empty() || m_chunks.back().size() + total > chunkSize) {
                m_chunks.emplace_back();
                m_chunks.back().reserve(chunkSize);
            }
            QByteArray &chunk = m_chunks.back();
            copied.chunk = qsizetype(m_chunks.size()) - 1;
            for (int i = 0; i < copiedColumns; ++i) {
                copied.start[i] = int(chunk.size());
                copied.length[i] = data[i] ? sizes[i] : -1;
                chunk.append(data[i], sizes[i]);
            }
            copied.local = row.integer(3);
            copied.remote = row.integer(4);
        } else {
            copied.other = qsizetype(m_others.size());
            m_others.push_back({objectFromRow(row, QString(), times), row.textUtf8(1), row.bytes(7)});
        }
        m_rows.push_back(copied);
    }

    std::size_t size() const { return m_rows.size(); }

    // The parent id of the rows made last, kept so that siblings, read one after another, share one
    // text: each text the objects do not share is allocated here and freed with them.
    struct LastParent
    {
        QByteArray bytes;
        QString text;
        bool null = true;
    };

    // Row i with its path released; false when the path cannot be released.
    bool make(std::size_t i, ValueReleaser &releaser, LastParent &lastParent, FsObject &object) const
    {
        const Row &row = m_rows[i];
        if (row.other >= 0) {
            const Other &other = m_others[std::size_t(row.other)];
            const FsObject &shell = other.shell;
            object = FsObject(shell.objectId(), releaser.release(other.protectedPath, other.iv), shell.size(),
                              shell.localMtime(), shell.remoteMtime(), QString(), shell.type(), shell.checksum(),
                              shell.parentId());
            return true;
        }
        const QString path = releaser.release(bytes(row, 1), bytes(row, 4));
        object = FsObject(text(row, 0), path, row.size, time(row.local), time(row.remote), QString(), type(row),
                          text(row, 3), parentId(row, lastParent));
        return true;
    }

private:
    // object_id, path, type, checksum, iv and parent_id.
    static constexpr int copiedColumns = 6;
    static constexpr int columnOf[copiedColumns] = {0, 1, 5, 6, 7, 8};
    // The copied columns go into buffers of this size, which never move.
    static constexpr qsizetype chunkSize = 1024 * 1024;
    struct Row
    {
        qsizetype chunk = 0;
        int start[copiedColumns] = {};
        // -1 for NULL.
        int length[copiedColumns] = {};
        qint64 size = 0;
        qint64 local = 0;
        qint64 remote = 0;
        qsizetype other = -1;
    };
    struct Other
    {
        FsObject shell;
        QByteArray protectedPath;
        QByteArray iv;
    };

    QString text(const Row &row, int i) const
    {
        return row.length[i] < 0 ? QString() : QString::fromLatin1(columnData(row, i), row.length[i]);
    }
    // The two type texts are shared instead of being copied for every row.
    QString type(const Row &row) const
    {
        if (row.length[2] >= 0) {
            const QLatin1String stored(columnData(row, 2), row.length[2]);
            if (stored == FsObject::typeFile) {
                return FsObject::typeFile;
            }
            if (stored == FsObject::typeDir) {
                return FsObject::typeDir;
            }
        }
        return text(row, 2);
    }
    QString parentId(const Row &row, LastParent &last) const
    {
        const bool null = row.length[5] < 0;
        const QByteArrayView stored = null ? QByteArrayView() : QByteArrayView(columnData(row, 5), row.length[5]);
        if (null != last.null || stored != last.bytes) {
            last.null = null;
            last.bytes = stored.toByteArray();
            last.text = text(row, 5);
        }
        return last.text;
    }
    QByteArray bytes(const Row &row, int i) const
    {
        return row.length[i] < 0 ? QByteArray() : QByteArray(columnData(row, i), row.length[i]);
    }
    const char *columnData(const Row &row, int i) const
    {
        return m_chunks[std::size_t(row.chunk)].constData() + row.start[i];
    }
    static QDateTime time(qint64 msecs)
    {
        return msecs > 0 ? QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC) : QDateTime();
    }

    std::vector<QByteArray> m_chunks;
    // Deques: a growing vector would copy every row read so far, again and again.
    std::deque<Row> m_rows;
    std::deque<Other> m_others;
};

// Threads for releasing the paths of a load: one for a small load, else one per core this process
// may run on, up to four.
std::size_t releaseWorkers(std::size_t rows)
{
    constexpr std::size_t rowsPerWorker = 8192;
    if (rows < 2 * rowsPerWorker) {
        return 1;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::clamp<std::size_t>(std::min<std::size_t>(std::size_t(cores), rows / rowsPerWorker), 1, 4);
}

// The objects of a load, made of its rows in batches. The calling thread reads the rows; helper
// threads release the paths of each batch as soon as it is read; one more thread hands the objects on
// in row order, as their batches are done. Where about how many rows there are is known, the handing
// on starts once half of them are read, with the table sized for them, so that filing the objects away
// goes on while later rows are still read; otherwise, or when the reading ends before, it starts once
// the reading is done, with the count. (Sized for far more objects than it gets, a table would spread
// them thinly over much memory; for twice as many it stays as small as an unsized one.) A small load is
// all done on the calling thread.
class BatchedLoad
{
public:
    using Expect = std::function<void(std::size_t)>;
    using Take = std::function<void(FsObject &, bool released)>;

    // helpers: threads beside the calling one that release paths; none for a small load, which is done
    // on the calling thread alone. expected: the rows expected, or 0 when that is not known. expect is
    // told once how many objects are coming (the expected rows, or those read), before the first take.
    BatchedLoad(const QByteArray &key, std::size_t helpers, std::size_t expected, Expect expect, Take take)
        : m_key(key), m_expect(std::move(expect)), m_take(std::move(take)), m_threaded(helpers > 0),
          m_expected(expected), m_reading(std::make_unique<Batch>())
    {
        if (!m_threaded) {
            return;
        }
        for (std::size_t i = 0; i < helpers; ++i) {
            m_helpers.emplace_back([this] { releaseBatches(); });
        }
        m_handingOn = std::thread([this] { handOn(); });
    }

    ~BatchedLoad() { endThreads(); }

    BatchedLoad(const BatchedLoad &) = delete;
    BatchedLoad &operator=(const BatchedLoad &) = delete;

    std::size_t rowCount() const { return m_rowCount; }

    // Copies the statement's present row.
    void add(const StoredRows &row, StoredTimeCache &times)
    {
        m_reading->rows.take(row, times);
        ++m_rowCount;
        if (m_threaded && m_reading->rows.size() == batchRows) {
            publish();
        }
    }

    // Ends the reading; returns once every object has been handed on.
    void finish()
    {
        if (!m_threaded) {
            m_expect(m_rowCount);
            ValueReleaser releaser(m_key);
            release(*m_reading, releaser);
            handOnObjects(*m_reading);
            return;
        }
        if (m_reading->rows.size() > 0) {
            publish();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_readingDone = true;
        }
        m_changed.notify_all();
        // The reading thread helps with what is left.
        releaseBatches();
        endThreads();
    }

private:
    static constexpr std::size_t batchRows = 4096;

    struct Batch
    {
        ReadRows rows;
        std::vector<FsObject> objects;
        std::vector<char> released;
        bool done = false;
    };

    void publish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_publishedRows += m_reading->rows.size();
            m_batches.push_back(std::move(m_reading));
        }
        m_changed.notify_all();
        m_reading = std::make_unique<Batch>();
    }

    void release(Batch &batch, ValueReleaser &releaser) const
    {
        const std::size_t rows = batch.rows.size();
        batch.objects.resize(rows);
        batch.released.assign(rows, 0);
        ReadRows::LastParent lastParent;
        for (std::size_t i = 0; i < rows; ++i) {
            try {
                batch.released[i] = batch.rows.make(i, releaser, lastParent, batch.objects[i]) ? 1 : 0;
            } catch (const CryptographyFailure &) {
            }
        }
    }

    void handOnObjects(Batch &batch) const
    {
        for (std::size_t i = 0; i < batch.objects.size(); ++i) {
            m_take(batch.objects[i], batch.released[i] != 0);
        }
    }

    // Releases batches as they are read, until the reading is done and none is left.
    void releaseBatches()
    {
        ValueReleaser releaser(m_key);
        for (;;) {
            Batch *batch = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_nextToRelease < m_batches.size() || m_readingDone; });
                if (m_nextToRelease >= m_batches.size()) {
                    return;
                }
                batch = m_batches[m_nextToRelease++].get();
            }
            release(*batch, releaser);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                batch->done = true;
            }
            m_changed.notify_all();
        }
    }

    // Hands the objects on in row order, each batch once it is done, and frees it.
    void handOn()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock,
                           [this] { return m_readingDone || (m_expected > 0 && m_publishedRows >= m_expected / 2); });
            const std::size_t coming = m_readingDone ? m_publishedRows : m_expected;
            lock.unlock();
            m_expect(coming);
        }
        for (std::size_t next = 0;; ++next) {
            Batch *batch = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return (next < m_batches.size() && m_batches[next]->done) ||
                           (m_readingDone && next >= m_batches.size());
                });
                if (next >= m_batches.size()) {
                    return;
                }
                batch = m_batches[next].get();
            }
            handOnObjects(*batch);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_batches[next].reset();
        }
    }

    void endThreads()
    {
        if (!m_threaded) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_readingDone = true;
        }
        m_changed.notify_all();
        for (std::thread &helper : m_helpers) {
            if (helper.joinable()) {
                helper.join();
            }
        }
        if (m_handingOn.joinable()) {
            m_handingOn.join();
        }
    }

    const QByteArray m_key;
    const Expect m_expect;
    const Take m_take;
    const bool m_threaded;
    const std::size_t m_expected;
    // The batch being read, and the rows read; the reading thread's alone.
    std::unique_ptr<Batch> m_reading;
    std::size_t m_rowCount = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The batches read, in order; each is freed once handed on. Guarded by m_mutex, as are the three
    // below and each batch's done.
    std::deque<std::unique_ptr<Batch>> m_batches;
    std::size_t m_publishedRows = 0;
    std::size_t m_nextToRelease = 0;
    bool m_readingDone = false;
    std::vector<std::thread> m_helpers;
    std::thread m_handingOn;
};

// About how many rows a load may read at most, to choose its threads by: the span of the table's row
// ids, found without reading a row. 0 when unknown.
std::size_t rowIdSpan(DravoDatabase *database, QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.prepare(
            QStringLiteral("SELECT (SELECT max(_rowid_) FROM fs_object) - (SELECT min(_rowid_) FROM fs_object) + 1")) ||
        !database->exec(query) || !query.next()) {
        return 0;
    }
    return std::size_t(std::max<qint64>(0, query.value(0).toLongLong()));
}

void wipe(QByteArray &bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

FileObjectDao::FileObjectDao(DravoDatabase *database, QObject *parent)
    : IFileObjectDao(parent), m_database(database), m_filter(this)
{
}

void FileObjectDao::store(const FsObject &object, const QString &parentId, const SyncSetting &setting)
{
    if (!object.hasPath()) {
        qCritical("FileObjectDao::store - Not storing invalid FsObject (object id: %s, settings id: %s)",
                  qUtf8Printable(object.objectId()), qUtf8Printable(QString::number(setting.id())));
        return;
    }
    const QDateTime localMtime = object.localMtime().isValid() ? object.localMtime() : QDateTime::currentDateTime();
    if (object.isFile() && !object.remoteMtime().isValid()) {
        qCritical("FileObjectDao::store - Not storing FsObject with invalid remoteMtime (object id: %s, settings id: "
                  "%s)",
                  qUtf8Printable(object.objectId()), qUtf8Printable(QString::number(setting.id())));
        qDebug("FileObjectDao::store - object path: %s", qUtf8Printable(object.path()));
        return;
    }
    QPair<QString, QByteArray> protectedPath;
    try {
        protectedPath = m_filter.protect(object.path());
    } catch (const CryptographyFailure &) {
        qCritical("FileObjectDao::store: Failed to store an FsObject because of cryptography failure");
        return;
    }
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileObjectDao::store", db)) {
        return;
    }
    if (!m_database->transaction(db)) {
        qWarning("FileObjectDao::store: failed to begin");
    }
    QSqlQuery query(db);
    if (!query.prepare(insertObject)) {
        qWarning("FileObjectDao::store: failed to prepare");
    }
    query.bindValue(QStringLiteral(":setting_id"), setting.id());
    query.bindValue(QStringLiteral(":object_id"), object.objectId());
    query.bindValue(QStringLiteral(":path"), protectedPath.first);
    query.bindValue(QStringLiteral(":checksum"), object.checksum());
    query.bindValue(QStringLiteral(":type"), object.type());
    query.bindValue(QStringLiteral(":size"), object.size());
    query.bindValue(QStringLiteral(":local_mtime"), msecs(localMtime));
    query.bindValue(QStringLiteral(":remote_mtime"), msecs(object.remoteMtime()));
    query.bindValue(QStringLiteral(":iv"), protectedPath.second);
    query.bindValue(QStringLiteral(":parent_id"), parentId);
    if (!m_database->exec(query)) {
        qCritical("FileObjectDao::store: exec failed");
    }
    const qint64 rowId = query.lastInsertId().toLongLong();
    if (m_pathRows.isKeptFor(setting.id())) {
        m_pathRows.add(protectedPath.first, rowId);
    }
    if (m_lastFoundPath == object.path()) {
        forgetLastFound();
    }
    if (!m_database->commitOrRollback(db)) {
        qCritical("FileObjectDao::store: commit failed");
        return;
    }
    qDebug("FileObjectDao::store: insert into fs_object: oid:%lld syncsettings[s%d] path:'%s'",
           static_cast<long long>(rowId), setting.id(), qUtf8Printable(StringUtil::escapeNonPrintable(object.path())));
}

void FileObjectDao::remove(const QString &path, const SyncSetting &setting)
{
    QString protectedPath;
    try {
        protectedPath = m_filter.protectForLookup(path);
    } catch (const CryptographyFailure &) {
        qCritical("FileObjectDao::remove: Failed to remove object because of cryptography failure");
        return;
    }
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileObjectDao::remove", db)) {
        return;
    }
    if (m_lastFoundPath == path) {
        forgetLastFound();
    }
    QList<qint64> rows;
    const bool byRow = keptRowsAt(db, setting, protectedPath, rows);
    if (byRow && rows.isEmpty()) {
        // No row at the path: nothing to delete.
        return;
    }
    if (!m_database->transaction(db)) {
        qWarning("FileObjectDao::remove: failed to start transaction");
    }
    QSqlQuery query(db);
    if (!query.prepare(byRow ? deleteObjectRow : deleteObject)) {
        qWarning("FileObjectDao::remove: failed to prepare");
    }
    // One pass over the table without the kept rows, one delete per row with them.
    const qsizetype passes = byRow ? rows.size() : 1;
    for (qsizetype i = 0; i < passes; ++i) {
        if (byRow) {
            query.bindValue(QStringLiteral(":rowid"), rows.at(i));
        }
        query.bindValue(QStringLiteral(":setting_id"), setting.id());
        query.bindValue(QStringLiteral(":path"), protectedPath);
        if (!m_database->exec(query)) {
            qCritical("FileObjectDao::remove: exec failed");
        }
    }
    if (!m_database->commitOrRollback(db)) {
        qCritical("FileObjectDao::remove: commit failed");
    }
}

void FileObjectDao::keepPathRows(const SyncSetting &setting)
{
    forgetLastFound();
    m_pathRows.keepFor(setting.id());
}

void FileObjectDao::forgetPathRows(const SyncSetting &setting)
{
    forgetLastFound();
    m_pathRows.forget(setting.id());
}

bool FileObjectDao::keptRowsAt(QSqlDatabase &db, const SyncSetting &setting, const QString &protectedPath,
                               QList<qint64> &rowsAtPath)
{
    if (!m_pathRows.isKeptFor(setting.id()) || !m_pathRows.ensureRead(db)) {
        return false;
    }
    rowsAtPath = m_pathRows.rowsOf(protectedPath);
    return true;
}

QHash<QString, FsObject> FileObjectDao::load(const SyncSetting &setting)
{
    return load(setting, nullptr);
}

QHash<QString, FsObject> FileObjectDao::load(const SyncSetting &setting, bool *ok)
{
    QHash<QString, FsObject> objects;
    const bool read = loadRows(
        setting,
        // Sized once: growing the table moves every object.
        [&objects](std::size_t rows) { objects.reserve(qsizetype(rows)); },
        [&objects](FsObject &&object) {
            const QString key = object.path();
            objects.emplace(key, std::move(object));
        });
    if (ok) {
        *ok = read;
    }
    return objects;
}

QMap<QString, FsObject> FileObjectDao::loadInPathOrder(const SyncSetting &setting, bool *ok)
{
    QMap<QString, FsObject> objects;
    // A deque, as a growing vector would move every object loaded so far, again and again.
    std::deque<FsObject> loaded;
    const bool read = loadRows(
        setting, [](std::size_t) {}, [&loaded](FsObject &&object) { loaded.push_back(std::move(object)); });
    if (ok) {
        *ok = read;
    }
    // Sorted first, so each object goes in at the end of the map without a search. Stable: of rows
    // with one path the last one read stays, as in load.
    std::vector<FsObject *> ordered;
    ordered.reserve(loaded.size());
    for (FsObject &object : loaded) {
        ordered.push_back(&object);
    }
    const auto earlier = [](const FsObject *a, const FsObject *b) { return a->path() < b->path(); };
    // Rows are often stored in path order already.
    if (!std::is_sorted(ordered.cbegin(), ordered.cend(), earlier)) {
        std::stable_sort(ordered.begin(), ordered.end(), earlier);
    }
    for (FsObject *object : ordered) {
        const QString key = object->path();
        objects.insert(objects.cend(), key, std::move(*object));
    }
    return objects;
}

bool FileObjectDao::loadRows(const SyncSetting &setting, const std::function<void(std::size_t)> &expect,
                             const std::function<void(FsObject &&)> &take)
{
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileObjectDao::load", db)) {
        return false;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(selectObjects)) {
        qWarning("FileObjectDao::load: failed to prepare");
    }
    query.bindValue(QStringLiteral(":settingsId"), setting.id());
    const std::size_t expected = m_loadedRows.value(setting.id(), 0);
    const std::size_t workers = releaseWorkers(expected > 0 ? expected : rowIdSpan(m_database, db));
    if (!m_database->exec(query)) {
        qWarning("FileObjectDao::load: load failed, returning empty");
        return false;
    }
    // The rows are read here; the objects are made of them, their paths released, on a few threads,
    // and handed on in the order of the rows. How many rows the last load of the setting read tells
    // how large this one will be, about.
    const auto takeReadable = [&](FsObject &object, bool released) {
        if (!released) {
            qCritical("FileObjectDao::load: Failed to load an FsObject because of cryptography failure");
            return;
        }
        if (object.localMtime().isNull()) {
            object.setLocalMtime(QDateTime::currentDateTime());
        }
        if (object.isFile() && object.remoteMtime().isNull()) {
            qCritical("FileObjectDao::load - invalid remote mtime after creating FsObject - skipping! (object id: %s, "
                      "settings id: %s)",
                      qUtf8Printable(object.objectId()), qUtf8Printable(QString::number(setting.id())));
            qDebug("FileObjectDao::load - object path: %s", qUtf8Printable(object.path()));
            return;
        }
        take(std::move(object));
    };
    BatchedLoad load(m_filter.getKey(), workers - 1, expected + expected / 16, expect, takeReadable);
    StoredTimeCache times;
    StoredRows row(query);
    while (row.next()) {
        load.add(row, times);
    }
    load.finish();
    m_loadedRows.insert(setting.id(), load.rowCount());
    return true;
}

FsObject FileObjectDao::loadObject(const QString &path, const SyncSetting &setting)
{
    if (m_hasLastFound && m_lastFoundSetting == setting.id() && m_lastFoundPath == path &&
        m_pathRows.isKeptFor(setting.id())) {
        return m_lastFound;
    }
    QString protectedPath;
    try {
        protectedPath = m_filter.protectForLookup(path);
    } catch (const CryptographyFailure &) {
        qCritical("FileObjectDao::loadObject: Failed to load object because of cryptography failure");
        return FsObject();
    }
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileObjectDao::loadObject", db)) {
        return FsObject();
    }
    QList<qint64> rows;
    const bool byRow = keptRowsAt(db, setting, protectedPath, rows);
    QSqlQuery query(db);
    if (!query.prepare(byRow ? selectObjectRow : selectObject)) {
        qWarning("FileObjectDao::loadObject: failed to prepare");
    }
    // The first row of the path in the table's order, as a scan of the table finds it.
    FsObject found;
    const qsizetype tries = byRow ? rows.size() : 1;
    for (qsizetype i = 0; i < tries && !found.hasPath(); ++i) {
        if (byRow) {
            query.bindValue(QStringLiteral(":rowid"), rows.at(i));
        }
        query.bindValue(QStringLiteral(":settingsId"), setting.id());
        query.bindValue(QStringLiteral(":path"), protectedPath);
        if (!m_database->exec(query)) {
            qCritical("FileObjectDao::loadObject: failed to exec");
            return FsObject();
        }
        StoredRows row(query);
        if (row.next()) {
            StoredTimeCache times;
            found = objectFromRow(row, path, times);
        }
    }
    if (byRow) {
        m_hasLastFound = true;
        m_lastFoundSetting = setting.id();
        m_lastFoundPath = path;
        m_lastFound = found;
    }
    return found;
}

void FileObjectDao::rollbackMove(QSqlDatabase &db)
{
    if (!m_database->rollback(db)) {
        qCritical("FileObjectDao::move: rollback failed");
    }
}

void FileObjectDao::move(const QString &newObjectId, const QString &oldObjectId, const QString &oldPath,
                         const QString &newPath, const QString &newParentId, const SyncSetting &setting)
{
    qDebug("FileObjectDao::move ssid: %d old objectId:%s new objectId:%s old path:%s new path: %s", setting.id(),
           qUtf8Printable(oldObjectId), qUtf8Printable(newObjectId),
           qUtf8Printable(StringUtil::escapeNonPrintable(oldPath)),
           qUtf8Printable(StringUtil::escapeNonPrintable(newPath)));
    if (newPath.isEmpty()) {
        return;
    }
    // The subtree's rows get new paths: the kept rows are read anew at the next lookup.
    m_pathRows.invalidate(setting.id());
    forgetLastFound();
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileObjectDao::move", db)) {
        return;
    }
    if (!m_database->transaction(db)) {
        qWarning("FileObjectDao::move: begin failed");
    }

    if (!oldObjectId.isEmpty() && oldObjectId != newObjectId) {
        QSqlQuery rename(db);
        if (!rename.prepare(renameObjectId)) {
            qWarning("FileObjectDao::move: update1 prepare failed");
        }
        rename.bindValue(QStringLiteral(":new_id"), newObjectId);
        rename.bindValue(QStringLiteral(":setting_id"), setting.id());
        rename.bindValue(QStringLiteral(":old_id"), oldObjectId);
        if (!m_database->exec(rename)) {
            qCritical("FileObjectDao::move: Exec update1 failed");
        }
        QSqlQuery children(db);
        if (!children.prepare(repointChildren)) {
            qWarning("FileObjectDao::move: update2 prepare failed");
        }
        children.bindValue(QStringLiteral(":new_id"), newObjectId);
        children.bindValue(QStringLiteral(":setting_id"), setting.id());
        children.bindValue(QStringLiteral(":old_id"), oldObjectId);
        if (!m_database->exec(children)) {
            qCritical("FileObjectDao::move: Exec update2 failed");
        }
    }

    QSqlQuery subtree(db);
    subtree.setForwardOnly(true);
    if (!subtree.prepare(selectSubtree)) {
        qWarning("FileObjectDao::move: initial prepare failed");
    }
    subtree.bindValue(QStringLiteral(":object_id"), newObjectId);
    subtree.bindValue(QStringLiteral(":setting_id_1"), setting.id());
    subtree.bindValue(QStringLiteral(":setting_id_2"), setting.id());
    if (!m_database->exec(subtree)) {
        // Half a move would leave children under the old prefix: undo the id updates too.
        qWarning("FileObjectDao::move: initial query failed");
        rollbackMove(db);
        return;
    }

    QByteArray key;
    try {
        key = m_filter.getKey_migration(static_cast<int>(DravoSession::instance()->userId()));
        if (key.isEmpty()) {
            throw CryptographyFailure("no key");
        }
    } catch (const CryptographyFailure &) {
        qCritical("FileObjectDao::move: Failed to move object because of cryptography failure (outside loop)");
        subtree.finish();
        rollbackMove(db);
        return;
    }

    QSqlQuery movedObject(db);
    if (!movedObject.prepare(updateMovedObject)) {
        qWarning("FileObjectDao::move: prepare failed, query: %s", qUtf8Printable(updateMovedObject));
    }
    QSqlQuery objectBelow(db);
    if (!objectBelow.prepare(updateObjectBelow)) {
        qWarning("FileObjectDao::move: prepare failed, query: %s", qUtf8Printable(updateObjectBelow));
    }
    QList<SubtreeRow> rows;
    while (subtree.next()) {
        rows.append({subtree.value(0).toString(), subtree.value(1).toString(), subtree.value(2).toByteArray(),
                     subtree.value(3)});
    }
    subtree.finish();
    for (const SubtreeRow &row : qAsConst(rows)) {
        if (row.objectId == newParentId) {
            // The object would become its own ancestor: the tree would turn into a cycle.
            qCritical("FileObjectDao::move: the new parent %s lies inside the moved subtree, nothing moved",
                      qUtf8Printable(newParentId));
            wipe(key);
            rollbackMove(db);
            return;
        }
    }
    try {
        for (const SubtreeRow &row : qAsConst(rows)) {
            const QString &objectId = row.objectId;
            const QString released = SensitiveValueFilter::releaseValue(row.storedPath, key, row.iv);
            const QString pathTo = newPath + released.mid(oldPath.size());
            const QPair<QString, QByteArray> protectedPath = SensitiveValueFilter::protectValueWithIv(pathTo, key);
            QSqlQuery &update = objectId == newObjectId ? movedObject : objectBelow;
            if (&update == &movedObject) {
                update.bindValue(QStringLiteral(":parentId"), newParentId);
            }
            update.bindValue(QStringLiteral(":setting_id"), setting.id());
            update.bindValue(QStringLiteral(":object_id"), objectId);
            update.bindValue(QStringLiteral(":rowid"), row.rowId);
            update.bindValue(QStringLiteral(":pathTo"), protectedPath.first);
            update.bindValue(QStringLiteral(":newIv"), protectedPath.second);
            if (!m_database->exec(update)) {
                qCritical("FileObjectDao::move: Exec update failed");
                qDebug("FileObjectDao::move: %s, %d, %s", qUtf8Printable(update.lastQuery()), setting.id(),
                       qUtf8Printable(objectId));
            }
        }
    } catch (const CryptographyFailure &) {
        qCritical("FileObjectDao::move: Failed to move an FsObject because of cryptography failure (inside loop)");
        wipe(key);
        rollbackMove(db);
        return;
    }
    wipe(key);
    if (!m_database->commitOrRollback(db)) {
        qCritical("FileObjectDao::move: commit failed");
    }
}

void FileObjectDao::updateParentId(const QString &newObjectId, const QString &oldObjectId, const SyncSetting &setting)
{
    qDebug("FileObjectDao::updateParentId ssid: %d old objectId:%s new objectId:%s", setting.id(),
           qUtf8Printable(oldObjectId), qUtf8Printable(newObjectId));
    forgetLastFound();
    QSqlDatabase db;
    if (!DatabaseConnection::take("FileObjectDao::updateParentId", db)) {
        return;
    }
    if (!m_database->transaction(db)) {
        qWarning("FileObjectDao::updateParentId: begin failed");
    }
    QSqlQuery query(db);
    if (!query.prepare(repointChildren)) {
        qWarning("FileObjectDao::updateParentId: update2 prepare failed");
    }
    query.bindValue(QStringLiteral(":new_id"), newObjectId);
    query.bindValue(QStringLiteral(":setting_id"), setting.id());
    query.bindValue(QStringLiteral(":old_id"), oldObjectId);
    if (!m_database->exec(query)) {
        qCritical("FileObjectDao::updateParentId: Exec update2 failed");
    }
    if (!m_database->commitOrRollback(db)) {
        qCritical("FileObjectDao::updateParentId: commit failed");
    }
}
