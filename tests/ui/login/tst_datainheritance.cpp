/*
 * Checks how a point in time is turned into days, hours and minutes, and how a modal dialog built
 * from such a time behaves until it is answered. The _data slots fill the tables that the slots of
 * the same name read row by row through QFETCH. Times are offsets from the present clock, so no
 * result depends on the date of the run. Dialogs that may delete themselves live on the heap
 * behind a QPointer, which turns null on deletion and so shows whether a dialog is still there.
 */
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "DataInheritanceDialog.h"
#include "DataInheritanceView.h"
#include "LoginTestSupport.h"
#include "MainWindowFixture.h"
#include "PushButton.h"
#include "TestApplication.h"
#include "TimeUntil.h"

using namespace logintest;

// The data-inheritance dialog: the time left, the two questions, and no way out but an answer.
class TestDataInheritance : public QObject
{
    Q_OBJECT

    static quint32 inSeconds(qint64 seconds) { return quint32(QDateTime::currentSecsSinceEpoch() + seconds); }

private slots:
    void secondsUntilGivesTotals_data()
    {
        QTest::addColumn<qint64>("ahead");
        QTest::addColumn<quint32>("days");
        QTest::addColumn<quint32>("hours");
        QTest::addColumn<quint32>("minutes");
        QTest::newRow("past") << qint64(-5000) << 0u << 0u << 0u;
        QTest::newRow("59 s") << qint64(59) << 0u << 0u << 0u;
        // Each output is a total and not a remainder: 2 h plus 90 s is 7290 s, hence 121 minutes
        // beside 2 hours, and a day plus 30 s is 1 day, 24 hours or 1440 minutes. The spare 30 s
        // keep these values when the clock ticks on during the test.
        QTest::newRow("2 h 1 min 30 s") << qint64(2 * 3600 + 90) << 0u << 2u << 121u;
        QTest::newRow("1 d") << qint64(86400 + 30) << 1u << 24u << 1440u;
    }

    void secondsUntilGivesTotals()
    {
        QFETCH(qint64, ahead);
        QFETCH(quint32, days);
        QFETCH(quint32, hours);
        QFETCH(quint32, minutes);
        // Starting at 99, a value no row expects, shows that zeros are really written, also for a
        // past time.
        quint32 d = 99, h = 99, m = 99, s = 99;
        secondsUntil(QDateTime::currentSecsSinceEpoch() + ahead, d, h, m, s);
        QCOMPARE(d, days);
        QCOMPARE(h, hours);
        QCOMPARE(m, minutes);
        // The clock may move a second between the two readings.
        QVERIFY(s <= quint32(qMax<qint64>(0, ahead)) && s + 1 >= quint32(qMax<qint64>(0, ahead)));
    }

    void timeLeft_data()
    {
        QTest::addColumn<qint64>("ahead");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 d 1 h 1 min 1 s") << qint64(86400 + 3600 + 60 + 1) << "1 d, 1 h and 1 min";
        QTest::newRow("59 s") << qint64(59) << "0 d, 0 h and 0 min";
        QTest::newRow("past") << qint64(-86400) << "0 d, 0 h and 0 min";
        // Here each unit is what the larger one leaves over: four days less 30 s are 3 d, 23 h, 59
        // min and 30 s, and the seconds are dropped.
        QTest::newRow("3 d 23 h 59 min") << qint64(4 * 86400 - 30) << "3 d, 23 h and 59 min";
    }

    void timeLeft()
    {
        QFETCH(qint64, ahead);
        QFETCH(QString, text);
        DataInheritanceDialog dialog(inSeconds(ahead));
        QCOMPARE(child<QLabel>(&dialog, "frameText_2")->text(), text);
    }

    void staysOpenWithoutAnAnswer()
    {
        QPointer<DataInheritanceDialog> dialog = new DataInheritanceDialog(inSeconds(3600));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(dialog->isModal());
        QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog && dialog->isVisible());
        // As the window manager closes it (Alt+F4, the title bar).
        QVERIFY(!dialog->close());
        // A deletion queued with deleteLater() takes effect only when its event is delivered, so
        // that is forced here; otherwise a dialog about to vanish would still pass the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog && dialog->isVisible());
        // A fresh close event counts as accepted, so the flag is false afterwards only if the
        // dialog ignored it.
        QCloseEvent close;
        QCoreApplication::sendEvent(dialog, &close);
        QVERIFY(!close.isAccepted());
        QVERIFY(dialog && dialog->isVisible());
        delete dialog.data();
    }

    // Each confirmation: one signal with its answer, then the dialog is gone. The column of the action asked
    // about stands on the right.
    void confirmations_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("rightButton");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("stop") << "stopButton"
                              << "Do you really want to stop the inheritance process?"
                              << "stopButton_2" << true;
        QTest::newRow("continue") << "continueButton"
                                  << "Do you really want to continue the inheritance process?"
                                  << "continueButton_2" << false;
    }

    void confirmations()
    {
        QFETCH(QString, first);
        QFETCH(QString, question);
        QFETCH(QString, rightButton);
        QFETCH(bool, stopped);
        QPointer<DataInheritanceDialog> dialog = new DataInheritanceDialog(inSeconds(3600));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *view = child<DataInheritanceView>(dialog, "dataInheritanceView");
        QCOMPARE(view->currentIndex(), int(DataInheritanceView::INHERITANCE_QUESTION));
        QCOMPARE(child<QPushButton>(dialog, "stopButton")->property("type").toInt(),
                 int(PushButton::ButtonType::Primary));
        // Listening starts before the first click, so a signal sent too early, on the choice
        // instead of the confirmation, fails the emptiness check below.
        QSignalSpy confirmed(dialog.data(), &DataInheritanceDialog::inheritanceConfirmed);
        QTest::mouseClick(child<QPushButton>(dialog, qPrintable(first)), Qt::LeftButton);
        QCOMPARE(view->currentIndex(), int(DataInheritanceView::INHERITANCE_CONFIRMATION));
        QCOMPARE(child<QLabel>(dialog, "headerText_3")->text(), question);
        auto *stop = child<QPushButton>(dialog, "stopButton_2");
        auto *cont = child<QPushButton>(dialog, "continueButton_2");
        // Positions are mapped into the common view, as x() alone is relative to each button's own
        // parent.
        QPushButton *right = stop->mapTo(view, QPoint()).x() > cont->mapTo(view, QPoint()).x() ? stop : cont;
        QCOMPARE(right->objectName(), rightButton);
        QVERIFY(confirmed.isEmpty());
        QTest::mouseClick(right, Qt::LeftButton);
        QCOMPARE(confirmed.size(), 1);
        QCOMPARE(confirmed.first().first().toBool(), stopped);
        // Runs the event loop until the QPointer is null or the wait times out, which lets a
        // deferred deletion happen.
        QTRY_VERIFY(!dialog);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    app.switchColorMode(false);
    TestDataInheritance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datainheritance.moc"
