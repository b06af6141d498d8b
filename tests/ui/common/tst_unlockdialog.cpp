// The unlock dialog and the countdown label of a biometric lock-out.
#include "ClientConfig.h"
#include "CountdownLabel.h"
#include "DarkModeHandler.h"
#include "FakeClock.h"
#include "LineEditWithCapslockIndicator.h"
#include "LogCapture.h"
#include "PushButton.h"
#include "TestApplication.h"
#include "UnlockWithPasswordDialog.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// The dialog tests answer a modal dialog from within its own event loop. The label tests hand a
// FakeClock to CountdownLabel and move it by hand, so nothing waits for real time to pass.
class TestUnlockDialog : public QObject
{
    Q_OBJECT

    static QLineEdit *input(UnlockWithPasswordDialog &dialog)
    {
        // The named child is a wrapper with a caps lock indicator, and key events have to go to
        // the line edit inside it.
        return dialog.findChild<LineEditWithCapslockIndicator *>(QStringLiteral("lineEdit"))->lineEdit();
    }

    // Runs the dialog modally and lets the given action answer it once it is up.
    static int runWith(UnlockWithPasswordDialog &dialog, const std::function<void()> &answer)
    {
        // A zero timer fires on the first turn of the event loop, which here is the one that
        // exec() starts. Calling the action directly would answer a dialog that is not running
        // yet. With the dialog as context, the action is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, &dialog, answer);
        return dialog.exec();
    }

private slots:
    // Qt Test calls this once before the first test, so the brand's resources are registered
    // before any dialog is built.
    void initTestCase() { DarkModeHandler::registerResources(ClientConfig::instance()->brand, false); }

    void dialogForm()
    {
        UnlockWithPasswordDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("\tLogin with password"));
        QCOMPARE(dialog.height(), 200);
        // With the maximum equal to the actual height, the dialog cannot be stretched vertically.
        QCOMPARE(dialog.maximumHeight(), 200);
        QVERIFY(!dialog.isErrorVisible());
        QCOMPARE(input(dialog)->echoMode(), QLineEdit::Password);
        QCOMPARE(input(dialog)->alignment(), Qt::AlignCenter);
        // Without a close button in the title bar, the dialog is answered through its buttons or
        // the keyboard.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        auto *ok = dialog.findChild<PushButton *>(QStringLiteral("okButton"));
        auto *cancel = dialog.findChild<PushButton *>(QStringLiteral("cancelButton"));
        QCOMPARE(ok->type(), PushButton::ButtonType::UnlockWithPassword);
        QCOMPARE(cancel->type(), PushButton::ButtonType::Other);
        QVERIFY(ok->isDefault());
        // Buttons in a QDialog are auto-default unless told otherwise, so Cancel would take over
        // the Enter key as soon as it had the focus.
        QVERIFY(!cancel->autoDefault());
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("passwordIcon"))->pixmap().isNull());
        dialog.setErrorVisible(true);
        // The dialog is never shown in this test, so isErrorVisible() has to report the requested
        // state; QWidget::isVisible() would be false under a hidden parent.
        QVERIFY(dialog.isErrorVisible());
    }

    void germanTexts()
    {
        TestApplication::useLanguage(QStringLiteral("de"));
        UnlockWithPasswordDialog dialog;
        FakeClock clock;
        CountdownLabel seconds(&clock);
        CountdownLabel minutes(&clock);
        // 61 seconds are one minute and one second, hence "01:01". The other label gets no expiry
        // and so covers the wording for seconds.
        minutes.update_expiration(clock.now().addSecs(61));
        // Back to English before any check, because a failing check returns early and would leave
        // German on for later tests. The German texts still hold below, so they are fixed when the
        // widgets are built or updated.
        TestApplication::useLanguage(QStringLiteral("en"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("\tEntsperren mit Passwort"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("errorText"))->text(),
                 QStringLiteral("Ungültiges Passwort"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Abbrechen"));
        QCOMPARE(seconds.text(), QStringLiteral("0 Sekunden"));
        QCOMPARE(minutes.text(), QStringLiteral("01:01 Minuten"));
    }

    // Result 1 is an accepted dialog and 0 a rejected one. Both Enter keys are covered, the main
    // one and the keypad's, and an empty password is accepted like any other.
    void answers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << "pass word" << int(Qt::Key_Return) << 1;
        QTest::newRow("empty password, Enter") << "" << int(Qt::Key_Enter) << 1;
        QTest::newRow("Escape") << "typed" << int(Qt::Key_Escape) << 0;
    }
    void answers()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, result);
        UnlockWithPasswordDialog dialog;
        // The action refers to local variables, which works because runWith() returns only after
        // the dialog has closed.
        const int code = runWith(dialog, [&] {
            QTest::keyClicks(input(dialog), typed);
            QTest::keyClick(input(dialog), Qt::Key(key));
        });
        QCOMPARE(code, result);
        // The typed text stays readable after Escape too, so a caller has to look at the result
        // code before using the password.
        QCOMPARE(dialog.password(), typed);
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "okButton" << 1;
        QTest::newRow("Cancel") << "cancelButton" << 0;
    }
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        UnlockWithPasswordDialog dialog;
        const int code =
            runWith(dialog, [&] { QTest::mouseClick(dialog.findChild<QPushButton *>(button), Qt::LeftButton); });
        QCOMPARE(code, result);
    }

    // Below 60 seconds the text counts seconds, from 60 on it is minutes and seconds: 125 s is 2 *
    // 60 + 5, so "02:05". Minutes are not turned into hours, so 6000 s gives "100:00". Fractions
    // are cut off, not rounded. An expiry of exactly now still counts; one millisecond later it
    // has passed.
    void countdownTexts_data()
    {
        QTest::addColumn<qint64>("leftMs");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<bool>("counting");
        QTest::newRow("45 s") << qint64(45000) << "45 seconds" << true;
        QTest::newRow("59 s") << qint64(59000) << "59 seconds" << true;
        QTest::newRow("60 s") << qint64(60000) << "01:00 minutes" << true;
        QTest::newRow("125 s") << qint64(125000) << "02:05 minutes" << true;
        QTest::newRow("6000 s") << qint64(6000000) << "100:00 minutes" << true;
        QTest::newRow("59.9 s drops the fraction") << qint64(59900) << "59 seconds" << true;
        QTest::newRow("500 ms") << qint64(500) << "0 seconds" << true;
        QTest::newRow("exactly now") << qint64(0) << "0 seconds" << true;
        QTest::newRow("passed") << qint64(-1) << "0 seconds" << false;
    }
    void countdownTexts()
    {
        QFETCH(qint64, leftMs);
        QFETCH(QString, middle);
        QFETCH(bool, counting);
        FakeClock clock;
        CountdownLabel label(&clock);
        label.setTexts(QStringLiteral("Please wait "), QStringLiteral(" or login with your password."));
        // The spy must exist before update_expiration(), which already emits timeout() when the
        // expiry has passed.
        QSignalSpy timeouts(&label, &CountdownLabel::timeout);
        label.update_expiration(clock.now().addMSecs(leftMs));
        QCOMPARE(label.text(),
                 QStringLiteral("Please wait ") + middle + QStringLiteral(" or login with your password."));
        QCOMPARE(label.isCounting(), counting);
        QCOMPARE(timeouts.size(), counting ? 0 : 1);
    }

    void countdownTicksToTimeout()
    {
        FakeClock clock;
        CountdownLabel label(&clock);
        label.setTexts(QStringLiteral("Please try again in "), QStringLiteral("."));
        QSignalSpy timeouts(&label, &CountdownLabel::timeout);
        QTest::ignoreMessage(QtInfoMsg, "start timer");
        // 1500 ms are left, shown as 1 second. After 1000 ms, 500 ms remain: the text says 0 but
        // the label still counts. After another 1000 ms the expiry is 500 ms in the past and
        // timeout() comes.
        label.update_expiration(clock.now().addMSecs(1500));
        QCOMPARE(label.text(), QStringLiteral("Please try again in 1 seconds."));

        clock.advanceMs(1000);
        // The tick is called by hand. No event loop runs in this test, so the real timer cannot
        // add ticks of its own.
        label.on_timer();
        QCOMPARE(label.text(), QStringLiteral("Please try again in 0 seconds."));
        QVERIFY(label.isCounting());
        QCOMPARE(timeouts.size(), 0);

        clock.advanceMs(1000);
        label.on_timer();
        QCOMPARE(label.text(), QStringLiteral("Please try again in 0 seconds."));
        QVERIFY(!label.isCounting());
        QCOMPARE(timeouts.size(), 1);

        // Every later look after the expiry reports it again.
        label.setTexts(QStringLiteral("Wait "), QStringLiteral("!"));
        QCOMPARE(label.text(), QStringLiteral("Wait 0 seconds!"));
        QCOMPARE(timeouts.size(), 2);
    }

    // A past expiry is settled within update_expiration(): one timeout, the text at zero, and no
    // timer that would have to be stopped later.
    void aPassedExpiryStartsNoTimer()
    {
        FakeClock clock;
        CountdownLabel label(&clock);
        QSignalSpy timeouts(&label, &CountdownLabel::timeout);
        LogCapture log;
        label.update_expiration(clock.now().addSecs(-30));
        QVERIFY(!log.messages.contains(QStringLiteral("start timer")));
        QVERIFY(log.messages.contains(QStringLiteral("CountdownLabel::buildLabel: past expiry")));
        QCOMPARE(timeouts.size(), 1);
        QVERIFY(!label.isCounting());
        QCOMPARE(label.text(), QStringLiteral("0 seconds"));
    }

    // Having no expiry looks the same as a passed one to the user. The text is there right after
    // construction, without any update.
    void aLabelWithoutExpiryShowsZeroAndDoesNotCount()
    {
        FakeClock clock;
        CountdownLabel label(&clock);
        QCOMPARE(label.text(), QStringLiteral("0 seconds"));
        QVERIFY(!label.isCounting());
    }

    void cancelFreezesTheText()
    {
        FakeClock clock;
        CountdownLabel label(&clock);
        QSignalSpy timeouts(&label, &CountdownLabel::timeout);
        label.update_expiration(clock.now().addSecs(90));
        QTest::ignoreMessage(QtInfoMsg, "CountdownLabel::cancel: stop timer");
        label.cancel();
        // 120 seconds go well past the expiry of 90, yet the text stays at "01:30" and no timeout
        // is reported, so cancelling also withdraws the pending expiry.
        clock.advanceMs(120000);
        QVERIFY(!label.isCounting());
        QCOMPARE(label.text(), QStringLiteral("01:30 minutes"));
        QCOMPARE(timeouts.size(), 0);
    }
};

KELVARA_UI_TEST_MAIN(TestUnlockDialog)
#include "tst_unlockdialog.moc"
