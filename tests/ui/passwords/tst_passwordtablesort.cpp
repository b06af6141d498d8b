/*
 * Tests a sort-and-filter proxy on two levels. The first two tests call the static key function
 * directly and compare the order its keys give with QString's case-insensitive comparison. The
 * other two drive the proxy through a QStandardItemModel that is edited in place, so the source's
 * change signals are what must keep the order right. Helpers build the rows, give the proxies the
 * page's sort settings and read the result back, either as texts or as source row numbers. Within
 * a test each step starts from the rows the step before left, so the order of the steps matters.
 */
#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>
#include <numeric>

#include "CustomSortFilterProxyModel.h"

// The passwords table's sort: keys folded once per row must order the rows exactly as the proxy's own
// case-insensitive comparison does, through loads, edits, insertions and removals. Each case is checked
// against a plain QSortFilterProxyModel with the same settings over the same rows.
class TestPasswordTableSort : public QObject
{
    Q_OBJECT

    static QStringList awkwardTitles()
    {
        // The titles pair up texts that fold alike and texts that only look alike. U+212A folds to
        // k, so it must tie with "k" and "K", while "ß" and "ss" must stay apart because folding
        // here keeps one unit per unit. The null and the empty string are both present and must
        // compare equal.
        return {QStringLiteral("Äpfel"),    QStringLiteral("apfel"),    QStringLiteral("Apfel"),
                QStringLiteral("äpfel"),    QStringLiteral("Zebra"),    QStringLiteral("zebra"),
                QStringLiteral("Éclair"),   QStringLiteral("eclair"),   QStringLiteral("ECLAIR"),
                QStringLiteral("ß"),        QStringLiteral("ss"),       QStringLiteral("SS"),
                QStringLiteral("ẞ"),        QStringLiteral("İstanbul"), QStringLiteral("istanbul"),
                QStringLiteral("ıslak"),    QStringLiteral("Islak"),    QStringLiteral("Σίσυφος"),
                QStringLiteral("σίσυφος"),  QStringLiteral("ς"),        QStringLiteral("Σ"),
                QStringLiteral("ǅ"),        QStringLiteral("ǆ"),        QStringLiteral("Ǆ"),
                QStringLiteral("\u212A"),   QStringLiteral("k"),        QStringLiteral("K"),
                QStringLiteral("\u212B"),   QStringLiteral("å"),        QStringLiteral("ﬀ"),
                QStringLiteral("ff"),       QStringLiteral("Bank [main]"), QStringLiteral("bank [Main]"),
                QStringLiteral("_under"),   QStringLiteral("~tilde"),   QStringLiteral("123"),
                QStringLiteral("12"),       QStringLiteral(""),         QString(),
                QStringLiteral("émoji 😀"), QStringLiteral("Émoji 😀"), QStringLiteral("😀"),
                QStringLiteral("𐐀 deseret"), QStringLiteral("𐐨 deseret"), QStringLiteral("Wiki"),
                QStringLiteral("wiki Engineering"), QStringLiteral("Router"), QStringLiteral("mail login")};
    }

    // Column 0 holds the title and column 1 the category. The items are allocated here and belong
    // to the model once the row is appended or inserted.
    static QList<QStandardItem *> row(const QString &title, const QString &category)
    {
        return {new QStandardItem(title), new QStandardItem(category)};
    }

    static void fill(QStandardItemModel &model, const QStringList &titles)
    {
        // The categories run c0, c1, c2, c0 and so on, so a sort by column 1 meets long runs of
        // equal values, and the order within a run is tested too.
        for (int index = 0; index < titles.size(); ++index)
            model.appendRow(row(titles.at(index), QStringLiteral("c%1").arg(index % 3)));
    }

    static QStringList shown(const QAbstractItemModel &proxy, int column = 0)
    {
        QStringList texts;
        for (int row = 0; row < proxy.rowCount(); ++row)
            texts << proxy.index(row, column).data().toString();
        return texts;
    }

    // The rows as the proxy maps them: equal texts are told apart by where they come from.
    static QList<int> sourceRows(const QSortFilterProxyModel &proxy)
    {
        // Comparing texts would miss two equal titles that changed places; comparing source rows
        // shows it.
        QList<int> rows;
        for (int row = 0; row < proxy.rowCount(); ++row)
            rows << proxy.mapToSource(proxy.index(row, 0)).row();
        return rows;
    }

    static void sortLikeThePage(QSortFilterProxyModel &proxy, QStandardItemModel &model)
    {
        // The proxy does not own its source, so a test declares the model before the proxies and
        // it is destroyed after them.
        proxy.setSourceModel(&model);
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        proxy.sort(0, Qt::AscendingOrder);
    }

private slots:
    void foldedKeysOrderEveryCharacterAsTheComparisonDoes()
    {
        QStringList texts;
        // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop. Leaving
        // out the 2048 surrogates gives 65535 - 2048 = 63487 texts of one character each.
        for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
            if (!QChar::isSurrogate(unit))
                texts << QString(QChar(char16_t(unit)));
        }
        QList<QString> keys;
        for (const QString &text : std::as_const(texts)) {
            QString key;
            QVERIFY2(CustomSortFilterProxyModel::caseFoldedSortKey(text, &key), qPrintable(text));
            // A key has as many units as its text. Full case folding, which turns "ß" into "ss",
            // would break this and also the agreement with QString's comparison.
            QCOMPARE(key.size(), text.size());
            keys << key;
        }
        // Row numbers are sorted instead of the texts, so the two results can be compared number
        // by number. Both lists start as 0, 1, 2 and so on, and the stable sort leaves characters
        // that compare equal, such as "K" and "k", in that starting order.
        QList<int> byComparison(texts.size());
        std::iota(byComparison.begin(), byComparison.end(), 0);
        QList<int> byKey = byComparison;
        std::stable_sort(byComparison.begin(), byComparison.end(), [&](int a, int b) {
            return texts.at(a).compare(texts.at(b), Qt::CaseInsensitive) < 0;
        });
        // The keys are compared by plain code unit with no folding left to do, which is the point
        // of making them beforehand.
        std::stable_sort(byKey.begin(), byKey.end(), [&](int a, int b) { return keys.at(a) < keys.at(b); });
        QCOMPARE(byKey, byComparison);
    }

    void foldedKeysCompareAsTheComparisonDoes()
    {
        // Each title meets each other in both orders, and itself as well, so equality and both
        // signs are covered.
        const QStringList titles = awkwardTitles();
        for (const QString &left : titles) {
            for (const QString &right : titles) {
                const QByteArray pair = (left + QStringLiteral(" | ") + right).toUtf8();
                QString leftKey;
                QString rightKey;
                // If the left text has no key, the right one is not asked for and its key stays
                // empty; the check for a missing key below must therefore come before the keys are
                // compared.
                const bool folded = CustomSortFilterProxyModel::caseFoldedSortKey(left, &leftKey) &&
                                    CustomSortFilterProxyModel::caseFoldedSortKey(right, &rightKey);
                // Texts with surrogate pairs have no key: the proxy compares them as it always did.
                const auto hasSurrogate = [](const QString &text) {
                    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
                };
                // A key must be refused for exactly the texts with surrogates: a key made for "😀"
                // fails here just as a missing key for "apfel" does.
                QVERIFY2(folded == !(hasSurrogate(left) || hasSurrogate(right)), pair.constData());
                if (!folded)
                    continue;
                const int expected = left.compare(right, Qt::CaseInsensitive);
                const int actual = leftKey.compare(rightKey, Qt::CaseSensitive);
                // Only the signs are compared, since the size of the number that compare() returns
                // carries no meaning.
                QVERIFY2((actual < 0) == (expected < 0) && (actual == 0) == (expected == 0), pair.constData());
            }
        }
    }

    void sortsAsThePlainProxyThroughEdits()
    {
        QStandardItemModel model(0, 2);
        QStringList titles = awkwardTitles();
        // Many rows, so that a sort makes every key in one pass, and equal titles in several places.
        for (int copy = 0; copy < 40; ++copy)
            titles << QStringLiteral("Entry %1").arg(copy % 7) << QStringLiteral("entry %1").arg(copy % 5);
        // The model now has 48 + 80 = 128 rows. "Entry 0" comes 6 times (copies 0, 7, 14, 21, 28,
        // 35) and "entry 0" 8 times, so 14 rows tie when case is ignored.
        fill(model, titles);
        CustomSortFilterProxyModel proxy;
        sortLikeThePage(proxy, model);
        proxy.setFilterKeyColumns(QList<int>{0, 1});
        // The tester listens to the proxy's signals during all the steps below and reports a
        // broken model contract as a test failure, even where the final order would be right.
        new QAbstractItemModelTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest, this);
        QSortFilterProxyModel plain;
        sortLikeThePage(plain, model);
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        // The empty titles sort before all others.
        QCOMPARE(shown(proxy).first(), QString());
        QVERIFY(shown(proxy).indexOf("Zebra") > shown(proxy).indexOf("apfel"));

        // A title edited moves to its new place.
        model.item(4)->setText(QStringLiteral("AAA first"));
        // This edit goes through the model and the one above through the item; both reach the
        // proxies as dataChanged. "Ä" folds to U+00E4, which is above "z" (U+007A), so the title
        // belongs behind the plain Latin ones.
        model.setData(model.index(10, 0), QStringLiteral("ÄÄÄ second"));
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        QVERIFY(shown(proxy).indexOf("AAA first") < shown(proxy).indexOf("apfel"));
        QVERIFY(shown(proxy).indexOf("ÄÄÄ second") > shown(proxy).indexOf("Zebra"));
        // Rows inserted at the top, in the middle and at the end, and removed.
        model.insertRow(0, row(QStringLiteral("mango"), QStringLiteral("c0")));
        // An insertion shifts the source row of everything below it, so whatever is remembered per
        // row has to move along.
        model.insertRow(20, row(QStringLiteral("Mango"), QStringLiteral("c1")));
        // The new rows 7 to 9 have no items, so their data is an invalid QVariant and not an empty
        // string. Row 8 gets a title next; 7 and 9 stay bare, and both proxies must place them
        // alike.
        model.insertRows(7, 3);
        model.setData(model.index(8, 0), QStringLiteral("zz late"));
        model.appendRow(row(QStringLiteral("ÉCLAIR"), QStringLiteral("c2")));
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        // Rows 3 to 8 go, among them "zz late" and one bare row; the other bare row moves from 9
        // to 3.
        model.removeRows(3, 6);
        model.removeRow(model.rowCount() - 1);
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        // Other settings leave the keys aside or make them for another column.
        proxy.setSortCaseSensitivity(Qt::CaseSensitive);
        plain.setSortCaseSensitivity(Qt::CaseSensitive);
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
        plain.setSortCaseSensitivity(Qt::CaseInsensitive);
        // Another column and the other direction: keys made from the titles must not be used for
        // the categories, nor the other way round when the sort returns to column 0.
        proxy.sort(1, Qt::DescendingOrder);
        plain.sort(1, Qt::DescendingOrder);
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        proxy.sort(0, Qt::AscendingOrder);
        plain.sort(0, Qt::AscendingOrder);
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        // A search shows its rows in the same order, and clearing it all rows again.
        proxy.setFilterRegularExpression(QRegularExpression(QStringLiteral("e"), QRegularExpression::CaseInsensitiveOption));
        plain.setFilterRegularExpression(QRegularExpression(QStringLiteral("e"), QRegularExpression::CaseInsensitiveOption));
        // The plain proxy takes a single key column, where -1 means all columns. With two columns
        // in the model that equals the list {0, 1} given to the other proxy.
        plain.setFilterKeyColumn(-1);
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        proxy.setFilterRegularExpression(QString());
        plain.setFilterRegularExpression(QString());
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        QCOMPARE(proxy.rowCount(), model.rowCount());
        // The source sorting itself and a reset leave no stale keys behind.
        model.sort(1);
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        // The sort above moved the rows without changing their texts, so this edit shows whether a
        // change still reaches the right row afterwards.
        model.item(0)->setText(QStringLiteral("0 moved"));
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
        model.clear();
        // clear() drops the columns as well as the rows, so they are set again before filling. The
        // proxies are not told to sort again and must take up column 0 by themselves.
        model.setColumnCount(2);
        fill(model, {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("c")});
        QCOMPARE(shown(proxy), QStringList({"A", "b", "c"}));
        QCOMPARE(sourceRows(proxy), sourceRows(plain));
    }

    void aDeferredSortFiltersAndSortsOnceAtTheEnd()
    {
        QStandardItemModel model(0, 2);
        CustomSortFilterProxyModel proxy;
        sortLikeThePage(proxy, model);
        proxy.setFilterKeyColumns(QList<int>{0});
        // The filter is set before the first rows arrive, so these are filtered and sorted as they
        // are inserted.
        proxy.setFilterRegularExpression(QRegularExpression(QStringLiteral("o"), QRegularExpression::CaseInsensitiveOption));
        fill(model, {QStringLiteral("two"), QStringLiteral("One")});
        QCOMPARE(shown(proxy), QStringList({"One", "two"}));

        // Deferring switches dynamicSortFilter off, and ending it switches it on again.
        proxy.setSortingDeferred(true);
        QVERIFY(!proxy.dynamicSortFilter());
        model.removeRows(0, model.rowCount());
        fill(model, {QStringLiteral("zoo"), QStringLiteral("Bob"), QStringLiteral("ape"), QStringLiteral("moon"),
                     QStringLiteral("Cold")});
        // Appended rows are filtered as they come but keep their order until the load ends.
        QCOMPARE(shown(proxy), QStringList({"zoo", "Bob", "moon", "Cold"}));
        // A row changed meanwhile is filtered again at the end.
        model.item(3)->setText(QStringLiteral("sun"));
        // "moon" lost its "o" and "ape" gains one, so the list at the end must drop the one and
        // take in the other.
        model.item(2)->setText(QStringLiteral("apo"));
        proxy.setSortingDeferred(false);
        QVERIFY(proxy.dynamicSortFilter());
        QCOMPARE(shown(proxy), QStringList({"apo", "Bob", "Cold", "zoo"}));
        // Ending a deferral that has already ended must change nothing.
        proxy.setSortingDeferred(false);
        QCOMPARE(shown(proxy), QStringList({"apo", "Bob", "Cold", "zoo"}));
        // A row appended after the load goes straight to its place: "Boat" before "Bob".
        model.appendRow(row(QStringLiteral("Boat"), QString()));
        QCOMPARE(shown(proxy), QStringList({"apo", "Boat", "Bob", "Cold", "zoo"}));
    }
};

// Item models need no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestPasswordTableSort)

#include "tst_passwordtablesort.moc"
