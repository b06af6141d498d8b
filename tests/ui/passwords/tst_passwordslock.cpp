/*
 * Runs one main window through the whole list of slots and checks how the passwords page locks,
 * stays locked and unlocks. The tests shift the lock deadline by writing the time of the last
 * operation and the time-out to the settings, set off a trigger (event, timer, sleep signal, key
 * or button), then read the outcome from the controller, the overlay and the page's timer. The
 * state is shared, so init() brings the page back to unlocked with known settings before each
 * test, and a test may end locked. Tests of single biometric results build a form of their own on
 * the same scripted back end. Qt Test runs the slots in the order of their declaration, and the
 * last one logs out, so new tests belong before it.
 */
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include "CategoryView.h"
#include "EntryDialogDriver.h"
#include "LockedOverlay.h"
#include "LockedOverlayContext.h"
#include "LockedOverlayForm.h"
#include "LogCapture.h"
#include "PasswordsPageFixture.h"
#include "TestApplication.h"
#include "UnlockWithPasswordDialog.h"
#include "UserCredUtil.h"

// Locking the passwords page: the lock watcher and its triggers, the overlay and its unlock form with the
// states that scripted biometric results drive, in the real main window over the real controller.
class TestPasswordsLock : public QObject
{
    Q_OBJECT

    std::unique_ptr<PasswordsPageFixture> f;
    // The last test searches log lines and settings files for this text, so it has to be one that
    // would not turn up there by chance.
    const QString wrongPassword = QStringLiteral("wrong-Guess-77");

    PasswordsView *page() const { return f->page(); }
    PasswordController *controller() const { return f->controller(); }
    // Null while the page has no overlay. The helpers that dereference it directly need a lock to
    // have happened first.
    LockedOverlay *overlay() const { return page()->lockedOverlay(); }
    // The frame is disabled by a lock and enabled again by the unlock, so its state tells whether
    // the page's own controls can be used.
    QWidget *contentFrame() const { return page()->findChild<QWidget *>("contentFrame"); }
    static IAppConfig *settings() { return PasswordsPageFixture::settings(); }
    static qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

    // Takes seconds since the epoch, as now() gives them. The deadline is this time plus the
    // time-out: an operation 600 s ago with a time-out of 3600 s leaves 3000 s.
    void setLastOperation(qint64 seconds)
    {
        settings()->setValue(QStringLiteral("password/lastOperationTimestamp"), seconds, false);
    }
    // A value of -1 means never lock; the other accepted values are positive seconds.
    void setLockSeconds(qint64 seconds) { settings()->setValue(QStringLiteral("password/lockSeconds"), seconds, true); }
    // A spent overlay can still exist until its deferred deletion, so a non-null pointer alone
    // does not prove that the page is covered.
    bool isCovered() const { return overlay() && overlay()->isVisible() && !overlay()->isSpent(); }
    // Searches the page's whole child tree instead of asking the page, so an overlay that the page
    // no longer points to would be counted too.
    int overlayCount() const
    {
        int count = 0;
        for (LockedOverlay *candidate : page()->findChildren<LockedOverlay *>())
            count += candidate->isSpent() ? 0 : 1;
        return count;
    }
    // Sends real key events, so the form's own handling of Return is tested. The field is cleared
    // first because a rejected password stays in it. With an empty text only Return is sent.
    void typeIntoOverlay(const QString &text)
    {
        QLineEdit *edit = overlay()->form()->passwordLineEdit();
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Unlocked with the login password, the overlay gone.
    bool unlockPage()
    {
        // Without an overlay there is no field to type into, and the controller's state alone
        // decides. This lets init() call the helper on a page that was not locked.
        if (!overlay())
            return !controller()->isLocked();
        // The guarded pointer becomes null when this very overlay is deleted, which is the sign of
        // success awaited below.
        QPointer<LockedOverlay> current = overlay();
        // Typing is not seen while the field shakes.
        if (!QTest::qWaitFor([&] { return !current->form()->isShakeRunning(); }, 5000))
            return false;
        typeIntoOverlay(QString::fromLatin1(MainWindowFixture::password));
        // Waits for both signs, as the overlay is deleted later than the unlock; returning earlier
        // would let the next lock meet an overlay that is still going away.
        return QTest::qWaitFor([&] { return !current && !controller()->isLocked(); }, 10000);
    }
    // The message travels over the bus and comes back through the event loop, so a caller has to
    // wait for its effect instead of checking it right after the call.
    void sendPrepareForSleep(bool suspending)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(SleepSignal::path, SleepSignal::interface, SleepSignal::signalName);
        signal << suspending;
        QVERIFY(QDBusConnection::sessionBus().send(signal));
    }
    // Runs the step, then the event loop for a second, and counts the entry dialogs that opened meanwhile:
    // each is closed again, so that one that should not have opened fails the test instead of blocking it.
    int entryDialogsOpenedBy(const std::function<void()> &step)
    {
        int opened = 0;
        QTimer closer;
        // The step may block in a dialog's own event loop. The timer still fires there, so the
        // dialog is counted and rejected from inside and the step can return.
        connect(&closer, &QTimer::timeout, this, [&] {
            if (QPointer<CreateViewEditPasswordDialog> dialog = page()->entryDialog(); dialog && dialog->isVisible()) {
                ++opened;
                dialog->reject();
            }
        });
        closer.start(20);
        step();
        // Catches a dialog that opens only after the step has returned.
        QTest::qWait(1000);
        return opened;
    }
    // The paths of the requests the service received since its record was last cleared.
    QString receivedPaths() const
    {
        // Serves as the failure message of the checks that expect no request, so that a failure
        // names what was asked for.
        QStringList paths;
        for (const ReceivedRequest &request : f->window->service().receivedRequests())
            paths << request.path;
        return paths.join(QLatin1Char(' '));
    }
    // Sets both conditions: what the scripted back end reports as available and the user's switch
    // in the application. The stored password, the third condition, is put in place once by
    // initTestCase().
    void enableBiometrics(bool on)
    {
        f->biometric->available = on;
        f->window->biometric()->setEnabled(on);
    }

private slots:
    void initTestCase()
    {
        f = std::make_unique<PasswordsPageFixture>();
        QVERIFY2(f->window->isReady(), qPrintable(f->window->errorString()));
        f->window->window()->resize(1200, 800);
        f->window->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->window->window()));
        // The sleep tests send their signal over this bus; without the check a missing bus would
        // show up only as time-outs much later.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(f->logIn());
        // Biometric unlocking counts as set up for this user: the switch on and a stored password.
        enableBiometrics(true);
        // An exception that left the slot would end the whole run, so it is turned into an
        // ordinary failure with its message.
        try {
            UserCredUtil().storePassword(f->window->biometric()->server(),
                                         QString::fromLatin1(MainWindowFixture::accountName), "stored");
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(f->window->biometric()->isEnabledForCurrentUser());
    }

    void cleanupTestCase() { f.reset(); }

    // Undoes what the previous test left. Biometrics go off before the unlock, so that no prompt
    // is part of it, and the time-out of an hour keeps the timer from locking the page in the
    // middle of a test that does not ask for it.
    void init()
    {
        enableBiometrics(false);
        f->lockPolicy.privateSpaceLocked = false;
        setLockSeconds(3600);
        QVERIFY(unlockPage());
        // An invalid date means that no lockout runs. A failed biometric result stores one two
        // minutes ahead, and without this reset the next form would start in its countdown.
        settings()->setValue(PasswordViewRoles::lockExpirationKey(), QDateTime(), true);
    }

    // With the time-out of 3600 s from init(), an operation 7200 s ago puts the deadline an hour
    // in the past.
    void aPastDeadlineLocksAtOnceOnActivation()
    {
        setLastOperation(now() - 7200);
        // Writing the setting does not lock by itself; the activation below has to do it.
        QVERIFY(!controller()->isLocked());
        QEvent activate(QEvent::WindowActivate);
        // sendEvent() delivers the event before it returns, so the lock can be checked without
        // waiting. Full opacity right away shows that this lock does not fade in.
        QCoreApplication::sendEvent(page(), &activate);
        QVERIFY(controller()->isLocked());
        QVERIFY(isCovered());
        QCOMPARE(overlay()->opacity(), 1.0);
        QVERIFY(!contentFrame()->isEnabled());
        QVERIFY(!page()->isLockTimerActive());
    }

    void activationBeforeTheDeadlineArmsTheTimer()
    {
        setLastOperation(now() - 600);
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(page(), &activate);
        QVERIFY(!controller()->isLocked());
        QVERIFY(page()->isLockTimerActive());
        // 3600 s less the 600 s already passed leaves 3000 s, or 3000000 ms. Two seconds of
        // tolerance cover the whole-second clock and the running time of the test.
        QVERIFY(qAbs(page()->lockTimerInterval() - 3000 * 1000) <= 2000);
    }

    // Both directions of the signal lock once the deadline has passed: going to sleep does so as
    // well as waking up.
    void resumeAfterTheDeadlineLocks_data()
    {
        QTest::addColumn<bool>("suspending");
        QTest::newRow("resume") << false;
        QTest::newRow("suspend") << true;
    }
    void resumeAfterTheDeadlineLocks()
    {
        QFETCH(bool, suspending);
        setLastOperation(now() - 7200);
        sendPrepareForSleep(suspending);
        QTRY_VERIFY_WITH_TIMEOUT(controller()->isLocked(), 10000);
        QVERIFY(isCovered());
    }

    void resumeWithinTheTimeRestartsTheTimer()
    {
        setLastOperation(now() - 100);
        // With the timer stopped first, an active timer afterwards can only come from the signal.
        // It then has 3600 - 100 = 3500 s to run.
        page()->stopLockWatcher();
        sendPrepareForSleep(false);
        QTRY_VERIFY_WITH_TIMEOUT(page()->isLockTimerActive(), 10000);
        QVERIFY(qAbs(page()->lockTimerInterval() - 3500 * 1000) <= 2000);
        QVERIFY(!controller()->isLocked());
    }

    // The lock timer fires while the passwords page is not shown (another page is current, or the window is
    // hidden to the tray): the overlay is built under the hidden page, owes the biometric prompt instead of
    // starting it, leaves every other prompt alone, and unlocks once the page is back.
    void theTimerLocksWhileThePageIsNotShown_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("hideWindow");
        QTest::addColumn<bool>("biometric");
        QTest::newRow("file safes") << int(MainView::MAIN_TAB_FILESAFE) << false << false;
        QTest::newRow("settings") << int(MainView::MAIN_TAB_SETTINGS) << false << false;
        QTest::newRow("file safes, biometric on") << int(MainView::MAIN_TAB_FILESAFE) << false << true;
        QTest::newRow("settings, biometric on") << int(MainView::MAIN_TAB_SETTINGS) << false << true;
        QTest::newRow("window hidden") << int(MainView::MAIN_TAB_PASSWORDS) << true << false;
    }
    void theTimerLocksWhileThePageIsNotShown()
    {
        QFETCH(int, tab);
        QFETCH(bool, hideWindow);
        QFETCH(bool, biometric);
        enableBiometrics(biometric);
        // The counts are compared with their values before the lock, since the back end is shared
        // and earlier tests have used it.
        const int prompts = f->biometric->started;
        const int closed = f->biometric->closed;
        f->mainView()->selectTab(tab);
        if (hideWindow)
            f->window->window()->hide();
        QVERIFY(!page()->isVisible());
        // The default time-out of one minute, its last second still to run.
        setLockSeconds(60);
        // 60 s less 59 s leaves at most one second, so the real timer can be awaited.
        setLastOperation(now() - 59);
        page()->restartLockWatcher();
        QVERIFY(page()->isLockTimerActive());
        QVERIFY(page()->lockTimerInterval() <= 1000);
        QTRY_VERIFY_WITH_TIMEOUT(controller()->isLocked(), 5000);
        QVERIFY(overlay());
        QVERIFY(!contentFrame()->isEnabled());
        QVERIFY(!page()->isLockTimerActive());
        // Neither count may move while the page is hidden: the lock starts no prompt of its own
        // and closes none that belongs to another page.
        QCOMPARE(f->biometric->started, prompts);
        QCOMPARE(f->biometric->closed, closed);
        // This holds in the rows with biometrics off as well; there the debt is simply not turned
        // into a prompt when the page shows.
        QVERIFY(overlay()->isBiometricPending());

        if (hideWindow) {
            f->window->window()->show();
            QVERIFY(QTest::qWaitForWindowExposed(f->window->window()));
        }
        // The owed prompt starts once the page shows; the user cancels it for the password.
        f->biometric->nextAnswers = {BiometricAuthResult::UserCancel};
        f->mainView()->selectTab(MainView::MAIN_TAB_PASSWORDS);
        QVERIFY(isCovered());
        if (biometric) {
            QTRY_COMPARE_WITH_TIMEOUT(f->biometric->started, prompts + 1, 5000);
            QTRY_COMPARE(overlay()->form()->context()->stateName(), QString("PasswordWithTouchIdButton"));
        } else {
            // Gives a prompt that should not come enough time to start before the count is
            // checked.
            QTest::qWait(700);
            QCOMPARE(f->biometric->started, prompts);
        }
        // Answers left over would be used up by the next prompt, in whichever test that is.
        f->biometric->nextAnswers.clear();
        enableBiometrics(false);
        QVERIFY(unlockPage());
        QVERIFY(contentFrame()->isEnabled());
    }

    // An operation two hours ago would be overdue under each of the time-outs in minutes, so only
    // the never setting can keep the page unlocked here.
    void neverLockRunsNoTimer()
    {
        setLockSeconds(-1);
        setLastOperation(now() - 7200);
        page()->restartLockWatcher();
        QVERIFY(!page()->isLockTimerActive());
        QVERIFY(!controller()->isLocked());
    }

    // The deadline lies 3000000 + 3600 s ahead, about 3003600000 ms. That is more than the
    // 2147483647 that an int interval holds, so the page has to cap it instead of letting it
    // overflow.
    void aFarDeadlineArmsTheLongestInterval()
    {
        // The last operation lies far ahead of a clock that was set back.
        setLastOperation(now() + 3000000);
        page()->restartLockWatcher();
        QVERIFY(page()->isLockTimerActive());
        QCOMPARE(page()->lockTimerInterval(), int(PasswordsView::longestLockInterval));
    }

    // A stored time-out that the settings cannot offer (a damaged settings file) is the default minute: the
    // page still locks, a minute after the last operation.
    void aDamagedLockTimeOutLocksAfterTheDefault_data()
    {
        // The column is a QVariant so that a text can be stored as well as numbers. 61 minutes
        // lies just above the longest accepted time-out, and -5 is negative without being the -1
        // that means never.
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("90 minutes") << QVariant(qint64(90 * 60));
        QTest::newRow("61 minutes") << QVariant(qint64(61 * 60));
        QTest::newRow("zero") << QVariant(qint64(0));
        QTest::newRow("below never") << QVariant(qint64(-5));
        QTest::newRow("not a number") << QVariant(QStringLiteral("soon"));
    }
    void aDamagedLockTimeOutLocksAfterTheDefault()
    {
        QFETCH(QVariant, stored);
        settings()->setValue(QStringLiteral("password/lockSeconds"), stored, true);
        // A test for any negative number would take -5 for never and leave the page open for good.
        QVERIFY(!controller()->isNeverLock());
        QCOMPARE(controller()->getLockSeconds(), qint64(60));
        QCOMPARE(controller()->getLockTimeoutInMinutes(), 1);
        setLastOperation(now() - 59);
        page()->restartLockWatcher();
        QVERIFY(page()->isLockTimerActive());
        QVERIFY(page()->lockTimerInterval() <= 1000);
        QTRY_VERIFY_WITH_TIMEOUT(controller()->isLocked(), 5000);
        QVERIFY(isCovered());
    }

    // The counterpart of the damaged values: never and both ends of the range, 1 and 60 minutes,
    // come back unchanged.
    void theStoredTimeOutsOfTheSettingsStand_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("never") << qint64(-1);
        QTest::newRow("1 minute") << qint64(60);
        QTest::newRow("60 minutes") << qint64(3600);
    }
    void theStoredTimeOutsOfTheSettingsStand()
    {
        QFETCH(qint64, seconds);
        setLockSeconds(seconds);
        QCOMPARE(controller()->getLockSeconds(), seconds);
        QCOMPARE(controller()->isNeverLock(), seconds < 0);
    }

    void theButtonAndTheCloseKeyLock_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("button") << false;
        QTest::newRow("close key") << true;
    }
    void theButtonAndTheCloseKeyLock()
    {
        QFETCH(bool, byKey);
        if (byKey) {
            // The focus is put on a field of the page, so that the key sequence starts from inside
            // the page as it does for a user.
            page()->findChild<QLineEdit *>()->setFocus();
            QTest::keySequence(f->window->window(), QKeySequence(QKeySequence::Close));
        } else {
            QTest::mouseClick(page()->findChild<QPushButton *>("lockButton"), Qt::LeftButton);
        }
        // The controller is locked as soon as the trigger returns, at the start of the fade and
        // not at its end.
        QVERIFY(controller()->isLocked());
        QVERIFY(isCovered());
        // Animated: it fades in.
        QTRY_COMPARE_WITH_TIMEOUT(overlay()->opacity(), 1.0, 5000);
    }

    // Under the overlay the page's keys reach nothing: no entry dialog opens and nothing is asked of the
    // service, while the overlay's password field has the focus. Unlocked, the same key works again.
    void theLockedPageIgnoresItsKeys_data()
    {
        // The standard key travels through the data table as an int and is cast back where it is
        // pressed.
        QTest::addColumn<int>("key");
        QTest::newRow("new") << int(QKeySequence::New);
        QTest::newRow("refresh") << int(QKeySequence::Refresh);
    }
    void theLockedPageIgnoresItsKeys()
    {
        QFETCH(int, key);
        FakeService &service = f->window->service();
        // A widget has the focus only in an active window, so the check of hasFocus() further down
        // depends on this.
        f->window->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window->window()));
        page()->lockImmediate();
        QLineEdit *field = overlay()->form()->passwordLineEdit();
        field->setFocus();
        QVERIFY(field->hasFocus());
        // Cleared only after the lock, so that whatever is recorded from here on was caused by the
        // key.
        service.clearReceivedRequests();
        QCOMPARE(entryDialogsOpenedBy(
                     [&] { QTest::keySequence(f->window->window(), QKeySequence(QKeySequence::StandardKey(key))); }),
                 0);
        QVERIFY2(service.receivedRequests().isEmpty(), qPrintable(receivedPaths()));
        QVERIFY(controller()->isLocked());
        QVERIFY(isCovered());

        // The second half is the control: the same key has to work on the unlocked page, otherwise
        // the silence above could come from a key that never does anything.
        QVERIFY(unlockPage());
        QVERIFY(f->reload());
        // The field that had the focus belongs to the overlay and is gone, so the focus has to be
        // put back into the page.
        page()->findChild<QLineEdit *>()->setFocus();
        service.clearReceivedRequests();
        if (key == int(QKeySequence::New)) {
            EntryDialogDriver driver(page());
            QVERIFY(driver.run([&] { QTest::keySequence(f->window->window(), QKeySequence::New); },
                               [](CreateViewEditPasswordDialog *dialog) { dialog->reject(); }));
        } else {
            QTest::keySequence(f->window->window(), QKeySequence::Refresh);
            QVERIFY(f->loaded() || QTest::qWaitFor([&] { return f->loaded(); }, 20000));
        }
        // Holds for both keys: opening the dialog for a new entry asks something of the service
        // too, even though the dialog is rejected.
        QVERIFY(!service.receivedRequests().isEmpty());
    }

    // The controller itself refuses a locked page's adds and loads; a load asked for meanwhile (the
    // safe list's periodic refresh asks the page for one) follows the unlock.
    void theControllerRefusesALockedPage()
    {
        FakeService &service = f->window->service();
        page()->lockImmediate();
        service.clearReceivedRequests();
        QCOMPARE(entryDialogsOpenedBy([&] {
                     controller()->addPassword();
                     page()->requestPasswords();
                 }),
                 0);
        QVERIFY2(service.receivedRequests().isEmpty(), qPrintable(receivedPaths()));
        // The lock leaves the loaded entries in the model, and the refused load has not emptied
        // it.
        QCOMPARE(f->model()->rowCount(), 6);

        QVERIFY(unlockPage());
        QTRY_VERIFY_WITH_TIMEOUT(!service.receivedRequests().isEmpty(), 10000);
        // The late load has to finish here; requests still under way would otherwise be counted
        // against the second unlock below.
        QTRY_VERIFY_WITH_TIMEOUT(f->loaded(), 20000);
        // A load that nobody asked for while locked does not follow the next unlock.
        page()->lockImmediate();
        service.clearReceivedRequests();
        QVERIFY(unlockPage());
        // Nothing signals that no load will come, so a fixed wait stands in for it.
        QTest::qWait(1000);
        QVERIFY2(service.receivedRequests().isEmpty(), qPrintable(receivedPaths()));
    }

    void theLoginPasswordUnlocksAndAWrongOneShakesOnce()
    {
        page()->lockImmediate();
        LockedOverlayForm *form = overlay()->form();
        QCOMPARE(form->context()->stateName(), QString("Password"));
        typeIntoOverlay(wrongPassword);
        QCOMPARE(form->context()->stateName(), QString("PasswordError"));
        QVERIFY(form->isShakeRunning());
        // isVisibleTo() asks whether the label is shown within the form, whatever the state of the
        // windows around it.
        QVERIFY(form->findChild<QLabel *>("label_2")->isVisibleTo(form));
        // Return during the shake is not seen.
        QTest::keyClick(form->passwordLineEdit(), Qt::Key_Return);
        // Still one: the second Return would have submitted the same wrong text and made it two.
        QCOMPARE(form->context()->errorCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isShakeRunning(), 5000);
        // The rejected text stays selected, so that the next typing replaces it.
        QCOMPARE(form->passwordLineEdit()->selectedText(), wrongPassword);
        // The spy has to be connected before the right password is typed, and the guarded pointer
        // taken while the page still points to this overlay.
        QSignalSpy unlocked(overlay(), &LockedOverlay::unlocked);
        QPointer<LockedOverlay> spent = overlay();
        typeIntoOverlay(QString::fromLatin1(MainWindowFixture::password));
        QTRY_COMPARE_WITH_TIMEOUT(unlocked.count(), 1, 5000);
        QVERIFY(!controller()->isLocked());
        QVERIFY(contentFrame()->isEnabled());
        // Deleted later, with its typed password.
        QTRY_VERIFY(!spent);
    }

    // The password field is as high as the Unlock button below it and tall enough for its text; every control
    // of the page stays inside the fixed-height form, with and without the error lines.
    void thePasswordFieldIsAsHighAsTheButtons()
    {
        page()->lockImmediate();
        LockedOverlayForm *form = overlay()->form();
        QLineEdit *field = form->passwordLineEdit();
        auto *unlock = form->findChild<QPushButton *>(QStringLiteral("pushButton"));
        // Sizes count only once the form is shown and its layout has run.
        QTRY_VERIFY(field->isVisible());
        QCOMPARE(field->height(), unlock->height());
        QVERIFY(field->height() >= field->minimumSizeHint().height());
        // The state without an error has to come first, because the wrong password typed for the
        // second round leaves the error lines visible.
        for (bool error : {false, true}) {
            if (error) {
                typeIntoOverlay(wrongPassword);
                QTRY_VERIFY_WITH_TIMEOUT(!form->isShakeRunning(), 5000);
            }
            QCOMPARE(form->findChild<QLabel *>(QStringLiteral("label_2"))->isVisible(), error);
            for (QWidget *control : {static_cast<QWidget *>(field), static_cast<QWidget *>(unlock),
                                     form->findChild<QWidget *>(QStringLiteral("pushButton_a")),
                                     form->findChild<QWidget *>(QStringLiteral("label_5"))}) {
                if (!control->isVisible())
                    continue;
                // The controls may sit in nested widgets, so their rectangles are mapped to the
                // form's coordinates before they are compared with its own.
                const QRect inForm(control->mapTo(form, QPoint(0, 0)), control->size());
                QVERIFY2(form->rect().contains(inForm), qPrintable(control->objectName()));
            }
        }
    }

    // The disabled button blocks only the mouse: Return still submits the empty text, which counts
    // as a wrong password and does not go unnoticed.
    void anEmptyPasswordIsAWrongOne()
    {
        page()->lockImmediate();
        QVERIFY(!overlay()->form()->findChild<QPushButton *>("pushButton")->isEnabled());
        typeIntoOverlay(QString());
        QCOMPARE(overlay()->form()->context()->stateName(), QString("PasswordError"));
    }

    void oneOverlayAtMost()
    {
        page()->lockImmediate();
        // An animated request on a page that is already locked must not add a second overlay, and
        // neither must another immediate one.
        page()->lockAnimated();
        page()->lockImmediate();
        QCOMPARE(overlayCount(), 1);
        // A lock during the fade-out of an unlock keeps the overlay and shows it fully.
        QPointer<LockedOverlay> current = overlay();
        QSignalSpy unlocked(current.data(), &LockedOverlay::unlocked);
        typeIntoOverlay(QString::fromLatin1(MainWindowFixture::password));
        // An opacity below 0.9 shows that the right password was accepted and the fade-out is
        // running, which is the moment the next lock has to interrupt.
        QTRY_VERIFY(current->opacity() < 0.9);
        page()->lockImmediate();
        QCOMPARE(overlay(), current.data());
        QCOMPARE(current->opacity(), 1.0);
        // Long enough for a fade that was not stopped to reach its end. The unlocked signal comes
        // with that end, so a count of zero shows that the unlock was really called off.
        QTest::qWait(1000);
        QCOMPARE(unlocked.count(), 0);
        QVERIFY(controller()->isLocked());
        QCOMPARE(overlayCount(), 1);
    }

    void aLockUnderThePrivateSpaceLockNeedsNoOverlay()
    {
        f->lockPolicy.privateSpaceLocked = true;
        QVERIFY(!overlay());
        QComboBox *categories = page()->categoryView()->findChild<QComboBox *>("categoriesComboBox");
        // An open popup is a window of its own and would stay on screen over the lock, so the lock
        // has to close it even when it builds no overlay.
        categories->showPopup();
        page()->lockAnimated();
        QVERIFY(!overlay());
        QVERIFY(!categories->view()->isVisible());
        f->lockPolicy.privateSpaceLocked = false;
    }

    // Both rows centre picture and form: (1000 - 600) / 2 = 200 and (1000 - 350) / 2 = 325 in the
    // wide parent, (400 - 350) / 2 = 25 in the tall one. The form keeps its size of 350 x 303 and
    // begins 169 above the picture's lower edge: 437 - 169 = 268 and 291 - 169 = 122.
    void overlayGeometries_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("picture");
        QTest::addColumn<QRect>("form");
        QTest::newRow("wide") << QSize(1000, 600) << QRect(200, 0, 600, 437) << QRect(325, 268, 350, 303);
        QTest::newRow("tall") << QSize(400, 900) << QRect(0, 0, 400, 291) << QRect(25, 122, 350, 303);
    }
    void overlayGeometries()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, picture);
        QFETCH(QRect, form);
        QWidget parent;
        parent.resize(size);
        // Declared after its parent and so destroyed before it; the other way round the parent
        // would delete an object on the stack.
        LockedOverlay lockedOverlay(f->window->biometric(), nullptr, &parent);
        QCOMPARE(lockedOverlay.size(), size);
        QCOMPARE(lockedOverlay.pictureLabel()->geometry(), picture);
        QCOMPARE(lockedOverlay.form()->geometry(), form);
        // A child added later does not cover it.
        auto *late = new QLabel(&parent);
        // Sibling widgets are stacked in the order of the child list, so the last child is the one
        // on top.
        QCOMPARE(parent.children().last(), &lockedOverlay);
        delete late;
    }

    // An expiresIn of 0 stores no expiry, and a countdown of -1 means that there is none to check.
    // An expiry in the past is ignored. One that is 10 s ahead still gives a countdown of 30 s,
    // the lower bound, while 300 s stand as they are.
    void theStartStateFollowsTheLockoutExpiry_data()
    {
        QTest::addColumn<bool>("biometric");
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("countdown");
        QTest::newRow("biometric off") << false << 0 << "Password" << -1;
        QTest::newRow("no expiry") << true << 0 << "Biometric" << -1;
        QTest::newRow("past expiry") << true << -60 << "Biometric" << -1;
        QTest::newRow("10 s ahead") << true << 10 << "CountdownBiometric" << 30;
        QTest::newRow("5 min ahead") << true << 300 << "CountdownBiometric" << 300;
    }
    void theStartStateFollowsTheLockoutExpiry()
    {
        QFETCH(bool, biometric);
        QFETCH(int, expiresIn);
        QFETCH(QString, state);
        QFETCH(int, countdown);
        enableBiometrics(biometric);
        QVERIFY(f->window->biometric()->isEnabledForCurrentUser() == biometric);
        // The form picks its start state while it is constructed, so the expiry has to be stored
        // before that.
        settings()->setValue(PasswordViewRoles::lockExpirationKey(),
                             expiresIn ? QDateTime::currentDateTime().addSecs(expiresIn) : QDateTime(), true);
        LockedOverlayForm form(f->window->biometric(), nullptr);
        QCOMPARE(form.context()->stateName(), state);
        if (countdown > 0) {
            // The cast is valid only because the state's name was checked just above; the rows
            // with a countdown all expect this state.
            auto *counting = static_cast<CountdownBiometric *>(form.context()->state());
            QVERIFY2(qAbs(counting->seconds() - countdown) <= 2, qPrintable(QString::number(counting->seconds())));
        }
    }

    // The columns unlocks and lockouts count the form's signals, and newPrompts the prompts beyond
    // the first. The system cancel and the app cancel end in the same state, so only the number of
    // prompts tells them apart.
    void biometricResultsDriveTheStates_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("unlocks");
        QTest::addColumn<int>("lockouts");
        QTest::addColumn<int>("newPrompts");
        QTest::newRow("success") << int(BiometricAuthResult::Success) << "Biometric" << 1 << 0 << 0;
        QTest::newRow("user cancel") << int(BiometricAuthResult::UserCancel) << "PasswordWithTouchIdButton" << 0 << 0
                                     << 0;
        QTest::newRow("system cancel") << int(BiometricAuthResult::SystemCancel) << "Biometric" << 0 << 0 << 1;
        QTest::newRow("app cancel") << int(BiometricAuthResult::AppCancel) << "Biometric" << 0 << 0 << 0;
        QTest::newRow("lockout") << int(BiometricAuthResult::BiometryLockout) << "PasswordWithTouchIdButtonDisabled"
                                 << 0 << 1 << 0;
        QTest::newRow("failed") << int(BiometricAuthResult::AuthenticationFailed) << "CountdownBiometric" << 0 << 0
                                << 0;
    }
    void biometricResultsDriveTheStates()
    {
        QFETCH(int, result);
        QFETCH(QString, state);
        QFETCH(int, unlocks);
        QFETCH(int, lockouts);
        QFETCH(int, newPrompts);
        enableBiometrics(true);
        LockedOverlayForm form(f->window->biometric(), nullptr);
        QSignalSpy unlock(&form, &LockedOverlayForm::unlock);
        QSignalSpy lockout(&form, &LockedOverlayForm::lockout);
        // Relies on init() having removed the stored expiry; with one in the future the form would
        // start in a countdown.
        QCOMPARE(form.context()->stateName(), QString("Biometric"));
        const int before = f->biometric->started;
        // The prompt a system cancel starts again is ended as at a quit, which changes nothing.
        if (newPrompts)
            f->biometric->nextAnswers = {BiometricAuthResult::AppCancel};
        form.execute();
        QCOMPARE(f->biometric->started, before + 1);
        // No answer was queued for the first prompt, so it stays open until this call ends it.
        f->biometric->complete(BiometricAuthResult(result));
        // Any visible reaction ends the wait. An app cancel has none, so that row passes at once
        // and the short wait below is what would reveal a late change.
        QTRY_VERIFY(unlock.count() + lockout.count() > 0 || form.context()->stateName() != "Biometric" ||
                    f->biometric->started > before + 1 || result == int(BiometricAuthResult::AppCancel));
        QTest::qWait(50);
        QCOMPARE(form.context()->stateName(), state);
        QCOMPARE(unlock.count(), unlocks);
        QCOMPARE(lockout.count(), lockouts);
        QCOMPARE(f->biometric->started, before + 1 + newPrompts);
        // Only the failed result stores an expiry, 120 s ahead. The lockout result is passed on as
        // a signal and stores nothing here.
        const QDateTime expiry = settings()->value(PasswordViewRoles::lockExpirationKey(), true).toDateTime();
        if (state == QLatin1String("CountdownBiometric")) {
            QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(expiry) - 120) <= 2);
            QCOMPARE(form.context()->errorCount(), 4);
            QVERIFY(form.findChild<QPushButton *>("pushButton_2")->isVisibleTo(&form));
        } else {
            QVERIFY(!expiry.isValid());
        }
    }

    // A prompt that the system cancels is started once more; a second cancel leaves the password page with
    // the biometric button, whose own prompt again has one retry.
    void aSystemCancelIsRetriedOnce()
    {
        enableBiometrics(true);
        LockedOverlayForm form(f->window->biometric(), nullptr);
        QSignalSpy unlock(&form, &LockedOverlayForm::unlock);
        const int before = f->biometric->started;
        // More cancels than the form should take; the last answer ends a prompt left open.
        f->biometric->nextAnswers = {BiometricAuthResult::SystemCancel, BiometricAuthResult::SystemCancel,
                                     BiometricAuthResult::SystemCancel, BiometricAuthResult::SystemCancel,
                                     BiometricAuthResult::AppCancel};
        form.execute();
        QTRY_COMPARE(form.context()->stateName(), QString("PasswordWithTouchIdButton"));
        QTest::qWait(300);
        // The first prompt and its one retry. The three answers still queued were not asked for,
        // which shows that the form did not go on retrying.
        QCOMPARE(f->biometric->started, before + 2);
        QCOMPARE(form.context()->stateName(), QString("PasswordWithTouchIdButton"));

        f->biometric->nextAnswers = {BiometricAuthResult::SystemCancel, BiometricAuthResult::Success};
        auto *button = form.findChild<QPushButton *>("pushButton_a");
        QVERIFY(button->isEnabled());
        button->click();
        QTRY_COMPARE(unlock.count(), 1);
        // Two prompts from execute() and two from the button, whose first is cancelled and whose
        // retry succeeds: 2 + 2 = 4.
        QCOMPARE(f->biometric->started, before + 4);
        f->biometric->nextAnswers.clear();
    }

    void threeWrongPasswordsInTheDialogEndIt()
    {
        enableBiometrics(true);
        LockedOverlayForm form(f->window->biometric(), nullptr);
        QList<bool> errorLines;
        QTimer answer;
        // Answers from the event loop, so it works even while the dialog blocks the code that
        // opened it. Each visible dialog gets the wrong password, and whether it showed an error
        // before that is noted.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = form.unlockDialog();
            if (!dialog || !dialog->isVisible())
                return;
            errorLines << dialog->isErrorVisible();
            dialog->findChild<QLineEdit *>()->setText(wrongPassword);
            dialog->accept();
        });
        answer.start(50);
        form.execute();
        f->biometric->complete(BiometricAuthResult::UserFallback);
        QTRY_COMPARE_WITH_TIMEOUT(form.context()->stateName(), QString("PasswordWithTouchIdButton"), 10000);
        // The first try shows no error, and the second and third show the one before. After the
        // third the form gives up on the dialog, and the errors made there are not in the form's
        // own count.
        QCOMPARE(errorLines, QList<bool>({false, true, true}));
        QCOMPARE(form.context()->errorCount(), 0);
    }

    void userFallbackTwiceGivesFreshDialogs()
    {
        enableBiometrics(true);
        LockedOverlayForm form(f->window->biometric(), nullptr);
        // Holds plain pointers that may outlive their dialogs. They are only compared here, not
        // followed.
        QList<UnlockWithPasswordDialog *> seen;
        QList<bool> errorLines;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = form.unlockDialog();
            if (dialog && dialog->isVisible() && !seen.contains(dialog)) {
                seen << dialog;
                errorLines << dialog->isErrorVisible();
                // The second fallback arrives while the first dialog is still open, so two dialogs
                // exist at once.
                if (seen.size() == 1)
                    f->biometric->complete(BiometricAuthResult::UserFallback);
            }
            // Both seen: every dialog still open is cancelled, the newest first.
            if (seen.size() == 2) {
                const auto open = form.findChildren<UnlockWithPasswordDialog *>();
                // The rejection is put off until this slot has returned. The dialog is the context
                // object of the call, so the call is dropped if the dialog has been deleted by
                // then.
                for (UnlockWithPasswordDialog *shown : open)
                    if (shown->isVisible())
                        QTimer::singleShot(0, shown, &QDialog::reject);
            }
        });
        answer.start(50);
        form.execute();
        f->biometric->complete(BiometricAuthResult::UserFallback);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 10000);
        // The second dialog starts without an error line, so nothing is carried over from the
        // first.
        QCOMPARE(errorLines, QList<bool>({false, false}));
        // The first dialog is still open under the second: it is cancelled too.
        QTRY_VERIFY_WITH_TIMEOUT(form.findChildren<UnlockWithPasswordDialog *>().isEmpty(), 10000);
        answer.stop();
        QCOMPARE(form.context()->stateName(), QString("PasswordWithTouchIdButton"));
    }

    void aSpentOverlayIgnoresBiometricResults()
    {
        enableBiometrics(true);
        // The lock on the shown passwords tab starts the prompt at once; the user cancels it.
        f->biometric->nextAnswers = {BiometricAuthResult::UserCancel};
        page()->lockImmediate();
        QTRY_COMPARE(overlay()->form()->context()->stateName(), QString("PasswordWithTouchIdButton"));
        QPointer<LockedOverlay> spent = overlay();
        QPointer<LockedOverlayForm> form = spent->form();
        QSignalSpy unlocked(spent.data(), &LockedOverlay::unlocked);
        typeIntoOverlay(QString::fromLatin1(MainWindowFixture::password));
        QTRY_COMPARE_WITH_TIMEOUT(unlocked.count(), 1, 5000);
        // Taken after the unlock, while the overlay may still await its deletion and its form
        // could still receive results.
        const int prompts = f->biometric->started;
        // Emitted directly, as no prompt is open to complete. A live form would answer the first
        // with a new prompt and the second with a stored expiry, and the two checks below look for
        // exactly these.
        emit f->window->biometric()->biometricAuthCompleted(BiometricAuthResult::SystemCancel);
        emit f->window->biometric()->biometricAuthCompleted(BiometricAuthResult::AuthenticationFailed);
        QCOMPARE(f->biometric->started, prompts);
        QVERIFY(!settings()->value(PasswordViewRoles::lockExpirationKey(), true).toDateTime().isValid());
        QTRY_VERIFY(!spent && !form);
    }

    // Last: it ends the login. The dialog's answer after a logout is ignored, and no typed password is kept.
    void aLogoutWhileTheUnlockDialogIsOpen()
    {
        // Set up before the lock, so that the log of the whole sequence is searched at the end.
        LogCapture log;
        enableBiometrics(true);
        // The prompt that the lock starts falls back to the unlock dialog.
        f->biometric->nextAnswers = {BiometricAuthResult::UserFallback};
        page()->lockImmediate();
        QPointer<LockedOverlayForm> form = overlay()->form();
        bool loggedOut = false;
        bool dialogSeen = false;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            // The logout destroys the form while the timer goes on ticking, so the form is checked
            // before each use.
            QPointer<UnlockWithPasswordDialog> dialog = form ? form->unlockDialog() : nullptr;
            if (dialogSeen || !dialog || !dialog->isVisible())
                return;
            // Set before the logout, so that a later tick does not log out a second time.
            dialogSeen = true;
            dialog->findChild<QLineEdit *>()->setText(wrongPassword);
            loggedOut = f->window->logOut();
            // The logout may have deleted the dialog. If it is still there, accepting it plays the
            // late answer that has to be ignored.
            if (dialog)
                dialog->accept();
        });
        answer.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(loggedOut, 20000);
        QVERIFY(dialogSeen);
        QTRY_VERIFY_WITH_TIMEOUT(!form, 10000);
        QVERIFY(!f->mainView());
        // Nor in a settings file of this sandboxed run.
        QSettings().sync();
        // Hidden files are included, since settings often lie in hidden folders or files. Files
        // over 10 MB and files that cannot be opened are passed over.
        for (const QString &root : {qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("HOME")}) {
            QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (file.size() > 10 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray content = file.readAll();
                QVERIFY2(!content.contains(wrongPassword.toUtf8()), qPrintable(file.fileName()));
                QVERIFY2(!content.contains(MainWindowFixture::password), qPrintable(file.fileName()));
            }
        }
        // The captured messages are searched for both passwords, the wrong one typed into the
        // dialog and the right one used to unlock throughout the run.
        for (const QString &line : log.messages) {
            QVERIFY2(!line.contains(wrongPassword), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(MainWindowFixture::password)), qPrintable(line));
        }
    }
};

// The application object has to exist before any widget does. The process is prepared before
// qExec() because initTestCase() builds the window, and the test object, declared last, is
// destroyed before the application.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestPasswordsLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passwordslock.moc"
