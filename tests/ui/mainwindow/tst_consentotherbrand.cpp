/*
 * Logs in once on the real main window under another brand and checks three traces of the
 * statistics consent: no box is created, the application is told false, and the setting still has
 * no value.
 */
#include <QtTest>

#include <memory>

#include "ClientConfig.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "TestApplication.h"

// In a brand other than the maker's own the consent is never asked for.
class TestConsentOtherBrand : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;

private slots:
    void initTestCase()
    {
        QVERIFY(!ClientConfig::instance()->isHalvornBrand());
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        m_fixture->window()->show();
    }

    void cleanupTestCase() { m_fixture.reset(); }

    // Never stored, it counts as refused and stays unstored.
    void unstoredConsentCountsAsRefused()
    {
        auto *application = static_cast<TestApplication *>(qApp);
        MainWindowFixture::clearConsent();
        QVERIFY(m_fixture->logIn());
        // Page 0 is the page shown while logged out. The box is looked for only once the login has
        // left it, since an earlier look would find nothing in any case.
        QVERIFY(QTest::qWaitFor([&]() { return m_fixture->currentPage() != 0; }, 20000));
        QVERIFY(!m_fixture->window()->findChild<MessageBoxDialog *>(QStringLiteral("statisticsConsentBox")));
        QCOMPARE(application->statisticsConsents(), QList<bool>{false});
        QVERIFY(
            !ClientConfig::instance()->appConfig()->value(QStringLiteral("app/collect_statistics"), true).isValid());
        QVERIFY(m_fixture->logOut());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    // The brand has to be set before initTestCase() builds the fixture; its first check ends the
    // test if the setting did not take.
    MainWindowFixture::prepareProcess(QStringLiteral("vrk"));
    TestConsentOtherBrand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_consentotherbrand.moc"
