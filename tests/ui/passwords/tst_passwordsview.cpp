/*
 * Drives the passwords page with simulated mouse and key input and checks what the table, the
 * selectors, the buttons and the clipboard then hold. One fixture, made in initTestCase and
 * dropped in cleanupTestCase, serves all the test functions, so whatever a test changes in the
 * service, the language or the window size must be put back before the next one. The search and
 * the selectors are reset by cleanup. Small helpers turn titles into rows of the table's model and
 * rows into mouse positions, and the tests build on them. Qt Test runs the slots in the order of
 * their declaration.
 */
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "CategoryView.h"
#include "CreateViewEditPasswordDialog.h"
#include "CustomSortFilterProxyModel.h"
#include "PasswordCellDelegate.h"
#include "PasswordsPageFixture.h"
#include "SearchField.h"
#include "TestApplication.h"

// The passwords page in the real main window, on the real controller over the fake service: the table, the
// search, the safe and category selectors, the selection, the role checks, the hover buttons and the quota.
class TestPasswordsView : public QObject
{
    Q_OBJECT

    std::unique_ptr<PasswordsPageFixture> f;

    // Asked of the fixture at each call and not stored: the language test logs out and in again,
    // which builds a new page, and a kept pointer would then refer to the old one.
    PasswordsView *page() const { return f->page(); }
    QTableView *table() const { return f->table(); }
    // The model as the table shows it, after filtering and sorting. A row number taken from it
    // holds only until the next search, selector choice or reload.
    QAbstractItemModel *proxy() const { return table()->model(); }
    QLineEdit *searchEdit() const { return page()->findChild<SearchField *>("searchField")->findChild<QLineEdit *>(); }
    QComboBox *safes() const { return page()->categoryView()->findChild<QComboBox *>("safesComboBox"); }
    QComboBox *categories() const { return page()->categoryView()->findChild<QComboBox *>("categoriesComboBox"); }
    QToolButton *deleteButton() const { return page()->findChild<QToolButton *>("deletePasswordButton"); }
    QLabel *quotaLabel() const { return page()->findChild<QLabel *>("passwordRestrictionsLabel"); }

    // Reads column 0 from top to bottom, so a comparison with a list checks the filter and the
    // sort order at once.
    QStringList shownTitles() const
    {
        QStringList titles;
        for (int row = 0; row < proxy()->rowCount(); ++row)
            titles << proxy()->index(row, 0).data().toString();
        return titles;
    }
    // Matches the whole title with its case, which keeps "Wiki" apart from "wiki Engineering". A
    // title that is filtered out gives -1.
    int proxyRowOf(const QString &title) const { return shownTitles().indexOf(title); }
    // selectedRows() yields the column 0 index of each fully selected row, so its display text is
    // the title. With no such row the result is an empty string.
    QString selectedTitle() const
    {
        const QModelIndexList rows = table()->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : rows.first().data().toString();
    }
    bool isFiltered() const { return table()->property("class").toStringList().contains("filtered"); }

    // Clearing first makes the new text replace the old one. keyClicks then sends one key per
    // character, so the filter sees each intermediate text, as with real typing.
    void typeSearch(const QString &text)
    {
        searchEdit()->clear();
        QTest::keyClicks(searchEdit(), text);
    }
    // A failed QVERIFY2 records the failure but returns from this helper only; the calling test
    // goes on. Choosing the entry that is already current changes nothing, as the combo box then
    // emits no index change.
    void chooseSafe(const QString &name)
    {
        const int index = safes()->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        safes()->setCurrentIndex(index);
    }
    void chooseCategory(const QString &name)
    {
        const int index = categories()->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        categories()->setCurrentIndex(index);
        // QComboBox emits textActivated only when a user picks an entry, not for setCurrentIndex,
        // so the signal is sent by hand to stand for the user's choice.
        emit categories()->textActivated(name);
    }
    // Both calls are needed: clearing the search text leaves the chosen safe in place, as
    // aSafeChoiceFiltersBySafeId checks.
    void resetFilters()
    {
        page()->clearSearchText();
        page()->allSafesCategoriesSelected();
    }
    // visualRect gives viewport coordinates, which is why the mouse events in these tests go to
    // table()->viewport() and not to the table itself.
    QPoint cellCentre(int proxyRow, int column) const
    {
        return table()->visualRect(proxy()->index(proxyRow, column)).center();
    }
    // Moves the mouse over the cell and waits for its hover button.
    QPushButton *hover(int proxyRow, int column)
    {
        QTest::mouseMove(table()->viewport(), cellCentre(proxyRow, column));
        const QModelIndex index = proxy()->index(proxyRow, column);
        // The button sits inside the widget set on the cell, so the wait is for that widget. After
        // five seconds without one the result is null, which callers must check before using the
        // button.
        if (!QTest::qWaitFor([&] { return table()->indexWidget(index) != nullptr; }, 5000))
            return nullptr;
        return table()->indexWidget(index)->findChild<QPushButton *>();
    }

private slots:
    // When a check fails here, Qt Test runs none of the test functions, so they can rely on a
    // ready window and an open page.
    void initTestCase()
    {
        f = std::make_unique<PasswordsPageFixture>();
        QVERIFY2(f->window->isReady(), qPrintable(f->window->errorString()));
        QVERIFY(f->openPage(1));
    }

    // Takes the window down while Qt Test is still running, instead of in the destructor of the
    // test object after qExec has returned.
    void cleanupTestCase() { f.reset(); }

    // Runs after each test function and also after each data row, so a search or selector choice
    // never reaches the next row. The selection is not reset here.
    void cleanup()
    {
        if (page())
            resetFilters();
    }

    void theTableShowsThePasswordsOfEverySafe()
    {
        QCOMPARE(proxy()->columnCount(), 7);
        QCOMPARE(proxy()->headerData(0, Qt::Horizontal).toString(), QString("Title"));
        QCOMPARE(proxy()->headerData(3, Qt::Horizontal).toString(), QString("Web Address"));
        // Sorted by title, ignoring case.
        QCOMPARE(shownTitles(), QStringList({"Bank [main]", "Mail login", "Old FTP", "Router", "Wiki",
                                             "wiki Engineering"}));
        const int router = proxyRowOf("Router");
        QCOMPARE(proxy()->index(router, 1).data().toString(), QString("admin"));
        QCOMPARE(proxy()->index(router, 2).data().toString(), QString("******"));
        QCOMPARE(proxy()->index(router, 4).data().toString(), QString("Ops"));
        QCOMPARE(proxy()->index(router, 5).data().toString(), QString("Engineering"));
        QCOMPARE(proxy()->index(proxyRowOf("Mail login"), 5).data().toString(), QString("Private"));
        // The restricted viewer's safe carries its icon.
        QVERIFY(!proxy()->index(proxyRowOf("Wiki"), 5).data(Qt::DecorationRole).value<QIcon>().isNull());
        // Goes through all seven columns of each row, since the masked column 2 alone would not
        // show that the secret stays out of the other cells.
        for (int row = 0; row < proxy()->rowCount(); ++row)
            for (int column = 0; column < 7; ++column)
                QVERIFY(!proxy()->index(row, column).data().toString().contains(PasswordsPageFixture::secret));
        QVERIFY(page()->findChild<QLabel *>("lastSyncLabel")->text() != QString("n.a."));
        QVERIFY(!page()->findChild<QLabel *>("dummyCategoryViewLabel"));
        // Checks the model at once and, being a child of this test object, stays attached
        // afterwards. Filtering and reloading in the later tests are therefore checked too, and a
        // broken model rule is reported in whichever test is running then.
        new QAbstractItemModelTester(proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest, this);
    }

    void searchFiltersOnEveryKeystroke_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("title, other case") << "ROUTER" << QStringList{"Router"};
        QTest::newRow("user name") << "bob" << QStringList{"Wiki"};
        QTest::newRow("web address") << "192.168" << QStringList{"Router"};
        QTest::newRow("category") << "docs" << QStringList{"Wiki"};
        QTest::newRow("safe name") << "archive" << QStringList{"Old FTP"};
        QTest::newRow("comment") << "drawer" << QStringList{"Bank [main]"};
        QTest::newRow("comment as text") << "a<b" << QStringList{"Mail login"};
        QTest::newRow("never the password") << PasswordsPageFixture::secret << QStringList{};
        // In Qt's own wildcard conversion a star stops at a slash by default. This row holds the
        // search to a star that runs across it.
        QTest::newRow("star crosses a slash") << "mail.example.org*today" << QStringList{"Mail login"};
        QTest::newRow("question mark") << "r?uter" << QStringList{"Router"};
        // Read as a wildcard set, "[main]" would match any single m, a, i or n and so find "Mail
        // login" as well. Only the literal reading leaves one title.
        QTest::newRow("bracket is literal") << "[main]" << QStringList{"Bank [main]"};
        // An unclosed bracket is an incomplete set in pattern syntax; as plain text it simply
        // finds the one title that contains it.
        QTest::newRow("lone bracket") << "[" << QStringList{"Bank [main]"};
        // Stars alone match all six entries, yet the table must still count as filtered, because
        // the search text is not empty.
        QTest::newRow("only stars") << "**" << QStringList{"Bank [main]", "Mail login", "Old FTP", "Router", "Wiki",
                                                           "wiki Engineering"};
    }
    void searchFiltersOnEveryKeystroke()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, titles);
        typeSearch(text);
        // Nothing waits between the last key and this comparison, so the filter has to run within
        // the key event. A delayed search would fail here.
        QCOMPARE(shownTitles(), titles);
        QVERIFY(isFiltered());
        QCOMPARE(page()->state().searchText, text);
        page()->clearSearchText();
        QCOMPARE(proxy()->rowCount(), 6);
        QVERIFY(!isFiltered());
    }

    void aSafeChoiceFiltersBySafeId()
    {
        chooseSafe("Engineering");
        // "Wiki" is absent although its title resembles "wiki Engineering": it belongs to another
        // safe, and the choice works on the safe's id.
        QCOMPARE(shownTitles(), QStringList({"Router", "wiki Engineering"}));
        // "filtered" follows the search text alone: the search step after the safe step takes it away.
        QVERIFY(!isFiltered());
        typeSearch("router");
        QVERIFY(isFiltered());
        QCOMPARE(shownTitles(), QStringList({"Router"}));
        page()->clearSearchText();
        // Clearing the search must not undo the safe choice.
        QCOMPARE(page()->state().safeId, PasswordsPageFixture::editorSafe);
        // The category list now holds that safe's categories only.
        QCOMPARE(categories()->findText("Docs"), -1);
        QVERIFY(categories()->findText("Ops") >= 0);
        // Going straight from one safe to another must replace the filter: no "Router" is left
        // over from the safe before.
        chooseSafe("Private");
        QCOMPARE(shownTitles(), QStringList({"Bank [main]", "Mail login"}));
        chooseSafe("All safes");
        QCOMPARE(proxy()->rowCount(), 6);
        // The category steps add the class, the search step takes it away again for an empty search.
        QVERIFY(!isFiltered());
    }

    void aCategoryChoiceFiltersByExactText()
    {
        chooseCategory("Ops");
        QCOMPARE(shownTitles(), QStringList({"Old FTP", "Router"}));
        // The safe list narrows to the safes that hold the category.
        QCOMPARE(safes()->count(), 3);
        QVERIFY(safes()->findText("Readers") < 0);
        chooseSafe("Archive");
        // Both choices apply together: "Ops" leaves two entries, and the safe takes "Router" away
        // from them.
        QCOMPARE(shownTitles(), QStringList({"Old FTP"}));
        // A search runs within the filter.
        typeSearch("o");
        // Without the filter an "o" would also find "Router" and "Mail login"; the category and
        // the safe keep them out.
        QCOMPARE(shownTitles(), QStringList({"Old FTP"}));
        page()->clearSearchText();
        // The safe goes back first. With "Archive" still chosen, the two entries without a
        // category could not show, as they lie in other safes.
        chooseSafe("All safes");
        chooseCategory("No category");
        QCOMPARE(shownTitles(), QStringList({"Bank [main]", "wiki Engineering"}));
        QVERIFY(!isFiltered());
        chooseCategory("All categories");
        QCOMPARE(proxy()->rowCount(), 6);
    }

    void theSelectionSurvivesAReload()
    {
        typeSearch("i");
        // Looked up after the search, because filtering shifts the rows.
        const int row = proxyRowOf("Wiki");
        // Column 4 has no hover button, so the click reaches the cell and selects the row.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellCentre(row, 4));
        QCOMPARE(selectedTitle(), QString("Wiki"));
        QVERIFY(f->reload());
        // The selection has to be found again in the reloaded data, with the search still in
        // force.
        QCOMPARE(selectedTitle(), QString("Wiki"));
        QCOMPARE(searchEdit()->text(), QString("i"));
        // A ctrl-click on the only selected row leaves it selected.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          cellCentre(proxyRowOf("Wiki"), 4));
        // By default Qt's item views toggle a selected row off on a ctrl-click, so this holds only
        // if the page or its table prevents an empty selection.
        QCOMPARE(selectedTitle(), QString("Wiki"));
    }

    // Two entries may be deleted and two may not. An enabled button has its plain name as tool
    // tip; a disabled one gives the reason, with the role's name in angle brackets.
    void theDeleteButtonFollowsTheRole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("private") << "Mail login" << true << "Delete password";
        QTest::newRow("editor") << "Router" << true << "Delete password";
        QTest::newRow("archiver")
            << "Old FTP" << false
            << "The \"Delete password\" function is not available to you\nfor this entry due to your role <Archivist>";
        QTest::newRow("restricted viewer")
            << "Wiki" << false
            << "The \"Delete password\" function is not available to you\nfor this entry due to your role "
               "<Restricted Viewer>";
    }
    void theDeleteButtonFollowsTheRole()
    {
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        QFETCH(QString, toolTip);
        // The click selects the entry first, since the button's state depends on the selected
        // entry. No wait follows, so the update must come with the selection change.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellCentre(proxyRowOf(title), 4));
        QCOMPARE(deleteButton()->isEnabled(), enabled);
        QCOMPARE(deleteButton()->toolTip(), toolTip);
    }

    // The role blocks a single function, not the whole entry: "Old FTP" has Edit disabled in
    // column 0 but Copy enabled in column 1, and "Wiki" can still be copied and opened. Unlike the
    // delete button, an enabled hover button has no tool tip.
    void hoverButtonsFollowTheRoles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("edit") << "Router" << 0 << "Edit" << true << "";
        QTest::newRow("copy user name") << "Router" << 1 << "Copy" << true << "";
        QTest::newRow("copy password") << "Wiki" << 2 << "Copy" << true << "";
        QTest::newRow("open") << "Wiki" << 3 << "Open" << true << "";
        QTest::newRow("no edit for a restricted viewer")
            << "Wiki" << 0 << "Edit" << false
            << "The \"Edit password\" function is not available to you\nfor this entry due to your role "
               "<Restricted Viewer>";
        QTest::newRow("no edit for an archiver")
            << "Old FTP" << 0 << "Edit" << false
            << "The \"Edit password\" function is not available to you\nfor this entry due to your role <Archivist>";
        QTest::newRow("an archiver copies") << "Old FTP" << 1 << "Copy" << true << "";
    }
    void hoverButtonsFollowTheRoles()
    {
        QFETCH(QString, title);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(QString, toolTip);
        QPushButton *button = hover(proxyRowOf(title), column);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->isEnabled(), enabled);
        QCOMPARE(button->toolTip(), toolTip);
        QVERIFY(button->parentWidget()->property("isDelegateWithFrame").toBool());
        auto *delegate = qobject_cast<PasswordCellDelegate *>(table()->itemDelegateForColumn(column));
        QSignalSpy selected(delegate, &PasswordCellDelegate::selected);
        // The Edit button opens the entry dialog, which runs its own loop: it is closed as soon as it shows.
        QTimer closer;
        // The timer has to run before the click, because mouseClick does not return while the
        // dialog's loop is running. That loop still delivers the timer's events, so the lambda can
        // close the dialog from inside it.
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, [this] {
            // A dialog that exists but is not visible yet is left alone; the next tick, 20 ms
            // later, tries again.
            if (QPointer<CreateViewEditPasswordDialog> dialog = page()->entryDialog(); dialog && dialog->isVisible())
                dialog->reject();
        });
        closer.start();
        QTest::mouseClick(button, Qt::LeftButton);
        // A disabled button swallows the click, so the delegate must stay silent.
        QCOMPARE(selected.count(), enabled ? 1 : 0);
        // Only the Edit row has something to wait for; the next row must not start while an edit
        // is still running.
        QTRY_VERIFY_WITH_TIMEOUT(!page()->isEditInProgress(), 20000);
        // Moving on removes the button.
        QTest::mouseMove(table()->viewport(), cellCentre(proxyRowOf(title), 6));
        QTRY_VERIFY(!table()->indexWidget(proxy()->index(proxyRowOf(title), column)));
    }

    void anEmptyCellGetsNoButton()
    {
        const int bank = proxyRowOf("Bank [main]");
        QTest::mouseMove(table()->viewport(), cellCentre(bank, 1));
        // That nothing appears cannot be waited for with a condition, so the button gets a fixed
        // time in which it could wrongly show up. This entry has no user name to copy.
        QTest::qWait(200);
        QVERIFY(!table()->indexWidget(proxy()->index(bank, 1)));
        QTest::mouseMove(table()->viewport(), cellCentre(bank, 6));
    }

    void spaceOrReturnClicksTheHoverButton()
    {
        const int router = proxyRowOf("Router");
        QPushButton *button = hover(router, 1);
        QVERIFY(button);
        // The key goes to the table and acts on the current cell, so that cell must be the one
        // with the hover button.
        table()->setCurrentIndex(proxy()->index(router, 1));
        auto *delegate = qobject_cast<PasswordCellDelegate *>(table()->itemDelegateForColumn(1));
        QSignalSpy selected(delegate, &PasswordCellDelegate::selected);
        // Emptied first, so that "admin" further down can only come from this key press.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(table(), Qt::Key_Space);
        QCOMPARE(selected.count(), 1);
        // The signal carries four values: a global position at the button's left edge, ten pixels
        // down, then the entry's id as kept under UserRole in column 0, the safe's id and the text
        // of the cell.
        QCOMPARE(selected.at(0).at(0).toPoint(), button->mapToGlobal(QPoint(0, 10)));
        QCOMPARE(selected.at(0).at(1).toString(), proxy()->index(router, 0).data(Qt::UserRole).toString());
        QCOMPARE(selected.at(0).at(2).toInt(), PasswordsPageFixture::editorSafe);
        QCOMPARE(selected.at(0).at(3).toString(), QString("admin"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("admin"));
        QTest::keyClick(table(), Qt::Key_Return);
        QCOMPARE(selected.count(), 2);
        // In a column without a button the key is the table's own.
        table()->setCurrentIndex(proxy()->index(router, 4));
        // The mouse still rests on column 1, so this shows that the current cell decides, not the
        // hover alone.
        QTest::keyClick(table(), Qt::Key_Space);
        QCOMPARE(selected.count(), 2);
    }

    void copyingAPasswordClearsTheClipboardLater()
    {
        const int wiki = proxyRowOf("Wiki");
        QPushButton *button = hover(wiki, 2);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Polled, because the password arrives later than the click, whereas the user name in the
        // test before is on the clipboard at once.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QString(PasswordsPageFixture::secret), 10000);
        // The click landed on the button and not on the table, yet it must select the row as well.
        QCOMPARE(selectedTitle(), QString("Wiki"));
        // The time-out of the fixture is one second.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().isEmpty(), 10000);
    }

    // The used count chooses between "password" and "passwords". A quota of 20000 counts as
    // unlimited: the text then drops the "of" part and the upgrade button is hidden.
    void theQuotaLineHasThreeTexts_data()
    {
        QTest::addColumn<int>("quota");
        QTest::addColumn<int>("privateCount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("upgradeShown");
        QTest::newRow("plural") << 50 << 2 << "Used 2 passwords of 50 available" << true;
        QTest::newRow("singular") << 50 << 1 << "Used 1 password of 50 available" << true;
        QTest::newRow("unlimited") << 20000 << 2 << "Number of passwords: 2" << false;
    }
    void theQuotaLineHasThreeTexts()
    {
        QFETCH(int, quota);
        QFETCH(int, privateCount);
        QFETCH(QString, text);
        QFETCH(bool, upgradeShown);
        FakePasswordSafe &own = f->window->service().passwords().privateSafe();
        // A copy, while own is a reference into the fake service: the erasing below changes the
        // service's data, and the copy brings it back.
        const auto kept = own.passwords;
        // Only ever shortens the list. With the two private entries, a count of 2 removes nothing
        // and a count of 1 drops the last one.
        while (own.passwords.size() > privateCount)
            own.passwords.erase(std::prev(own.passwords.end()));
        f->window->service().passwords().setPasswordQuota(quota);
        f->window->service().passwords().setPasswordsMax(quota);
        page()->requestPasswords();
        // The load runs on after the request returns; the refresh being enabled again marks its
        // end, and only then does the label hold the new numbers.
        QTRY_VERIFY_WITH_TIMEOUT(f->refreshEnabled(), 20000);
        QCOMPARE(quotaLabel()->text(), text);
        // isHidden tells whether the button itself was hidden, whatever the visibility of the
        // widgets around it.
        QCOMPARE(!page()->findChild<QPushButton *>("upgradeLinkButton")->isHidden(), upgradeShown);
        own.passwords = kept;
        f->window->service().passwords().setPasswordQuota(50);
        f->window->service().passwords().setPasswordsMax(50);
        // Putting the data back in the service is not enough: the page must load it again, or the
        // next row would start from the shortened list.
        QVERIFY(f->reload());
    }

    // The page takes the language of the texts when it is built at the login: the time of the last refresh is
    // written the way of that language, and at the main window's first size every column header shows whole.
    // English comes last, so that the tests after this one find the page as before.
    void theDateAndTheHeaderFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("lastHeader");
        QTest::newRow("German") << "de" << "de_DE" << "Kommentar";
        // An empty locale name stands for the system's locale, which the page is expected to use
        // for English.
        QTest::newRow("English") << "en" << QString() << "Comment";
    }
    void theDateAndTheHeaderFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, localeName);
        QFETCH(QString, lastHeader);
        // The order matters: log out, switch the language, log in. A page that is already built
        // would keep its old texts.
        QVERIFY(f->window->logOut());
        TestApplication::useLanguage(language);
        const QLocale expected = localeName.isEmpty() ? QLocale::system() : QLocale(localeName);
        // The refresh time lies between the two moments taken around the login. If the minute
        // turns meanwhile, say from 10:59 to 11:00, the label may show either, so both are
        // accepted below.
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(f->logIn());
        const QDateTime after = QDateTime::currentDateTime();
        const QString shown = page()->findChild<QLabel *>("lastSyncLabel")->text();
        QVERIFY2(shown == expected.toString(before, QLocale::ShortFormat) ||
                     shown == expected.toString(after, QLocale::ShortFormat),
                 qPrintable(shown + QStringLiteral(" / ") + expected.toString(after, QLocale::ShortFormat)));
        // Makes sure the German format was really used, since the plain C format would differ. The
        // system's locale may itself be C, so the English row skips this.
        if (!localeName.isEmpty())
            QVERIFY(shown != QLocale::c().toString(after, QLocale::ShortFormat));

        QWidget *window = f->window->window();
        const QSize kept = window->size();
        window->resize(window->minimumSize());
        // Polled, because the window system may apply the new size later. The event round after it
        // lets the layout settle before the sections are measured.
        QTRY_COMPARE(window->size(), QSize(990, 685));
        QCoreApplication::processEvents();
        QHeaderView *header = table()->horizontalHeader();
        QCOMPARE(header->model()->headerData(6, Qt::Horizontal).toString(), lastHeader);
        QCOMPARE(table()->horizontalScrollBar()->value(), 0);
        // A header needs the room of its text with the style's padding; the sorted one also that of its arrow.
        header->setSortIndicatorShown(false);
        // sectionSizeHint adds room for the arrow to the sorted section while the indicator is
        // shown. Measuring with it off gives the bare need of each column; the sorted one is then
        // measured again with it on.
        QList<int> needs;
        for (int column = 0; column < header->count(); ++column)
            needs << header->sectionSizeHint(column);
        header->setSortIndicatorShown(true);
        needs[header->sortIndicatorSection()] = header->sectionSizeHint(header->sortIndicatorSection());
        // Collects all failing columns instead of stopping at the first, so that one run names
        // each of them with its numbers.
        QStringList cut;
        for (int column = 0; column < header->count(); ++column) {
            const int left = header->sectionViewportPosition(column);
            const int width = header->sectionSize(column);
            // A header is cut if it starts left of the viewport, ends beyond its right edge or is
            // narrower than its need. In a viewport 800 wide, a section at 700 with a width of 120
            // ends at 820 and is listed.
            if (left < 0 || left + width > table()->viewport()->width() || width < needs.at(column))
                cut << QStringLiteral("%1: %2 + %3 of %4, needs %5")
                           .arg(header->model()->headerData(column, Qt::Horizontal).toString())
                           .arg(left)
                           .arg(width)
                           .arg(table()->viewport()->width())
                           .arg(needs.at(column));
        }
        // Done before the final check, because a failing QVERIFY2 returns at once and would leave
        // the small window to later tests.
        window->resize(kept);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
};

// The application object comes first, as widgets cannot exist without it, and the process is
// prepared before qExec lets initTestCase build the window. The exit code is qExec's result, zero
// when all tests passed.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestPasswordsView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passwordsview.moc"
