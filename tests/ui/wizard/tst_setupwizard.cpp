// The setup wizard in the real main window, from a new user's first login against the fake service: its page
// sequences with the disabled pages removed, walked with Next and Back: the shown page, the counter and the buttons.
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
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestSetupWizard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setupwizard.moc"
