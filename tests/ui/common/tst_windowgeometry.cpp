// Restoring the main window's size and place, and the fall-back when its screen is gone.
#include "AppConfig.h"
#include "ClientConfig.h"
#include "LogCapture.h"
#include "TestApplication.h"
#include "WindowGeometry.h"

#include <QScreen>
#include <QtTest>

// Size and place travel between windows through two settings keys only. Three outcomes are told
// apart by size, position and visibility: a restored window keeps what was saved, a first run gets
// the minimum size at the origin, and the fall-back gives the minimum size at (50, 50) and shows
// the window.
class TestWindowGeometry : public QObject
{
    Q_OBJECT

    AppConfig *settings() { return ClientConfig::instance()->appConfig(); }

    // The caller owns the window, which has no parent, and wraps it in a unique_ptr. The minimum
    // of 320 x 240 is what the tests expect wherever no usable size is known.
    static QWidget *makeWindow()
    {
        auto *window = new QWidget;
        window->setMinimumSize(320, 240);
        return window;
    }

    // A QPointer turns null by itself when its screen is destroyed, which suits functions that are
    // called while screens come and go.
    static QPointer<QScreen> primary() { return QGuiApplication::primaryScreen(); }

    // A point no attached screen contains.
    static QPoint offAllScreens()
    {
        QRect all;
        for (QScreen *screen : QGuiApplication::screens())
            all = all.united(screen->geometry());
        // The united rectangle encloses all screens, so a point beyond its bottom right corner
        // lies on none of them. A single 1280 x 1024 screen at the origin ends at (1279, 1023),
        // which gives (1779, 1523).
        return all.bottomRight() + QPoint(500, 500);
    }

private slots:
    // Runs before each test function and each data row. Without it, the geometry saved by one test
    // would turn the first-run test into a restore.
    void init() { settings()->remove({"ui/main_window_size", "ui/main_window_position"}); }

    void persistThenRestoreRoundTrips()
    {
        std::unique_ptr<QWidget> window(makeWindow());
        window->resize(640, 480);
        window->move(120, 80);
        LogCapture log;
        WindowGeometry::persistGeometry(window.get(), primary(), QStringLiteral("MOVE:"));
        QCOMPARE(settings()->value(QStringLiteral("ui/main_window_size"), true).toSize(), QSize(640, 480));
        QCOMPARE(settings()->value(QStringLiteral("ui/main_window_position"), true).toPoint(), QPoint(120, 80));
        // Only the start and the end of the line are compared, as the screen details in between
        // depend on the machine.
        QVERIFY(
            log.messages.last().startsWith(QStringLiteral("WindowGeometry::persistGeometry: MOVE: currentScreen: ")));
        QVERIFY(log.messages.last().endsWith(QStringLiteral("Size+Position saved")));

        // A second window that was never resized or moved, so the values found on it can only come
        // from the settings.
        std::unique_ptr<QWidget> next(makeWindow());
        WindowGeometry::restoreGeometry(next.get());
        QCOMPARE(next->size(), QSize(640, 480));
        QCOMPARE(next->pos(), QPoint(120, 80));
    }

    void firstRunTakesTheMinimumSizeAtTheOrigin()
    {
        std::unique_ptr<QWidget> window(makeWindow());
        WindowGeometry::restoreGeometry(window.get());
        QCOMPARE(window->pos(), QPoint(0, 0));
        // Restoring sets the geometry but leaves showing the window to the caller, unlike the
        // fall-back.
        QCOMPARE(window->size(), QSize(320, 240));
        // The origin lies on the primary screen, so there is no fall-back.
        QVERIFY(!window->isVisible());
    }

    void aPlaceOnAScreenNoLongerAttachedFallsBack()
    {
        settings()->setValue(QStringLiteral("ui/main_window_size"), QSize(800, 600), true);
        // The saved size is valid, but the place is not. The fall-back discards both, so the 800 x
        // 600 is not kept either.
        settings()->setValue(QStringLiteral("ui/main_window_position"), offAllScreens(), true);
        std::unique_ptr<QWidget> window(makeWindow());
        WindowGeometry::restoreGeometry(window.get());
        QCOMPARE(window->pos(), QPoint(50, 50));
        QCOMPARE(window->size(), QSize(320, 240));
        QVERIFY(window->isVisible());
        // The fall-back also has to activate the window, so that the user finds it after its
        // screen has gone.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Only a size of 0 in both directions is replaced by the minimum. With 0 x 500 the values are
    // passed on, and the width ends at 320 because a widget cannot be narrower than its minimum.
    void restoreMainWindowSizes_data()
    {
        QTest::addColumn<QSize>("given");
        QTest::addColumn<QSize>("applied");
        QTest::newRow("0 x 0 takes the minimum") << QSize(0, 0) << QSize(320, 240);
        QTest::newRow("0 x 500 is taken as given") << QSize(0, 500) << QSize(320, 500);
        QTest::newRow("a full size") << QSize(700, 500) << QSize(700, 500);
    }
    void restoreMainWindowSizes()
    {
        QFETCH(QSize, given);
        QFETCH(QSize, applied);
        std::unique_ptr<QWidget> window(makeWindow());
        WindowGeometry::restoreMainWindow(window.get(), 70, 90, given);
        QCOMPARE(window->pos(), QPoint(70, 90));
        // A width of 0 is raised to the minimum width by the toolkit.
        QCOMPARE(window->size(), applied);
        QVERIFY(window->isVisible());
    }

    // The window falls back when a coordinate is negative or when its current screen is gone;
    // otherwise it stays where it is. Falling back also shows a hidden window, as in the fourth
    // row, while a hidden window that keeps its place stays hidden.
    void removingAScreen_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<bool>("currentGone");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("fallsBack");
        QTest::addColumn<bool>("visibleAfter");
        QTest::newRow("on a remaining screen") << QPoint(100, 100) << false << false << false << true;
        QTest::newRow("negative coordinates") << QPoint(-300, 100) << false << false << true << true;
        QTest::newRow("current screen gone") << QPoint(100, 100) << true << false << true << true;
        QTest::newRow("hidden, falls back") << QPoint(100, -20) << false << true << true << true;
        QTest::newRow("hidden, stays hidden") << QPoint(100, 100) << false << true << false << false;
    }
    void removingAScreen()
    {
        QFETCH(QPoint, position);
        QFETCH(bool, currentGone);
        QFETCH(bool, hidden);
        QFETCH(bool, fallsBack);
        QFETCH(bool, visibleAfter);
        std::unique_ptr<QWidget> window(makeWindow());
        window->resize(600, 400);
        window->move(position);
        if (!hidden)
            window->show();
        // The primary screen plays the removed one, since no real screen can be detached here. A
        // null current screen is how the loss of the window's own screen is expressed.
        WindowGeometry::onScreenRemoved(window.get(), primary(), currentGone ? nullptr : primary());
        QCOMPARE(window->pos(), fallsBack ? QPoint(50, 50) : position);
        // The size tells whether the fall-back ran: 600 x 400 is larger than the minimum, so it
        // cannot be mistaken for it.
        QCOMPARE(window->size(), fallsBack ? QSize(320, 240) : QSize(600, 400));
        QCOMPARE(window->isVisible(), visibleAfter);
    }

    void addingAScreenKeepsAHiddenWindowHidden_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden") << true;
        QTest::newRow("shown") << false;
    }
    void addingAScreenKeepsAHiddenWindowHidden()
    {
        QFETCH(bool, hidden);
        std::unique_ptr<QWidget> window(makeWindow());
        window->move(100, 100);
        if (!hidden)
            window->show();
        // A new screen is no reason to move the window or to change whether it is shown.
        WindowGeometry::onScreenAdded(window.get(), primary(), primary());
        QCOMPARE(window->isVisible(), !hidden);
        QCOMPARE(window->pos(), QPoint(100, 100));
    }

    // A null widget or screen ends the call with a warning. The expected text is announced right
    // before its call, and the test fails if it does not come.
    void nullArgumentsOnlyWarn()
    {
        std::unique_ptr<QWidget> window(makeWindow());
        QTest::ignoreMessage(QtWarningMsg, "WindowGeometry::persistGeometry: widget is nullptr");
        WindowGeometry::persistGeometry(nullptr, primary(), QStringLiteral("QUIT:"));
        QTest::ignoreMessage(QtWarningMsg, "WindowGeometry::restoreGeometry: widget is nullptr");
        WindowGeometry::restoreGeometry(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "WindowGeometry::onScreenRemoved: screenRemoved is nullptr");
        WindowGeometry::onScreenRemoved(window.get(), nullptr, primary());
        QTest::ignoreMessage(QtWarningMsg, "WindowGeometry::onScreenAdded: screenAdded is nullptr");
        WindowGeometry::onScreenAdded(window.get(), nullptr, primary());
        // Had the removal gone on despite the null screen and fallen back, the window would be
        // visible now.
        QVERIFY(!window->isVisible());
    }

    // A dialog over the main window: centred on the window's content, its top never above the content's top
    // (the window's title bar stays in view), and within the screen's free area.
    void aDialogOpensBelowTheWindowsTitleBar_data()
    {
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QRect>("content");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1280, 1024);
        // A window whose title bar takes its first 24 pixels.
        const QRect window(0, 24, 1100, 720);
        // QRect's right edge is left + width - 1, so the centre is (0 + 1099) / 2 = 549 across and
        // (24 + 743) / 2 = 383 down. Less half the dialog, that is 549 - 200 = 349 and 383 - 150 =
        // 233.
        QTest::newRow("small dialog: centred") << QSize(400, 300) << window << screen << QPoint(349, 233);
        QTest::newRow("nearly as tall as the window: centred below its title bar")
            << QSize(570, 700) << window << screen << QPoint(264, 33);
        // Centring would give 383 - 400 = -17, above the content, so the top is moved down to 24.
        QTest::newRow("taller than the window: at its content's top")
            << QSize(570, 800) << window << screen << QPoint(264, 24);
        // The centred top of 749 - 350 = 399 is first lowered to the content's top at 500. The
        // screen then allows at most 1024 - 700 = 324, and the screen's limit wins.
        QTest::newRow("window low on the screen: kept on it")
            << QSize(570, 700) << QRect(0, 500, 1100, 500) << screen << QPoint(264, 324);
        // The content's centre is at -350, which would put the dialog at -635, so the left edge is
        // held at 0.
        QTest::newRow("window off the left edge: kept on it")
            << QSize(570, 300) << QRect(-900, 24, 1100, 720) << screen << QPoint(0, 233);
        // The lowest top that keeps the bottom on the screen would be 1024 - 1100 = -76. The
        // screen's top edge has the last word, giving 0.
        QTest::newRow("taller than the screen: at its top") << QSize(570, 1100) << window << screen << QPoint(264, 0);
    }
    void aDialogOpensBelowTheWindowsTitleBar()
    {
        QFETCH(QSize, dialog);
        QFETCH(QRect, content);
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        QCOMPARE(WindowGeometry::positionOverWindow(dialog, content, available), topLeft);
    }

    void logsTheThreeGeometryLines()
    {
        std::unique_ptr<QWidget> window(makeWindow());
        window->move(10, 20);
        window->resize(400, 300);
        LogCapture log;
        // A null current screen is allowed here and is logged as the word "nullptr", so the log
        // can be written even when the window's screen is unknown.
        WindowGeometry::logWindowGeometry(window.get(), primary(), nullptr, QStringLiteral("test:"));
        QCOMPARE(log.messages.size(), 3);
        QCOMPARE(log.messages.at(0),
                 QStringLiteral("WindowGeometry::logWindowGeometry from test: currentScreen: nullptr"));
        QVERIFY(log.messages.at(1).startsWith(
            QStringLiteral("WindowGeometry::logWindowGeometry from test: primaryScreen: ")));
        QCOMPARE(log.messages.at(2),
                 QStringLiteral("WindowGeometry::logWindowGeometry from test: WinCurrenPos(x,y): x: "
                                "10 y: 20 - WinCurrentSize WxH: 400 X 300"));
    }
};

KELVARA_UI_TEST_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
