/*
 * Checks that reading query results through StoredRows and times through StoredTimeCache gives the
 * same answers as Qt and DravoDatabase. initTestCase fills one in-memory table on a named
 * connection, and the row tests query that same connection, so it has to stay open until
 * cleanupTestCase. The main row test steps two cursors over one statement side by side, one read
 * through QSqlQuery and one through StoredRows. The time tests need no table, but they depend on
 * the time zone that initTestCase sets for the process.
 */
#include <QtTest>

#include "DravoDatabase.h"
#include "StoredRows.h"
#include "StoredTimeCache.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <ctime>

namespace {

const QString connection = QStringLiteral("storedrows");
constexpr int sampleCount = 16;

// The connection is looked up by name, so initTestCase must have opened it first. Forward-only
// mode has to be set before the statement is prepared and run.
QSqlQuery executed(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(connection));
    query.setForwardOnly(true);
    query.prepare(statement);
    query.exec();
    return query;
}

// Everything the time of a row shows to its users.
QString describe(const QDateTime &time)
{
    if (!time.isValid()) {
        return QStringLiteral("invalid");
    }
    return QStringLiteral("%1 timeSpec %2 offset %3 dst %4 epoch %5")
        .arg(time.toString(Qt::ISODateWithMs))
        .arg(int(time.timeSpec()))
        .arg(time.offsetFromUtc())
        .arg(time.isDaylightTime())
        .arg(time.toMSecsSinceEpoch());
}

} // namespace

class TestStoredRows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(DravoDatabase::driverName, connection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery setup(db);
        // v has no declared type, so SQLite keeps the storage class of each literal: '  42' stays
        // text and 42 stays an integer. Among the samples, 9007199254740993 is 2^53 + 1, which a
        // double cannot hold, so a detour through double would change it.
        QVERIFY(setup.exec(QStringLiteral("CREATE TABLE sample (id INTEGER PRIMARY KEY, v)")));
        // One row per storage class and the texts that convert in special ways.
        const QStringList values = {"NULL",
                                    "''",
                                    "'Docs/q1.pdf'",
                                    "'Grüße/写真 🙂'",
                                    "'123abc'",
                                    "'  42'",
                                    "42",
                                    "-7",
                                    "9007199254740993",
                                    "2.5",
                                    "1e20",
                                    "x''",
                                    "x'616263'",
                                    "x'C328'",
                                    "x'00FF'",
                                    "'a' || char(0) || 'b'"};
        // The row test's data function counts up to sampleCount, so a value added to the list
        // needs the constant raised too.
        QCOMPARE(values.size(), sampleCount);
        for (int i = 0; i < values.size(); ++i) {
            QVERIFY2(setup.exec(QStringLiteral("INSERT INTO sample (id, v) VALUES (%1, %2)").arg(i).arg(values.at(i))),
                     qPrintable(values.at(i)));
        }
        // Local times are checked in a zone with summer time; glibc reads TZ at every conversion.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take over the new TZ value. The two checks below prove that it took
        // effect: one hour of offset in winter, two in summer.
        tzset();
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(1704067200000).offsetFromUtc(), 3600);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(1719792000000).offsetFromUtc(), 7200);
    }

    void cleanupTestCase()
    {
        // This handle is a temporary that is gone when the statement ends, so it no longer uses
        // the connection when removeDatabase runs.
        QSqlDatabase::database(connection).close();
        QSqlDatabase::removeDatabase(connection);
    }

    // Every accessor gives what the Qt driver's value gives, converted the same way. Each sample
    // also comes first once, since the first row is read through Qt and the later ones are not.
    void readsEveryValueAsQtWould_data()
    {
        QTest::addColumn<int>("first");
        for (int first = 0; first < sampleCount; ++first) {
            QTest::addRow("from row %d", first) << first;
        }
    }

    void readsEveryValueAsQtWould()
    {
        QFETCH(int, first);
        const QString statement = QStringLiteral("SELECT v FROM sample WHERE id >= %1 ORDER BY id").arg(first);
        QSqlQuery reference = executed(statement);
        QSqlQuery query = executed(statement);
        StoredRows rows(query);
        int count = 0;
        while (reference.next()) {
            QVERIFY(rows.next());
            const QVariant expected = reference.value(0);
            const QByteArray row = "row " + QByteArray::number(first + count);
            // Compared before the values, since QVariant may convert between numeric types when
            // comparing: 42 as an integer and as a double would count as equal.
            QCOMPARE(rows.value(0).metaType(), expected.metaType());
            QVERIFY2(rows.value(0) == expected, row.constData());
            QCOMPARE(rows.text(0), expected.toString());
            // A null and an empty QString compare equal, so the line above cannot tell NULL from
            // ''.
            QCOMPARE(rows.text(0).isNull(), expected.toString().isNull());
            QCOMPARE(rows.textUtf8(0), expected.toString().toUtf8());
            QCOMPARE(rows.bytes(0), expected.toByteArray());
            QCOMPARE(rows.bytes(0).isNull(), expected.toByteArray().isNull());
            QCOMPARE(rows.integer(0), expected.toLongLong());
            QCOMPARE(rows.holdsInteger(0), expected.metaType() == QMetaType::fromType<qint64>());
            ++count;
        }
        // Starting at row 13, for example, leaves rows 13, 14 and 15, so count must be 3. Without
        // this check a reference query that gives no rows would pass unnoticed.
        QCOMPARE(count, sampleCount - first);
        // A finished statement is not run again.
        QVERIFY(!rows.next());
        QVERIFY(!rows.next());
    }

    void emptyResultHasNoRow()
    {
        QSqlQuery query = executed(QStringLiteral("SELECT v FROM sample WHERE id < 0"));
        StoredRows rows(query);
        QVERIFY(!rows.next());
        QVERIFY(!rows.next());
    }

    void localTimesMatchQt_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::newRow("first millisecond") << qint64(1);
        QTest::newRow("1975 winter, no summer time yet") << qint64(159019200000);
        QTest::newRow("1980 summer") << qint64(331300800000);
        QTest::newRow("before spring change") << qint64(1711846800000 - 1);
        QTest::newRow("spring change") << qint64(1711846800000);
        QTest::newRow("after spring change") << qint64(1711846800000 + 1000);
        QTest::newRow("before autumn change") << qint64(1729990800000 - 1);
        // Local time falls back from 02:59:59.999 at offset 7200 to 02:00 at offset 3600. The wall
        // clock repeats, so it takes the offset in describe() to tell the two hours apart.
        QTest::newRow("autumn change, repeated hour") << qint64(1729990800000);
        QTest::newRow("an hour after autumn change") << qint64(1729990800000 + 3600000);
        QTest::newRow("beyond 32-bit time") << qint64(2147483648000);
        QTest::newRow("2100 summer") << qint64(4118083200000);
        QTest::newRow("end of year 9999") << qint64(253402300799999);
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-1711846800000);
    }

    // Checked twice with other stamps between, so that the second answer comes from what was kept.
    void localTimesMatchQt()
    {
        QFETCH(qint64, msecs);
        // Stamps of zero or less stand for no time and give an invalid QDateTime, whereas Qt would
        // turn 0 into a valid time in 1970.
        const QDateTime expected =
            msecs > 0 ? QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toLocalTime() : QDateTime();
        StoredTimeCache times;
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(describe(times.dateTime(msecs)), describe(expected));
            QCOMPARE(describe(times.dateTime(QVariant(msecs))), describe(expected));
            QCOMPARE(describe(times.dateTime(QVariant(QString::number(msecs)))), describe(expected));
            QCOMPARE(describe(times.dateTime(msecs + 1)), describe(DravoDatabase::getDateTime(QVariant(msecs + 1))));
            // An hour earlier can lie across a change: for the autumn stamp both times read 02:00,
            // but with offsets 7200 and 3600. An offset wrongly reused across the change would
            // show here.
            QCOMPARE(describe(times.dateTime(msecs - 3600000)),
                     describe(DravoDatabase::getDateTime(QVariant(msecs - 3600000))));
        }
        QCOMPARE(times.dateTime(msecs), expected);
    }

    void unconvertibleValueWarnsLikeTheDatabase()
    {
        StoredTimeCache times;
        // The message has to be announced before the call; the test also fails if it does not
        // arrive.
        QTest::ignoreMessage(QtWarningMsg, "DravoDatabase::getDateTime - cannot convert to long long -> returning "
                                           "default constructed QDateTime");
        QVERIFY(!times.dateTime(QVariant()).isValid());
    }
};

QTEST_GUILESS_MAIN(TestStoredRows)
#include "tst_storedrows.moc"
