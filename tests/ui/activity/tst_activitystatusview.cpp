/*
 * Checks the table cell that shows a step's status and the bar that shows its progress. Status
 * cells are built for chosen codes, found by the object names of their label and button, and
 * compared with what SyncAction says about the same code; a click then either opens a help address
 * or shows a tooltip. Further tests resize a cell, place it in a real table and switch between
 * light and dark. The colour mode belongs to the application and outlives a test, so tests that
 * depend on it set it first. The language is set once in main, before a status text is asked for.
 */
#include <QDesktopServices>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

#include "ActivityProgressBarView.h"
#include "ActivityStatusView.h"
#include "ActivityTestSupport.h"
#include "SyncAction.h"
#include "TestApplication.h"


// The status and progress cells of the activity table.
class TestActivityStatusView : public QObject
{
    Q_OBJECT

private slots:
    // The columns give the label's "class" property, whether the info button shows, and whether a
    // click on it leads to a web page. Neighbouring codes differ on purpose: 100 has a button but
    // no class, and 302 is an error without a help page while 400 has one.
    void bandsSetClassButtonAndLink_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("link");
        QTest::newRow("undefined") << -1 << QStringList{"unknown"} << false << false;
        QTest::newRow("ok") << 1 << QStringList() << false << false;
        QTest::newRow("to do") << 10 << QStringList{"unknown"} << true << false;
        QTest::newRow("excluded by name") << 22 << QStringList{"unknown"} << true << true;
        QTest::newRow("start of the errors") << 100 << QStringList() << true << false;
        QTest::newRow("download error") << 302 << QStringList{"error"} << true << false;
        QTest::newRow("quota exceeded") << 400 << QStringList{"error"} << true << true;
    }

    // The button's click has two outcomes: with a help address the page is opened, without one the
    // status description appears as a tooltip. Rows without a button end before the click.
    void bandsSetClassButtonAndLink()
    {
        QFETCH(int, status);
        QFETCH(QStringList, classes);
        QFETCH(bool, button);
        QFETCH(bool, link);
        QWidget parent;
        auto *cell = new ActivityStatusView(&parent, status);
        parent.show();
        // isVisible() is true only when the ancestors are shown too, so the check of the button
        // further down needs the parent on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // At the width a table fitting its cells gives it.
        cell->resize(cell->sizeHint());
        auto *label = cell->findChild<QLabel *>(QStringLiteral("statusLabel"));
        auto *info = cell->findChild<QPushButton *>(QStringLiteral("infoButton"));
        QCOMPARE(label->property("class").toStringList(), classes);
        QCOMPARE(label->text(), SyncAction::statusToString(status, false));
        QCOMPARE(cell->toolTip(), SyncAction::statusDescription(status));
        QCOMPARE(info->isVisible(), button);
        QVERIFY(!info->icon().isNull());
        const QString address = SyncAction::statusHelpUrl(status);
        QCOMPARE(!address.isEmpty(), link);
        QCOMPARE(info->toolTip(), link ? QStringLiteral("See: %1").arg(address) : QString());
        if (!button)
            return;

        UrlRecorder opened;
        // Sends openUrl calls for this scheme to the recorder's "open" slot, so no browser starts
        // and the address can be compared.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
        // Clears a tooltip left by an earlier data row, which could otherwise pass for the answer
        // to this click.
        QToolTip::hideText();
        QTest::mouseClick(info, Qt::LeftButton);
        // Taken back before the first check after the click: a failing check returns at once, and
        // the handlers would stay registered after the local recorder is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        if (link) {
            QVERIFY2(address.startsWith(QLatin1String("http")), qPrintable(address));
            QCOMPARE(opened.urls, QList<QUrl>{QUrl(address)});
        } else {
            QVERIFY(opened.urls.isEmpty());
            // Polled, since the tooltip need not be on screen the moment the click returns.
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), SyncAction::statusDescription(status));
            QToolTip::hideText();
        }
    }

    void aLongStatusTextEndsInAnEllipsis()
    {
        // A cell narrower than its text cuts it at the width it is given, in the font the style sheet sets.
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        QWidget parent;
        auto *cell = new ActivityStatusView(&parent, SyncAction::ERR_FILE_ATTR_CONFLICT);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        auto *label = cell->findChild<QLabel *>(QStringLiteral("statusLabel"));
        const QString whole = SyncAction::statusToString(SyncAction::ERR_FILE_ATTR_CONFLICT, false);
        cell->resize(cell->sizeHint());
        QCOMPARE(label->text(), whole);
        // Half the wanted width cannot hold the whole text, which forces the cut.
        cell->resize(cell->sizeHint().width() / 2, cell->height());
        // Shows two things: no minimum width held the cell open, and the size hint still speaks of
        // the whole text although the label is now cut.
        QCOMPARE(cell->width(), cell->sizeHint().width() / 2);
        QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
        QVERIFY(label->text().size() < whole.size());
        // The cut text, ellipsis included, has to fit the label's inner width, or the label would
        // clip it again.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        // Widening must bring the full text back, so the cell has to keep it apart from what the
        // label shows at the moment.
        cell->resize(cell->sizeHint());
        QCOMPARE(label->text(), whole);
    }

    void aColumnFittingItsCellsShowsTheWholeStatus_data()
    {
        // The status texts are translated once per process, in the language it starts with: the German run of
        // the screenshots shows the same for "Speicherplatz überschritten".
        QTest::addColumn<int>("status");
        QTest::newRow("quota exceeded") << 400;
        QTest::newRow("attribute conflict") << int(SyncAction::ERR_FILE_ATTR_CONFLICT);
        QTest::newRow("to do") << 10;
        QTest::newRow("undefined, without a button") << -1;
    }

    // Puts the cell into column 1 of a real table, lets the header size that column to its
    // contents, and expects the label to end up with the uncut text.
    void aColumnFittingItsCellsShowsTheWholeStatus()
    {
        // The history table's status column fits its cells and places each inside the item's text margins: the
        // cell must ask for its whole text and those margins, not for a text cut before it was laid out.
        QFETCH(int, status);
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        const QString whole = SyncAction::statusToString(status, false);
        QStandardItemModel model(1, 2);
        QTableView table;
        table.setModel(&model);
        table.setShowGrid(false);
        // Keeps the header's own minimum low, so the column's width comes from the cell and not
        // from the header.
        table.horizontalHeader()->setMinimumSectionSize(20);
        table.resize(900, 200);
        auto *cell = new ActivityStatusView(&table, status);
        table.setIndexWidget(model.index(0, 1), cell);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        auto *label = cell->findChild<QLabel *>(QStringLiteral("statusLabel"));
        // Polled, because the table may lay out the column and its cell only after control returns
        // to the event loop.
        QTRY_COMPARE(label->text(), whole);
        QVERIFY(label->fontMetrics().horizontalAdvance(whole) <= label->contentsRect().width());
        // An upper bound as well: a column that is merely far too wide would also show the whole
        // text.
        QVERIFY(table.columnWidth(1) < 2 * cell->sizeHint().width());
    }

    void theIconIsDrawnAnewForTheOtherMode()
    {
        auto *app = static_cast<TestApplication *>(qApp);
        app->switchColorMode(false);
        ActivityStatusView cell(nullptr, SyncAction::ERR_FILE_DOWNLOAD);
        // The same button is looked at before and after the switch, so a living cell has to
        // replace its icon by itself.
        auto *info = cell.findChild<QPushButton *>(QStringLiteral("infoButton"));
        const QImage light = info->icon().pixmap(16, 16).toImage();
        app->switchColorMode(true);
        const QImage dark = info->icon().pixmap(16, 16).toImage();
        QVERIFY(light != dark);
        // A cell made in dark mode must agree with one that was switched to it.
        ActivityStatusView later(nullptr, SyncAction::ERR_FILE_DOWNLOAD);
        QCOMPARE(later.findChild<QPushButton *>(QStringLiteral("infoButton"))->icon().pixmap(16, 16).toImage(), dark);
        app->switchColorMode(false);
    }

    // QProgressBar counts in int, so the expected numbers follow from halving done and total
    // together until the total fits. 3 GiB is halved once, to 3 << 29, and its half to 3 << 28; 1
    // TiB takes ten halvings to reach 1 << 30.
    void theBarTakesSixtyFourBitCounts_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("5 MiB") << qint64(1 << 20) << qint64(5 << 20) << (5 << 20) << (1 << 20);
        // The largest int still fits and is passed on unchanged.
        QTest::newRow("just below 2 GiB") << qint64(7) << qint64(0x7fffffff) << 0x7fffffff << 7;
        // One byte more than an int holds: the total is halved to 1 << 30, and the single byte
        // done is rounded down to 0.
        QTest::newRow("2 GiB") << qint64(1) << (qint64(1) << 31) << (1 << 30) << 0;
        QTest::newRow("3 GiB half done") << (qint64(3) << 29) << (qint64(3) << 30) << (3 << 29) << (3 << 28);
        QTest::newRow("1 TiB done") << (qint64(1) << 40) << (qint64(1) << 40) << (1 << 30) << (1 << 30);
        // The value stops at the maximum; QProgressBar ignores a value outside its range.
        QTest::newRow("more done than total") << qint64(20) << qint64(10) << 10 << 10;
        QTest::newRow("nothing known") << qint64(0) << qint64(0) << 0 << 0;
    }

    void theBarTakesSixtyFourBitCounts()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(int, maximum);
        QFETCH(int, value);
        ActivityProgressBarView bar;
        bar.setBytes(done, total);
        QCOMPARE(bar.progressBar()->maximum(), maximum);
        QCOMPARE(bar.progressBar()->value(), value);
        QVERIFY(!bar.progressBar()->isTextVisible());
    }
};

// Written out because the tests cast qApp to TestApplication, which the QTest main macros would
// not create. The result of qExec is the exit code, 0 when no test failed.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    // With the brand's translator, which fills in the help addresses.
    TestApplication::useLanguage(QStringLiteral("en"));
    TestActivityStatusView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_activitystatusview.moc"
