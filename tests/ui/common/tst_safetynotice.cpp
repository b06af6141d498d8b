/*
 * Checks the notice that ApplicationLog puts over a main window while a detailed log level is set:
 * at which levels it appears, what it says, what each answer does to the level, and what happens
 * when it is replaced or its window goes away. One factory is registered with ApplicationLog for
 * the whole run, while each test builds its own log and parent window. The logs share the
 * configuration behind ClientConfig::instance(), so a test sets the level it needs before it asks
 * for the notice.
 */
#include <QtTest>

#include "ApplicationLog.h"
#include "BrandingTranslator.h"
#include "MessageBoxDialog.h"
#include "SafetyNoticeFactory.h"
#include "TestApplication.h"

#include "ClientConfig.h"
#include "ConfigManager.h"

#include <QLabel>

namespace {
QList<MessageBoxDialog *> noticesOf(QWidget &parent)
{
    return parent.findChildren<MessageBoxDialog *>();
}
} // namespace

class TestSafetyNotice : public QObject
{
    Q_OBJECT

private:
    // ApplicationLog is handed a plain pointer to this member, so it must be withdrawn before the
    // fixture is destroyed; cleanupTestCase() does that.
    SafetyNoticeFactory m_factory;

private slots:
    void initTestCase()
    {
        ApplicationLog::setSafetyNoticeFactory(&m_factory);
        // The English instance fills the brand name into the untranslated notice.
        BrandingTranslator::installForLanguageList(ClientConfig::instance()->config, {"en"});
    }

    void cleanupTestCase() { ApplicationLog::setSafetyNoticeFactory(nullptr); }

    void shownOnlyAtDetailedLevels_data()
    {
        // The level travels as an int, so the enum needs no meta-type for the table; the test
        // casts it back.
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("shown");
        QTest::newRow("VERB") << int(ApplicationLog::VERB) << true;
        QTest::newRow("DBG") << int(ApplicationLog::DBG) << true;
        QTest::newRow("WARN") << int(ApplicationLog::WARN) << false;
        QTest::newRow("Error") << int(ApplicationLog::Error) << false;
        QTest::newRow("FATAL") << int(ApplicationLog::FATAL) << false;
        QTest::newRow("INFO") << int(ApplicationLog::INFO) << false;
    }

    void shownOnlyAtDetailedLevels()
    {
        QFETCH(int, level);
        QFETCH(bool, shown);
        ApplicationLog log(ClientConfig::instance());
        log.setLogLevel(ApplicationLog::LogLevel(level));
        QWidget mainWindow;
        log.showExtendedAnalysisWarning(&mainWindow);
        QCOMPARE(noticesOf(mainWindow).size(), shown ? 1 : 0);
        // Leaves before first() below, which must not be called on an empty list.
        if (!shown)
            return;
        MessageBoxDialog *notice = noticesOf(mainWindow).first();
        QVERIFY(notice->isVisible());
        QVERIFY(notice->isModal());
        QCOMPARE(notice->type(), IMessageBoxDialog::Type::Warning);
        QCOMPARE(notice->windowTitle(), QStringLiteral("Warning"));
        QCOMPARE(notice->findChild<QLabel *>("headerText")->text(), QStringLiteral("Safety Notice"));
        const QString message = notice->findChild<QLabel *>("messageText")->text();
        QVERIFY2(message.startsWith(QStringLiteral("You are currently using Kelvara desktop app in extended analysis "
                                                   "mode.<br />")),
                 qPrintable(message));
        QVERIFY(notice->button(IMessageBoxDialog::StandardButton::Yes));
        QVERIFY(notice->button(IMessageBoxDialog::StandardButton::No));
    }

    void yesLeavesTheDetailedLevel_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("stored");
        QTest::newRow("yes") << "Yes" << int(ApplicationLog::INFO) << "INFO";
        QTest::newRow("no") << "No" << int(ApplicationLog::DBG) << "DBG";
    }

    void yesLeavesTheDetailedLevel()
    {
        QFETCH(QString, answer);
        QFETCH(int, level);
        QFETCH(QString, stored);
        ApplicationLog log(ClientConfig::instance());
        log.setLogLevel(ApplicationLog::DBG);
        QWidget mainWindow;
        log.showExtendedAnalysisWarning(&mainWindow);
        QPointer<MessageBoxDialog> notice = noticesOf(mainWindow).first();
        QTest::mouseClick(notice->buttonByText(answer), Qt::LeftButton);
        // Runs the event loop while polling, so the notice may also close some time after the
        // click has returned.
        QTRY_VERIFY(notice->isHidden());
        QCOMPARE(int(log.logLevel()), level);
        // Reads the shared configuration instead of asking the log, which shows that the level is
        // also stored, and by name: "INFO" after Yes.
        QCOMPARE(ClientConfig::instance()->config->readString(QStringLiteral("app/log_level")), stored);
    }

    void secondLoginReplacesAnOpenNotice()
    {
        ApplicationLog log(ClientConfig::instance());
        log.setLogLevel(ApplicationLog::VERB);
        QWidget mainWindow;
        log.showExtendedAnalysisWarning(&mainWindow);
        QPointer<MessageBoxDialog> first = noticesOf(mainWindow).first();
        log.showExtendedAnalysisWarning(&mainWindow);
        // The QPointer turns null only when the object is destroyed, so merely hiding the old
        // notice would fail here.
        QVERIFY(!first);
        QCOMPARE(noticesOf(mainWindow).size(), 1);
    }

    void noticeGoneBeforeTheAnswerChangesNothing()
    {
        ApplicationLog log(ClientConfig::instance());
        log.setLogLevel(ApplicationLog::DBG);
        {
            // The inner scope destroys the window, and with it the child notice, before the answer
            // is delivered below.
            QWidget mainWindow;
            log.showExtendedAnalysisWarning(&mainWindow);
        }
        log.logFilesWarningAccepted();
        QCOMPARE(log.logLevel(), ApplicationLog::DBG);
    }
};

KELVARA_UI_TEST_MAIN(TestSafetyNotice)
#include "tst_safetynotice.moc"
