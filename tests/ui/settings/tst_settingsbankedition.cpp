/*
 * Builds the settings page on its own, over a window fixture started with the "brisel"
 * configuration, and checks which of two separator frames is hidden. main() loads that
 * configuration before the test runs, and initTestCase() confirms the brand before it builds the
 * fixture.
 */
#include <QFrame>
#include <QtTest>

#include <memory>

#include "ClientConfig.h"
#include "MainSettingsView.h"
#include "MainWindowFixture.h"
#include "TestApplication.h"

// The settings page of the bank edition: its General section has no rule under the heading.
class TestSettingsBankEdition : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;

private slots:
    void initTestCase()
    {
        QVERIFY(ClientConfig::instance()->isBriselBrand());
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void generalSectionHasNoRule()
    {
        MainSettingsView page(m_fixture->scheduler(), m_fixture->passwords(), m_fixture->login(),
                              &m_fixture->drives(), nullptr, m_fixture->biometric(), nullptr);
        // The page is never shown, so isVisible() would be false for both frames; isHidden() tells
        // the one that was hidden itself.
        QVERIFY(page.findChild<QFrame *>(QStringLiteral("line"))->isHidden());
        QVERIFY(!page.findChild<QFrame *>(QStringLiteral("line_3"))->isHidden());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess(QStringLiteral("brisel"));
    TestSettingsBankEdition test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsbankedition.moc"
