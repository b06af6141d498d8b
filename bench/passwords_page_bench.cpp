// Prints the passwords page's figures for 10,000 and 50,000 entries, each beside a plain loop in the same
// run: filling (the rows appended as the controller appends them, updateView, the table painted and
// sorted) beside sorting the same titles case-insensitively; one keystroke's search beside matching the same
// expression over the same cells; the memory per entry after the fill, after 20 reloads and after a hover
// sweep. The ratios should stay within 3.
// Run:  QT_QPA_PLATFORM=offscreen build-rel/bin/passwords_page_bench
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextStream>

#include <algorithm>

#include "BenchMeasures.h"
#include "ClientConfig.h"
#include "IAppConfig.h"
#include "CustomSortFilterProxyModel.h"
#include "OpenLockPolicy.h"
#include "PasswordController.h"
#include "PasswordsView.h"
#include "TestApplication.h"

namespace {
QTextStream out(stdout);

// Makes the seven cells of one entry. The items are allocated here without a parent and pass to
// the model that appendRow gives them to. Index 98 yields id "99", the title "Entry 1 98" (98 % 97
// is 1) and safe 702.
QList<QStandardItem *> rowOf(int index)
{
    const QString id = QString::number(index + 1);
    // Every third row lands in safe 0, the others in 701 or 702: index 3 gives 0, index 4 gives
    // 701, index 5 gives 702.
    const int safeId = index % 3 == 0 ? 0 : 700 + index % 3;
    const QStringList texts{QStringLiteral("Entry %1 %2").arg(index % 97).arg(index),
                            QStringLiteral("user%1@example.org").arg(index), QStringLiteral("******"),
                            QStringLiteral("https://site%1.example.org/login").arg(index % 1000),
                            QStringLiteral("Category %1").arg(index % 20), QStringLiteral("Safe %1").arg(safeId),
                            QStringLiteral("comment %1").arg(index % 50)};
    QList<QStandardItem *> row;
    for (int column = 0; column < texts.size(); ++column) {
        auto *item = new QStandardItem(texts.at(column));
        // The category cell gets no user-role data, so reading a role from column 4 returns an
        // invalid QVariant.
        if (column != 4) {
            item->setData(id, Qt::UserRole);
            item->setData(safeId, Qt::UserRole + 1);
            item->setData(1, Qt::UserRole + 2);
        }
        row << item;
    }
    return row;
}

// Milliseconds of the whole fill; the part from updateView to the painted table in *shown.
double fill(PasswordController &controller, PasswordsView &page, QTableView *table, int count, double *shown = nullptr)
{
    QStandardItemModel *model = controller.getPasswordData()->passwordTableModel.data();
    QElapsedTimer timer;
    timer.start();
    page.setTableUpdatesEnabled(false);
    // Clearing the old rows counts towards the time: the first fill with 50,000 entries also
    // removes the 10,000 left by the previous size.
    model->removeRows(0, model->rowCount());
    for (int index = 0; index < count; ++index)
        model->appendRow(rowOf(index));
    const qint64 appended = timer.nsecsElapsed();
    controller.updateView();
    // repaint() paints before it returns, while update() would only queue the work and leave it
    // outside the measured time.
    table->viewport()->repaint();
    if (shown)
        *shown = (timer.nsecsElapsed() - appended) / 1e6;
    return timer.nsecsElapsed() / 1e6;
}

// The yardstick for the fill. Its time includes copying the titles out of the model, and the model
// itself keeps its order.
double sortTitles(QStandardItemModel *model)
{
    QElapsedTimer timer;
    timer.start();
    QStringList titles;
    titles.reserve(model->rowCount());
    for (int row = 0; row < model->rowCount(); ++row)
        titles << model->item(row, 0)->text();
    std::sort(titles.begin(), titles.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return timer.nsecsElapsed() / 1e6;
}

// The yardstick for the search. It builds its expression with the proxy's own wildcardPattern(),
// inside the timed part, and puts the number of matching rows in *matches, which must not be null.
double matchCells(QStandardItemModel *model, const QString &text, int *matches)
{
    QElapsedTimer timer;
    timer.start();
    const QRegularExpression expression(CustomSortFilterProxyModel::wildcardPattern(text),
                                        QRegularExpression::CaseInsensitiveOption);
    int found = 0;
    // Column 2 is left out, because it holds the same masked text in every row. A row that matches
    // in an early column costs fewer comparisons than one that matches nowhere, which tries all
    // six.
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column : {4, 0, 1, 3, 6, 5})
            if (model->item(row, column)->text().contains(expression)) {
                // One hit settles the row, so the result counts rows and not cells.
                ++found;
                break;
            }
    *matches = found;
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    OpenLockPolicy lockPolicy;
    PasswordController controller(nullptr, nullptr, nullptr, nullptr, &lockPolicy, nullptr, nullptr);
    ClientConfig::instance()->appConfig()->setValue(QStringLiteral("password/lockSeconds"), qint64(-1), true);
    PasswordsView page(&controller, nullptr, nullptr, nullptr);
    controller.setView(&page);
    page.resize(1100, 720);
    page.show();
    // Runs the event loop for a moment, so that showing the window and its first layout are not
    // charged to the first fill.
    QTest::qWait(50);
    auto *table = page.findChild<QTableView *>(QStringLiteral("passwordsTableView"));
    // This is the source model with every row in it. What the search leaves visible is counted
    // through table->model() instead.
    QStandardItemModel *model = controller.getPasswordData()->passwordTableModel.data();

    for (int count : {10000, 50000}) {
        const long before = BenchMeasures::statusKiB("VmRSS:");
        double shown = 0;
        const double filled = fill(controller, page, table, count, &shown);
        const double sorted = sortTitles(model);
        const long afterFill = BenchMeasures::statusKiB("VmRSS:");
        out << count << " entries: updateView to the painted, sorted table " << shown << " ms, plain sort "
            << sorted << " ms, ratio " << shown / sorted << "; with the rows appended " << filled << " ms\n";

        // The timed search has to start from the full table, so any filter is cleared before the
        // timer starts.
        page.performFiltering(QString());
        QElapsedTimer timer;
        timer.start();
        page.performFiltering(QStringLiteral("user12*"));
        const double searched = timer.nsecsElapsed() / 1e6;
        int matches = 0;
        // Same text as the search above. The two row counts are printed side by side, so a
        // difference shows that the times do not compare equal work.
        const double matched = matchCells(model, QStringLiteral("user12*"), &matches);
        out << count << " entries: keystroke search " << searched << " ms (" << table->model()->rowCount()
            << " rows), plain match " << matched << " ms (" << matches << " rows), ratio " << searched / matched
            << "\n";
        page.performFiltering(QString());

        // Each reload replaces all rows with equally many new ones, so resident memory well above
        // the figure after the fill points to something kept from earlier rows.
        for (int reload = 0; reload < 20; ++reload)
            fill(controller, page, table, count);
        const long afterReloads = BenchMeasures::statusKiB("VmRSS:");
        for (int row = 0; row < 200; ++row) {
            // Since 4 divides 20, the sweep visits 20 different cells ten times over, and each
            // step changes the cell: step 5 goes to row 5, column 1, step 25 goes there again.
            const QModelIndex index = table->model()->index(row % 20, row % 4);
            QTest::mouseMove(table->viewport(), table->visualRect(index).center());
            QCoreApplication::processEvents();
        }
        // processEvents() called outside a running event loop leaves deleteLater() objects
        // waiting. They are deleted here, so that they do not count as memory held after the hover
        // sweep.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const long afterHover = BenchMeasures::statusKiB("VmRSS:");
        out << count << " entries: memory per entry " << (afterFill - before) * 1024.0 / count
            << " bytes after the fill; resident " << afterFill << " KiB, after 20 reloads " << afterReloads
            << " KiB, after a hover sweep " << afterHover << " KiB\n";
        out.flush();
    }
    return 0;
}
