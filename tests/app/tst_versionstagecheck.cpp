/*
 * Checks how VersionStageCheck compares the running version and stage with those of the last run,
 * and when confirm() lets the program start. The running side stays at 2.25.1 and RC1 while the
 * data rows vary the last run. MessageBoxAnswers supplies the button text that answers the box and
 * records the titles asked, so it has to exist before confirm() is called.
 */
#include <QtTest>

#include "BrandingTranslator.h"
#include "ClientConfig.h"
#include "MessageBoxAnswers.h"
#include "TestApplication.h"
#include "VersionStageCheck.h"

using Change = VersionStageCheck::Change;
// Lets the enum be the type of a test data column, which addColumn and QFETCH handle through Qt's
// meta types.
Q_DECLARE_METATYPE(VersionStageCheck::Change)

class TestVersionStageCheck : public QObject
{
    Q_OBJECT
private slots:
    void changeIsDetected_data()
    {
        QTest::addColumn<QString>("lastVersion");
        QTest::addColumn<QString>("lastStage");
        QTest::addColumn<Change>("change");
        QTest::newRow("first start") << ""
                                     << "" << Change::None;
        QTest::newRow("same run") << "2.25.1"
                                  << "RC1" << Change::None;
        // Parts compare as numbers: 5 is below 25, so 2.5.9 is older than 2.25.1, although as
        // plain text it would sort after it.
        QTest::newRow("upgrade") << "2.5.9"
                                 << "RC1" << Change::Upgrade;
        // When all shared parts are equal, the version with fewer parts is the older one: 2.25
        // comes before 2.25.1.
        QTest::newRow("upgrade by part count") << "2.25"
                                               << "" << Change::Upgrade;
        QTest::newRow("downgrade") << "2.26.0"
                                   << "RC1" << Change::Downgrade;
        QTest::newRow("stage change") << "2.25.1"
                                      << "BETA" << Change::StageChange;
        // An unknown last stage does not count as a stage change when the versions are equal.
        QTest::newRow("no last stage") << "2.25.1"
                                       << "" << Change::None;
    }
    void changeIsDetected()
    {
        QFETCH(QString, lastVersion);
        QFETCH(QString, lastStage);
        QFETCH(Change, change);
        const VersionStageCheck check(QStringLiteral("Kelvara"), QStringLiteral("2.25.1"), QStringLiteral("RC1"),
                                      lastVersion, lastStage);
        QCOMPARE(check.change(), change);
        QCOMPARE(check.versionOrStageChanged(), change != Change::None);
        // Close is prepared for every row, so a true result for an upgrade or an unchanged run
        // shows that no box was asked; the count of titles below confirms it.
        MessageBoxAnswers answers({QStringLiteral("Close")});
        QCOMPARE(check.confirm(), change != Change::Downgrade && change != Change::StageChange);
        QCOMPARE(answers.askedTitles().size(), (change == Change::Downgrade || change == Change::StageChange) ? 1 : 0);
    }

    void answersDecideTheStart_data()
    {
        QTest::addColumn<QString>("lastVersion");
        QTest::addColumn<QString>("lastStage");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("proceed");
        QTest::newRow("downgrade, ok") << "3.0.0"
                                       << ""
                                       << "OK" << true;
        QTest::newRow("downgrade, close") << "3.0.0"
                                          << ""
                                          << "Close" << false;
        // An empty answer stands for a box closed without a button and must refuse the start just
        // as Close does.
        QTest::newRow("downgrade, window closed") << "3.0.0"
                                                  << ""
                                                  << "" << false;
        QTest::newRow("stage, ok") << "2.25.1"
                                   << "BETA"
                                   << "OK" << true;
        QTest::newRow("stage, close") << "2.25.1"
                                      << "BETA"
                                      << "Close" << false;
    }
    void answersDecideTheStart()
    {
        QFETCH(QString, lastVersion);
        QFETCH(QString, lastStage);
        QFETCH(QString, answer);
        QFETCH(bool, proceed);
        const VersionStageCheck check(QStringLiteral("Kelvara"), QStringLiteral("2.25.1"), QStringLiteral("RC1"),
                                      lastVersion, lastStage);
        MessageBoxAnswers answers({answer});
        // Announced before confirm() because QtTest fails a case whose announced message never
        // arrives. This ties each answer to its log line, and a stage change logs the same text as
        // a downgrade.
        if (proceed)
            QTest::ignoreMessage(QtWarningMsg, "DravoApplication::initApp: proceeding with downgraded version");
        else
            QTest::ignoreMessage(QtInfoMsg, "DravoApplication::initApp: close requested");
        QCOMPARE(check.confirm(), proceed);
        QCOMPARE(answers.askedTitles(), QStringList{QStringLiteral("Use of older app version")});
    }

    // Last: it leaves the German catalogue installed.
    void boxSpeaksTheUsersLanguage()
    {
        BrandingTranslator::installForLanguageList(ClientConfig::instance()->config, {QStringLiteral("de")});
        const VersionStageCheck check(QStringLiteral("Kelvara"), QStringLiteral("2.25.1"), QStringLiteral("RC1"),
                                      QStringLiteral("3.0.0"), QString());
        // Answers are matched by button text, so the German label is needed here. The last version
        // 3.0.0 is newer than 2.25.1, which makes the box appear.
        MessageBoxAnswers answers({QStringLiteral("Schließen")});
        QVERIFY(!check.confirm());
        QCOMPARE(answers.askedTitles(), QStringList{QStringLiteral("Verwendung einer älteren App-Version")});
    }
};

KELVARA_UI_TEST_MAIN(TestVersionStageCheck)
#include "tst_versionstagecheck.moc"
