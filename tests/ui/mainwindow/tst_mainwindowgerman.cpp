#include <QtTest>

#include <QAction>
#include <QMenu>

#include <memory>

#include "GlobalActions.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "TestApplication.h"

// The main window built in German, as the program builds it when German is the language at its start.
class TestMainWindowGerman : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;

private slots:
    void initTestCase()
    {
        TestApplication::useLanguage(QStringLiteral("de"));
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        m_fixture->window()->show();
    }

    void cleanupTestCase() { m_fixture.reset(); }

    // The title bar names the program in the German form the catalogue gives its name, as every German text does.
    void theTitleIsGerman() { QCOMPARE(m_fixture->window()->windowTitle(), QStringLiteral("Kelvara Desktop-App")); }

    // The menus show their shortcuts with the German key names of Qt's own catalogue.
    void theQuitShortcutReadsInGerman()
    {
        QPointer<GlobalActions> actions = m_fixture->window()->getGlobalActions();
        QVERIFY(actions);
        QAction *quit = nullptr;
        for (QAction *action : actions->applicationMenu()->actions())
            if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q))
                quit = action;
        QVERIFY(quit);
        QCOMPARE(quit->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Strg+Q"));
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestMainWindowGerman test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowgerman.moc"
