#include <QtTest>

#include "ProgressInfo.h"
#include "StatusAction.h"
#include "TestApplication.h"

// The sync status line of the tray menu: what each step of a run makes it say.
class TestStatusAction : public QObject
{
    Q_OBJECT

    static void send(StatusAction &action, int activity, int current, int maximum,
                     const QString &safeType = QStringLiteral("PRIVATE"),
                     const QString &safeName = QStringLiteral("Board"))
    {
        ProgressInfo pi;
        pi.activity = static_cast<ProgressInfo::Activity>(activity);
        pi.currentProgressValue = current;
        pi.maxProgressValue = maximum;
        pi.safeName = safeName;
        pi.safeType = safeType;
        action.on_syncProgress(true, pi);
    }

private slots:
    void startsAsAHiddenLabel()
    {
        QObject owner;
        StatusAction action(&owner);
        QCOMPARE(action.text(), QStringLiteral("Syncing"));
        QVERIFY(!action.isEnabled());
        QVERIFY(!action.isVisible());
        action.show();
        QVERIFY(action.isVisible());
        // Showing it makes no command of the label.
        QVERIFY(!action.isEnabled());
        action.hide();
        QVERIFY(!action.isVisible());
    }

    void executionShowsTheRoundedPercentage_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1 of 3") << 1 << 3 << QStringLiteral("Board 33%");
        QTest::newRow("2 of 3") << 2 << 3 << QStringLiteral("Board 66%");
        QTest::newRow("199 of 200") << 199 << 200 << QStringLiteral("Board 99%");
        QTest::newRow("1 of 200") << 1 << 200 << QStringLiteral("Board 0%");
        QTest::newRow("all done") << 7 << 7 << QStringLiteral("Board 100%");
        // 12.5 per cent is cut, not rounded up.
        QTest::newRow("1 of 8") << 1 << 8 << QStringLiteral("Board 12%");
        QTest::newRow("nothing planned") << 0 << 0 << QStringLiteral("Board ");
        // Beyond what 32 bits hold once multiplied by a thousand.
        QTest::newRow("3 of 4 million") << 3000000 << 4000000 << QStringLiteral("Board 75%");
    }

    void executionShowsTheRoundedPercentage()
    {
        QFETCH(int, current);
        QFETCH(int, maximum);
        QFETCH(QString, expected);
        QObject owner;
        StatusAction action(&owner);
        send(action, ProgressInfo::Activity_ProcessSyncActions_Progress, current, maximum);
        QCOMPARE(action.text(), expected);
    }

    void stepsOfTheRunSayTheyAreSyncing_data()
    {
        QTest::addColumn<int>("activity");
        for (int activity : {10, 12, 20, 21, 22, 30, 31, 32, 40})
            QTest::newRow(qPrintable(ProgressInfo::activityToString(activity))) << activity;
    }

    void stepsOfTheRunSayTheyAreSyncing()
    {
        QFETCH(int, activity);
        QObject owner;
        StatusAction action(&owner);
        send(action, activity, 1, 3);
        QCOMPARE(action.text(), QStringLiteral("Board syncing ..."));
    }

    // A menu takes "&" as the mark of a shortcut key: the entry shows the name as the service gives it, "&" and
    // all, and has no shortcut.
    void theSafesNameIsShownAsWritten()
    {
        const QString name = QStringLiteral("Projects [Sign in again](https://x.example/) <b>now</b> %1 R&D");
        QObject owner;
        StatusAction action(&owner);
        send(action, ProgressInfo::Activity_ProcessSyncActions_Progress, 1, 2, QStringLiteral("TEAMSAFE"), name);
        QCOMPARE(action.iconText(), name + QStringLiteral(" 50%"));
        QVERIFY(QKeySequence::mnemonic(action.text()).isEmpty());
    }

    // The end of a run and the idle and cancelled steps keep the last text; so does a record without a safe.
    void otherStepsLeaveTheTextAsItWas_data()
    {
        QTest::addColumn<int>("activity");
        QTest::addColumn<QString>("safeType");
        QTest::newRow("finished") << int(ProgressInfo::Activity_ProcessSyncActions_Finished) << QStringLiteral("TEAM");
        QTest::newRow("idle") << int(ProgressInfo::Activity_Idle) << QStringLiteral("TEAM");
        QTest::newRow("cancelled by the user") << int(ProgressInfo::Activity_User_Canceled) << QStringLiteral("TEAM");
        QTest::newRow("cancelled on an error") << int(ProgressInfo::Activity_Error_Canceled) << QStringLiteral("TEAM");
        QTest::newRow("no safe type") << int(ProgressInfo::Activity_ProcessSyncActions_Progress) << QString();
    }

    void otherStepsLeaveTheTextAsItWas()
    {
        QFETCH(int, activity);
        QFETCH(QString, safeType);
        QObject owner;
        StatusAction action(&owner);
        send(action, ProgressInfo::Activity_ProcessSyncActions_Progress, 1, 2);
        QCOMPARE(action.text(), QStringLiteral("Board 50%"));
        send(action, activity, 2, 2, safeType);
        QCOMPARE(action.text(), QStringLiteral("Board 50%"));
    }
};

KELVARA_UI_TEST_MAIN(TestStatusAction)

#include "tst_statusaction.moc"
