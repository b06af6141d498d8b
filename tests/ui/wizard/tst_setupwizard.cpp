// The setup wizard in the real main window, from a new user's first login against the fake service: its page
// sequences with the disabled pages removed, the counter, the buttons and the arrow keys, and a sequence left empty.
#include "SetupWizardSteps.h"

class TestSetupWizard : public QObject, protected SetupWizardSteps
{
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    void cleanupTestCase() { m_fixture.reset(); }
    void cleanup() { resetConfiguration(); }

    // Next walks every page of the sequence, Back returns; the counter counts shown pages.
    void sequenceWalk_data()
    {
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("all pages") << true << QList<int>{} << QList<int>{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("no local encryption") << false << QList<int>{} << QList<int>{1, 2, 4, 5, 6, 7};
        QTest::newRow("folders disabled") << true << QList<int>{4} << QList<int>{1, 2, 3, 5, 6, 7};
        QTest::newRow("last disabled") << true << QList<int>{7} << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("first disabled") << true << QList<int>{1} << QList<int>{2, 3, 4, 5, 6, 7};
        QTest::newRow("unknown numbers") << false << QList<int>{0, 3, 9} << QList<int>{1, 2, 4, 5, 6, 7};
        QTest::newRow("one page left") << true << QList<int>{1, 2, 3, 4, 6, 7} << QList<int>{5};
    }

    void sequenceWalk()
    {
        QFETCH(bool, encryption);
        QFETCH(QList<int>, disabled);
        QFETCH(QList<int>, expected);
        LogCapture log;
        QVERIFY(openWizard(encryption, disabled));
        QCOMPARE(wizard()->sequence(), expected);
        QVERIFY(wizard()->isPageNumberVisible());
        QVERIFY(logged(log, QStringLiteral("WizardView::setSequence after disabled pages removal:")));
        for (int position = 0; position < expected.size(); ++position) {
            verifyButtonBar(expected, position);
            if (position + 1 < expected.size())
                QTest::mouseClick(control<QPushButton>("nextButton"), Qt::LeftButton);
        }
        // On the last page Next is gone; the slot changes nothing there either.
        wizard()->next();
        verifyButtonBar(expected, expected.size() - 1);
        for (int position = expected.size() - 1; position > 0; --position)
            QTest::mouseClick(control<QPushButton>("backButton"), Qt::LeftButton);
        verifyButtonBar(expected, 0);
        wizard()->back();
        verifyButtonBar(expected, 0);
    }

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

    // Every page disabled: nothing to show, so the wizard ends at once without touching anything.
    void emptySequenceFinishesAtOnce()
    {
        QVERIFY(StartOnStartup::disable());
        const int settingsBefore = m_fixture->syncSettings()->getSettings().size();
        LogCapture log;
        if (m_fixture->login()->isLoggedIn())
            QVERIFY(m_fixture->logOut());
        m_fixture->forgetStoredSafes();
        setDisabledPages({1, 2, 3, 4, 5, 6, 7});
        QVERIFY(m_fixture->logInWithConsent(false));
        QVERIFY(m_fixture->waitForPage(1));
        QVERIFY(logged(log, QStringLiteral("WizardView::setSequence: every page is disabled")));
        QVERIFY(logged(log, QStringLiteral("MultiSyncher::startWizardSync")));
        QTRY_VERIFY(!wizard());
        QCOMPARE(m_fixture->currentPage(), 1);
        QVERIFY(!autostartEntryExists());
        QCOMPARE(m_fixture->syncSettings()->getSettings().size(), settingsBefore);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestSetupWizard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setupwizard.moc"
