// The progress box's state table and the database-encryption notice that drives it.
#include "ClientConfig.h"
#include "CounterDialog.h"
#include "DarkModeHandler.h"
#include "DatabaseEncryptionNoticeBox.h"
#include "FakeClock.h"
#include "ProgressIndicator.h"
#include "PushButton.h"
#include "TestApplication.h"

#include <QTextDocument>
#include <QtTest>

using Updates = QList<QPair<qint64, qint64>>;

// CounterDialog::instance() hands every test the same box, so a running finish delay or the last
// shown percentage would carry over from one test into the next. init() therefore hides the box
// before each test, and a new test can count on starting hidden and at 0%.
class TestCounterDialog : public QObject
{
    Q_OBJECT

    CounterDialog *box() { return CounterDialog::instance(); }

    // The box after an operation has ended and its finish delay has passed.
    void resetBox()
    {
        // Calling the slot directly ends a finish delay at once, including the 60000 ms ones that
        // some tests leave running. Without it the next showCounter() would be ignored.
        box()->on_hide();
        QVERIFY(!box()->isVisible());
    }

    void showDefault(bool showCancel = true, bool showPercentage = true)
    {
        CounterDialog::showCounter(QStringLiteral("Working on your files"), QStringLiteral("Please wait"), showCancel,
                                   showPercentage);
    }

private slots:
    // Runs once, before the first init(), so the light image bundle is in place before a box is
    // shown.
    void initTestCase() { DarkModeHandler::registerResources(ClientConfig::instance()->brand, false); }
    void init() { resetBox(); }

    void showFillsTheBox()
    {
        showDefault(true, true);
        QVERIFY(box()->isVisible());
        QVERIFY(box()->isModal());
        // The flags also hold the window type and other bits, so only the frameless bit is masked
        // out and compared.
        QCOMPARE(box()->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        QCOMPARE(box()->headerText(), QStringLiteral("<html><head/><body><p><span style=\"font-size:20px; "
                                                     "font-weight:bold;\">Please wait</span></p></body></html>"));
        // The markup is compared whole, so a change to the box's template must be made here too.
        // The last paragraph, "Progress", is there only because the percentage is switched on.
        QCOMPARE(
            box()->bodyText(),
            QStringLiteral("<p style=\"height:84px; text-align: left; font-size: 16px\">Working on your files</p>\n"
                           "<p style=\"height:54px\">&nbsp;</p>\n\n<p style=\"text-align: center; font-weight: "
                           "bold;font-size: 16px; width: 500px; height: 20px;\"><b>Progress</b></p>"));
        // isVisibleTo() tells whether the button itself has been hidden, apart from whether the
        // box is on screen.
        QVERIFY(box()->cancelButton()->isVisibleTo(box()));
        QVERIFY(box()->indicator()->isPercentageVisible());
        QVERIFY(box()->indicator()->isSpinning());
    }

    // A "%1" or "%2" in the text, say of a safe's name, is shown as it is and takes no other text's place.
    void placeholdersInTheTextStayAsWritten()
    {
        // Chained QString::arg() calls would put the next argument in place of a "%1" that came in
        // with the text. The text is taken as markup, so "&amp;amp;" is written here and a plain
        // "&" is expected below.
        CounterDialog::showCounter(QStringLiteral("Safe %1 and %2 of R&amp;D"), QStringLiteral("Please wait"), true,
                                   true);
        QTextDocument shown;
        shown.setHtml(box()->bodyText());
        // simplified() folds the paragraph breaks and the non-breaking space of the filler
        // paragraph into single spaces.
        QCOMPARE(shown.toPlainText().simplified(), QStringLiteral("Safe %1 and %2 of R&D Progress"));
    }

    void withoutPercentageShowsOnlyTheSpinnerUntilAnUpdate()
    {
        showDefault(false, false);
        QVERIFY(!box()->cancelButton()->isVisibleTo(box()));
        QVERIFY(!box()->indicator()->isPercentageVisible());
        QVERIFY(!box()->bodyText().contains(QStringLiteral("Progress")));
        QVERIFY(box()->indicator()->isSpinning());
        // An update switches the percentage on even though the box was opened without it: 5 of 10
        // gives 50%.
        CounterDialog::updateCounter(5, 10);
        QVERIFY(box()->indicator()->isPercentageVisible());
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("50%"));
    }

    // The updates of a row run in order on a box that starts at 0. "shown" is the stored
    // percentage, "text" the rounded label.
    void showsOnlyGrowthOfAtLeastOnePoint_data()
    {
        QTest::addColumn<Updates>("updates");
        QTest::addColumn<float>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("first step") << Updates{{1, 100}} << 1.0f << "1%";
        // 1099 of 10000 is 10.99%, only 0.99 above the 10% shown, so the label stays. In the next
        // row 1100 gives 11.00%, exactly one point more, which is enough.
        QTest::newRow("growth below one point") << Updates{{1000, 10000}, {1099, 10000}} << 10.0f << "10%";
        QTest::newRow("exactly one point") << Updates{{1000, 10000}, {1100, 10000}} << 11.0f << "11%";
        // 30 is growth over 20 but not over 40: each update is measured against the last shown
        // value, not the last received one.
        QTest::newRow("falling is never shown") << Updates{{40, 100}, {20, 100}, {30, 100}} << 40.0f << "40%";
        QTest::newRow("two decimals, rounded") << Updates{{2, 3}} << 66.67f << "67%";
        QTest::newRow("exactly 100 is accepted") << Updates{{100, 100}} << 100.0f << "100%";
        // A total of 0 must not be divided by; it leaves the box at 0%.
        QTest::newRow("total 0 counts as 0") << Updates{{7, 0}} << 0.0f << "0%";
        QTest::newRow("below one point from zero") << Updates{{9, 1000}} << 0.0f << "0%";
    }
    void showsOnlyGrowthOfAtLeastOnePoint()
    {
        QFETCH(Updates, updates);
        QFETCH(float, shown);
        QFETCH(QString, text);
        showDefault();
        // The result is true even for an update too small to show; it turns false after a cancel.
        for (const auto &update : updates)
            QVERIFY(CounterDialog::updateCounter(update.first, update.second));
        // QCOMPARE compares floats fuzzily, so 66.67f need not match to the last bit.
        QCOMPARE(CounterDialog::lastShownPercentage(), shown);
        QCOMPARE(box()->indicator()->percentageText(), text);
    }

    void overHundredWarnsAndShowsAtMostTheLargerOf99AndTheLast_data()
    {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<float>("shown");
        // 150 of 100 is capped at 99, yet a box already at 100 must not fall back, so the larger
        // of the two is kept.
        QTest::newRow("from 50") << qint64(50) << 99.0f;
        QTest::newRow("from 100") << qint64(100) << 100.0f;
    }
    void overHundredWarnsAndShowsAtMostTheLargerOf99AndTheLast()
    {
        QFETCH(qint64, before);
        QFETCH(float, shown);
        showDefault();
        CounterDialog::updateCounter(before, 100);
        // Has to be set up before the call that warns; the test fails if the message does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, "Percentage over 100, count: 150, total: 100");
        CounterDialog::updateCounter(150, 100);
        QCOMPARE(CounterDialog::lastShownPercentage(), shown);
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("%1%").arg(shown));
    }

    void finishShowsHundredAndHidesAfterTheDelay()
    {
        showDefault();
        CounterDialog::updateCounter(30, 100);
        CounterDialog::finishCounter(30);
        QVERIFY(box()->isFinishing());
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("100%"));
        QVERIFY(box()->isVisible());
        // The delay needs a running event loop, which this macro provides while it waits for up to
        // 2000 ms. Hiding then resets the percentage, the spinner and the finishing state
        // together.
        QTRY_VERIFY_WITH_TIMEOUT(!box()->isVisible(), 2000);
        QVERIFY(!box()->isFinishing());
        QCOMPARE(CounterDialog::lastShownPercentage(), 0.0f);
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("0%"));
        QVERIFY(!box()->indicator()->isSpinning());
    }

    void whileFinishingEveryCallIsIgnored()
    {
        showDefault();
        CounterDialog::updateCounter(30, 100);
        // The long delay keeps the box finishing for the rest of the test.
        CounterDialog::finishCounter(60000);
        const QString header = box()->headerText();

        CounterDialog::showCounter(QStringLiteral("next"), QStringLiteral("Next operation"), false, false);
        QCOMPARE(box()->headerText(), header);
        QVERIFY(box()->cancelButton()->isVisibleTo(box()));
        QVERIFY(CounterDialog::updateCounter(60, 100));
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("100%"));
        // finishCounter() sets the label to 100% but leaves the stored percentage at 30, and the
        // ignored update to 60 does not change it either.
        QCOMPARE(CounterDialog::lastShownPercentage(), 30.0f);
    }

    void aSecondFinishDoesNotReplaceTheFirstDelay()
    {
        showDefault();
        CounterDialog::finishCounter(20);
        CounterDialog::finishCounter(60000);
        // Had the second call restarted the delay with 60000 ms, the box would still be visible
        // when this wait runs out.
        QTRY_VERIFY_WITH_TIMEOUT(!box()->isVisible(), 2000);
        QVERIFY(!box()->isFinishing());
    }

    void finishOnAHiddenBoxStillHoldsTheNextShowBack()
    {
        QVERIFY(!box()->isVisible());
        CounterDialog::finishCounter(60000);
        QVERIFY(box()->isFinishing());
        showDefault();
        QVERIFY(!box()->isVisible());
        // Ends the finishing state, which was holding back the show although the box was never
        // visible.
        box()->on_hide();
        showDefault();
        QVERIFY(box()->isVisible());
    }

    void updateOnAHiddenBoxChangesNothing()
    {
        QVERIFY(CounterDialog::updateCounter(50, 100));
        QCOMPARE(CounterDialog::lastShownPercentage(), 0.0f);
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("0%"));
        QVERIFY(!box()->isVisible());
    }

    void aSecondShowKeepsTheLastPercentage()
    {
        showDefault();
        CounterDialog::updateCounter(40, 100);
        showDefault();
        // The second show did not reset the 40%, so 10 is ignored and 41, one point more, is the
        // next value shown.
        CounterDialog::updateCounter(10, 100);
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("40%"));
        CounterDialog::updateCounter(41, 100);
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("41%"));
    }

    void cancelStopsEveryUpdateUntilTheNextShow()
    {
        showDefault();
        QVERIFY(CounterDialog::updateCounter(1, 10));
        QTest::mouseClick(box()->cancelButton(), Qt::LeftButton);
        // Cancelling only makes updateCounter() return false; the box stays until the operation
        // itself calls finishCounter().
        QVERIFY(box()->isVisible());
        QVERIFY(!CounterDialog::updateCounter(2, 10));
        QVERIFY(!CounterDialog::updateCounter(2, 10));
        CounterDialog::finishCounter(0);
        QTRY_VERIFY_WITH_TIMEOUT(!box()->isVisible(), 2000);
        showDefault();
        QVERIFY(CounterDialog::updateCounter(1, 10));
    }

    // A cancelled operation's box may still be finishing when the next operation starts.
    void aCancelDoesNotLeakIntoTheNextOperationWithinTheFinishDelay()
    {
        showDefault();
        QTest::mouseClick(box()->cancelButton(), Qt::LeftButton);
        QVERIFY(!CounterDialog::updateCounter(1, 10));
        CounterDialog::finishCounter(60000);

        // The box is still finishing, so this show does not open it anew, but it must still clear
        // the cancel, or the new operation would be told to stop.
        showDefault();
        QVERIFY(CounterDialog::updateCounter(1, 10));
        QVERIFY(!box()->isCancelled());
    }

    void noticeShowsRowsReEncryptedOfRowsAnnounced()
    {
        FakeClock clock;
        DatabaseEncryptionNoticeBox notice(&clock, [](int) {});
        // Rows announced before the box opens add up: 150 + 50 = 200.
        notice.on_totalCountIncreased(150);
        notice.on_totalCountIncreased(50);
        notice.on_encryptDatabase(QStringLiteral("New database encryption"), QStringLiteral("Re-encrypting"));
        QVERIFY(box()->isVisible());
        QVERIFY(!box()->cancelButton()->isVisibleTo(box()));
        QVERIFY(box()->indicator()->isPercentageVisible());
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("0%"));
        // Each row is 0.5%, so the label moves with every second call and 20 rows reach 10%.
        for (int row = 0; row < 20; ++row)
            notice.on_encryptDatabaseProgress(1);
        QCOMPARE(notice.processed(), 20);
        QCOMPARE(notice.total(), 200);
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("10%"));
    }

    void noticeStaysUpForItsMinimumTime_data()
    {
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<QList<int>>("sleeps");
        // The notice stays up for at least 2000 ms, so the rest is slept: 2000 - 300 = 1700. From
        // 2000 ms on the list is empty, which means no sleep call at all rather than one of 0 ms.
        QTest::newRow("ends after 300 ms") << 300 << QList<int>{1700};
        QTest::newRow("ends after 1999 ms") << 1999 << QList<int>{1};
        QTest::newRow("ends after 2000 ms") << 2000 << QList<int>{};
        QTest::newRow("ends after 2500 ms") << 2500 << QList<int>{};
    }
    void noticeStaysUpForItsMinimumTime()
    {
        QFETCH(int, elapsedMs);
        QFETCH(QList<int>, sleeps);
        FakeClock clock;
        QList<int> slept;
        // The sleep is recorded instead of carried out, and the fake clock supplies the elapsed
        // time, so no real waiting takes place.
        DatabaseEncryptionNoticeBox notice(&clock, [&slept](int ms) { slept.append(ms); });
        notice.on_encryptDatabase(QStringLiteral("New database encryption"), QStringLiteral("Re-encrypting"));
        clock.advanceMs(elapsedMs);
        notice.on_databaseEncrypted();
        QCOMPARE(slept, sleeps);
        QVERIFY(box()->isFinishing());
        QCOMPARE(box()->indicator()->percentageText(), QStringLiteral("100%"));
    }
};

KELVARA_UI_TEST_MAIN(TestCounterDialog)
#include "tst_counterdialog.moc"
