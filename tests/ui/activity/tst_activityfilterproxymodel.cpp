/*
 * Fills a fresh database with 1300 steps of one user and one step of another, then checks that
 * ActivityFilterProxyModel loads the same ids in the same order as an SQL query run outside the
 * model. initTestCase builds this history once and the tests share it, each with a model of its
 * own. Filters are entered under a row object: a second call with the same object replaces the
 * first, while filters of different objects add up, so a step has to pass them all. The last test
 * asks the model about single actions and statuses without loading anything.
 */
#include <QtTest>

#include <memory>

#include "ActivityFilterProxyModel.h"
#include "DatabaseTestSupport.h"
#include "StoreTestSupport.h"
#include "SyncAction.h"
#include "SyncHistoryDao.h"

using namespace DatabaseTestSupport;
using namespace StoreTestSupport;

namespace {
// One filter row: the column, the operation and the chosen name.
struct Row
{
    ActivityFilterProxyModel::Column column;
    ActivityFilterProxyModel::Operation operation;
    QString name;
};

// The statuses whose short text is "Failed".
const QString failed = QStringLiteral("200,201,202,203,204,205,206,300,301,302,303,304,305,306,307,308,309,310,401,402,506");

// Picked by i % 12. The values 1 and 2 lie below the query's "sho.action >= 3", so two steps in
// twelve stay hidden: of the 1300 steps 1083 can show, which is enough to reach the limit of 1000.
const int actions[] = {1, 3, 4, 5, 6, 8, 9, 10, 11, 14, 17, 2};
// Each status is held for three steps, so the pairs of action and status repeat every 24 steps and
// an action meets just two statuses. Action 3 gets status 1 at i = 1 and status 400 at i = 13.
// Changing either array can leave a data row below without a single match.
const int states[] = {1, 22, 200, 302, 400, 999, 506, 11};
} // namespace

// Lets QTest::addColumn and QFETCH carry the list inside a QVariant. The macro has to stand
// outside the namespace above.
Q_DECLARE_METATYPE(QList<Row>)

// The history the filter model loads, checked against the same question asked in SQL by the sqlite3 command
// line over the database file.
class TestActivityFilterProxyModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<DravoDatabase> m_database;
    // Works on the raw pointer of m_database, so it is declared after it and thereby destroyed
    // before it.
    std::unique_ptr<SyncHistoryDao> m_history;
    qint64 m_user = 0;
    // The steps' times: one a minute back from here, the first at exactly this time.
    QDateTime m_newest;
    // Identities for the filter rows: filter i of a data row is entered under m_rows.at(i), so
    // that filters on the same column do not replace each other.
    QList<QObject *> m_rows;

private slots:
    void initTestCase()
    {
        createClientConfig();
        m_database = openFreshDatabase();
        QVERIFY(m_database);
        m_user = logIn(m_database.get(), QStringLiteral("alice"));
        QVERIFY(useFreshKey(m_user));
        m_history = std::make_unique<SyncHistoryDao>(m_database.get());
        const qint64 runId = m_history->startSync().id();
        // The 250 milliseconds matter: a bound cut to whole seconds would fall beside the step,
        // and the rows with equal bounds would no longer find it.
        m_newest = QDateTime(QDate(2026, 3, 10), QTime(18, 0, 0, 250));
        QVERIFY(runId > 0);
        for (int i = 0; i < 1300; ++i) {
            SyncHistoryStep step;
            step.localFilePath = QStringLiteral("/home/alice/Private/f%1").arg(i);
            step.displayPath = QStringLiteral("Private: /f%1").arg(i);
            step.kind = QStringLiteral("f");
            step.type = actions[i % std::size(actions)];
            step.status = states[(i / 3) % std::size(states)];
            const qint64 id = m_history->storeSyncHistoryObject(step, runId);
            QVERIFY(id > 0);
            // The step carries no time of its own here, so the stored row is given one. Times a
            // minute apart are unique, which makes the descending order, and with it the
            // comparison of the two lists, unambiguous.
            QVERIFY(StoreTestSupport::run(QStringLiteral("UPDATE sync_history_object SET timestamp = %1 WHERE id = %2")
                             .arg(m_newest.addSecs(-60 * i).toMSecsSinceEpoch())
                             .arg(id)));
        }
        // Steps of another user never show.
        const qint64 other = logIn(m_database.get(), QStringLiteral("bob"));
        QVERIFY(useFreshKey(other));
        // Has a visible action and exactly the newest time, so a load that ignored the user would
        // pick it up in each range that ends at m_newest.
        SyncHistoryStep foreign;
        foreign.localFilePath = QStringLiteral("/home/bob/x");
        foreign.displayPath = QStringLiteral("Bob: /x");
        foreign.type = 8;
        foreign.status = 1;
        const qint64 foreignId = m_history->storeSyncHistoryObject(foreign, m_history->startSync().id());
        QVERIFY(StoreTestSupport::run(QStringLiteral("UPDATE sync_history_object SET timestamp = %1 WHERE id = %2")
                         .arg(m_newest.toMSecsSinceEpoch())
                         .arg(foreignId)));
        // loadData is passed no user, so the first user is logged in again before the tests run.
        // The same id has to come back, because the SQL condition is built with m_user.
        QCOMPARE(logIn(m_database.get(), QStringLiteral("alice")), m_user);
        for (int i = 0; i < 7; ++i)
            m_rows.append(new QObject(this));
    }

    void loadsWhatTheQuestionInSqlFinds_data()
    {
        QTest::addColumn<int>("fromMinutes");
        QTest::addColumn<int>("toMinutes");
        QTest::addColumn<qint64>("fromShiftMs");
        QTest::addColumn<qint64>("toShiftMs");
        QTest::addColumn<QList<Row>>("filters");
        QTest::addColumn<QString>("condition");
        using M = ActivityFilterProxyModel;
        // Minutes back from the newest step; a shift moves a bound off a step's time by milliseconds.
        QTest::newRow("everything, at most 1000") << 2000 << 0 << qint64(0) << qint64(0) << QList<Row>() << QString();
        // Both bounds belong to the range: from and to are the time of step 7, whose action is 10,
        // so exactly this step is found.
        QTest::newRow("equal bounds on a step") << 7 << 7 << qint64(0) << qint64(0) << QList<Row>() << QString();
        // One millisecond after step 7 and far from step 6, so nothing is found.
        QTest::newRow("equal bounds a millisecond off") << 7 << 7 << qint64(1) << qint64(1) << QList<Row>() << QString();
        // Leaves out steps 20 and 10 at the edges. Of steps 11 to 19 the first two have the
        // actions 2 and 1 and stay hidden, so 13 to 19 remain.
        QTest::newRow("bounds a millisecond inside") << 20 << 10 << qint64(1) << qint64(-1) << QList<Row>() << QString();
        QTest::newRow("is Upload") << 300 << 0 << qint64(0) << qint64(0) << QList<Row>{{M::ActionColumn, M::Is, "Upload"}}
                                   << QStringLiteral("sho.action IN (8, 9)");
        QTest::newRow("is not Upload, is Failed")
            << 300 << 0 << qint64(0) << qint64(0)
            << QList<Row>{{M::ActionColumn, M::IsNot, "Upload"}, {M::StatusColumn, M::Is, "Failed"}}
            << QStringLiteral("sho.action NOT IN (8, 9) AND sho.state IN (%1)").arg(failed);
        // Two "is not" filters on one column both apply: only the states 22, 400, 999 and 11
        // remain.
        QTest::newRow("is not Ok, is not Failed")
            << 500 << 100 << qint64(0) << qint64(0)
            << QList<Row>{{M::StatusColumn, M::IsNot, "Ok"}, {M::StatusColumn, M::IsNot, "Failed"}}
            << QStringLiteral("sho.state <> 1 AND sho.state NOT IN (%1)").arg(failed);
        // No step has two actions, so filters joined by "and" find nothing; the SQL condition 0 is
        // false for each row.
        QTest::newRow("is Upload and is Download") << 300 << 0 << qint64(0) << qint64(0)
                                                  << QList<Row>{{M::ActionColumn, M::Is, "Upload"},
                                                                {M::ActionColumn, M::Is, "Download"}}
                                                  << QStringLiteral("0");
        // Reaches back to the oldest step. The matches are steps 13, 37, 61 and so on, 54 in all;
        // "is not Skipped" takes none of them away and so has no part in the condition.
        QTest::newRow("is Resolve, is Quota exceeded, is not Skipped")
            << 1299 << 0 << qint64(0) << qint64(0)
            << QList<Row>{{M::ActionColumn, M::Is, "Resolve"}, {M::StatusColumn, M::Is, "Quota exceeded"},
                          {M::StatusColumn, M::IsNot, "Skipped"}}
            << QStringLiteral("sho.action = 3 AND sho.state = 400");
        // An unknown name must not narrow the result, hence the empty condition.
        QTest::newRow("a name of no filter") << 30 << 0 << qint64(0) << qint64(0)
                                            << QList<Row>{{M::StatusColumn, M::Is, "no such status"}} << QString();
    }

    // Puts the same bounds and filters to the model and to sqlite3 and compares ids in order,
    // newest first. Both sides stop at 1000 rows, so the row without filters also checks which
    // steps the limit keeps.
    void loadsWhatTheQuestionInSqlFinds()
    {
        QFETCH(int, fromMinutes);
        QFETCH(int, toMinutes);
        QFETCH(qint64, fromShiftMs);
        QFETCH(qint64, toShiftMs);
        QFETCH(QList<Row>, filters);
        QFETCH(QString, condition);
        const QDateTime from = m_newest.addSecs(-60 * fromMinutes).addMSecs(fromShiftMs);
        const QDateTime to = m_newest.addSecs(-60 * toMinutes).addMSecs(toShiftMs);

        ActivityFilterProxyModel model;
        model.updateFilterDateRange(from, to);
        for (int i = 0; i < filters.size(); ++i)
            model.updateFilterColumn(m_rows.at(i), filters.at(i).column, filters.at(i).operation, filters.at(i).name);
        QList<qint64> loaded;
        for (const SyncHistoryObject &step : model.loadData(m_history.get(), 1000))
            loaded.append(step.id());

        const QString sql =
            QStringLiteral("SELECT sho.id FROM sync_history_object AS sho JOIN sync_history AS sh ON sh.id = "
                           "sho.sync_history_id WHERE sh.user_id = %1 AND sho.timestamp BETWEEN %2 AND %3 AND "
                           "sho.action >= 3 %4 ORDER BY sho.timestamp DESC LIMIT 1000;")
                .arg(m_user)
                .arg(from.toMSecsSinceEpoch())
                .arg(to.toMSecsSinceEpoch())
                .arg(condition.isEmpty() ? QString() : QStringLiteral("AND ") + condition);
        const QString answer = sqlite3(databasePath(), sql);
        // Checked before parsing: an error text would otherwise turn into ids of 0 through
        // toLongLong.
        QVERIFY2(!answer.startsWith(QLatin1String("sqlite3 failed")), qPrintable(answer));
        QList<qint64> expected;
        for (const QString &line : answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            expected.append(line.toLongLong());
        QCOMPARE(loaded, expected);
        QVERIFY(expected.size() <= 1000);
    }

    void theLimitAndTheEdgesAreMet()
    {
        ActivityFilterProxyModel model;
        model.updateFilterDateRange(m_newest.addDays(-2), m_newest);
        // Two days cover all 1300 minutes, so 1083 visible steps compete for 1000 places.
        QCOMPARE(model.loadData(m_history.get(), 1000).size(), 1000);
        // The second newest step is a "Resolve", the newest a bookkeeping step that never shows.
        const QDateTime resolved = m_newest.addSecs(-60);
        model.updateFilterDateRange(resolved, resolved);
        QCOMPARE(model.loadData(m_history.get(), 1000).size(), 1);
        // Two steps have this time, the user's own with the hidden action 1 and the other user's
        // upload. Neither may show.
        model.updateFilterDateRange(m_newest, m_newest);
        QCOMPARE(model.loadData(m_history.get(), 1000).size(), 0);
        model.updateFilterDateRange(resolved.addMSecs(1), resolved.addMSecs(1));
        QCOMPARE(model.loadData(m_history.get(), 1000).size(), 0);
    }

    // Uses the model's accept methods on single values. One row object serves throughout, so each
    // accepted update takes the place of the one before.
    void runningStepsPassTheColumnFilters()
    {
        using M = ActivityFilterProxyModel;
        ActivityFilterProxyModel model;
        QObject row;
        model.updateFilterColumn(&row, M::ActionColumn, M::Is, QStringLiteral("Upload"));
        QVERIFY(model.acceptsAction(SyncAction::UploadFile));
        QVERIFY(model.acceptsAction(SyncAction::UpdateRemoteFile));
        QVERIFY(!model.acceptsAction(SyncAction::DownloadFile));
        // If the earlier "is Upload" were still in force beside this filter, a download would be
        // refused as well.
        model.updateFilterColumn(&row, M::ActionColumn, M::IsNot, QStringLiteral("Upload"));
        QVERIFY(!model.acceptsAction(SyncAction::UpdateRemoteFile));
        QVERIFY(model.acceptsAction(SyncAction::DownloadFile));
        // Other operations and columns leave the row's filter as it was.
        model.updateFilterColumn(&row, M::ActionColumn, M::IsBetween, QStringLiteral("Download"));
        model.updateFilterColumn(&row, M::Column(3), M::Is, QStringLiteral("Download"));
        QVERIFY(!model.acceptsAction(SyncAction::UploadFile));
        model.remove(&row);
        QVERIFY(model.acceptsAction(SyncAction::UploadFile));
        model.updateFilterColumn(&row, M::StatusColumn, M::IsNot, QStringLiteral("Failed"));
        // The ends of the two runs 200 to 206 and 300 to 310, and the single values after them in
        // the list above.
        for (int status : {200, 206, 300, 310, 401, 402, 506})
            QVERIFY(!model.acceptsStatus(status));
        QVERIFY(model.acceptsStatus(SyncAction::STATUS_IN_PROGRESS));
        // No date range was set on this model, so the present moment has to pass.
        QVERIFY(model.isInDateRange(QDateTime::currentDateTime()));
        QCOMPARE(model.getValueNames(0), QStringList());
        QCOMPARE(model.getValueNames(3).size(), 20);
        QCOMPARE(model.getValueNames(2).size(), 15);
        QCOMPARE(model.getValueNames(2).constFirst(), QStringLiteral("Backup then download"));
        QCOMPARE(model.getValueNames(2).constLast(), QStringLiteral("Upload"));
    }
};

// Runs on a QCoreApplication: nothing here needs a window or a display.
QTEST_GUILESS_MAIN(TestActivityFilterProxyModel)
#include "tst_activityfilterproxymodel.moc"
