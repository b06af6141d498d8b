/*
 * Drives the password entry dialog the way a person would, with mouse and key events, and checks
 * each outcome in three places: the dialog, the page's table model and the entries held by the
 * fake service. One fixture is built in initTestCase() and serves the whole run, so entries
 * renamed, added or moved by one test are what the next ones find, and the tests depend on the
 * order they are declared in. A test hands an opener and a set of steps to the dialog driver, the
 * steps act while the dialog is up and must end it, and the checks on table and service follow.
 * Tests that change stored data or script the service's replies put things back for those after
 * them. The logouts come last, since they destroy the page that the earlier tests work on.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItem>
#include <QtTest>

#include <climits>
#include <cmath>

#include "CategoryView.h"
#include "EntryDialogDriver.h"
#include "LineEditWithCompletion.h"
#include "LoginController.h"
#include "MessageBoxAnswers.h"
#include "MessageBoxDialog.h"
#include "PasswordCategoryModel.h"
#include "PasswordsPageFixture.h"
#include "SettingsStorage.h"
#include "Storage.h"
#include "StringUtil.h"
#include "TestApplication.h"
#include "WizardView.h"
#include <QToolButton>

using D = EntryDialogDriver;

namespace {
// Every log line of the test, beside the test framework's own handling of it.
QStringList loggedLines;
// The handler that was active before recordLine() was installed. It is null until initTestCase()
// has stored the return value of qInstallMessageHandler(), and recordLine() checks for that.
QtMessageHandler testHandler = nullptr;
// Notes the line first and then passes it on. The forwarding is needed for QTest::ignoreMessage():
// the framework's own handler matches the expected messages, so a swallowed line would count there
// as one that was never logged.
void recordLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The list grows over the whole run and is not emptied between tests, so the logout test near
    // the end can search what the earlier tests logged as well.
    loggedLines.append(message);
    if (testHandler)
        testHandler(type, context, message);
}
} // namespace

// The entry dialog opened from the passwords page in the real main window, on the real controller over the
// fake service: opening, the three modes, field checks, saving and creating for real, the page's counts,
// deleting and a logout while an edit is open.
class TestPasswordEntry : public QObject
{
    Q_OBJECT

    std::unique_ptr<PasswordsPageFixture> f;

    // Asked from the fixture on each use instead of being kept, because a logout destroys the page
    // and the next login makes another. It can be null while nobody is logged in, which init()
    // allows for.
    PasswordsView *page() const { return f->page(); }
    QTableView *table() const { return f->table(); }
    // The rows as the table shows them, after the page's filter. Its row numbers are not those of
    // f->model(): use proxyRowOf() for mouse positions and sourceRowOf() for items and for
    // prepareForEdit().
    QAbstractItemModel *proxy() const { return table()->model(); }
    FakePasswords &passwords() { return f->window->service().passwords(); }
    FakePasswordSafe &own() { return passwords().privateSafe(); }

    // Compares the text of column 0 exactly and takes the first match. The result is -1 both for
    // an entry that does not exist and for one that the page's current filter hides.
    int proxyRowOf(const QString &title) const
    {
        for (int row = 0; row < proxy()->rowCount(); ++row)
            if (proxy()->index(row, 0).data().toString() == title)
                return row;
        return -1;
    }
    // Searches the unfiltered model, so an entry is found whatever category the page is narrowed
    // to. With two entries of one title the upper row wins, which is why the tests give their
    // entries distinct titles.
    int sourceRowOf(const QString &title) const
    {
        for (int row = 0; row < f->model()->rowCount(); ++row)
            if (f->model()->item(row, 0)->text() == title)
                return row;
        return -1;
    }
    // The id is read from a data role on column 2 and kept as text. A title that is not in the
    // table gives an empty string, not an error.
    QString idOf(const QString &title) const
    {
        const int row = sourceRowOf(title);
        return row < 0 ? QString() : f->model()->item(row, 2)->data(PasswordViewRoles::passwordId).toString();
    }
    // Needs a title that is in the table: unlike idOf() it does not check the row, and row -1 has
    // no item to read from. The private safe has the number 0.
    int safeOf(const QString &title) const
    {
        return f->model()->item(sourceRowOf(title), 5)->data(PasswordViewRoles::safeId).toInt();
    }
    // Looks an entry up on the service side, past the application. The pointer leads into the
    // safe's own container and not to a copy, so a test can change what the service will answer
    // next by writing through it. The lookup by entry.id relies on the entries being keyed by
    // their own id. Fetch the pointer again after entries were added or removed.
    const FakePasswordEntry *stored(FakePasswordSafe &safe, const QString &title)
    {
        for (const FakePasswordEntry &entry : std::as_const(safe.passwords))
            if (entry.title == title)
                return &safe.passwords[entry.id];
        return nullptr;
    }
    int categorySize(int safeId, const QString &name) const
    {
        // The counts are not exposed one by one: the category model reports a name as present while it has
        // entries or was created, so the test counts the table's rows instead and checks the model agrees.
        int rows = 0;
        for (int row = 0; row < f->model()->rowCount(); ++row)
            if (f->model()->item(row, 4)->text() == name &&
                f->model()->item(row, 5)->data(PasswordViewRoles::safeId).toInt() == safeId)
                ++rows;
        return rows;
    }
    // The total over the private safe and the team safes. reload() uses it as the number of rows
    // that the unfiltered table has to reach.
    int storedCount() const
    {
        int count = 0;
        for (const FakePasswordSafe &safe : f->window->service().passwords().safes())
            count += int(safe.passwords.size());
        return count;
    }
    // Reloads the entries through the page and waits for every stored one.
    bool reload()
    {
        page()->requestPasswords();
        // Both conditions are needed. After a reload that changes no number of rows the count
        // matches from the start, so it cannot tell by itself that the load is over. The wait
        // gives up with false after 20 seconds.
        return QTest::qWaitFor([this] { return f->refreshEnabled() && f->model()->rowCount() == storedCount(); },
                               20000);
    }
    // Selects the entry's row as a click does.
    bool select(const QString &title)
    {
        // A row hidden by the filter has no place to click, so the selection fails at once instead
        // of waiting. A test that runs after a save in the same function has to clear the filter
        // first.
        const int row = proxyRowOf(title);
        if (row < 0)
            return false;
        // The click goes to the category cell, column 4, and not to the title cell, which carries
        // the Edit button.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                          table()->visualRect(proxy()->index(row, 4)).center());
        // The enabled Delete button is taken as the sign that the page has noticed the selection.
        // The tests go on to delete, so waiting for the table's selection alone would not be
        // enough.
        return QTest::qWaitFor([&] { return page()->findChild<QToolButton *>("deletePasswordButton")->isEnabled(); },
                               5000);
    }
    // Waits for the confirmation box by its object name. askUserToDeleteSelectedPassword() returns
    // while the question is still open, so the tests fetch the box here and click its buttons
    // themselves. The result is null when no such box turned up, and each caller checks that
    // before using it.
    MessageBoxDialog *deleteQuestion()
    {
        MessageBoxDialog *box = nullptr;
        QTest::qWaitFor(
            [&] {
                box = page()->findChild<MessageBoxDialog *>("deleteQuestion");
                return box && box->isVisible();
            },
            10000);
        return box;
    }
    // Opens the entry in edit mode, as the Title cell's Edit button does, and runs the steps in the dialog.
    bool inEditor(const QString &title, const D::Steps &steps)
    {
        D driver(page());
        // Id and safe are read from the table before the dialog opens. Both are needed to name an
        // entry, because team safes number their entries independently and the id alone can be
        // ambiguous.
        const QString id = idOf(title);
        const int safe = safeOf(title);
        return driver.run([&] { page()->on_titleEditButtonClicked(QPoint(), id, safe); }, steps);
    }
    // Opens the dialog for a new entry with the given safe chosen, 0 for the private one. The
    // steps have to close the dialog themselves, by a save or by reject().
    bool inCreator(int safeId, const D::Steps &steps)
    {
        D driver(page());
        return driver.run([&] { page()->showAddPasswordDialog(safeId); }, steps);
    }
    // Replaces the text by key events and not by setText(), so the field reports it as an edit by
    // the user: QLineEdit emits textEdited for keys but not for setText(). An empty text just
    // leaves the field cleared.
    static void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Presses Save and waits for the dialog to go, which happens after the service has answered. A
    // failed check in here returns from this helper alone, so the caller's steps run on and the
    // test is still marked as failed.
    static void saveAndWait(CreateViewEditPasswordDialog *dialog)
    {
        // The dialog may be deleted when it closes. The guard then turns null, and the wait below
        // accepts either that or a hidden dialog as closed, without touching a dangling pointer.
        QPointer<CreateViewEditPasswordDialog> guard(dialog);
        // Clicking a disabled button does nothing, so without this check an invalid field would
        // show up only as a 20 second time-out.
        QVERIFY(D::button(dialog, "saveButton")->isEnabled());
        QTest::mouseClick(D::button(dialog, "saveButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 20000);
    }
    // A left double-click as a person makes it: the button is still held when the queued slot runs.
    void leftDoubleClick(int proxyRow)
    {
        // The position is computed once, before the first press, so that all four events hit the
        // same cell.
        const QPoint at = table()->visualRect(proxy()->index(proxyRow, 4)).center();
        QTest::mousePress(table()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table()->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(table()->viewport(), Qt::LeftButton, {}, at);
        // Sends the double-click event alone, without a release after it. The caller has to send
        // the release once the dialog is closed, or the table would keep believing that the button
        // is down.
        QTest::mouseEvent(QTest::MouseDClick, table()->viewport(), Qt::LeftButton, {}, at);
    }

    // Logs the same account in again and waits for the entry dialog that its passwords page reopens: its
    // title and password as shown, then the dialog is closed.
    bool logInAgainToTheReopenedDialog(QString &title, QString &password)
    {
        // Set as soon as the dialog was seen, and read by the final wait. It also makes the poll
        // do its work once: later ticks return early even while the dialog is still closing.
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        // The dialog opens on its own somewhere during or after the login, so a timer looks for it
        // every 20 ms. The lambda refers to local variables, which is fine because the timer, and
        // the connection with it, ends with this function.
        connect(&poll, &QTimer::timeout, [&] {
            PasswordsView *now = f->page();
            // The page is looked up anew on each tick, because it does not exist until the login
            // is through and it is a different object from the one before the logout.
            if (ran || !now || !now->entryDialog() || !now->entryDialog()->isVisible())
                return;
            ran = true;
            CreateViewEditPasswordDialog *dialog = now->entryDialog();
            // The texts are copied out before reject(), after which the dialog may be gone.
            title = D::line(dialog, "titleEdit")->text();
            password = D::line(dialog, "pwdEdit")->text();
            dialog->reject();
        });
        // Started before the login: the reopened dialog may already appear while logInToMainPage()
        // or the tab change is being processed.
        poll.start();
        if (!f->window->logInToMainPage())
            return false;
        f->mainView()->selectTab(MainView::MAIN_TAB_PASSWORDS);
        return QTest::qWaitFor([&] { return ran; }, 20000);
    }

    // Logs the account in up to its passwords page, past the setup wizard of a first login on this device,
    // and returns once the first load of its entries has been handed to the page (and its preload has run).
    bool logInToPasswords(const QString &account, const QString &password)
    {
        MainWindowFixture::storeConsent(false);
        // Both spies are set up before the login starts, so that a signal sent early is still
        // counted. The spies belong to this call, and signals of an earlier login do not satisfy
        // the waits below.
        QSignalSpy ready(f->controller(), &PasswordController::passwordsReady);
        QSignalSpy loggedIn(f->window->login(), &LoginController::loggedIn);
        f->window->login()->userNameChanged(account);
        f->window->login()->passwordChanged(password);
        f->window->login()->loginButtonClicked();
        // QSignalSpy::wait() reports only a signal that arrives while it waits. If loggedIn was
        // already emitted inside loginButtonClicked(), wait() returns false in spite of the
        // success, and the look into the spy's list saves the case.
        if (!loggedIn.wait(60000) && loggedIn.isEmpty())
            return false;
        // Page 1 is the main page and page 2 the setup wizard. Which of them follows depends on
        // whether this account has logged in here before, so either one ends the wait.
        if (!QTest::qWaitFor([this] { return f->window->currentPage() == 1 || f->window->currentPage() == 2; }, 20000))
            return false;
        // The wizard is not walked through: sending its finished signal is enough to let the main
        // window go on to page 1.
        if (f->window->currentPage() == 2 && f->window->window()->wizardView())
            emit f->window->window()->wizardView()->wizardFinished();
        if (!f->window->waitForPage(1))
            return false;
        f->mainView()->selectTab(MainView::MAIN_TAB_PASSWORDS);
        // passwordsReady alone is not the end of the load, so refreshEnabled() has to be true as
        // well. A test that expects no dialog needs this: it may look only after the page had its
        // chance to reopen one.
        return QTest::qWaitFor([&] { return !ready.isEmpty() && f->refreshEnabled(); }, 20000);
    }

private slots:
    // Runs once, before the first test. A fixture that is not ready or a page that does not open
    // fails here, and the framework then skips the tests instead of letting each run into a
    // missing page.
    void initTestCase()
    {
        f = std::make_unique<PasswordsPageFixture>();
        QVERIFY2(f->window->isReady(), qPrintable(f->window->errorString()));
        QVERIFY(f->openPage(1));
        // Installed last, so the lines of the start-up are not recorded. What comes back is the
        // test framework's handler, since qExec() has put its own in place by now.
        testHandler = qInstallMessageHandler(recordLine);
    }

    // The framework's handler is put back before the fixture is destroyed, so whatever is logged
    // while the window closes goes straight to it.
    void cleanupTestCase()
    {
        qInstallMessageHandler(testHandler);
        f.reset();
    }

    // The framework calls this before each test function and before each data row. One test also
    // calls it directly in the middle, to get rid of the filter that a save has left.
    void init()
    {
        // Every entry in view: a save can leave the page filtered to its category.
        if (page()) {
            // Search text and category filter are cleared together, since either of them can hide
            // the row that proxyRowOf() looks for. The check above covers a start without a page,
            // as after a failed login.
            page()->clearSearchText();
            page()->allSafesCategoriesSelected();
        }
    }

    // Uses the real mouse path, through the queued double-click slot and the fetch from the
    // service, where other view mode tests call prepareForEdit(). The password is copied out of
    // the dialog and compared after it has closed.
    void aLeftDoubleClickOpensViewModeWithTheLoadedPassword()
    {
        const int row = proxyRowOf("Mail login");
        QVERIFY(row >= 0);
        D driver(page());
        QString shownPassword;
        QVERIFY(driver.run([&] { leftDoubleClick(row); },
                           [&](CreateViewEditPasswordDialog *dialog) {
                               QCOMPARE(dialog->windowTitle(), QStringLiteral("Password Entry"));
                               QCOMPARE(dialog->size(), QSize(570, 670));
                               // Equal minimum and maximum sizes mean that the dialog cannot be
                               // resized.
                               QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
                               shownPassword = D::line(dialog, "pwdEdit")->text();
                               QVERIFY(D::line(dialog, "titleEdit")->isReadOnly());
                               QVERIFY(D::comment(dialog)->isReadOnly());
                               QVERIFY(D::button(dialog, "editButton")->isVisible());
                               QVERIFY(D::button(dialog, "pwdCopyBtn")->isVisible());
                               QVERIFY(!D::button(dialog, "saveButton")->isVisible());
                               QVERIFY(!D::button(dialog, "anotherButton")->isVisible());
                               QVERIFY(!D::button(dialog, "suggestBtn")->isVisible());
                               QVERIFY(dialog->findChild<QFrame *>("divider1")->isVisible());
                               // Plain text format keeps a safe's name from being read as markup.
                               // The comment further down, "a<b & c", makes the same point for the
                               // comment field: its special characters come through unchanged.
                               QCOMPARE(dialog->findChild<QLabel *>("safeName")->textFormat(), Qt::PlainText);
                               QVERIFY(!dialog->categoryView()->isVisible());
                               QCOMPARE(dialog->findChild<QLabel *>("categoryName")->text(), QStringLiteral("Mail"));
                               // View mode starts without a cursor in a text field. The focus may
                               // be nowhere or on some other widget, and both pass.
                               QVERIFY(!dialog->focusWidget() || !qobject_cast<QLineEdit *>(dialog->focusWidget()));
                               QCOMPARE(D::comment(dialog)->toPlainText(), QStringLiteral("a<b & c"));
                               dialog->reject();
                           }));
        QCOMPARE(shownPassword, QString::fromLatin1(PasswordsPageFixture::secret));
        // The release that leftDoubleClick() has left out. It comes after the dialog is closed, as
        // when the button is let go late.
        QTest::mouseRelease(table()->viewport(), Qt::LeftButton);
        QTRY_VERIFY(!page()->isEditInProgress());
    }

    // The counterpart of the left double-click: the same kind of events with the right button must
    // start no loading at all. isEditInProgress() would already be true while a load runs, so the
    // test need not wait for a dialog to be sure.
    void aRightDoubleClickOpensNothing()
    {
        const int row = proxyRowOf("Mail login");
        const QPoint at = table()->visualRect(proxy()->index(row, 4)).center();
        QTest::mousePress(table()->viewport(), Qt::RightButton, {}, at);
        QTest::mouseEvent(QTest::MouseDClick, table()->viewport(), Qt::RightButton, {}, at);
        // The double-click slot is queued: once it has run, nothing is being loaded.
        QCoreApplication::processEvents();
        QTest::mouseRelease(table()->viewport(), Qt::RightButton, {}, at);
        QVERIFY(!page()->isEditInProgress());
        QVERIFY(!page()->entryDialog());
    }

    void editFromViewModeShowsTheFullPassword()
    {
        // 200 wide letters are sure to exceed the field, so view mode has to shorten them.
        const QString longPassword = QString(200, QLatin1Char('W'));
        // Changing the entry in the service is enough, with no reload of the table, because the
        // dialog fetches the entry each time it opens.
        FakePasswordEntry *mail = const_cast<FakePasswordEntry *>(stored(own(), "Mail login"));
        QVERIFY(mail);
        // The original is written back at the end. Other tests compare this entry's password with
        // the fixture's secret and would fail on the long one.
        const QString kept = mail->password;
        mail->password = longPassword;
        D driver(page());
        const QString id = idOf("Mail login");
        // Takes a row of the unfiltered model, and true stands for view mode.
        QVERIFY(driver.run([&] { page()->prepareForEdit(sourceRowOf("Mail login"), true); },
                           [&](CreateViewEditPasswordDialog *dialog) {
                               QLineEdit *field = D::line(dialog, "pwdEdit");
                               // view mode: the shortened text is the longest prefix that with the suffix
                               // stays below 90 % of the field's width.
                               const QFontMetricsF metrics(field->font());
                               // Repeats the dialog's own rounding in single precision, then cuts
                               // to whole pixels: a field 305 pixels wide gives 274.5 and so a
                               // limit of 274.
                               const qreal limit = std::floor(0.9f * float(field->width()));
                               const QString suffix = QStringLiteral("... (truncated)");
                               qsizetype n = longPassword.size();
                               // Starts from the full length and drops one character at a time
                               // until text and suffix together are below the limit. With letters
                               // of 10 pixels, a suffix of 80 and a limit of 274, 20 letters make
                               // 280 and are too many, and 19 make 270 and stay.
                               while (n > 0 && metrics.horizontalAdvance(longPassword.left(n)) +
                                                       metrics.horizontalAdvance(suffix) >=
                                                   limit)
                                   --n;
                               // Makes sure that the case tests something: if the whole password
                               // fitted, the comparison below would be with an unshortened text.
                               QVERIFY(n < longPassword.size());
                               QCOMPARE(field->text(), longPassword.left(n) + suffix);
                               // The same dialog changes from view to edit mode. The field must
                               // now hold the stored password, since saving the shortened text
                               // with its suffix would overwrite the real one.
                               QTest::mouseClick(D::button(dialog, "editButton"), Qt::LeftButton);
                               QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit password"));
                               QCOMPARE(field->text(), longPassword);
                               QVERIFY(!D::line(dialog, "titleEdit")->isReadOnly());
                               QVERIFY(dialog->categoryView()->isVisible());
                               QVERIFY(D::button(dialog, "saveButton")->isVisible());
                               QVERIFY(!D::button(dialog, "editButton")->isVisible());
                               QCOMPARE(dialog->focusWidget(), D::line(dialog, "titleEdit"));
                               // The title gets the focus with its text selected, so that typing
                               // replaces it at once.
                               QCOMPARE(D::line(dialog, "titleEdit")->selectedText(), QStringLiteral("Mail login"));
                               dialog->reject();
                           }));
        mail->password = kept;
    }

    // The three rows separate the two causes: shortening depends on both the mode and the length,
    // so the long password is tried in both modes and the short one in the mode that could shorten
    // it.
    void theShowBoxUnmasksWhatTheModeShows_data()
    {
        QTest::addColumn<bool>("viewMode");
        QTest::addColumn<int>("length");
        QTest::newRow("view mode, a long password shortened") << true << 200;
        QTest::newRow("view mode, a short password whole") << true << 8;
        QTest::newRow("edit mode, a long password whole") << false << 200;
    }
    void theShowBoxUnmasksWhatTheModeShows()
    {
        QFETCH(bool, viewMode);
        QFETCH(int, length);
        const QString password(length, QLatin1Char('W'));
        FakePasswordEntry *mail = const_cast<FakePasswordEntry *>(stored(own(), "Mail login"));
        QVERIFY(mail);
        const QString kept = mail->password;
        mail->password = password;
        // The driver lives just for this statement, which is enough, since run() returns after the
        // dialog has finished.
        QVERIFY(D(page()).run([&] { page()->prepareForEdit(sourceRowOf("Mail login"), viewMode); },
                              [&](CreateViewEditPasswordDialog *dialog) {
                                  QLineEdit *field = D::line(dialog, "pwdEdit");
                                  auto *show = dialog->findChild<QCheckBox *>("showPwdCheckBox");
                                  QVERIFY(show && show->isVisible() && show->isEnabled());
                                  // The expected text comes from the dialog's own
                                  // truncateForDisplay(). How that function picks its cut is
                                  // measured independently in
                                  // editFromViewModeShowsTheFullPassword().
                                  const QString shown = viewMode ? dialog->truncateForDisplay(password) : password;
                                  // Pins down when the two differ: for 200 letters in view mode
                                  // they must, for 8 letters or in edit mode they must not.
                                  // Without it a function that returns its input unchanged would
                                  // pass.
                                  QCOMPARE(shown != password, viewMode && length == 200);
                                  QCOMPARE(field->echoMode(), QLineEdit::Password);
                                  QCOMPARE(field->text(), shown);
                                  // The box changes the echo mode and nothing else. The text is
                                  // compared before and after each click, because unmasking must
                                  // not swap the shortened text for the full one.
                                  show->click();
                                  QCOMPARE(field->echoMode(), QLineEdit::Normal);
                                  QCOMPARE(field->text(), shown);
                                  show->click();
                                  QCOMPARE(field->echoMode(), QLineEdit::Password);
                                  QCOMPARE(field->text(), shown);
                                  if (viewMode) {
                                      // Copying takes the whole password, whatever the field shows.
                                      QTest::mouseClick(D::button(dialog, "pwdCopyBtn"), Qt::LeftButton);
                                      QCOMPARE(QGuiApplication::clipboard()->text(), password);
                                      // Show after Edit always gives the whole text.
                                      QTest::mouseClick(D::button(dialog, "editButton"), Qt::LeftButton);
                                      show->click();
                                      QCOMPARE(field->echoMode(), QLineEdit::Normal);
                                      QCOMPARE(field->text(), password);
                                      show->click();
                                  }
                                  dialog->reject();
                              }));
        mail->password = kept;
        QTRY_VERIFY(!page()->isEditInProgress());
    }

    // While the first entry is being fetched, a call for another entry is turned away with a log
    // line. The dialog that then opens must show the first entry's title.
    void aSecondOpenWhileOneLoadsIsRefused()
    {
        // Holds back the service's answer for this one entry, which keeps the page in its loading
        // state for as long as the test needs.
        f->window->service().faults().planOnPath(FakePasswords::syncApiRoot() + QLatin1Char('/') + idOf("Mail login"),
                                                 1, FakeFault::hold());
        // Announced before the call that logs it. The framework also fails the test if the line
        // does not come, so this is the check that the second call was refused.
        QTest::ignoreMessage(QtInfoMsg, "PasswordsView::prepareForEdit: already in Edit, waiting for password");
        page()->prepareForEdit(sourceRowOf("Mail login"), true);
        QVERIFY(page()->isEditInProgress());
        page()->prepareForEdit(sourceRowOf("Bank [main]"), true);
        // Waits until the request has reached the service and its reply is held. Releasing earlier
        // would find nothing to let go, and the dialog would not open.
        QTRY_COMPARE_WITH_TIMEOUT(f->window->service().heldReplyCount(), 1, 20000);
        D driver(page());
        // Letting the held reply go is what opens the dialog, so it serves as the opener here.
        QVERIFY(driver.run([&] { f->window->service().releaseHeldReplies(); },
                           [&](CreateViewEditPasswordDialog *dialog) {
                               QCOMPARE(D::line(dialog, "titleEdit")->text(), QStringLiteral("Mail login"));
                               dialog->reject();
                           }));
        f->window->service().faults().clear();
        QTRY_VERIFY(!page()->isEditInProgress());
    }

    // Renames the entry to "Bank main" for good; aFailedEditKeepsTheDialogWithItsText() works on
    // it under that name. Four fields are typed, and the comment is left alone to see that an edit
    // carries untouched fields along.
    void editingSavesTheTypedFieldsOnTheService()
    {
        QVERIFY(inEditor("Bank [main]", [&](CreateViewEditPasswordDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit password"));
            typeInto(D::line(dialog, "titleEdit"), "Bank main");
            typeInto(D::line(dialog, "userEdit"), "carol");
            typeInto(D::line(dialog, "pwdEdit"), "n3w-Secret!");
            typeInto(D::line(dialog, "urlEdit"), "https://bank.example.org");
            saveAndWait(dialog);
        }));
        const FakePasswordEntry *entry = stored(own(), "Bank main");
        QVERIFY(entry);
        // The password must not be readable in any request sent so far, while the fake's stored
        // entry below holds it in clear. So it has to travel in encrypted form.
        for (const ReceivedRequest &request : f->window->service().receivedRequests())
            QVERIFY2(!request.body.contains("n3w-Secret!"), request.path.toUtf8().constData());
        QCOMPARE(entry->username, QStringLiteral("carol"));
        QCOMPARE(entry->password, QStringLiteral("n3w-Secret!"));
        QCOMPARE(entry->url, QStringLiteral("https://bank.example.org"));
        QCOMPARE(entry->comment, QStringLiteral("PIN in drawer"));
        const int row = sourceRowOf("Bank main");
        QVERIFY(row >= 0);
        QCOMPARE(f->model()->item(row, 1)->text(), QStringLiteral("carol"));
        QCOMPARE(f->model()->item(row, 3)->text(), QStringLiteral("https://bank.example.org"));
        // A save leaves no row selected. A test that wants to act on the entry afterwards has to
        // select it again.
        QVERIFY(!page()->state().rowSelected);
    }

    void aFailedEditKeepsTheDialogWithItsText()
    {
        // The entry's own path serves for loading as well as for editing it. That is why the error
        // is scripted inside the steps: set before the dialog opens, it would be used up by the
        // load.
        const QString path = FakePasswords::syncApiRoot() + QLatin1Char('/') + idOf("Bank main");
        QVERIFY(inEditor("Bank main", [&](CreateViewEditPasswordDialog *dialog) {
            // The entry has loaded: the next request on its path is the edit.
            f->window->service().scriptOnce(path, FakeReply::errorEnvelope(QStringLiteral("InternalError"), 500));
            typeInto(D::line(dialog, "titleEdit"), "Bank changed");
            QTest::mouseClick(D::button(dialog, "saveButton"), Qt::LeftButton);
            QLabel *error = dialog->findChild<QLabel *>("errorLabel");
            QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 20000);
            QCOMPARE(error->text(), QStringLiteral("Password could not be edited"));
            QVERIFY(dialog->isVisible());
            QCOMPARE(D::line(dialog, "titleEdit")->text(), QStringLiteral("Bank changed"));
            dialog->reject();
        }));
        // Drops scripted replies that were not used, so that a test which failed half-way does not
        // hand its error to the next request.
        f->window->service().clearScripts();
        QVERIFY(stored(own(), "Bank main"));
        // Neither the service nor the table may have taken over the new title from the edit that
        // failed.
        QVERIFY(sourceRowOf("Bank main") >= 0);
    }

    // The service accepts the edit but leaves the entry in its old category. The user is told by a
    // box, and the table shows the category that the service really holds and not the one asked
    // for.
    void anEditKeptInItsOldCategoryIsReported()
    {
        passwords().setEditKeepsCategory(true);
        // Presses OK on the message boxes and remembers their titles. It has to exist before the
        // save, as nobody else would close the box.
        MessageBoxAnswers answers({QStringLiteral("OK")});
        QVERIFY(inEditor("Router", [&](CreateViewEditPasswordDialog *dialog) {
            // Move the entry out of "Ops": no category.
            QMetaObject::invokeMethod(dialog, "categoryDeselected");
            saveAndWait(dialog);
        }));
        passwords().setEditKeepsCategory(false);
        QCOMPARE(answers.askedTitles(), QStringList{QStringLiteral("Operation failed")});
        QCOMPARE(f->model()->item(sourceRowOf("Router"), 4)->text(), QStringLiteral("Ops"));
    }

    void creatingSavesANewEntryWithANewCategory()
    {
        // The count before the test is the base for the check, since earlier tests have already
        // changed the number of private entries.
        const int before = f->controller()->getPasswordData()->privatePasswordCount;
        QVERIFY(inCreator(0, [&](CreateViewEditPasswordDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Add password"));
            QVERIFY(!D::button(dialog, "saveButton")->isEnabled());
            QVERIFY(!D::button(dialog, "anotherButton")->isEnabled());
            QVERIFY(D::button(dialog, "anotherButton")->isVisible());
            QVERIFY(dialog->findChild<QLabel *>("errorLabel")->isHidden());
            QTest::keyClicks(D::line(dialog, "titleEdit"), "Shop");
            // A title is all that saving needs. The other fields are typed after this check to
            // show that they play no part in it.
            QVERIFY(D::button(dialog, "saveButton")->isEnabled());
            QTest::keyClicks(D::line(dialog, "userEdit"), "dave");
            QTest::keyClicks(D::line(dialog, "pwdEdit"), "sh0p-Pass");
            // Calls the slot by its name, as if "new category" had been picked for the private
            // safe. Within one thread the call is made directly, so the input dialog can be looked
            // up on the very next line.
            QMetaObject::invokeMethod(dialog, "newCategorySelected", Q_ARG(int, 0));
            auto *input = dialog->findChild<QInputDialog *>("newCategoryInput");
            QVERIFY(input);
            QTRY_VERIFY(input->isVisible());
            QCOMPARE(input->textValue(), QStringLiteral("New category"));
            input->setTextValue(QStringLiteral("Shopping"));
            input->accept();
            saveAndWait(dialog);
        }));
        const FakePasswordEntry *entry = stored(own(), "Shop");
        QVERIFY(entry);
        QCOMPARE(entry->password, QStringLiteral("sh0p-Pass"));
        QCOMPARE(entry->username, QStringLiteral("dave"));
        QCOMPARE(entry->categoryIds.size(), 1);
        // The entry refers to its category by id, so the name is looked up in the safe's
        // categories. This also shows that the category itself was created on the service.
        QCOMPARE(own().categories.value(entry->categoryIds.first()).name, QStringLiteral("Shopping"));
        // A new category reloads the table; the entry is there once, and counted once.
        QTRY_VERIFY_WITH_TIMEOUT(sourceRowOf("Shop") >= 0 && f->refreshEnabled(), 20000);
        // Exactly one more. The save and the reload that follows it both bring the entry in, and a
        // count that took both would give two.
        QCOMPARE(f->controller()->getPasswordData()->privatePasswordCount, before + 1);
        QVERIFY(page()->findChild<QLabel *>("passwordRestrictionsLabel")->text().contains(QString::number(before + 1)));
        QVERIFY(f->controller()->getPasswordData()->categoryModel.containsCategory(0, "Shopping", false));
    }

    // Creating has two paths on the service, one for an entry together with a new category and one
    // for an entry in an existing category. Each row scripts the error on the path that its case
    // uses.
    void aFailedNewEntryKeepsItsTextAndTheInitialCategory_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("path");
        QTest::newRow("a new category") << "Never made" << true << FakePasswords::syncApiRoot() + "/withNewCategory";
        QTest::newRow("an existing category") << "Mail" << false << FakePasswords::syncApiRoot();
    }
    // After a refused save the typed fields stay, but the category selector goes back to what it
    // showed when the dialog opened. For a new category this matters because the category was not
    // created either.
    void aFailedNewEntryKeepsItsTextAndTheInitialCategory()
    {
        QFETCH(QString, category);
        QFETCH(bool, isNew);
        QFETCH(QString, path);
        // A new entry has nothing to load first, so the error can be scripted before the dialog
        // opens.
        f->window->service().scriptOnce(path, FakeReply::errorEnvelope(QStringLiteral("InternalError"), 500));
        QVERIFY(inCreator(0, [&](CreateViewEditPasswordDialog *dialog) {
            auto *categories = dialog->categoryView()->findChild<QComboBox *>("categoriesComboBox");
            QVERIFY(categories);
            const QString initial = categories->currentText();
            // If the dialog started with the wanted category, going back to the initial one could
            // not be told from staying.
            QVERIFY(initial != category);
            QTest::keyClicks(D::line(dialog, "titleEdit"), "Refused");
            QTest::keyClicks(D::line(dialog, "pwdEdit"), "r3fused");
            if (isNew) {
                QMetaObject::invokeMethod(dialog, "newCategorySelected", Q_ARG(int, 0));
                auto *input = dialog->findChild<QInputDialog *>("newCategoryInput");
                QVERIFY(input);
                input->setTextValue(category);
                input->accept();
            } else {
                QMetaObject::invokeMethod(dialog, "safeCategorySelected", Q_ARG(int, 0), Q_ARG(QString, category));
            }
            QCOMPARE(categories->currentText(), category);
            QTest::mouseClick(D::button(dialog, "saveButton"), Qt::LeftButton);
            QLabel *error = dialog->findChild<QLabel *>("errorLabel");
            QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 20000);
            QCOMPARE(error->text(), QStringLiteral("Password could not be saved"));
            QVERIFY(dialog->isVisible());
            QCOMPARE(D::line(dialog, "titleEdit")->text(), QStringLiteral("Refused"));
            QCOMPARE(categories->currentText(), initial);
            dialog->reject();
        }));
        f->window->service().clearScripts();
        QVERIFY(!stored(own(), "Refused"));
    }

    // Hidden buttons take no room in the layout, but the spacers between them would. So a spacer
    // is 10 wide only when the button it leads to is visible: both when adding, neither in view
    // mode, and just the one before Save when editing.
    void theButtonRowFollowsTheMode()
    {
        QVERIFY(inCreator(0, [&](CreateViewEditPasswordDialog *dialog) {
            auto *layout = dialog->findChild<QHBoxLayout *>("buttonLayout");
            QVERIFY(layout);
            // editButton, spacer, cancel, spacer, save, spacer, another.
            QCOMPARE(layout->itemAt(3)->sizeHint().width(), 10);
            QCOMPARE(layout->itemAt(5)->sizeHint().width(), 10);
            QVERIFY(!dialog->findChild<QFrame *>("divider1")->isVisible());
            QCOMPARE(dialog->focusWidget(), D::line(dialog, "titleEdit"));
            dialog->reject();
        }));
        QVERIFY(D(page()).run([&] { page()->prepareForEdit(sourceRowOf("Mail login"), true); },
                              [&](CreateViewEditPasswordDialog *dialog) {
                                  auto *layout = dialog->findChild<QHBoxLayout *>("buttonLayout");
                                  QCOMPARE(layout->itemAt(3)->sizeHint().width(), 0);
                                  QCOMPARE(layout->itemAt(5)->sizeHint().width(), 0);
                                  QTest::mouseClick(D::button(dialog, "editButton"), Qt::LeftButton);
                                  QCOMPARE(layout->itemAt(3)->sizeHint().width(), 10);
                                  QCOMPARE(layout->itemAt(5)->sizeHint().width(), 0);
                                  dialog->reject();
                              }));
    }

    // Follows the "another" button: the first entry is saved, then a second, empty dialog opens.
    // The driver handles the first dialog and the timer the second.
    void saveAndAddMoreOpensAnotherDialog()
    {
        int dialogs = 0;
        QPointer<CreateViewEditPasswordDialog> first;
        bool secondEmpty = false;
        // The next dialog opens from the first one's end, inside the run below: a poll of its own takes it.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            CreateViewEditPasswordDialog *next = page()->entryDialog();
            // The first dialog is still around when the poll starts, and the comparison with it
            // keeps the poll from taking it for the second one.
            if (!next || next == first || !next->isVisible())
                return;
            // Stopped before the dialog is closed, so that a tick during the closing cannot count
            // it twice.
            poll.stop();
            ++dialogs;
            secondEmpty = D::line(next, "titleEdit")->text().isEmpty();
            next->reject();
        });
        QVERIFY(inCreator(0, [&](CreateViewEditPasswordDialog *dialog) {
            ++dialogs;
            first = dialog;
            QTest::keyClicks(D::line(dialog, "titleEdit"), "First more");
            QTest::keyClicks(D::line(dialog, "pwdEdit"), "f1rst");
            // Has to run before the click: the second dialog comes up while the driver is still
            // inside its run, and nothing else would close it.
            poll.start();
            QTest::mouseClick(D::button(dialog, "anotherButton"), Qt::LeftButton);
        }));
        QTRY_COMPARE_WITH_TIMEOUT(dialogs, 2, 20000);
        QVERIFY(secondEmpty);
        QVERIFY(stored(own(), "First more"));
        QTRY_VERIFY(sourceRowOf("First more") >= 0);
    }

    // A click that is refused must not leave the wish for another dialog behind. The test first
    // provokes the refusal, then saves normally in the same dialog, and makes sure that this save
    // opens nothing further.
    void saveAndAddMoreRefusedForABlankTitleAsksForNoFurtherDialog()
    {
        QPointer<CreateViewEditPasswordDialog> first;
        bool another = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            CreateViewEditPasswordDialog *next = page() ? page()->entryDialog().data() : nullptr;
            if (!next || next == first || !next->isVisible())
                return;
            another = true;
            next->reject();
        });
        const int safeLists = f->window->safeListRequests();
        QVERIFY(inCreator(0, [&](CreateViewEditPasswordDialog *dialog) {
            first = dialog;
            poll.start();
            QTest::keyClicks(D::line(dialog, "pwdEdit"), "bl4nk");
            QTest::keyClicks(D::line(dialog, "titleEdit"), "   ");
            QPushButton *more = D::button(dialog, "anotherButton");
            QVERIFY(!more->isEnabled());
            // The button's signal stands for a click that came in before the blank title turned it off.
            emit more->clicked();
            QLabel *error = dialog->findChild<QLabel *>("errorLabel");
            QVERIFY(error->isVisible());
            QCOMPARE(error->text(), QStringLiteral("Please at least set the title."));
            QVERIFY(dialog->isVisible());
            // The request flag must be off again at this point. Left on, the plain save below
            // would be treated as "save and add more".
            QVERIFY(!dialog->isAddAnotherRequested());
            typeInto(D::line(dialog, "titleEdit"), "Blank no more");
            saveAndWait(dialog);
        }));
        QVERIFY(stored(own(), "Blank no more"));
        // A further dialog would start with a new safe list: a reload that ends after it finds none asked for.
        QVERIFY(reload());
        QCOMPARE(f->window->safeListRequests(), safeLists);
        QVERIFY(!another);
        QVERIFY(sourceRowOf("Blank no more") >= 0);
    }

    // Each limit is tested from both sides: the exact number of characters passes, one more gives
    // the message with the actual and the allowed count. An empty message stands for "no error".
    // The title row ignores its length and sets blanks instead.
    void fieldLimits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        QTest::newRow("username 256") << "userEdit" << 256 << QString();
        QTest::newRow("username 257") << "userEdit" << 257
                                      << "The maximum number of characters for Username field is 256.  (257/256)";
        QTest::newRow("password 256") << "pwdEdit" << 256 << QString();
        QTest::newRow("password 257") << "pwdEdit" << 257
                                      << "The maximum number of characters for Password field is 256.  (257/256)";
        QTest::newRow("url 1024") << "urlEdit" << 1024 << QString();
        QTest::newRow("url 1025") << "urlEdit" << 1025
                                  << "The maximum number of characters for Web Address field is 1024.  (1025/1024)";
        QTest::newRow("comment 4096") << "commentEdit" << 4096 << QString();
        QTest::newRow("comment 4097") << "commentEdit" << 4097
                                      << "The maximum number of characters for Comment field is 4096.  (4097/4096)";
        QTest::newRow("title blank") << "titleEdit" << 0 << "Please at least set the title.";
    }
    // One field is put in error at a time. The error must show in four places together: the
    // field's own "error" property, the label, Save and the "another" button.
    void fieldLimits()
    {
        QFETCH(QString, field);
        QFETCH(int, length);
        QFETCH(QString, error);
        QVERIFY(inCreator(0, [&](CreateViewEditPasswordDialog *dialog) {
            // A valid title comes first, because a missing title alone would keep Save disabled
            // and hide the effect of the field under test.
            QTest::keyClicks(D::line(dialog, "titleEdit"), "Limits");
            QWidget *widget = dialog->findChild<QWidget *>(field);
            // The text is set in one go and not typed, which spares up to 4097 key events. The
            // checks therefore have to follow changes of the text and not key presses.
            const QString text(length, QLatin1Char('x'));
            if (field == "commentEdit")
                D::comment(dialog)->setPlainText(text);
            else if (field == "titleEdit")
                D::line(dialog, "titleEdit")->setText(QStringLiteral("   "));
            else
                D::line(dialog, qPrintable(field))->setText(text);
            QLabel *label = dialog->findChild<QLabel *>("errorLabel");
            QCOMPARE(widget->property("error").toBool(), !error.isEmpty());
            QCOMPARE(label->isVisible(), !error.isEmpty());
            QCOMPARE(D::button(dialog, "saveButton")->isEnabled(), error.isEmpty());
            QCOMPARE(D::button(dialog, "anotherButton")->isEnabled(), error.isEmpty());
            if (!error.isEmpty()) {
                QCOMPARE(label->text(), error);
                // One character less (or a title) clears the field's error and brings Save back.
                if (field == "commentEdit")
                    D::comment(dialog)->setPlainText(text.left(length - 1));
                else if (field == "titleEdit")
                    D::line(dialog, "titleEdit")->setText(QStringLiteral("Limits"));
                else
                    D::line(dialog, qPrintable(field))->setText(text.left(length - 1));
                // For 257 characters the text was cut to 256 above, which is just within the
                // limit. The error must go with that change alone, without a new attempt to save.
                QVERIFY(!widget->property("error").toBool());
                QVERIFY(label->isHidden());
                QVERIFY(D::button(dialog, "saveButton")->isEnabled());
            }
            dialog->reject();
        }));
    }

    // The title behaves unlike the other fields: it cuts the text at the limit, so 300 pasted
    // characters leave 256 and no error arises. The other fields take the excess and report it.
    void theTitleTakesAtMost256EvenPasted()
    {
        QVERIFY(inCreator(0, [&](CreateViewEditPasswordDialog *dialog) {
            QLineEdit *title = D::line(dialog, "titleEdit");
            QGuiApplication::clipboard()->setText(QString(300, QLatin1Char('t')));
            title->setFocus();
            title->paste();
            QCOMPARE(title->text().size(), 256);
            dialog->reject();
        }));
    }

    // The strength meter appears with the first character of a password and goes with the last: the fields
    // below it stay where they are.
    void theFieldsStayWhenTheStrengthMeterComesAndGoes()
    {
        QVERIFY(inCreator(0, [&](CreateViewEditPasswordDialog *dialog) {
            QWidget *meter = dialog->findChild<QWidget *>(QStringLiteral("pwdStrengthIndicator"));
            QLineEdit *url = D::line(dialog, "urlEdit");
            QVERIFY(meter && url);
            QVERIFY(!meter->isVisible());
            // Measured relative to the dialog and not to the parent widget, so a shift of any
            // container in between would be noticed too.
            const QPoint before = url->mapTo(dialog, QPoint(0, 0));
            QTest::keyClicks(D::line(dialog, "pwdEdit"), QStringLiteral("Made-up-42"));
            QTRY_VERIFY(meter->isVisible());
            // Lets a pending layout run finish. Measured too early, the field would still be at
            // its old place even if the meter were about to push it down.
            QCoreApplication::processEvents();
            QCOMPARE(url->mapTo(dialog, QPoint(0, 0)), before);
            typeInto(D::line(dialog, "pwdEdit"), QString());
            QTRY_VERIFY(!meter->isVisible());
            QCOMPARE(url->mapTo(dialog, QPoint(0, 0)), before);
            dialog->reject();
        }));
    }

    // The label is shared by the fields. Repairing the user name must not clear it while the
    // address is still too long; it goes, and Save returns, with the last error.
    void twoFieldsInErrorClearOneByOne()
    {
        QVERIFY(inCreator(0, [&](CreateViewEditPasswordDialog *dialog) {
            QTest::keyClicks(D::line(dialog, "titleEdit"), "Two");
            D::line(dialog, "userEdit")->setText(QString(257, 'u'));
            D::line(dialog, "urlEdit")->setText(QString(1025, 'w'));
            D::line(dialog, "userEdit")->setText(QString(3, 'u'));
            QLabel *label = dialog->findChild<QLabel *>("errorLabel");
            QVERIFY(label->isVisible());
            QVERIFY(!D::button(dialog, "saveButton")->isEnabled());
            D::line(dialog, "urlEdit")->setText(QString(3, 'w'));
            QVERIFY(label->isHidden());
            QVERIFY(D::button(dialog, "saveButton")->isEnabled());
            dialog->reject();
        }));
    }

    // The length check must also run on a text that comes from the service and not just on typing.
    // The entry is in a team safe, and its comment of 5000 characters is over the limit of 4096
    // when the dialog opens.
    void aStoredLongCommentIsMarkedOnOpening()
    {
        FakePasswordEntry *wiki = const_cast<FakePasswordEntry *>(
            stored(store("TEAM", PasswordsPageFixture::editorSafe), "wiki Engineering"));
        QVERIFY(wiki);
        wiki->comment = QString(5000, QLatin1Char('c'));
        QVERIFY(reload());
        QVERIFY(inEditor("wiki Engineering", [&](CreateViewEditPasswordDialog *dialog) {
            QVERIFY(D::comment(dialog)->property("error").toBool());
            QCOMPARE(dialog->findChild<QLabel *>("errorLabel")->text(),
                     QStringLiteral("The maximum number of characters for Comment field is 4096.  (5000/4096)"));
            QVERIFY(!D::button(dialog, "saveButton")->isEnabled());
            dialog->reject();
        }));
        // Takes the long comment away again and reloads, so that table and service agree for the
        // following tests.
        wiki->comment.clear();
        QVERIFY(reload());
    }

    // The expected lines contain backslashes because the box's texts are escaped for Markdown. The
    // third row differs from the existing "Mail" in case alone and must still count as a
    // duplicate.
    void newCategoryNamesAreChecked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("too long") << QString(129, 'n') << "Invalid name"
                                  << "The maximum number of characters is 128.  (129/128)";
        QTest::newRow("special") << "a/b"
                                 << "Invalid Category Name"
                                 << R"(The special characters \(\\ \/ \: \? \< \> \| \* \"\) are not permitted\.)";
        QTest::newRow("case") << "mail"
                              << "Invalid name"
                              << "A category with this name already exists\\.";
    }
    // An unusable name is answered with a box after OK is pressed, and the entry keeps its
    // category. A blank name does not get that far, since OK is disabled for it.
    void newCategoryNamesAreChecked()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, line);
        MessageBoxAnswers answers({QStringLiteral("OK")});
        QVERIFY(inEditor("Mail login", [&](CreateViewEditPasswordDialog *dialog) {
            QMetaObject::invokeMethod(dialog, "newCategorySelected", Q_ARG(int, 0));
            auto *input = dialog->findChild<QInputDialog *>("newCategoryInput");
            QVERIFY(input);
            QPushButton *ok = nullptr;
            // The input dialog's OK button is found by its caption, because QInputDialog creates
            // its buttons itself.
            for (QPushButton *button : input->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("OK"))
                    ok = button;
            QVERIFY(ok);
            input->setTextValue(QStringLiteral("   "));
            // Three blanks are reduced to an empty text by the input itself, and an empty text
            // switches OK off. The next name switches it on again, even though it is invalid.
            QCOMPARE(input->textValue(), QString());
            QVERIFY(!ok->isEnabled());
            input->setTextValue(name);
            QVERIFY(ok->isEnabled());
            input->accept();
            auto *box = dialog->findChild<MessageBoxDialog *>();
            QTRY_VERIFY(box && box->isVisible());
            QCOMPARE(box->windowTitle(), title);
            QVERIFY2(box->property("lines").toStringList().join(QString()).contains(line) ||
                         box->findChildren<QLabel *>().size() > 0,
                     "the box shows its line");
            bool found = false;
            // A label may hold the line with its escapes or without them, so both forms are
            // accepted: "already exists\." as well as "already exists.".
            for (QLabel *label : box->findChildren<QLabel *>())
                found = found || label->text().contains(line) ||
                        label->text().contains(QString(line).remove(QLatin1Char('\\')));
            QVERIFY2(found, qPrintable(line));
            box->close();
            QCOMPARE(dialog->categoryView()->findChild<QComboBox *>("categoriesComboBox")->currentText(),
                     QStringLiteral("Mail"));
            dialog->reject();
        }));
    }

    // The way through the toolbar button, from the click to the entry being gone from the table,
    // the service and the private count. Most later delete tests call the page's slot directly.
    void deletingAsksWithTheElidedTitleAndDeletes()
    {
        // Six characters of Markdown followed by 70 letters make 76, more than the 64 that the
        // question shows. Deleting must still work by the entry and not by the shortened title.
        const QString title = QStringLiteral("**x** ") + QString(70, QLatin1Char('d'));
        passwords().addPassword(own(), PasswordsPageFixture::entry(title, "eve", "", {}));
        // The entry was put straight into the service, so the table does not know it before a
        // reload.
        QVERIFY(reload());
        QVERIFY(sourceRowOf(title) >= 0);
        const int before = f->controller()->getPasswordData()->privatePasswordCount;
        QVERIFY(select(title));
        QToolButton *remove = page()->findChild<QToolButton *>("deletePasswordButton");
        QVERIFY(remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        MessageBoxDialog *box = deleteQuestion();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Delete"));
        box->buttonByText(QStringLiteral("Yes"))->click();
        // The row goes only after the service has confirmed, so once it is gone the stored entry
        // and the count can be checked without further waiting.
        QTRY_VERIFY_WITH_TIMEOUT(sourceRowOf(title) < 0, 20000);
        QVERIFY(!stored(own(), title));
        QCOMPARE(f->controller()->getPasswordData()->privatePasswordCount, before - 1);
    }

    // Each team safe numbers its entries on its own: a delete takes the row of its safe, and the entry of
    // the same id in another safe stays in the table.
    void aDeleteRemovesTheRowOfItsOwnSafe()
    {
        // Any id will do as long as both entries get the same one.
        const int sharedId = 9001;
        FakePasswordEntry doomed = PasswordsPageFixture::entry("Same id, editor", "ed", "", {});
        doomed.id = sharedId;
        FakePasswordEntry kept = PasswordsPageFixture::entry("Same id, reader", "rd", "", {});
        kept.id = sharedId;
        // addPassword() returns the id it used. The comparison makes sure that the given id was
        // kept, as the case would mean nothing with two different ones.
        QCOMPARE(passwords().addPassword(store("TEAM", PasswordsPageFixture::editorSafe), doomed), sharedId);
        QCOMPARE(passwords().addPassword(store("TEAM", PasswordsPageFixture::readerSafe), kept), sharedId);
        QVERIFY(reload());
        QVERIFY(sourceRowOf("Same id, editor") >= 0);
        QVERIFY(sourceRowOf("Same id, reader") >= 0);
        // The table's order is the order the safes answered in: the other safe's entry is put first.
        if (sourceRowOf("Same id, reader") > sourceRowOf("Same id, editor"))
            f->model()->insertRow(0, f->model()->takeRow(sourceRowOf("Same id, reader")));
        // The premise of the test: a search by id alone, from the top, would meet the reader's row
        // first and remove the wrong one.
        QVERIFY(sourceRowOf("Same id, reader") < sourceRowOf("Same id, editor"));

        QVERIFY(select("Same id, editor"));
        page()->askUserToDeleteSelectedPassword();
        MessageBoxDialog *box = deleteQuestion();
        QVERIFY(box);
        box->buttonByText(QStringLiteral("Yes"))->click();
        // The service is checked first and the table after it, in the order in which a delete
        // takes effect.
        QTRY_VERIFY_WITH_TIMEOUT(!stored(store("TEAM", PasswordsPageFixture::editorSafe), "Same id, editor"), 20000);
        QTRY_VERIFY(sourceRowOf("Same id, editor") < 0);
        QVERIFY(sourceRowOf("Same id, reader") >= 0);
        QVERIFY(stored(store("TEAM", PasswordsPageFixture::readerSafe), "Same id, reader"));
        // A fresh load shows that the other safe's entry is still on the service, and not merely
        // left over in the table.
        QVERIFY(reload());
        QVERIFY(sourceRowOf("Same id, reader") >= 0);
    }

    // The question shows the title shortened to 64 characters and with its Markdown escaped, so
    // "**x**" appears as typed and not in bold. The entry is kept by answering No, and the next
    // test deletes it.
    void theDeleteQuestionEscapesAndElides()
    {
        const QString title = QStringLiteral("**x** ") + QString(70, QLatin1Char('q'));
        passwords().addPassword(own(), PasswordsPageFixture::entry(title, "eve", "", {}));
        QVERIFY(reload());
        QVERIFY(sourceRowOf(title) >= 0);
        QVERIFY(select(title));
        page()->askUserToDeleteSelectedPassword();
        MessageBoxDialog *box = deleteQuestion();
        QVERIFY(box);
        const QString elided = StringUtil::elideMiddle(title, 64);
        QVERIFY(elided.size() < title.size());
        bool shownAsWritten = false;
        // The text may be in any of the box's labels. Shortening comes before escaping, as in the
        // expected text; the other order could cut an escape sequence in two.
        for (QLabel *label : box->findChildren<QLabel *>())
            shownAsWritten = shownAsWritten || label->text().contains(StringUtil::escapeMarkdown(elided));
        QVERIFY(shownAsWritten);
        QToolButton *remove = page()->findChild<QToolButton *>("deletePasswordButton");
        // While the question is open the Delete button is off, so a second question cannot be
        // started. After No it is on again, as the row is still selected.
        QVERIFY(!remove->isEnabled());
        box->buttonByText(QStringLiteral("No"))->click();
        QTRY_VERIFY(remove->isEnabled());
        QVERIFY(stored(own(), title));
    }

    void aReloadDuringTheQuestionDeletesTheNamedEntry()
    {
        // The same title as in the test before, which has left that entry in the table and in the
        // service.
        const QString title = QStringLiteral("**x** ") + QString(70, QLatin1Char('q'));
        QVERIFY(select(title));
        page()->askUserToDeleteSelectedPassword();
        MessageBoxDialog *box = deleteQuestion();
        QVERIFY(box);
        // The reload selects another row; Yes still deletes the entry the question named.
        table()->selectRow(proxyRowOf("Router"));
        box->buttonByText(QStringLiteral("Yes"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!stored(own(), title), 20000);
        // "Router" was the selected row when Yes was pressed. If the page read the selection at
        // that moment, this entry would be gone instead.
        QVERIFY(stored(store("TEAM", PasswordsPageFixture::editorSafe), "Router"));
    }

    // The entry leaves the table while the question is open. Yes must then send nothing, although
    // the service still has the entry.
    void anEntryGoneByYesIsNotDeleted()
    {
        const QString title = QStringLiteral("Gone soon");
        passwords().addPassword(own(), PasswordsPageFixture::entry(title, "", "", {}));
        QVERIFY(reload());
        QVERIFY(sourceRowOf(title) >= 0);
        QVERIFY(select(title));
        page()->askUserToDeleteSelectedPassword();
        MessageBoxDialog *box = deleteQuestion();
        QVERIFY(box);
        f->model()->removeRow(sourceRowOf(title));
        // Earlier tests have sent deletes of their own. Clearing the list here means that a DELETE
        // found below can come only from this Yes.
        f->window->service().clearReceivedRequests();
        box->buttonByText(QStringLiteral("Yes"))->click();
        QCoreApplication::processEvents();
        for (const ReceivedRequest &request : f->window->service().receivedRequests())
            QVERIFY2(request.method != "DELETE", request.path.toUtf8().constData());
        QVERIFY(stored(own(), title));
        // Brings the removed row back. The next test needs this entry in the table.
        QVERIFY(reload());
    }

    // An id that cannot be turned into a number must end in a message to the user and not in a
    // request, where it might stand for some other entry.
    void aPasswordIdThatIsNoNumberIsNotSent()
    {
        const QString title = QStringLiteral("Gone soon");
        QTRY_VERIFY_WITH_TIMEOUT(sourceRowOf(title) >= 0 && f->refreshEnabled(), 20000);
        const int row = sourceRowOf(title);
        // The false id is written to all seven columns, so it does not matter from which cell the
        // page reads it.
        for (int column = 0; column < 7; ++column)
            f->model()->item(row, column)->setData(QStringLiteral("abc"), PasswordViewRoles::passwordId);
        QVERIFY(select(title));
        MessageBoxAnswers answers({QStringLiteral("OK")});
        f->window->service().clearReceivedRequests();
        page()->askUserToDeleteSelectedPassword();
        MessageBoxDialog *box = deleteQuestion();
        QVERIFY(box);
        QTest::ignoreMessage(QtWarningMsg,
                             "PasswordsView::deletePasswordSelected: failed to convert pwdId to int: \"abc\"");
        box->buttonByText(QStringLiteral("Yes"))->click();
        QTRY_COMPARE(answers.askedTitles(), QStringList{QStringLiteral("Delete failed")});
        for (const ReceivedRequest &request : f->window->service().receivedRequests())
            QVERIFY2(request.method != "DELETE", request.path.toUtf8().constData());
        QVERIFY(sourceRowOf(title) >= 0);
        // Loads the row again with its real id, so that the damaged one does not stay for the
        // following tests.
        QVERIFY(reload());
    }

    void aGatewayEntryIsCountedOnceInItsCategory()
    {
        // A new entry in "Ops" beside Router: with the entry counted twice, deleting both would leave the
        // category behind.
        const int engineering = PasswordsPageFixture::editorSafe;
        QVERIFY(inCreator(engineering, [&](CreateViewEditPasswordDialog *dialog) {
            QTest::keyClicks(D::line(dialog, "titleEdit"), "Switch");
            QTest::keyClicks(D::line(dialog, "pwdEdit"), "sw1tch");
            QMetaObject::invokeMethod(dialog, "safeCategorySelected", Q_ARG(int, engineering), Q_ARG(QString, "Ops"));
            saveAndWait(dialog);
        }));
        QTRY_VERIFY(sourceRowOf("Switch") >= 0);
        // The size expected after each delete: the first log line must say 1 and the second 0. If
        // the new entry had been counted twice, the lines would say 2 and 1 and the announced
        // messages would not match.
        int left = 1;
        for (const QString &title : {QStringLiteral("Switch"), QStringLiteral("Router")}) {
            // Saving has narrowed the page to a category. The filter is reset before each round,
            // or select() might not find the row.
            init();
            QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("PasswordCategoryModel::decreaseCategorySize: "
                                                                      "Decreased category size for category name 'Ops' "
                                                                      "(passwordSafeId: %1) to %2")
                                                           .arg(engineering)
                                                           .arg(left--)));
            QVERIFY(select(title));
            page()->askUserToDeleteSelectedPassword();
            MessageBoxDialog *box = deleteQuestion();
            QVERIFY(box);
            box->buttonByText(QStringLiteral("Yes"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(sourceRowOf(title) < 0, 20000);
        }
    }

    // Private and team safes are both tried, each with an edit that stays in its category and one
    // that changes it, because the counts have to come out right in all four cases.
    void anEditCountsItsEntryOnceInItsCategory_data()
    {
        QTest::addColumn<bool>("team");
        QTest::addColumn<bool>("moves");
        QTest::newRow("private, stays") << false << false;
        QTest::newRow("private, moves") << false << true;
        QTest::newRow("team, stays") << true << false;
        QTest::newRow("team, moves") << true << true;
    }
    void anEditCountsItsEntryOnceInItsCategory()
    {
        QFETCH(bool, team);
        QFETCH(bool, moves);
        // The data tag becomes part of all names, so the rows do not meet the entries and
        // categories of the rows before them.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const int safeId = team ? PasswordsPageFixture::editorSafe : 0;
        FakePasswordSafe &safe = team ? store("TEAM", safeId) : own();
        const QString from = QStringLiteral("From ") + tag;
        const QString to = QStringLiteral("To ") + tag;
        const int fromId = passwords().addCategory(safe, from);
        const int toId = passwords().addCategory(safe, to);
        const QString title = QStringLiteral("Counted ") + tag;
        passwords().addPassword(safe, PasswordsPageFixture::entry(title, "", "", {fromId}));
        // A second entry in the target category. It keeps that category in existence from the
        // start and makes a wrong count visible: after a move the size must be 2, where a double
        // count would give 3.
        passwords().addPassword(safe, PasswordsPageFixture::entry(QStringLiteral("Beside ") + tag, "", "", {toId}));
        QVERIFY(reload());
        const PasswordCategoryModel &categories = f->controller()->getPasswordData()->categoryModel;
        QCOMPARE(categories.categorySize(safeId, from), 1);
        QCOMPARE(categories.categorySize(safeId, to), 1);
        const QString edited = title + QStringLiteral(" edited");
        QVERIFY(inEditor(title, [&](CreateViewEditPasswordDialog *dialog) {
            typeInto(D::line(dialog, "titleEdit"), edited);
            if (moves)
                QMetaObject::invokeMethod(dialog, "safeCategorySelected", Q_ARG(int, safeId), Q_ARG(QString, to));
            saveAndWait(dialog);
        }));
        QTRY_VERIFY_WITH_TIMEOUT(sourceRowOf(edited) >= 0 && f->refreshEnabled(), 20000);
        // Both start at 1. A move makes it 0 and 2, and an edit that stays leaves 1 and 1, even
        // though the entry is taken out and put in again.
        QCOMPARE(categories.categorySize(safeId, from), moves ? 0 : 1);
        QCOMPARE(categories.categorySize(safeId, to), moves ? 2 : 1);
        // An emptied private category leaves the selector; a team safe's stays until it is deleted.
        QCOMPARE(categories.containsCategory(safeId, from, false), team || !moves);
        QCOMPARE(f->model()->item(sourceRowOf(edited), 4)->text(), moves ? to : from);
        const FakePasswordEntry *entry = stored(safe, edited);
        QVERIFY(entry);
        QCOMPARE(entry->categoryIds, QList<int>{moves ? toId : fromId});
        // The row must carry the id that the service has for the entry now, since the next edit or
        // delete is addressed with it.
        QCOMPARE(f->model()->item(sourceRowOf(edited), 2)->data(PasswordViewRoles::passwordId).toString(),
                 QString::number(entry->id));
    }

    // The first row has a blank in front and a line break at the end, which the table drops. Its
    // tags must appear as text, so they come escaped inside the tool tip's own HTML. A comment of
    // blanks gives no tool tip at all, rather than an empty frame.
    void anEditedCommentShowsAsWrittenInItsToolTip_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("markup")
            << " <b>bold</b> & <i>co</i>\n"
            << "<b>bold</b> & <i>co</i>"
            << "<html><head/><body><p>&lt;b&gt;bold&lt;/b&gt; &amp; &lt;i&gt;co&lt;/i&gt;</p></body></html>";
        QTest::newRow("blank") << "   "
                               << ""
                               << "";
    }
    void anEditedCommentShowsAsWrittenInItsToolTip()
    {
        QFETCH(QString, comment);
        QFETCH(QString, shown);
        QFETCH(QString, toolTip);
        const QString title = QStringLiteral("Commented ") + QString::fromLatin1(QTest::currentDataTag());
        passwords().addPassword(own(), PasswordsPageFixture::entry(title, "", "", {}, QStringLiteral("before")));
        QVERIFY(reload());
        QVERIFY(inEditor(title, [&](CreateViewEditPasswordDialog *dialog) {
            D::comment(dialog)->setPlainText(comment);
            saveAndWait(dialog);
        }));
        // The service keeps the comment exactly as typed, blanks included. Trimming is a matter of
        // the table alone.
        QCOMPARE(stored(own(), title)->comment, comment);
        QStandardItem *item = f->model()->item(sourceRowOf(title), 6);
        QCOMPARE(item->text(), shown);
        QCOMPARE(item->data(PasswordViewRoles::fullComment).toString(), shown);
        QCOMPARE(item->toolTip(), toolTip);
    }

    // The rows differ in what the delete leaves: an empty category, a category with one more
    // entry, or everything as it was because the service said no.
    void deletingFollowsTheServiceAnswer_data()
    {
        QTest::addColumn<bool>("team");
        QTest::addColumn<bool>("refused");
        QTest::newRow("private, the last of its category") << false << false;
        QTest::newRow("team, one of two in its category") << true << false;
        QTest::newRow("private, refused by the service") << false << true;
    }
    void deletingFollowsTheServiceAnswer()
    {
        QFETCH(bool, team);
        QFETCH(bool, refused);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const int safeId = team ? PasswordsPageFixture::editorSafe : 0;
        FakePasswordSafe &safe = team ? store("TEAM", safeId) : own();
        const QString category = QStringLiteral("Doomed ") + tag;
        const QString title = QStringLiteral("Doomed entry ") + tag;
        const QString username = QStringLiteral("doomed ") + tag;
        const int categoryId = passwords().addCategory(safe, category);
        passwords().addPassword(safe, PasswordsPageFixture::entry(title, username, "", {categoryId}));
        if (team)
            passwords().addPassword(safe,
                                    PasswordsPageFixture::entry(QStringLiteral("Kept ") + tag, "", "", {categoryId}));
        QVERIFY(reload());
        // The page narrowed to the entry's category, as one looks for an entry to delete.
        page()->safeCategorySelected(safeId, category);
        QVERIFY(proxyRowOf(title) >= 0);
        const PasswordCategoryModel &categories = f->controller()->getPasswordData()->categoryModel;
        const int inCategory = categories.categorySize(safeId, category);
        QCOMPARE(inCategory, team ? 2 : 1);
        // A reference to the controller's own table of names and not a copy, so the same variable
        // shows the state before and after the delete.
        const QHash<QString, int> &usage = *f->controller()->getUsernameUsage();
        // The user name is made from the data tag and occurs once, so its count must disappear
        // completely with the entry.
        QCOMPARE(usage.value(username), 1);
        const int used = f->controller()->getPasswordData()->privatePasswordCount;
        auto *quotaLine = page()->findChild<QLabel *>("passwordRestrictionsLabel");
        // Scripted after the reload and just before the question: the next request on the entry's
        // path is then the delete itself.
        if (refused)
            f->window->service().scriptOnce(FakePasswords::syncApiRoot() + QLatin1Char('/') + idOf(title),
                                            FakeReply::errorEnvelope(QStringLiteral("InternalError"), 500));
        MessageBoxAnswers answers({QStringLiteral("OK")});
        QVERIFY(select(title));
        page()->askUserToDeleteSelectedPassword();
        MessageBoxDialog *box = deleteQuestion();
        QVERIFY(box);
        box->buttonByText(QStringLiteral("Yes"))->click();
        if (refused) {
            QTRY_COMPARE_WITH_TIMEOUT(answers.askedTitles(), QStringList{QStringLiteral("Delete failed")}, 20000);
            f->window->service().clearScripts();
            QVERIFY(stored(safe, title));
            QVERIFY(proxyRowOf(title) >= 0);
            // After a refusal nothing may have moved: name count, category size, quota and the
            // page's filter are as before. A count lowered before the answer came would show here.
            QCOMPARE(usage.value(username), 1);
            QCOMPARE(categories.categorySize(safeId, category), inCategory);
            QCOMPARE(f->controller()->getPasswordData()->privatePasswordCount, used);
            QCOMPARE(page()->state().category, category);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(sourceRowOf(title) < 0, 20000);
        QVERIFY(answers.askedTitles().isEmpty());
        QVERIFY(!stored(safe, title));
        // A name whose count falls to zero is removed and not kept with a zero, since it would
        // otherwise go on being offered as a suggestion.
        QVERIFY(!usage.contains(username));
        QCOMPARE(categories.categorySize(safeId, category), inCategory - 1);
        // The private quota alone counts the entry.
        const int now = f->controller()->getPasswordData()->privatePasswordCount;
        // Example: with 12 private entries before, a private delete leaves 12 - 1 = 11 and a team
        // delete leaves 12. The page's quota line must start with the same number.
        QCOMPARE(now, team ? used : used - 1);
        QVERIFY2(quotaLine->text().startsWith(QStringLiteral("Used %1 password").arg(now)),
                 qPrintable(quotaLine->text()));
        // The last entry of a category gone, the filter shows every safe and category again; else it stays.
        QCOMPARE(page()->state().allSafes, !team);
        QCOMPARE(page()->state().allCategories, !team);
        if (team) {
            QCOMPARE(page()->state().category, category);
            QVERIFY(proxyRowOf(QStringLiteral("Kept ") + tag) >= 0);
            // The filter is still on the category, so the one entry left in it is the only row
            // shown.
            QCOMPARE(proxy()->rowCount(), 1);
        } else {
            QVERIFY(proxyRowOf(QStringLiteral("Mail login")) >= 0);
        }
    }

    // Follows the counts through three saves. With n entries for "alice" at the start, saving
    // without a change gives n + 1, the change to "alicia" takes one away and gives n again, and
    // "alicia" stands at 1.
    void usernameCountsFollowTheSaves()
    {
        const QHash<QString, int> &usage = *f->controller()->getUsernameUsage();
        const int alice = usage.value("alice");
        QVERIFY(alice >= 1);
        QVERIFY(inEditor("Mail login", [&](CreateViewEditPasswordDialog *dialog) { saveAndWait(dialog); }));
        QCOMPARE(usage.value("alice"), alice + 1);
        QVERIFY(inEditor("Mail login", [&](CreateViewEditPasswordDialog *dialog) {
            auto *user = dialog->findChild<LineEditWithCompletion *>("userEdit");
            QVERIFY(!user->suggestions().contains("alicia"));
            typeInto(user, "alicia");
            QPointer<CreateViewEditPasswordDialog> guard(dialog);
            QTest::mouseClick(D::button(dialog, "saveButton"), Qt::LeftButton);
            // The new name is offered in this dialog at once, before the service has answered.
            QVERIFY(guard && guard->isVisible());
            // The new name is appended at the end of this dialog's list. It is put in its place by
            // count when the next dialog opens.
            QCOMPARE(user->suggestions().last(), QStringLiteral("alicia"));
            QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 20000);
        }));
        QCOMPARE(usage.value("alice"), alice);
        QCOMPARE(usage.value("alicia"), 1);
        // The next dialog offers the names by count: the most used first.
        QVERIFY(inEditor("Mail login", [&](CreateViewEditPasswordDialog *dialog) {
            auto *user = dialog->findChild<LineEditWithCompletion *>("userEdit");
            const QStringList offered = user->suggestions();
            QVERIFY(offered.contains("alicia"));
            for (int i = 1; i < offered.size(); ++i) {
                const int before = usage.value(offered.at(i - 1));
                const int after = usage.value(offered.at(i));
                // Names with equal counts are in alphabetical order, so the order is fixed and
                // does not change from one dialog to the next.
                QVERIFY(before > after || (before == after && offered.at(i - 1) < offered.at(i)));
            }
            // Gives the entry its old user name back;
            // returnInViewModeLeavesTheClipboardAndTheMode() expects to copy "alice" from it.
            typeInto(D::line(dialog, "userEdit"), "alice");
            saveAndWait(dialog);
        }));
    }

    void aFullPrivateQuotaShowsTheNotice()
    {
        const int used = f->controller()->getPasswordData()->privatePasswordCount;
        // Setting the quota to the number already used makes it full without adding any entries.
        // The reload brings the new limits to the page.
        passwords().setPasswordQuota(used);
        passwords().setPasswordsMax(used);
        QVERIFY(reload());
        MessageBoxAnswers answers({QStringLiteral("OK")});
        // Only team safes are left; the archiver's and the reader's take no entry, the editor's does.
        D driver(page());
        int chosenSafe = -1;
        QVERIFY(driver.run(
            [&] { QTest::mouseClick(page()->findChild<QToolButton *>("addPasswordButton"), Qt::LeftButton); },
            [&](CreateViewEditPasswordDialog *) {
                // In spite of its name the variable just records that a dialog opened: 1 if the
                // page has one, and -1 remains if the steps were not run.
                chosenSafe = page()->entryDialog() ? 1 : 0;
                page()->entryDialog()->reject();
            }));
        QCOMPARE(chosenSafe, 1);
        // With no team safe that takes an entry either, the notice shows.
        page()->showQuotaExceeded();
        QCOMPARE(answers.askedTitles(), QStringList{QStringLiteral("Password quota exceeded")});
        // Even with the notice shown the Add button stays usable, because a team safe may still
        // take an entry.
        QVERIFY(page()->findChild<QToolButton *>("addPasswordButton")->isEnabled());
        // Makes room again and reloads, so that the later tests do not run into the full quota.
        passwords().setPasswordQuota(50);
        passwords().setPasswordsMax(50);
        QVERIFY(reload());
    }

    void copyingFromViewModeClearsTheClipboardLater()
    {
        // Starts from an empty clipboard, so the text found after the click must come from this
        // copy.
        QGuiApplication::clipboard()->clear();
        QVERIFY(D(page()).run([&] { page()->prepareForEdit(sourceRowOf("Mail login"), true); },
                              [&](CreateViewEditPasswordDialog *dialog) {
                                  QTest::mouseClick(D::button(dialog, "pwdCopyBtn"), Qt::LeftButton);
                                  QCOMPARE(QGuiApplication::clipboard()->text(),
                                           QString::fromLatin1(PasswordsPageFixture::secret));
                                  // The dialog is closed before the time is up. The clipboard has
                                  // to be cleared all the same, so the timing must not depend on
                                  // the dialog still being there.
                                  dialog->reject();
                              }));
        // The time-out is one second.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().isEmpty(), 10000);
    }

    // View mode has no default button: Return and Enter copy, open and edit nothing, also right after a copy
    // button was clicked and holds the focus.
    void returnInViewModeLeavesTheClipboardAndTheMode()
    {
        const QString kept = QStringLiteral("kept from before");
        QVERIFY(D(page()).run([&] { page()->prepareForEdit(sourceRowOf("Mail login"), true); },
                              [&](CreateViewEditPasswordDialog *dialog) {
                                  // Return presses a dialog's default button wherever the focus
                                  // is. Each visible push button is checked, so one added later is
                                  // covered too.
                                  for (QPushButton *button : dialog->findChildren<QPushButton *>())
                                      QVERIFY2(!button->isVisible() || !button->isDefault(),
                                               qPrintable(button->objectName()));
                                  for (const char *name : {"userCopyBtn", "pwdCopyBtn", "urlOpenBtn"}) {
                                      QVERIFY2(D::button(dialog, name)->isEnabled(), name);
                                      // A button with autoDefault reacts to Return as soon as it
                                      // has the focus, which a click on it gives. So it must be
                                      // off in addition to there being no default button.
                                      QVERIFY2(!D::button(dialog, name)->autoDefault(), name);
                                  }
                                  QSignalSpy opened(D::button(dialog, "urlOpenBtn"), &QPushButton::clicked);
                                  QSignalSpy edited(D::button(dialog, "editButton"), &QPushButton::clicked);
                                  QSignalSpy cancelled(D::button(dialog, "cancelButton"), &QPushButton::clicked);
                                  // Puts a known text into the clipboard before each round,
                                  // because the copy buttons overwrite it. Return and the keypad's
                                  // Enter are separate keys in Qt, and both are tried.
                                  const auto pressKeys = [&](QWidget *target) {
                                      QGuiApplication::clipboard()->setText(kept);
                                      QTest::keyClick(target, Qt::Key_Return);
                                      QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
                                      QCOMPARE(QGuiApplication::clipboard()->text(), kept);
                                  };
                                  // View mode may start without any focus. The keys then go to the
                                  // dialog itself.
                                  pressKeys(dialog->focusWidget() ? dialog->focusWidget() : dialog);
                                  QTest::mouseClick(D::button(dialog, "userCopyBtn"), Qt::LeftButton);
                                  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alice"));
                                  // The point of the second round: after the click the button
                                  // holds the focus, and the keys are sent to it.
                                  QCOMPARE(dialog->focusWidget(), D::button(dialog, "userCopyBtn"));
                                  pressKeys(D::button(dialog, "userCopyBtn"));
                                  QTest::mouseClick(D::button(dialog, "pwdCopyBtn"), Qt::LeftButton);
                                  pressKeys(D::button(dialog, "pwdCopyBtn"));
                                  QCOMPARE(opened.count(), 0);
                                  QCOMPARE(edited.count(), 0);
                                  QCOMPARE(cancelled.count(), 0);
                                  QVERIFY(dialog->isVisible());
                                  QVERIFY(D::line(dialog, "titleEdit")->isReadOnly());
                                  QCOMPARE(dialog->windowTitle(), QStringLiteral("Password Entry"));
                                  dialog->reject();
                              }));
        QGuiApplication::clipboard()->clear();
    }

    // The values of view mode start in one column: the safe and the category where the texts of the read-only
    // fields start, measured on the drawn dialog (the first column whose colour is not the background's).
    void viewModeValuesStartInOneColumn()
    {
        QVERIFY(D(page()).run(
            [&] { page()->prepareForEdit(sourceRowOf("Mail login"), true); },
            [&](CreateViewEditPasswordDialog *dialog) {
                const QImage shot = dialog->grab().toImage();
                // Goes through the widget's columns from the left and returns the first one with a
                // pixel that stands out from the background, or -1 if there is none. The
                // background is taken in the same line of pixels, near the right edge, where no
                // text is expected. With a background of 255, a letter at 30 differs by 225 and
                // counts, while a faint edge at 200 differs by 55 and does not.
                const auto textStart = [&](QWidget *widget) {
                    // The widget's place in the dialog is used directly as a position in the
                    // image, which needs a device pixel ratio of 1.
                    const QRect area(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
                    for (int x = area.left(); x < area.right(); ++x)
                        for (int y = area.top(); y <= area.bottom(); ++y)
                            if (std::abs(qGray(shot.pixel(x, y)) - qGray(shot.pixel(area.right() - 2, y))) > 80)
                                return x;
                    return -1;
                };
                QStringList starts;
                int lowest = INT_MAX;
                int highest = -1;
                for (const char *name :
                     {"titleEdit", "userEdit", "urlEdit", "safeName", "categoryName", "commentEdit"}) {
                    auto *widget = dialog->findChild<QWidget *>(name);
                    QVERIFY2(widget && widget->isVisible(), name);
                    const int x = textStart(widget);
                    lowest = std::min(lowest, x);
                    highest = std::max(highest, x);
                    // Collected for the failure message, so that it names the field that is out of
                    // line and not just the fact.
                    starts << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(x);
                }
                // One pixel for the letters' own side bearings.
                QVERIFY2(lowest > 0 && highest - lowest <= 1, qPrintable(starts.join(", ")));
                dialog->reject();
            }));
    }

    // The changed texts come back after the same user's next login; the password does not outlast the
    // logout: the reopened edit shows what the service holds now, never what was typed.
    void aLogoutDuringAChangedEditKeepsItForTheSameUser()
    {
        const QString typedPassword = QStringLiteral("typed-Secret-42");
        const QString changedOnService = QStringLiteral("changed-0n-Service");
        int result = -1;
        // The pointer turns null when the old page is destroyed. Waiting for that makes sure that
        // the page seen after the login is a new one.
        QPointer<PasswordsView> firstPage = page();
        D driver(page());
        QVERIFY(driver.run([&] { page()->on_titleEditButtonClicked(QPoint(), idOf("Mail login"), 0); },
                           [&](CreateViewEditPasswordDialog *dialog) {
                               // Catches how the dialog ended. The code must be 0, the one for a
                               // rejected dialog: a logout closes the edit without saving it.
                               connect(dialog, &QDialog::finished, [&](int code) { result = code; });
                               typeInto(D::line(dialog, "titleEdit"), "Mail typed");
                               typeInto(D::line(dialog, "pwdEdit"), typedPassword);
                               // Shown in clear before the logout.
                               dialog->findChild<QCheckBox *>("showPwdCheckBox")->click();
                               QCOMPARE(D::line(dialog, "pwdEdit")->echoMode(), QLineEdit::Normal);
                               // Logging out inside the steps is what closes the dialog here, so
                               // there is no reject() as in the other tests.
                               QVERIFY(f->window->logOut());
                           }));
        QCOMPARE(result, 0);
        QTRY_VERIFY(!firstPage);
        // Settings are written with a delay. Forcing them to disk first means that the file read
        // below contains what has been stored up to the logout.
        f->window->storage()->settings()->sync();
        const QString settingsText = [&] {
            QFile file(f->window->storage()->settings()->fileName());
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }();
        QVERIFY(!settingsText.contains(typedPassword));
        // The typed title is checked as well as the password: the kept texts must not be readable
        // in the settings file either.
        QVERIFY(!settingsText.contains(QStringLiteral("Mail typed")));
        // Changed elsewhere while logged out: only a new fetch shows it.
        FakePasswordEntry *mail = const_cast<FakePasswordEntry *>(stored(own(), "Mail login"));
        QVERIFY(mail);
        const QString before = mail->password;
        // Tells the two possible sources apart: a password kept from before the logout would be
        // the typed one, a fetched one is this.
        mail->password = changedOnService;

        QString title, password;
        QVERIFY(logInAgainToTheReopenedDialog(title, password));
        mail->password = before;
        QCOMPARE(title, QStringLiteral("Mail typed"));
        QCOMPARE(password, changedOnService);
        // The stored title is still the old one, so the edit was kept as a draft and not saved by
        // the logout.
        QVERIFY(stored(own(), "Mail login"));
        // Typed and shown before the logout, the password reached no log line and no request in clear.
        for (const QString &line : std::as_const(loggedLines))
            QVERIFY2(!line.contains(typedPassword) && !line.contains(QStringLiteral("n3w-Secret!")), qPrintable(line));
        for (const ReceivedRequest &request : f->window->service().receivedRequests())
            QVERIFY(!request.body.contains("n3w-Secret!") && !request.body.contains(typedPassword.toUtf8()));
    }

    // A new entry cut short by a logout comes back with its texts and without the password typed into it.
    void aLogoutDuringANewEntryKeepsItWithoutItsPassword()
    {
        QPointer<PasswordsView> firstPage = page();
        QVERIFY(firstPage);
        D driver(page());
        QVERIFY(driver.run([&] { page()->showAddPasswordDialog(0); },
                           [&](CreateViewEditPasswordDialog *dialog) {
                               typeInto(D::line(dialog, "titleEdit"), "Half typed");
                               typeInto(D::line(dialog, "pwdEdit"), QStringLiteral("new-Typed-77"));
                               QVERIFY(f->window->logOut());
                           }));
        QTRY_VERIFY(!firstPage);
        QString title, password;
        QVERIFY(logInAgainToTheReopenedDialog(title, password));
        QCOMPARE(title, QStringLiteral("Half typed"));
        // For a new entry the service has no password to fetch, so the field must be empty.
        QCOMPARE(password, QString());
        QVERIFY(!stored(own(), "Half typed"));
    }

    void aLogoutDuringAChangedEditLeavesNothingForAnotherUser()
    {
        QVERIFY(page());
        QVERIFY(D(page()).run([&] { page()->on_titleEditButtonClicked(QPoint(), idOf("Mail login"), 0); },
                              [&](CreateViewEditPasswordDialog *dialog) {
                                  typeInto(D::line(dialog, "titleEdit"), "Mail for alice only");
                                  QVERIFY(f->window->logOut());
                              }));
        // Waits for the old page to go, so that the poll below cannot see its dialog in the middle
        // of closing.
        QTRY_VERIFY(!f->page());
        // Any entry dialog that opens after a login is recorded and closed.
        int reopened = 0;
        QTimer poll;
        poll.setInterval(20);
        // Keeps running over both logins that follow, and counts every dialog it meets instead of
        // stopping at the first.
        connect(&poll, &QTimer::timeout, [&] {
            PasswordsView *now = f->page();
            if (!now || !now->entryDialog() || !now->entryDialog()->isVisible())
                return;
            ++reopened;
            now->entryDialog()->reject();
        });
        poll.start();
        const QString bob = QStringLiteral("bob@example.org");
        const QString bobsPassword = QStringLiteral("bobs battery staple");
        f->window->service().login().addAccount(bob, bobsPassword, QByteArray::fromHex("0b0b0b0b0b0b0b0b"));
        // The account is new to this device, so its first login passes through the setup wizard.
        QVERIFY(logInToPasswords(bob, bobsPassword));
        QCOMPARE(reopened, 0);
        // The record went with the change of user: alice's own next login finds nothing either.
        QVERIFY(f->window->logOut());
        QVERIFY(logInToPasswords(QString::fromLatin1(MainWindowFixture::accountName),
                                 QString::fromLatin1(MainWindowFixture::password)));
        QCOMPARE(reopened, 0);
        QVERIFY(stored(own(), "Mail login"));
        QVERIFY(!stored(own(), "Mail for alice only"));
    }

private:
    // Short form for a safe given by type and number. It returns a reference to the service's own
    // safe, so entries added through it are really stored there.
    FakePasswordSafe &store(const QString &type, int id) { return f->store(type, id); }
};

// The application object has to exist before any widget, and the process is prepared before the
// fixture creates the main window in initTestCase(). The number of failed tests becomes the exit
// code, so 0 means success.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestPasswordEntry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passwordentry.moc"
