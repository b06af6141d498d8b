// Rows read back from the database, which anything with the user's rights may have changed: values of
// every SQLite type (text that is not UTF-8, NUL bytes, blobs, numbers at the ends of their range, NULL)
// read through StoredRows must give exactly what Qt's own reading of the same query gives; and the file
// object store, given good rows the input then damages column by column, loads what it can without
// crashing and hands on no object that lies outside its sync folder.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QTemporaryDir>

#include "FileObjectDao.h"
#include "FuzzSupport.h"
#include "StoreTestSupport.h"
#include "StoredRows.h"
#include "SyncSetting.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

constexpr int columns = 4;

// One SQL literal of the type the input chooses.
QByteArray literal(FuzzSupport::InputReader &input)
{
    switch (input.byte() % 6) {
    case 0:
        return "NULL";
    case 1: {
        qint64 value = 0;
        const QByteArray bytes = input.bytes(sizeof value);
        std::memcpy(&value, bytes.constData(), size_t(bytes.size()));
        // The most negative number has no literal of its own in SQL.
        return value == std::numeric_limits<qint64>::min() ? "(-9223372036854775807 - 1)" : QByteArray::number(value);
    }
    case 2: {
        double value = 0;
        const QByteArray bytes = input.bytes(sizeof value);
        std::memcpy(&value, bytes.constData(), size_t(bytes.size()));
        return std::isfinite(value) ? QByteArray::number(value, 'g', 17) : "1e999";
    }
    case 3:
        return "CAST(X'" + input.part().toHex() + "' AS TEXT)";
    case 4:
        return "X'" + input.part().toHex() + "'";
    default:
        return "'" + input.part().toHex() + "'";
    }
}

bool same(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
        return false;
    if (a.metaType() == QMetaType::fromType<double>())
        return std::isnan(a.toDouble()) ? std::isnan(b.toDouble()) : a.toDouble() == b.toDouble();
    return a == b;
}

// The client's database in a home folder of its own, with one user logged in and given a key.
struct ClientDatabase
{
    ClientDatabase()
    {
        check(home.isValid());
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, home.path().toLocal8Bit());
        StoreTestSupport::createClientConfig();
        database = StoreTestSupport::openFreshDatabase();
        check(database != nullptr);
        check(StoreTestSupport::useFreshKey(StoreTestSupport::logIn(database.get(), QStringLiteral("fuzz"))));
        objects = std::make_unique<FileObjectDao>(database.get());
    }
    QTemporaryDir home;
    std::unique_ptr<DravoDatabase> database;
    std::unique_ptr<FileObjectDao> objects;
};

const char *const objectColumns[] = {"setting_id", "path",   "checksum",  "local_mtime", "remote_mtime", "type",
                                     "size",       "object_id", "iv",     "parent_id"};

void storedObjects(FuzzSupport::InputReader &input)
{
    static ClientDatabase client;
    const SyncSetting setting(7);
    check(StoreTestSupport::run(QStringLiteral("DELETE FROM fs_object")));
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1700000000000);
    client.objects->store(FsObject(QStringLiteral("A"), QStringLiteral("Docs"), 0, time, QDateTime(), QString(),
                                   FsObject::typeDir, QString(), QString()),
                          QStringLiteral("ROOT"), setting);
    client.objects->store(FsObject(QStringLiteral("B"), QStringLiteral("Docs/a.txt"), 42, time, time, QString(),
                                   FsObject::typeFile, QStringLiteral("sum"), QStringLiteral("A")),
                          QStringLiteral("A"), setting);
    client.objects->store(FsObject(QStringLiteral("C"), QString::fromUtf8(input.part()), 1, time, time, QString(),
                                   FsObject::typeFile, QStringLiteral("sum"), QStringLiteral("A")),
                          QStringLiteral("A"), setting);
    while (!input.atEnd()) {
        const uint8_t target = input.byte();
        const QByteArray sql = QByteArray("UPDATE fs_object SET ") + objectColumns[target % 10] + " = " +
                               literal(input) + " WHERE id % 3 = " + QByteArray::number(target / 10 % 3);
        StoreTestSupport::run(QString::fromLatin1(sql));
    }
    const QHash<QString, FsObject> loaded = client.objects->load(setting);
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        check(it.key() == it.value().path());
    bool ok = false;
    client.objects->loadInPathOrder(setting, &ok);
    client.objects->loadObject(QStringLiteral("Docs/a.txt"), setting);
}

void storedRows(FuzzSupport::InputReader &input)
{
    static QSqlDatabase database = [] {
        QSqlDatabase opened = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz"));
        opened.setDatabaseName(QStringLiteral(":memory:"));
        check(opened.open());
        QSqlQuery(opened).exec(QStringLiteral("CREATE TABLE rows (a, b, c, d)"));
        return opened;
    }();
    const auto precision = QSql::NumericalPrecisionPolicy(input.byte() % 4 == 0 ? QSql::LowPrecisionInt32
                                                          : input.byte() % 2 ? QSql::LowPrecisionInt64
                                                                             : QSql::HighPrecision);
    QSqlQuery(database).exec(QStringLiteral("DELETE FROM rows"));
    for (int row = 0; row < 8 && !input.atEnd(); ++row) {
        QByteArray sql = "INSERT INTO rows VALUES (";
        for (int column = 0; column < columns; ++column)
            sql += (column ? ", " : "") + literal(input);
        sql += ")";
        QSqlQuery(database).exec(QString::fromLatin1(sql));
    }

    const QString select = QStringLiteral("SELECT a, b, c, d FROM rows");
    QSqlQuery expected(database);
    expected.setForwardOnly(true);
    expected.setNumericalPrecisionPolicy(precision);
    check(expected.exec(select));
    QSqlQuery read(database);
    read.setForwardOnly(true);
    read.setNumericalPrecisionPolicy(precision);
    check(read.exec(select));
    StoredRows rows(read);
    while (expected.next()) {
        check(rows.next());
        for (int column = 0; column < columns; ++column) {
            const QVariant value = expected.value(column);
            check(same(rows.value(column), value));
            check(rows.text(column) == value.toString());
            check(rows.textUtf8(column) == value.toString().toUtf8());
            check(rows.bytes(column) == value.toByteArray());
            check(rows.integer(column) == value.toLongLong());
        }
    }
    check(!rows.next());
    check(!rows.next());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUpQt();
    FuzzSupport::InputReader input(data, size);
    if (input.byte() & 1)
        storedObjects(input);
    else
        storedRows(input);
    return 0;
}
