// The setup wizard from a new user's first login against the fake service: a sequence with every page disabled
// ends at once, and in a change of colour mode the pictures come from the new mode's bundle and the links take
// its colour.
#include "SetupWizardSteps.h"

class TestSetupWizardModes : public QObject, protected SetupWizardSteps
{
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    void cleanupTestCase() { m_fixture.reset(); }
    void cleanup() { resetConfiguration(); }

    // Every page disabled: nothing to show, so the wizard ends at once without touching anything; the start at
    // login stays as it was, either way.
    void emptySequenceFinishesAtOnce_data()
    {
        QTest::addColumn<bool>("startsAtLogin");
        QTest::newRow("started at login") << true;
        QTest::newRow("not started at login") << false;
    }

    void emptySequenceFinishesAtOnce()
    {
        QFETCH(bool, startsAtLogin);
        QVERIFY(startsAtLogin ? StartOnStartup::enable() : StartOnStartup::disable());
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
        QCOMPARE(autostartEntryExists(), startsAtLogin);
        QCOMPARE(m_fixture->syncSettings()->getSettings().size(), settingsBefore);
    }

    // A change of colour mode with the wizard open brings the pictures of the new mode's bundle.
    void picturesFollowTheColourMode()
    {
        QVERIFY(openWizard(true));
        auto *screenshot = control<AspectRatioPixmapLabel>("imgLabel3");
        auto *drawing = control<AspectRatioPixmapLabel>("imgLabel9");
        const QImage lightShot = screenshot->originalPixmap().toImage();
        const QImage lightDrawing = drawing->originalPixmap().toImage();
        static_cast<TestApplication *>(qApp)->switchColorMode(true);
        const QImage darkShot(QStringLiteral(":/res/wizard/wiz_page2_1.png"));
        QVERIFY(darkShot != lightShot.convertToFormat(darkShot.format()));
        QCOMPARE(screenshot->originalPixmap().toImage().convertToFormat(darkShot.format()), darkShot);
        QVERIFY(drawing->originalPixmap().toImage() != lightDrawing);
        QCOMPARE(drawing->originalPixmap().size(), QSize(2970, 981));
    }

    // The FAQ links take the link colour of the current mode, also when the mode changes with the wizard open.
    void linksFollowTheColourMode()
    {
        QVERIFY(openWizard(true));
        auto *app = static_cast<TestApplication *>(qApp);
        for (bool dark : {true, false, true}) {
            app->switchColorMode(dark);
            const QString colour = DarkModeHandler::color(QStringLiteral("HYPERLINK"));
            QVERIFY(!colour.isEmpty());
            for (const char *name : {"page3ContentLabel", "page6ContentLabel"}) {
                const QString text = control<QLabel>(name)->text();
                QVERIFY2(text.contains(QStringLiteral("color:%1;").arg(colour)), qPrintable(text));
                QVERIFY2(text.contains(QLatin1String("href=\"https://")), qPrintable(text));
            }
        }
        const QString biometric = control<QLabel>("page6ContentLabel")->text();
        QVERIFY2(biometric.contains(QCoreApplication::translate("QObject", "BIOMETRIC_LOGIN_NAME")),
                 qPrintable(biometric));
        QVERIFY(!biometric.contains(QLatin1String("%1")) && !biometric.contains(QLatin1String("%4")));
        const Qt::TextInteractionFlags flags = control<QLabel>("page7ContentLabel")->textInteractionFlags();
        QVERIFY(flags.testFlag(Qt::TextSelectableByMouse) && flags.testFlag(Qt::LinksAccessibleByKeyboard));
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestSetupWizardModes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setupwizardmodes.moc"
