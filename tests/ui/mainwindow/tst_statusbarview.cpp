/*
 * Drives a shown StatusBarView through its slots and checks the texts, icons and link it then
 * displays. A test describes an update as a Progress value, made by processing() or step(); send()
 * copies it into a ProgressInfo for the bar, and small accessors read the result back from child
 * widgets found by object name. Session, database and history store last for the whole run, while
 * the bar is built anew for each test function and data row. The bar takes updates only between
 * on_syncStarted and the end of a run, so a test that expects an update to show makes that call
 * first.
 */
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "BrandingTranslator.h"
#include "DravoSession.h"
#include "FeaturesUtil.h"
#include "FileUtil.h"
#include "LogCapture.h"
#include "ProgressInfo.h"
#include "StatusBarView.h"
#include "StoreTestSupport.h"
#include "SyncHistoryDao.h"
#include "TestApplication.h"

namespace {
// The 64-bit type carries over into products such as 10 * mebibyte, 10485760 bytes, the largest
// total that the rows below expect in KB.
constexpr qint64 mebibyte = 1024 * 1024;

// What stateIcon() can tell apart. None stands for an empty label and also for a picture that
// matches neither of the two state drawings.
enum class Icon { None, Sync, Warning };

// One progress update as the sync engine fills the record.
struct Progress
{
    ProgressInfo::Activity activity = ProgressInfo::Activity_Idle;
    int current = 0;
    // Zero means that no actions are counted yet; the expected line then has no percentage.
    int maximum = 0;
    // step() leaves this at -1, so only processing() names a kind of action.
    int actionType = -1;
    QString name;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    // Filled in by default, so that a row expecting an empty safe name shows that the bar cleared
    // it, not that it never got one.
    QString safeName = QStringLiteral("Team safe");
};

// An update of the execution phase, the fifth of five. With the default action and zero sizes the
// line has no byte count: processing(2, 3) is expected to read "Syncing  (5/5; 66%) - Upload:
// report.pdf".
Progress processing(int current, int maximum, int actionType = SyncAction::CreateLocalDir,
                    const QString &name = QStringLiteral("report.pdf"), qint64 bytesDone = 0, qint64 bytesTotal = 0)
{
    Progress progress;
    progress.activity = ProgressInfo::Activity_ProcessSyncActions_Progress;
    progress.current = current;
    progress.maximum = maximum;
    progress.actionType = actionType;
    progress.name = name;
    progress.bytesDone = bytesDone;
    progress.bytesTotal = bytesTotal;
    return progress;
}

// An update that tells a phase and, if given, its counts. The name stays empty, and the expected
// lines have no part after the brackets.
Progress step(ProgressInfo::Activity activity, int current = 0, int maximum = 0)
{
    Progress progress;
    progress.activity = activity;
    progress.current = current;
    progress.maximum = maximum;
    return progress;
}

// Numbers as the bar writes them, in the language of the texts.
QString number(qint64 value)
{
    // A default-constructed QLocale is the application's default locale, so 10240 gets that
    // locale's digit grouping and the expected texts need not spell out a separator.
    return QLocale().toString(value);
}

// The order matters, as the tests pick by index: 0 is the product's icon, 1 the user's, 2 the sync
// state and 3 the warning state.
const QString drawings[] = {
    QStringLiteral(":/res/statusbar/da7001.shield.svg"), QStringLiteral(":/res/statusbar/da7002.person.svg"),
    QStringLiteral(":/res/statusbar/da7003.cached.svg"), QStringLiteral(":/res/statusbar/da7004.warning.svg")};
} // namespace

// QTest::addColumn and QFETCH keep their values by metatype, so both types need a declaration. It
// has to stand outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(Progress)
Q_DECLARE_METATYPE(Icon)

class TestStatusBarView : public QObject
{
    Q_OBJECT

    std::unique_ptr<DravoDatabase> m_database;
    // The history holds a raw pointer to the database and the bar one to the history. Members are
    // destroyed in reverse order of declaration, so this order lets each user go before what it
    // uses.
    std::unique_ptr<SyncHistoryDao> m_history;
    std::unique_ptr<StatusBarView> m_bar;

    // The name must be that of a QLabel in the bar: findChild gives null otherwise, and the
    // callers use the result at once.
    QLabel *label(const char *name) const { return m_bar->findChild<QLabel *>(QLatin1String(name)); }
    QString status() const { return label("statusLabel")->text(); }
    QString safeName() const { return label("lblFileSafeName")->text(); }
    QPushButton *feedbackLink() const { return m_bar->findChild<QPushButton *>(QStringLiteral("feedbackLink")); }

    // Feeds m_bar, which init() creates; a bar that a test builds for itself gets nothing from
    // here.
    void send(const Progress &progress) const
    {
        ProgressInfo pi;
        pi.activity = progress.activity;
        pi.currentProgressValue = progress.current;
        pi.maxProgressValue = progress.maximum;
        pi.currentActionType = progress.actionType;
        pi.currentName = progress.name;
        // The same word for each kind of action, which is why the expected lines say "Upload" for
        // downloads and deletions too.
        pi.actionTypeText = QStringLiteral("Upload");
        pi.bytesDone = progress.bytesDone;
        pi.bytesTotal = progress.bytesTotal;
        pi.safeName = progress.safeName;
        m_bar->on_syncProgress(true, pi);
    }

    // The drawing at the label's size, as the strip renders it.
    static QImage rendered(const QString &path, const QLabel *on)
    {
        // Size and pixel ratio come from the label itself, so that the picture matches on scaled
        // screens too. The label must have its final size by then.
        return FileUtil::svgToPixmap(path, on->rect(), on->devicePixelRatioF()).toImage();
    }

    Icon stateIcon() const
    {
        const QLabel *icon = label("fileSafeIcon");
        const QPixmap shown = icon->pixmap();
        // An empty label is settled first, as there is no picture to compare.
        if (shown.isNull())
            return Icon::None;
        // Images are compared by content; two pixmaps rendered separately share no identity that
        // could be compared.
        if (shown.toImage() == rendered(drawings[2], icon))
            return Icon::Sync;
        if (shown.toImage() == rendered(drawings[3], icon))
            return Icon::Warning;
        return Icon::None;
    }

    // Destroying a QTranslator also takes it out of the application, so texts looked up afterwards
    // come back untranslated. cleanup() notices that none is left and loads English again.
    static void removeTranslators()
    {
        qDeleteAll(qApp->findChildren<BrandingTranslator *>(Qt::FindDirectChildrenOnly));
    }

private slots:
    void initTestCase()
    {
        // Comes before any bar is built, because the expected texts are English.
        TestApplication::useLanguage(QStringLiteral("en"));
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        m_database = DatabaseTestSupport::openFreshDatabase();
        // A failed check returns from this function, and QtTest then runs none of the test
        // functions, so they can rely on an open database.
        QVERIFY(m_database);
        // The login tests need a user in the session with a server id that is not empty.
        StoreTestSupport::logIn(m_database.get(), QStringLiteral("alice@example.org"), QStringLiteral("fake"));
        m_history = std::make_unique<SyncHistoryDao>(m_database.get());
        // Four distinct drawings, so that the icon comparisons below can tell them apart.
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(!FileUtil::svgToPixmap(drawings[i], QRect(0, 0, 20, 20), 1.0).isNull(), qPrintable(drawings[i]));
            // Compares each pair once: for i = 3 with 0, 1 and 2, which makes six comparisons in
            // all.
            for (int j = 0; j < i; ++j)
                QVERIFY(FileUtil::svgToPixmap(drawings[i], QRect(0, 0, 20, 20), 1.0).toImage() !=
                        FileUtil::svgToPixmap(drawings[j], QRect(0, 0, 20, 20), 1.0).toImage());
        }
    }

    // QtTest calls this before each test function and again before each data row, so no row sees
    // the run state of another.
    void init()
    {
        m_bar = std::make_unique<StatusBarView>(m_history.get());
        // The click test aims at the point (400, 16), the middle of this size.
        m_bar->resize(799, 32);
        m_bar->show();
        // A child counts as visible only while its window is shown, and the labels have their
        // laid-out sizes by then; isVisible() and rendered() depend on both.
        QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    }

    // Runs after a failed test too, so the language is put back here and not at the end of the
    // test that removed the translators.
    void cleanup()
    {
        // The bar goes before the language changes, so it never sees the switch back to English.
        m_bar.reset();
        if (qApp->findChildren<BrandingTranslator *>(Qt::FindDirectChildrenOnly).isEmpty())
            TestApplication::useLanguage(QStringLiteral("en"));
    }

    // Takes down in reverse what initTestCase() set up: the history before the database it points
    // to, the logout while the database is still open, and the connection once its owner is gone.
    void cleanupTestCase()
    {
        m_history.reset();
        StoreTestSupport::logOut();
        m_database.reset();
        DatabaseTestSupport::dropConnection();
    }

    void constructionClearsTheStripAndShowsTheProduct()
    {
        // A null QString compares equal to an empty one, so QString() stands for a cleared label
        // here and below.
        QCOMPARE(status(), QString());
        QCOMPARE(safeName(), QString());
        QCOMPARE(label("appIcon")->text(), QString());
        // The window is already shown, so the link itself is hidden; it waits for showAll().
        QVERIFY(!feedbackLink()->isVisible());
        QCOMPARE(stateIcon(), Icon::None);
        QCOMPARE(label("appIcon")->pixmap().toImage(), rendered(drawings[0], label("appIcon")));
        const QString version = label("lblVersion")->text();
        QVERIFY2(!version.contains(QLatin1Char('$')), qPrintable(version));
        QVERIFY2(version.startsWith(ClientConfig::instance()->appName), qPrintable(version));
        QVERIFY2(version.endsWith(ClientConfig::instance()->appVersion), qPrintable(version));
        // Safe, status and user texts are never read as markup.
        for (const char *name : {"lblFileSafeName", "statusLabel", "lblUsername"})
            QCOMPARE(label(name)->textFormat(), Qt::PlainText);
    }

    // Each row: a run starts, one update at the collection step, then the row's update.
    void progressFillsTheLine_data()
    {
        QTest::addColumn<Progress>("progress");
        QTest::addColumn<QString>("expectedStatus");
        QTest::addColumn<QString>("expectedSafe");
        QTest::addColumn<Icon>("expectedIcon");

        const QString safe = QStringLiteral("Team safe");
        // The line left by the first update that progressFillsTheLine() sends. A row that expects
        // it again tells that its own update wrote no new phase.
        const QString before = QStringLiteral("Syncing  (2/5)");
        QTest::newRow("idle keeps the line, clears the safe")
            << step(ProgressInfo::Activity_Idle) << before << QString() << Icon::Sync;
        QTest::newRow("remote objects finished") << step(ProgressInfo::Activity_GetRemoteObjects_Finished)
                                                 << QStringLiteral("Syncing  (2/5)") << safe << Icon::Sync;
        // The activity's number goes into the row name, which gives the three rows of the loop
        // distinct names.
        for (auto activity :
             {ProgressInfo::Activity_CollectStatusInfo_Started, ProgressInfo::Activity_CollectStatusInfo_Progress,
              ProgressInfo::Activity_CollectStatusInfo_Finished})
            QTest::addRow("status info %d", int(activity))
                << step(activity) << QStringLiteral("Syncing  (3/5)") << safe << Icon::Sync;
        for (auto activity :
             {ProgressInfo::Activity_BuildSyncActions_Started, ProgressInfo::Activity_BuildSyncActions_Progress,
              ProgressInfo::Activity_BuildSyncActions_Finished})
            QTest::addRow("build actions %d", int(activity))
                << step(activity) << QStringLiteral("Syncing  (4/5)") << safe << Icon::Sync;
        // With a maximum of 0 there is nothing to divide by, and the percentage is left out.
        QTest::newRow("execution started, no actions") << step(ProgressInfo::Activity_ProcessSyncActions_Started)
                                                       << QStringLiteral("Syncing  (5/5)") << safe << Icon::Sync;
        QTest::newRow("execution started, 2 of 3") << step(ProgressInfo::Activity_ProcessSyncActions_Started, 2, 3)
                                                   << QStringLiteral("Syncing  (5/5; 66%)") << safe << Icon::Sync;
        // Percentages are cut, not rounded: 2 of 3 is 66.67 and reads 66.
        QTest::newRow("2 of 3 is 66") << processing(2, 3) << QStringLiteral("Syncing  (5/5; 66%) - Upload: report.pdf")
                                      << safe << Icon::Sync;
        // 0.5 per cent is cut to 0 and still written, unlike the missing percentage when nothing
        // is counted.
        QTest::newRow("1 of 200 is 0") << processing(1, 200)
                                       << QStringLiteral("Syncing  (5/5; 0%) - Upload: report.pdf") << safe
                                       << Icon::Sync;
        QTest::newRow("1 of 7 is 14") << processing(1, 7) << QStringLiteral("Syncing  (5/5; 14%) - Upload: report.pdf")
                                      << safe << Icon::Sync;
        QTest::newRow("3 of 3 is 100") << processing(3, 3)
                                       << QStringLiteral("Syncing  (5/5; 100%) - Upload: report.pdf") << safe
                                       << Icon::Sync;
        // 4 of 3 is 133.3. The value is not held at 100, and the test also looks for the warning
        // this logs.
        QTest::newRow("4 of 3 is 133") << processing(4, 3)
                                       << QStringLiteral("Syncing  (5/5; 133%) - Upload: report.pdf") << safe
                                       << Icon::Sync;
        QTest::newRow("no actions counted yet")
            << processing(0, 0) << QStringLiteral("Syncing  (5/5) - Upload: report.pdf") << safe << Icon::Sync;
        QTest::newRow("name of 13 characters whole")
            << processing(1, 2, SyncAction::CreateRemoteDir, QStringLiteral("Thirteen-char"))
            << QStringLiteral("Syncing  (5/5; 50%) - Upload: Thirteen-char") << safe << Icon::Sync;
        // The shortened name keeps the first five characters, three dots and the last five:
        // "Quart", "..." and ".xlsx" make 13, the length that the row above leaves whole.
        QTest::newRow("name of 21 characters shortened")
            << processing(1, 2, SyncAction::DeleteRemoteFile, QStringLiteral("Quarterly-report.xlsx"))
            << QStringLiteral("Syncing  (5/5; 50%) - Upload: Quart....xlsx") << safe << Icon::Sync;
        // The total picks the unit for both numbers, and 10 MiB still counts as KB. 1536 bytes are
        // 1.5 KB, cut to 1; the total is 10240 KB.
        QTest::newRow("upload of exactly 10 MiB in KB")
            << processing(1, 2, SyncAction::UploadFile, QStringLiteral("a.bin"), 1536, 10 * mebibyte)
            << QStringLiteral("Syncing  (5/5; 50%) - Upload: a.bin (%1 of %2 KB)").arg(number(1), number(10240)) << safe
            << Icon::Sync;
        // One byte over 10 MiB changes the unit to MB. The extra 7 bytes and 1 byte are cut away,
        // which leaves 5 of 10.
        QTest::newRow("download of one byte more in MB")
            << processing(1, 2, SyncAction::DownloadFile, QStringLiteral("a.bin"), 5 * mebibyte + 7, 10 * mebibyte + 1)
            << QStringLiteral("Syncing  (5/5; 50%) - Upload: a.bin (%1 of %2 MB)").arg(number(5), number(10)) << safe
            << Icon::Sync;
        QTest::newRow("update of a remote file with size")
            << processing(1, 2, SyncAction::UpdateRemoteFile, QStringLiteral("a.bin"), 2048, 4096)
            << QStringLiteral("Syncing  (5/5; 50%) - Upload: a.bin (%1 of %2 KB)").arg(number(2), number(4)) << safe
            << Icon::Sync;
        // Nothing has arrived yet, but the total is known, so the line starts at 0 of 20 MB.
        QTest::newRow("backup download with size")
            << processing(1, 2, SyncAction::BackupDownloadFile, QStringLiteral("a.bin"), 0, 20 * mebibyte)
            << QStringLiteral("Syncing  (5/5; 50%) - Upload: a.bin (%1 of %2 MB)").arg(number(0), number(20)) << safe
            << Icon::Sync;
        // Sizes are given but must not show, as this kind of action has no byte count in the line.
        QTest::newRow("local update without size")
            << processing(1, 2, SyncAction::UpdateLocalFile, QStringLiteral("a.bin"), 2048, 4096)
            << QStringLiteral("Syncing  (5/5; 50%) - Upload: a.bin") << safe << Icon::Sync;
        // The markup must come back character for character, as the label holds plain text.
        Progress hostile = processing(1, 2);
        hostile.safeName = QStringLiteral("<b>Board</b> <a href=\"https://x.example\">link</a>");
        QTest::newRow("safe name as written")
            << hostile << QStringLiteral("Syncing  (5/5; 50%) - Upload: report.pdf") << hostile.safeName << Icon::Sync;
        // A cancel by the user clears the safe but keeps the sync icon; only the failure in the
        // next row brings the warning.
        QTest::newRow("user canceled") << step(ProgressInfo::Activity_User_Canceled) << QStringLiteral("Sync canceled")
                                       << QString() << Icon::Sync;
        QTest::newRow("failed") << step(ProgressInfo::Activity_Error_Canceled) << QStringLiteral("Sync failed")
                                << QString() << Icon::Warning;
    }

    void progressFillsTheLine()
    {
        QFETCH(Progress, progress);
        QFETCH(QString, expectedStatus);
        QFETCH(QString, expectedSafe);
        QFETCH(Icon, expectedIcon);

        m_bar->on_syncStarted();
        // Puts the line, safe and icon into a known state, without which "keeps the line" would
        // have nothing to keep.
        send(step(ProgressInfo::Activity_GetRemoteObjects_Started));
        QCOMPARE(status(), QStringLiteral("Syncing  (2/5)"));
        // Capturing starts after the first update, so that only messages from the row's own update
        // are counted.
        LogCapture log;
        send(progress);
        QCOMPARE(status(), expectedStatus);
        QCOMPARE(safeName(), expectedSafe);
        QCOMPARE(stateIcon(), expectedIcon);
        const bool warned = log.messages.filter(QStringLiteral("percentage greater than 100")).size() == 1;
        // The 133% row has to log the warning exactly once; in the other rows a single such
        // warning fails the comparison.
        QCOMPARE(warned, expectedStatus.contains(QStringLiteral("133%")));
    }

    void finishedRunShowsTheTimeOfItsEnd()
    {
        m_bar->on_syncStarted();
        // The short format can leave out the seconds: an end at 10:15:42 may read back as
        // 10:15:00, earlier than the start of this test. The 61 seconds allow for that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-61);
        send(step(ProgressInfo::Activity_ProcessSyncActions_Finished));
        const QString prefix = QStringLiteral("Last sync: ");
        QVERIFY2(status().startsWith(prefix), qPrintable(status()));
        // Reads the text back with the locale and format it was written in; another locale could
        // fail to parse it or swap day and month.
        const QDateTime shown = QLocale().toDateTime(status().mid(prefix.size()), QLocale::ShortFormat);
        QVERIFY2(shown.isValid(), qPrintable(status()));
        QVERIFY(shown >= before && shown <= QDateTime::currentDateTime().addSecs(61));
        QCOMPARE(safeName(), QString());
    }

    // Under German texts the time of the end is German too, whatever the system's locale: it was written in
    // English ("28 Dec 2026 10:15:29") on a desktop without a language.
    void theEndOfARunIsWrittenInTheLanguageOfTheTexts()
    {
        TestApplication::useLanguage(QStringLiteral("de"));
        // A failed check returns early, and the guard restores English even then. cleanup() would
        // not do it, since the German translators are still there.
        const auto english = qScopeGuard([] { TestApplication::useLanguage(QStringLiteral("en")); });
        m_bar->on_syncStarted();
        const QDateTime before = QDateTime::currentDateTime();
        send(step(ProgressInfo::Activity_ProcessSyncActions_Finished));
        const QDateTime after = QDateTime::currentDateTime();
        // init() built the bar under English, so a German prefix shows that the text is looked up
        // when the update comes, not when the bar is built.
        const QString prefix = QStringLiteral("Zuletzt synchronisiert: ");
        QVERIFY2(status().startsWith(prefix), qPrintable(status()));
        const QLocale german(QLocale::German, QLocale::Germany);
        const QString time = status().mid(prefix.size());
        // The minute may turn between the two readings, so the text may match either of them.
        QVERIFY2(time == german.toString(before, QLocale::ShortFormat) ||
                     time == german.toString(after, QLocale::ShortFormat),
                 qPrintable(time + QStringLiteral(" / ") + german.toString(after, QLocale::ShortFormat)));
        // A transfer's size is written with German digit grouping.
        m_bar->on_syncStarted();
        send(step(ProgressInfo::Activity_GetRemoteObjects_Started));
        // The LL suffix makes the last multiplication 64-bit: 5000 MiB are 5242880000 bytes, more
        // than an int holds. The total is above 10 MiB, so the numbers appear as MB, 5.000 of
        // 12.000.
        send(processing(1, 2, SyncAction::UploadFile, QStringLiteral("big.iso"), 5000 * 1024 * 1024LL,
                        12000 * 1024 * 1024LL));
        QVERIFY2(status().contains(QStringLiteral("5.000")) && status().contains(QStringLiteral("12.000")),
                 qPrintable(status()));
    }

    // The phase a run left and the failures of its end decide the state icon.
    void endOfRunSetsTheStateIcon_data()
    {
        QTest::addColumn<bool>("withProgress");
        QTest::addColumn<int>("lastActivity");
        QTest::addColumn<int>("failed");
        QTest::addColumn<Icon>("expectedIcon");

        // The failure count given at the end decides, not the icon already shown: in the next row
        // the warning of a failed run turns back into sync because the count is 0.
        QTest::newRow("failed run, failures")
            << true << int(ProgressInfo::Activity_Error_Canceled) << 2 << Icon::Warning;
        QTest::newRow("failed run, no failures")
            << true << int(ProgressInfo::Activity_Error_Canceled) << 0 << Icon::Sync;
        QTest::newRow("finished run, no failures")
            << true << int(ProgressInfo::Activity_ProcessSyncActions_Finished) << 0 << Icon::Sync;
        QTest::newRow("finished run, one failure")
            << true << int(ProgressInfo::Activity_ProcessSyncActions_Finished) << 1 << Icon::Warning;
        // Without an update the line stays empty, and even three failures draw no icon. The
        // activity in this row is not used.
        QTest::newRow("no line, failures") << false << 0 << 3 << Icon::None;
    }

    void endOfRunSetsTheStateIcon()
    {
        QFETCH(bool, withProgress);
        QFETCH(int, lastActivity);
        QFETCH(int, failed);
        QFETCH(Icon, expectedIcon);

        // The link needs showAll() first; on_syncStarted() then hides it for the length of the
        // run.
        m_bar->showAll();
        m_bar->on_syncStarted();
        QVERIFY(!feedbackLink()->isVisible());
        if (withProgress)
            send(step(ProgressInfo::Activity(lastActivity)));
        const QString line = status();
        m_bar->on_syncFinished(4, failed);
        QCOMPARE(stateIcon(), expectedIcon);
        // The last update already told how the run ended, so finishing leaves the text alone;
        // theEndOfARunLeavesItsPhase() covers a line that still tells a phase.
        QCOMPARE(status(), line);
        QVERIFY(feedbackLink()->isVisible());
    }

    // Updates outside a run change nothing.
    void updatesOutsideARunAreIgnored_data()
    {
        QTest::addColumn<QString>("ending");
        // An empty value skips the run altogether and tests a bar that was just built.
        QTest::newRow("before the start") << QString();
        QTest::newRow("after the finish") << QStringLiteral("finish");
        QTest::newRow("after a cancel") << QStringLiteral("cancel");
        QTest::newRow("after the logout") << QStringLiteral("hide");
    }

    void updatesOutsideARunAreIgnored()
    {
        QFETCH(QString, ending);
        if (!ending.isEmpty()) {
            m_bar->on_syncStarted();
            // Leaves "Sync failed" and the warning icon, so that an update wrongly accepted after
            // a finish or cancel would visibly change both.
            send(step(ProgressInfo::Activity_Error_Canceled));
            if (ending == QLatin1String("finish"))
                m_bar->on_syncFinished(1, 1);
            else if (ending == QLatin1String("cancel"))
                m_bar->on_syncCanceled();
            else
                m_bar->hideAll();
        }
        // Set after the ending, since hideAll() clears this text. An accepted update would clear
        // it as well, so its survival shows that the update was ignored.
        m_bar->setStatusMessage(QStringLiteral("Connection lost"));
        const QString line = status();
        const Icon icon = stateIcon();
        send(processing(1, 2));
        QCOMPARE(status(), line);
        QCOMPARE(safeName(), QString());
        QCOMPARE(stateIcon(), icon);
        QCOMPARE(label("statusLabelRight")->text(), QStringLiteral("Connection lost"));
        // A finish or cancel outside a run leaves the icon too.
        m_bar->on_syncFinished(0, 5);
        m_bar->on_syncCanceled();
        QCOMPARE(stateIcon(), icon);
        QCOMPARE(status(), line);
    }

    void messageGivesWayToTheNextUpdate()
    {
        m_bar->on_syncStarted();
        send(processing(1, 2));
        m_bar->setStatusMessage(QStringLiteral("Connection lost"));
        QCOMPARE(label("statusLabelRight")->text(), QStringLiteral("Connection lost"));
        // The message takes the place of the safe name; the next update clears the message and
        // brings the name back.
        QCOMPARE(safeName(), QString());
        send(processing(2, 2));
        QCOMPARE(label("statusLabelRight")->text(), QString());
        QCOMPARE(safeName(), QStringLiteral("Team safe"));
    }

    void cancelShowsTheLastFinishedRun_data()
    {
        QTest::addColumn<bool>("finishedRun");
        QTest::newRow("no run finished yet") << false;
        QTest::newRow("a finished run") << true;
    }

    void cancelShowsTheLastFinishedRun()
    {
        QFETCH(bool, finishedRun);
        // The history is shared by all tests of this class, so runs finished in earlier ones have
        // to go before "no run finished yet" can hold.
        QVERIFY(StoreTestSupport::run(QStringLiteral("DELETE FROM sync_history")));
        QVERIFY(m_history->latestFinishedSyncHistory().isNull());
        QString expected;
        if (finishedRun) {
            const SyncHistory run = m_history->startSync();
            m_history->finishSync(run.id());
            // Reads the run back from the store, so that the expected text is built from the end
            // time the bar will find there too.
            const SyncHistory latest = m_history->latestFinishedSyncHistory();
            QVERIFY(!latest.isNull());
            expected =
                QStringLiteral("Last synchronisation: ") + QLocale().toString(latest.endTime(), QLocale::ShortFormat);
        }
        m_bar->showAll();
        m_bar->on_syncStarted();
        send(processing(1, 2));
        m_bar->on_syncCanceled();
        QCOMPARE(status(), expected);
        QCOMPARE(safeName(), QString());
        // Holds for both rows: a cancel without a failure keeps the sync icon even when the line
        // becomes empty.
        QCOMPARE(stateIcon(), Icon::Sync);
        QVERIFY(feedbackLink()->isVisible());
    }

    // A series that an error stopped ends on the failure, not on the time of an earlier run.
    void cancelAfterAFailureTellsTheFailure()
    {
        // Gives the bar a finished run it could show, so that "Sync failed" below is a real choice
        // between the two.
        const SyncHistory earlier = m_history->startSync();
        m_history->finishSync(earlier.id());
        m_bar->showAll();
        m_bar->on_syncStarted();
        send(step(ProgressInfo::Activity_BuildSyncActions_Progress));
        send(step(ProgressInfo::Activity_Error_Canceled));
        m_bar->on_syncCanceled();
        QCOMPARE(status(), QStringLiteral("Sync failed"));
        QCOMPARE(stateIcon(), Icon::Warning);
        // The next run starts afresh: cancelled without a failure, it shows the last finished run again.
        m_bar->on_syncStarted();
        send(processing(1, 2));
        m_bar->on_syncCanceled();
        QVERIFY2(status().startsWith(QStringLiteral("Last synchronisation: ")), qPrintable(status()));
        QCOMPARE(stateIcon(), Icon::Sync);
    }

    // A run that ends while its line still tells a phase does not stay on "Syncing".
    void theEndOfARunLeavesItsPhase_data()
    {
        QTest::addColumn<Progress>("lastProgress");
        QTest::addColumn<int>("failed");
        QTest::addColumn<bool>("finishedBefore");
        QTest::addColumn<QString>("line");
        QTest::addColumn<Icon>("icon");
        // Failures at the end replace an unfinished phase with the failure text and icon. The
        // plain literals in this table become QStrings when they enter the row.
        QTest::newRow("analysis, failures")
            << step(ProgressInfo::Activity_BuildSyncActions_Progress) << 1 << true << "Sync failed" << Icon::Warning;
        QTest::newRow("remote list, failures")
            << step(ProgressInfo::Activity_GetRemoteObjects_Started) << 2 << false << "Sync failed" << Icon::Warning;
        QTest::newRow("processing, no failures")
            << processing(1, 2) << 0 << true << "Last synchronisation: " << Icon::Sync;
        // With neither a failure nor an earlier run there is nothing to tell, so both text and
        // icon are cleared.
        QTest::newRow("processing, no failures, nothing finished yet")
            << processing(1, 2) << 0 << false << "" << Icon::None;
    }
    void theEndOfARunLeavesItsPhase()
    {
        QFETCH(Progress, lastProgress);
        QFETCH(int, failed);
        QFETCH(bool, finishedBefore);
        QFETCH(QString, line);
        QFETCH(Icon, icon);
        // Removes the runs of earlier tests and rows, so that finishedBefore alone decides whether
        // the bar finds one.
        QVERIFY(StoreTestSupport::run(QStringLiteral("DELETE FROM sync_history")));
        if (finishedBefore) {
            const SyncHistory earlier = m_history->startSync();
            m_history->finishSync(earlier.id());
        }
        m_bar->on_syncStarted();
        send(lastProgress);
        QVERIFY2(status().startsWith(QStringLiteral("Syncing")), qPrintable(status()));
        m_bar->on_syncFinished(3, failed);
        // Only the start is compared, because a time may follow. The empty line needs its own
        // check, as every string starts with an empty one.
        QVERIFY2(line.isEmpty() ? status().isEmpty() : status().startsWith(line), qPrintable(status()));
        QCOMPARE(safeName(), QString());
        QCOMPARE(stateIcon(), icon);
    }

    void loginShowsTheUserAndLogoutClearsTheStrip()
    {
        // The user line could not be told from an empty one if the session had no id.
        QVERIFY(!DravoSession::instance()->userServerId().isEmpty());
        m_bar->showAll();
        QCOMPARE(label("lblUsername")->text(), QStringLiteral("Username: ") + DravoSession::instance()->userServerId());
        QCOMPARE(label("usernameIcon")->pixmap().toImage(), rendered(drawings[1], label("usernameIcon")));
        QVERIFY(feedbackLink()->isVisible());

        m_bar->on_syncStarted();
        send(processing(1, 2));
        // Together with the run this fills each text that hideAll() has to clear, so the empty
        // labels below mean something.
        m_bar->setStatusMessage(QStringLiteral("Connection lost"));
        m_bar->hideAll();
        for (const char *name : {"lblFileSafeName", "statusLabel", "lblUsername", "statusLabelRight"})
            QCOMPARE(label(name)->text(), QString());
        QVERIFY(label("usernameIcon")->pixmap().isNull());
        QCOMPARE(stateIcon(), Icon::None);
        QVERIFY(!feedbackLink()->isVisible());
        // The product stays.
        QCOMPARE(label("appIcon")->pixmap().toImage(), rendered(drawings[0], label("appIcon")));
        QVERIFY(!label("lblVersion")->text().isEmpty());
    }

    void loginWithoutUserLeavesTheUserLine()
    {
        // The session is one object shared by all tests, so the user is kept here and put back at
        // the end for those that follow.
        const User previous = DravoSession::instance()->user();
        DravoSession::instance()->setUser(User());
        m_bar->hideAll();
        m_bar->showAll();
        QCOMPARE(label("lblUsername")->text(), QString());
        QVERIFY(label("usernameIcon")->pixmap().isNull());
        DravoSession::instance()->setUser(previous);
    }

    // Without the brand's translation the address stays a placeholder, and the link never shows.
    void feedbackLinkNeedsAResolvedAddress_data()
    {
        QTest::addColumn<bool>("translated");
        QTest::newRow("address filled in") << true;
        QTest::newRow("placeholder left") << false;
    }

    void feedbackLinkNeedsAResolvedAddress()
    {
        QFETCH(bool, translated);
        if (!translated)
            removeTranslators();
        // Built here because init() made m_bar while the translators were still installed; this
        // bar comes into being only after they are removed.
        StatusBarView bar(m_history.get());
        bar.show();
        auto *link = bar.findChild<QPushButton *>(QStringLiteral("feedbackLink"));
        bar.showAll();
        QCOMPARE(link->isVisible(), translated);
        bar.on_syncStarted();
        QVERIFY(!link->isVisible());
        bar.on_syncFinished(1, 0);
        // The end of a run brings the link back only where showAll() had shown it; a placeholder
        // address keeps it hidden throughout.
        QCOMPARE(link->isVisible(), translated);
    }

    void styleUpdateRedrawsTheStateIcon_data()
    {
        QTest::addColumn<int>("lastActivity");
        QTest::addColumn<Icon>("before");
        QTest::addColumn<Icon>("after");
        // The redraw does not remember the warning: a label with any state icon gets the sync
        // drawing.
        QTest::newRow("warning becomes sync")
            << int(ProgressInfo::Activity_Error_Canceled) << Icon::Warning << Icon::Sync;
        // -1 means that no run is started, so the icon label is empty and the redraw must not fill
        // it.
        QTest::newRow("empty stays empty") << -1 << Icon::None << Icon::None;
    }

    void styleUpdateRedrawsTheStateIcon()
    {
        QFETCH(int, lastActivity);
        QFETCH(Icon, before);
        QFETCH(Icon, after);
        if (lastActivity >= 0) {
            m_bar->on_syncStarted();
            send(step(ProgressInfo::Activity(lastActivity)));
        }
        QCOMPARE(stateIcon(), before);
        // The mode is the one set in initTestCase(); the call is made for the style update it sets
        // off.
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        QCOMPARE(stateIcon(), after);
    }

    // Presses on the strip reach the click counter; five with Alt open the hidden features.
    void altClicksOnTheStripTrigger_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("expectedSignals");
        QTest::newRow("five with Alt") << int(Qt::AltModifier) << 5 << 1;
        QTest::newRow("four with Alt") << int(Qt::AltModifier) << 4 << 0;
        // The count starts again after each signal: ten presses give two signals, after the fifth
        // and the tenth, and not one for every press from the fifth on.
        QTest::newRow("ten with Alt") << int(Qt::AltModifier) << 10 << 2;
        QTest::newRow("five plain") << int(Qt::NoModifier) << 5 << 0;
        QTest::newRow("five with Ctrl") << int(Qt::ControlModifier) << 5 << 0;
    }

    void altClicksOnTheStripTrigger()
    {
        QFETCH(int, modifiers);
        QFETCH(int, presses);
        QFETCH(int, expectedSignals);
        // The spy has to exist before the first press, as it records only signals sent after its
        // creation.
        QSignalSpy triggered(m_bar.get(), &StatusBarView::on_hiddenFeatureTriggered);
        for (int i = 0; i < presses; ++i)
            QTest::mouseClick(m_bar.get(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), QPoint(400, 16));
        QCOMPARE(triggered.size(), expectedSignals);
    }
};

// The application object comes first because widgets need one, and being first on the stack it is
// also destroyed last.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    // Loaded before any bar exists, since the version label is checked against the name and
    // version in ClientConfig.
    TestApplication::loadBuiltInConfiguration();
    TestStatusBarView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statusbarview.moc"
