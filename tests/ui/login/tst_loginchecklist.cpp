/*
 * Puts the checklist, command bar, error line, logo and spinner widgets on their own, without a
 * login behind them, and compares what they show with fixed expectations. Tests with a _data
 * partner run once per row: the row carries plain ints, which the test casts back to the widgets'
 * enums before the call. Widgets are reached by object name through child(), and the checklist's
 * lights are read back as a list of ints. The colour mode is shared by the whole process, so main
 * starts in light mode and a test that turns it dark has to turn it back.
 */
#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QtTest>

#include "LogCapture.h"
#include "LoginChecklistView.h"
#include "LoginCommandView.h"
#include "LoginErrorView.h"
#include "LoginLogoView.h"
#include "LoginSpinnerView.h"
#include "LoginTestSupport.h"
#include "MainWindowFixture.h"
#include "PushButton.h"
#include "TestApplication.h"

using namespace logintest;

namespace {
using Step = ILoginChecklistView::CHECK_STEP;
using Status = ILoginChecklistView::CHECK_STATUS;
// Plain ints instead of enum values, so that they mix with the loop's status numbers in a
// QList<int> and compare directly with the result of lights().
constexpr int N = ILoginChecklistView::NONE;
constexpr int S = ILoginChecklistView::STARTED;
constexpr int D = ILoginChecklistView::DONE;
constexpr int F = ILoginChecklistView::FAILED;

// The object names of the checklist's layout items in order: separators and rows.
QStringList listOrder(const QWidget *checklist)
{
    auto *list = checklist->findChild<QVBoxLayout *>(QStringLiteral("loginChecklist"));
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        QLayoutItem *item = list->itemAt(i);
        // An item that is neither a widget nor a layout, such as a spacer, adds no name.
        if (item->widget())
            names.append(item->widget()->objectName());
        else if (item->layout())
            names.append(item->layout()->objectName());
    }
    return names;
}

} // namespace

// The checklist, the command bar, the error line and the spinner, through their real widgets.
class TestLoginChecklist : public QObject
{
    Q_OBJECT

private slots:
    void everyStepAndStatus_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("expected");
        // Indexed by the status number for the row names, so the order has to follow the numbers
        // of the enum.
        const QStringList statusNames = {"NONE", "STARTED", "DONE", "FAILED"};
        for (int step = 0; step <= 4; ++step) {
            for (int status = 0; status <= 3; ++status) {
                QList<int> expected;
                // Rows before the step count as done, the step itself takes the status, and later
                // rows stay unlit. Step 2 with FAILED gives D, D, F, N, N.
                for (int row = 0; row <= 4; ++row)
                    expected.append(row < step ? D : row == step ? status : N);
                QTest::addRow("step %d %s", step, qPrintable(statusNames.at(status))) << step << status << expected;
            }
        }
        // Steps outside 0 to 4 fall out of the same rule. Before the first row nothing lights,
        // even with DONE; after the last one all five rows are done, even with NONE.
        QTest::newRow("below the first step") << -1 << D << QList<int>{N, N, N, N, N};
        QTest::newRow("beyond the last step") << 5 << N << QList<int>{D, D, D, D, D};
    }

    void everyStepAndStatus()
    {
        QFETCH(int, step);
        QFETCH(int, status);
        QFETCH(QList<int>, expected);
        LoginChecklistView checklist;
        // A new checklist starts unlit, so the comparison after the call shows the effect of that
        // call alone.
        QCOMPARE(lights(&checklist), (QList<int>{N, N, N, N, N}));
        checklist.onSetCheckStatus(Step(step), Status(status));
        QCOMPARE(lights(&checklist), expected);
    }

    void unknownStatusLeavesTheLight()
    {
        LoginChecklistView checklist;
        // Lights the row first: if it were still at NONE, an ignored status could not be told from
        // one that cleared the light.
        checklist.onSetCheckStatus(ILoginChecklistView::CREDENTIALS, ILoginChecklistView::STARTED);
        // In place before the call with the unknown status, whose message is looked for below.
        LogCapture log;
        // 7 lies outside the four statuses. The row at index 2 keeps STARTED, the two before it
        // stay done, and the widget reports the status in the log.
        checklist.onSetCheckStatus(ILoginChecklistView::CREDENTIALS, Status(7));
        QCOMPARE(lights(&checklist), (QList<int>{D, D, S, N, N}));
        QVERIFY(!log.messages.filter(QStringLiteral("image for status")).isEmpty());
        checklist.onInitAllCheckStates();
        QCOMPARE(lights(&checklist), (QList<int>{N, N, N, N, N}));
    }

    // Row 4 out and back twice: one separator between rows 3 and 5 while it is out, the first order after.
    void secondFactorRowComesBackInPlace()
    {
        LoginChecklistView checklist;
        // The checklist must be on screen, because isVisible() on a child is false as long as its
        // parent is not shown.
        checklist.show();
        const QStringList initial = listOrder(&checklist);
        // The names, with their spelling, are the object names set in the widget. Renaming one
        // there breaks this comparison.
        QCOMPARE(initial, (QStringList{"line_2", "loginCkecklist_Item_1", "line_3", "loginCkecklist_Item_2", "line_4",
                                       "loginCkecklist_Item_3", "line_5", "loginCkecklist_Item_4", "line_6",
                                       "loginCkecklist_Item_5", "line"}));
        // Row 4 leaves together with line_6, the separator below it, so 11 items become 9 and
        // line_5 alone stands between rows 3 and 5.
        const QStringList without = {"line_2", "loginCkecklist_Item_1", "line_3", "loginCkecklist_Item_2",
                                     "line_4", "loginCkecklist_Item_3", "line_5", "loginCkecklist_Item_5",
                                     "line"};
        // Each call is made twice, since hiding a hidden row or showing a shown one must neither
        // remove nor insert anything a second time. The second round shows that the first left
        // nothing behind that shifts the order.
        for (int round = 0; round < 2; ++round) {
            checklist.set2FALightVisible(false);
            checklist.set2FALightVisible(false);
            QCOMPARE(listOrder(&checklist), without);
            QVERIFY(!child<QLabel>(&checklist, "loginCheckList_Step_4")->isVisible());
            QVERIFY(!child<QWidget>(&checklist, "line_6")->isVisible());
            // A hidden row still follows the steps.
            checklist.onSetCheckStatus(ILoginChecklistView::FINISH, ILoginChecklistView::DONE);
            // Five lights are still read while only four rows are in the layout; the hidden one is
            // at index 3.
            QCOMPARE(lights(&checklist), (QList<int>{D, D, D, D, D}));
            checklist.set2FALightVisible(true);
            checklist.set2FALightVisible(true);
            QCOMPARE(listOrder(&checklist), initial);
            QVERIFY(child<QLabel>(&checklist, "loginCheckList_Step_4")->isVisible());
        }
    }

    void rowTexts()
    {
        LoginChecklistView checklist;
        const QStringList texts = {"Initialization", "Connection to server", "Username and password",
                                   "2-factor authentication (Tandrel)", "Login successful"};
        // The labels are numbered from 1 and the list from 0, hence row - 1.
        for (int row = 1; row <= 5; ++row)
            QCOMPARE(child<QLabel>(&checklist, qPrintable(QStringLiteral("loginCheckList_Step_%1").arg(row)))->text(),
                     texts.at(row - 1));
    }

    // Each scene and biometric state: the visible buttons, which is enabled and which is primary.
    void scenes_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<bool>("touchIdEnabled");
        QTest::addColumn<int>("loginType");
        QTest::addColumn<int>("touchIdType");
        const QStringList standard = {"loginLoginButton", "loginHelpButton", "loginCreateNewAccountButton"};
        const QStringList withTouchId = standard + QStringList{"loginTouchIdButton"};
        // These three pages share one set of buttons, so three pages with three biometric states
        // give nine rows.
        for (int page : {int(ILoginPagesView::USER_CREDENTIALS_PAGE), int(ILoginPagesView::TWO_FA_PAGE),
                         int(ILoginPagesView::BIOMETRIC_PAGE)}) {
            // The last two numbers are the buttonType of the Login and the Touch ID button. They
            // are 2 and 1 only while Touch ID can be used; a disabled or invisible one gives 1 and
            // 2.
            QTest::addRow("page %d visible", page)
                << page << int(ILoginDualView::VISIBLE) << withTouchId << true << 2 << 1;
            QTest::addRow("page %d disabled", page)
                << page << int(ILoginDualView::DISABLED) << withTouchId << false << 1 << 2;
            QTest::addRow("page %d invisible", page)
                << page << int(ILoginDualView::INVISIBLE) << standard << false << 1 << 2;
        }
        // The zeros mean that buttonType is not set yet: a property that does not exist reads as
        // an invalid QVariant, and its toInt() is 0. This holds because each row starts with a new
        // bar.
        QTest::newRow("selection") << int(ILoginPagesView::SELECT_2FA_PAGE) << int(ILoginDualView::VISIBLE)
                                   << QStringList{"selectCancelButton"} << true << 0 << 0;
        QTest::newRow("unsupported") << int(ILoginPagesView::UNSUPPORTED_2FA_PAGE) << int(ILoginDualView::VISIBLE)
                                     << QStringList{"loginHelpButton2FA", "loginCancelButton", "loginDownloadButton"}
                                     << true << 0 << 0;
    }

    void scenes()
    {
        QFETCH(int, page);
        QFETCH(int, state);
        QFETCH(QStringList, visible);
        QFETCH(bool, touchIdEnabled);
        QFETCH(int, loginType);
        QFETCH(int, touchIdType);
        LoginCommandView bar;
        bar.show();
        bar.switchScene(ILoginPagesView::LOGIN_LOADER_PAGES(page), ILoginDualView::BIOMETRIC_BUTTON_STATE(state));
        QStringList shown;
        // Walks all push buttons of the bar instead of a list of names, so a button that is
        // visible by mistake fails the row too.
        for (QPushButton *button : bar.findChildren<QPushButton *>())
            if (button->isVisible())
                shown.append(button->objectName());
        // findChildren() returns the buttons in the order of the object tree, which does not
        // matter here, so both lists are sorted before they are compared.
        shown.sort();
        visible.sort();
        QCOMPARE(shown, visible);
        auto *touchId = child<QPushButton>(&bar, "loginTouchIdButton");
        auto *login = child<QPushButton>(&bar, "loginLoginButton");
        QCOMPARE(touchId->isEnabled(), touchIdEnabled);
        // No buttonType before the first standard scene.
        QCOMPARE(login->property("buttonType").toInt(), loginType);
        QCOMPARE(touchId->property("buttonType").toInt(), touchIdType);
        // The type stays the same in all scenes, unlike buttonType, which changes with the scene.
        QCOMPARE(login->property("type").toInt(), int(PushButton::ButtonType::Login));
        QCOMPARE(touchId->property("type").toInt(), int(PushButton::ButtonType::LoginTouchId));
    }

    void buttonsEmitAndLinksOpen()
    {
        UrlCatcher catcher;
        // Both schemes go to the catcher, so a click on a link button records the address and
        // opens no browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        LoginCommandView bar;
        bar.show();
        QSignalSpy login(&bar, &ILoginCommandView::loginButtonClicked);
        QSignalSpy touchId(&bar, &ILoginCommandView::touchIdButtonClicked);
        QSignalSpy cancel(&bar, &ILoginCommandView::cancelButtonClicked);
        QTest::mouseClick(child<QPushButton>(&bar, "loginLoginButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&bar, "loginTouchIdButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&bar, "loginHelpButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&bar, "loginCreateNewAccountButton"), Qt::LeftButton);
        // A disabled button swallows the click that follows, which is why the spy still holds one
        // signal from the first click.
        bar.setLoginButtonEnabled(false);
        QVERIFY(!bar.isLoginButtonEnabled());
        QTest::mouseClick(child<QPushButton>(&bar, "loginLoginButton"), Qt::LeftButton);
        QCOMPARE(login.size(), 1);
        QCOMPARE(touchId.size(), 1);
        // The second-factor buttons are visible only in their own scenes, so each group is clicked
        // after a switch to its scene.
        bar.switchScene(ILoginPagesView::UNSUPPORTED_2FA_PAGE, ILoginDualView::INVISIBLE);
        QTest::mouseClick(child<QPushButton>(&bar, "loginHelpButton2FA"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&bar, "loginCancelButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&bar, "loginDownloadButton"), Qt::LeftButton);
        bar.switchScene(ILoginPagesView::SELECT_2FA_PAGE, ILoginDualView::INVISIBLE);
        QTest::mouseClick(child<QPushButton>(&bar, "selectCancelButton"), Qt::LeftButton);
        // One signal from loginCancelButton and one from selectCancelButton: both cancel buttons
        // end in the same signal.
        QCOMPARE(cancel.size(), 2);
        // Both handlers are removed while the catcher still lives, because QDesktopServices keeps
        // only a pointer to it.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        // Help twice, registration, download: the brand's addresses, placeholders filled in.
        QCOMPARE(catcher.urls.size(), 4);
        // The addresses lie in click order: help at 0, registration at 1, second-factor help at 2,
        // download at 3. Both help buttons must open the same page.
        QCOMPARE(catcher.urls.at(0), catcher.urls.at(2));
        for (const QUrl &url : catcher.urls) {
            // A dollar sign left in the address would be a placeholder that nobody replaced.
            QVERIFY2(url.isValid() && !url.toString().contains(QLatin1Char('$')), qPrintable(url.toString()));
        }
        QVERIFY(catcher.urls.at(1) != catcher.urls.at(0));
        QVERIFY(catcher.urls.at(3) != catcher.urls.at(0));
    }

    void errorLineShowsRichTextWithBrowserLinks()
    {
        LoginErrorView line;
        auto *label = child<QLabel>(&line, "loginErrorMessage");
        QVERIFY(label->text().isEmpty());
        line.onSetMessage(QStringLiteral("Failed. <a href=\"https://example.org/status\">Check status</a>."));
        QCOMPARE(label->textFormat(), Qt::RichText);
        QVERIFY(label->openExternalLinks());
        // The message comes back with its markup unchanged, not as the plain text the user reads.
        QCOMPARE(line.message(), QStringLiteral("Failed. <a href=\"https://example.org/status\">Check status</a>."));
        line.onSetMessage(QString());
        QVERIFY(line.message().isEmpty());
        // Sets a text again, so that onClearMessage() has something to clear; the null string
        // before it had already emptied the line.
        line.onSetMessage(QStringLiteral("x"));
        line.onClearMessage();
        QVERIFY(line.message().isEmpty());
    }

    // A change of colour mode draws the logo of the new mode at once; the lights keep theirs until drawn again.
    void logoFollowsTheColourMode()
    {
        // The cast holds because main creates a TestApplication as the only application object.
        auto *application = static_cast<TestApplication *>(qApp);
        LoginLogoView logo;
        LoginChecklistView checklist;
        auto *picture = child<QLabel>(&logo, "loginLogo");
        QCOMPARE(picture->pixmap().size(), QSize(701, 104));
        // Pixmaps have no comparison by content, so the pictures are compared as images.
        const QImage light = picture->pixmap().toImage();
        const QImage lightLight = child<QLabel>(&checklist, "loginCheckList_Sem_1")->pixmap().toImage();
        application->switchColorMode(true);
        const QImage dark = picture->pixmap().toImage();
        // Back to light before the checks, since a failing check leaves the function at once and
        // would leave later tests in dark mode.
        application->switchColorMode(false);
        QVERIFY(light != dark);
        QCOMPARE(picture->pixmap().toImage(), light);
        QCOMPARE(child<QLabel>(&checklist, "loginCheckList_Sem_1")->pixmap().toImage(), lightLight);
    }

    // The spinner's ring at four points the turning arc can cover at most two of: how many show the dark mode's ring.
    static int darkRingPoints(QSvgWidget *animation)
    {
        // QtTest runs only slots without parameters that return void, so this helper is not taken
        // for a test. The frame has the spinner's own size of 50 by 50, so the points below are
        // true widget pixels.
        QImage frame(50, 50, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        animation->renderer()->render(&painter);
        // The painter has to finish before the pixels of its image are read.
        painter.end();
        int count = 0;
        // The points lie on the diagonals, 14 pixels from the centre at 25 both ways: 25 + 14 = 39
        // and 25 - 14 = 11. That is a radius of about 19.8.
        for (const QPoint &point : {QPoint(39, 11), QPoint(11, 11), QPoint(11, 39), QPoint(39, 39)}) {
            const QColor colour = frame.pixelColor(point);
            // Only a light, drawn pixel counts. A transparent pixel or one with a darker channel,
            // such as a point under a coloured arc, is left out.
            if (colour.alpha() > 0 && colour.red() > 200 && colour.green() > 200 && colour.blue() > 200)
                ++count;
        }
        return count;
    }

    // Each time the spinner comes up it plays the picture of the colour mode then in use.
    void spinnerTakesThePictureOfTheCurrentMode()
    {
        auto *application = static_cast<TestApplication *>(qApp);
        // Returns the process to light mode on every way out, also when a comparison below fails
        // in dark mode.
        const auto light = qScopeGuard([application] { application->switchColorMode(false); });
        LoginSpinnerView spinner;
        spinner.show();
        QSvgWidget *animation = spinner.spinnerWidget();
        spinner.onShowSpinner();
        QCOMPARE(darkRingPoints(animation), 0);
        // The picture is taken when the spinner comes up, so it is hidden before the mode changes
        // and shown again after.
        spinner.onHideSpinner();
        application->switchColorMode(true);
        spinner.onShowSpinner();
        QVERIFY(animation->renderer()->animated());
        // The arc may cover two of the four points at the moment of drawing, so two is the least
        // that proves the dark ring.
        QVERIFY(darkRingPoints(animation) >= 2);
        spinner.onHideSpinner();
        application->switchColorMode(false);
        spinner.onShowSpinner();
        QCOMPARE(darkRingPoints(animation), 0);
    }

    void spinnerShowsAndHides()
    {
        LoginSpinnerView spinner;
        spinner.show();
        QVERIFY(!child<QLabel>(&spinner, "loginSpinner"));
        QSvgWidget *animation = spinner.spinnerWidget();
        QVERIFY(animation->renderer()->isValid());
        QVERIFY(animation->renderer()->animated());
        QCOMPARE(animation->size(), QSize(50, 50));
        // Hidden from the start, although its parent is shown: only onShowSpinner() brings it up.
        QVERIFY(!animation->isVisible());
        spinner.onShowSpinner();
        // Shown twice but hidden once below: the calls are not counted, and one hide is enough.
        spinner.onShowSpinner();
        QVERIFY(animation->isVisible());
        spinner.onHideSpinner();
        QVERIFY(!animation->isVisible());
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    // The logo and spinner tests take light mode as their starting point, so it is set before the
    // first test runs.
    app.switchColorMode(false);
    TestLoginChecklist test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginchecklist.moc"
