// The setup wizard's keys and entries, from a new user's first login against the fake service: the arrow keys
// move like Back and Next and stop at the ends, and the choices stay while the user goes back and forth.
#include "SetupWizardSteps.h"

class TestSetupWizardNavigation : public QObject, protected SetupWizardSteps
{
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    void cleanupTestCase() { m_fixture.reset(); }
    void cleanup() { resetConfiguration(); }

    // Left and Right reaching the view go back and on, and stop at the ends.
    void arrowKeys()
    {
        QVERIFY(openWizard(false));
        const QList<int> sequence = wizard()->sequence();
        QCOMPARE(wizard()->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(wizard(), Qt::Key_Left);
        verifyButtonBar(sequence, 0);
        QTest::keyClick(wizard(), Qt::Key_Right);
        QTest::keyClick(wizard(), Qt::Key_Right, Qt::ShiftModifier);
        verifyButtonBar(sequence, 2);
        QCOMPARE(shownPage(), 4);
        QTest::keyClick(wizard(), Qt::Key_Left);
        verifyButtonBar(sequence, 1);
        QTest::keyClick(wizard(), Qt::Key_Down);
        QTest::keyClick(wizard(), Qt::Key_Space);
        verifyButtonBar(sequence, 1);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(wizard(), Qt::Key_Right);
        verifyButtonBar(sequence, sequence.size() - 1);
    }

    // Keys the user types go to the focus, which the button for going on holds: from there the arrows reach
    // the view as well, and Return goes on.
    void arrowKeysFromTheFocus()
    {
        QVERIFY(openWizard(false));
        const QList<int> sequence = wizard()->sequence();
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTRY_COMPARE(QApplication::focusWidget(), control<QWidget>("nextButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        verifyButtonBar(sequence, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        verifyButtonBar(sequence, 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        verifyButtonBar(sequence, 1);
        // Return presses the button for going on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        verifyButtonBar(sequence, 2);
    }

    // The choices stay while the user goes back and forth.
    void entriesSurviveNavigation()
    {
        QVERIFY(openWizard(true));
        auto *autoSync = control<QCheckBox>("autoSyncCheckBox");
        QVERIFY(autoSync->isChecked());
        QVERIFY(control<QCheckBox>("autoStartCheckBox")->isChecked());
        wizard()->setPageId(3);
        QCOMPARE(shownPage(), 4);
        autoSync->setChecked(false);
        wizard()->next();
        wizard()->back();
        wizard()->back();
        wizard()->next();
        QCOMPARE(shownPage(), 4);
        QVERIFY(!autoSync->isChecked());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestSetupWizardNavigation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setupwizardnavigation.moc"
