/*
 * Feeds each login page hand-made methods, challenges, errors or countdowns, then reads the result
 * back from child widgets found by object name, from signal spies or from captured log lines.
 * Slots ending in _data supply the rows that the slot of the same name fetches. Countdown tests
 * pass in a FakeClock, so seconds are skipped by hand while the event loop still runs in real
 * time. Checks of visibility or geometry show the widget first, since a child of a hidden parent
 * never counts as visible. The main function sets up application, process, colour mode and meta
 * types before running the slots.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "BiometricAuthView.h"
#include "FakeClock.h"
#include "FakeLogin.h"
#include "LogCapture.h"
#include "LoginChecklistView.h"
#include "LoginController.h"
#include "LoginDualView.h"
#include "LoginErrorView.h"
#include "LoginModel.h"
#include "LoginPagesView.h"
#include "LoginTestSupport.h"
#include "LoginView.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "PhotoTanView.h"
#include "Select2FAItem.h"
#include "Select2FAView.h"
#include "SmsCodeView.h"
#include "TestApplication.h"
#include "Unsupported2FAView.h"

using namespace logintest;

namespace {
// Short aliases keep an expected checklist readable as one row: {D, D, F, N, N} means two steps
// done, the third failed and the last two untouched.
constexpr int N = ILoginChecklistView::NONE;
constexpr int S = ILoginChecklistView::STARTED;
constexpr int D = ILoginChecklistView::DONE;
constexpr int F = ILoginChecklistView::FAILED;

// The texts of a failed login as the controller gives them to the view.
struct LoginErrorTexts : LoginController
{
    using LoginController::errorText;
};

// True when at least one captured message contains the text, in the same case; the rest of the
// message doesn't matter.
bool logged(const LogCapture &log, const QString &text)
{
    return !log.messages.filter(text).isEmpty();
}

// The rows of the selection in their order in the list, with their header and button state.
QStringList rowsOf(Select2FAView &page)
{
    // Carries out pending deleteLater() calls now, because the tests read the page without
    // returning to the event loop. Widgets already due for deletion are thus gone before the
    // layout is walked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList rows;
    auto *list = page.findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"));
    for (int i = 0; i < list->count(); ++i) {
        // Spacers have no widget and separators are no Select2FAItem, so the cast gives null for
        // both and only method rows are collected.
        if (auto *row = qobject_cast<Select2FAItem *>(list->itemAt(i)->widget())) {
            const bool enabled = row->findChild<QPushButton *>(QStringLiteral("selectButton"))->isEnabled();
            // The mark is appended even to an empty header, so a row without texts still shows up,
            // as " +" or " -".
            rows.append(row->findChild<QLabel *>(QStringLiteral("headerLabel"))->text() +
                        (enabled ? QStringLiteral(" +") : QStringLiteral(" -")));
        }
    }
    return rows;
}
} // namespace

// The second-factor pages, the biometric page and the login view's own operations, through real widgets.
class TestLoginPages : public QObject
{
    Q_OBJECT

private slots:
    void selectionRows_data()
    {
        QTest::addColumn<TwoFactorMethods>("methods");
        QTest::addColumn<QStringList>("rows");
        // SMS is written first here but photoTAN is expected on top, so the order of the rows
        // doesn't follow the order in which the methods are written.
        QTest::newRow("method order, only active enabled")
            << TwoFactorMethods{{TWO_FACTOR_SMS, TWO_FACTOR_STATE_ACTIVE},
                                {TWO_FACTOR_PHOTOTAN, TWO_FACTOR_STATE_TEMPORARILY_LOCKED}}
            << QStringList{"photoTAN -", "SMS authentication +"};
        // mTAN and SMS share one header. As photoTAN goes ahead of SMS, the first of the three
        // rows belongs to mTAN and the last to SMS.
        QTest::newRow("every state but active is disabled")
            << TwoFactorMethods{{TWO_FACTOR_MTAN, TWO_FACTOR_STATE_INACTIVE},
                                {TWO_FACTOR_SMS, TWO_FACTOR_STATE_PERMANENTLY_LOCKED},
                                {TWO_FACTOR_PHOTOTAN, TWO_FACTOR_STATE_INITIAL}}
            << QStringList{"SMS authentication -", "photoTAN -", "SMS authentication -"};
        QTest::newRow("none for Tandrel")
            << TwoFactorMethods{{TWO_FACTOR_TANDREL, TWO_FACTOR_STATE_ACTIVE}} << QStringList();
        // ITAN gets a row with an empty header, whereas the other method gets no row at all
        // although it is active too.
        QTest::newRow("ITAN without texts") << TwoFactorMethods{{TWO_FACTOR_ITAN, TWO_FACTOR_STATE_ACTIVE},
                                                                {TWO_FACTOR_TANDREL, TWO_FACTOR_STATE_ACTIVE}}
                                            << QStringList{" +"};
        // Without methods the page must also drop the two rows that the test puts there first.
        QTest::newRow("empty") << TwoFactorMethods() << QStringList();
    }

    void selectionRows()
    {
        QFETCH(TwoFactorMethods, methods);
        QFETCH(QStringList, rows);
        Select2FAView page;
        // A second call leaves only its own rows.
        page.set2FAMethods({{TWO_FACTOR_MTAN, TWO_FACTOR_STATE_ACTIVE}, {TWO_FACTOR_ITAN, TWO_FACTOR_STATE_ACTIVE}});
        page.set2FAMethods(methods);
        QCOMPARE(rowsOf(page), rows);
        // rowsOf() skips separators, so only this count notices one left over from the first call.
        // Two methods give 6 items: space, separator, row, separator, row, separator. No method
        // gives 2.
        auto *list = page.findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"));
        // The top space, a separator, then a row and a separator for each method.
        QCOMPARE(list->count(), 2 + 2 * rows.size());
        QCOMPARE(list->itemAt(0)->spacerItem()->sizeHint(), QSize(1, 100));
    }

    // Follows a choice from the button to the page: the click makes the row emit on2FASelected,
    // the pages view then emits twoFASelected with the method and changes its current code page,
    // and the next switch to TWO_FA_PAGE shows that page.
    void selectingARowAnnouncesItsMethod()
    {
        LoginPagesView pages;
        // Both methods are active because a row in any other state has a disabled button, which
        // would swallow the click.
        pages.set2FAMethods(
            {{TWO_FACTOR_SMS, TWO_FACTOR_STATE_ACTIVE}, {TWO_FACTOR_PHOTOTAN, TWO_FACTOR_STATE_ACTIVE}});
        pages.show();
        pages.onSwitchPage(ILoginPagesView::TWO_FA_PAGE);
        // Before any choice the SMS page is the current one. The cast gives both sides the same
        // interface type, as QCOMPARE needs, and adjusts the pointer to that base.
        QCOMPARE(pages.current2FAView(), static_cast<ITwoFAView *>(pages.smsCodeView()));
        QSignalSpy chosen(&pages, &ILoginPagesView::twoFASelected);
        pages.onSwitchPage(ILoginPagesView::SELECT_2FA_PAGE);
        Select2FAItem *photoTanRow = nullptr;
        // Looks the row up by its method, so the test depends neither on the order of the rows nor
        // on their texts.
        for (Select2FAItem *row : pages.findChildren<Select2FAItem *>())
            if (row->method() == TWO_FACTOR_PHOTOTAN)
                photoTanRow = row;
        QVERIFY(photoTanRow);
        QSignalSpy rowChosen(photoTanRow, &Select2FAItem::on2FASelected);
        QTest::mouseClick(child<QPushButton>(photoTanRow, "selectButton"), Qt::LeftButton);
        QCOMPARE(rowChosen.size(), 1);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().value<TwoFactorMethod>(), TWO_FACTOR_PHOTOTAN);
        // The current page has changed already, before the switch to TWO_FA_PAGE below.
        QCOMPARE(pages.current2FAView(), static_cast<ITwoFAView *>(pages.photoTanView()));
        pages.onSwitchPage(ILoginPagesView::TWO_FA_PAGE);
        QVERIFY(pages.photoTanView()->isVisible());
        QVERIFY(!pages.smsCodeView()->isVisible());
        // TWO_FA_PAGE is open by now, so each choice must take effect at once, without another
        // page switch. The first pass replaces photoTAN by the SMS page; the next two must keep
        // it, as all three methods share it.
        for (TwoFactorMethod method : {TWO_FACTOR_SMS, TWO_FACTOR_MTAN, TWO_FACTOR_ITAN}) {
            pages.on2FASelected(method);
            QVERIFY(pages.smsCodeView()->isVisible());
            QVERIFY(!pages.photoTanView()->isVisible());
        }
    }

    // The rows' texts differ in length, in either language: their "Select" buttons stand in one column all the same.
    void selectButtonsLineUp_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("de") << QStringLiteral("de");
    }

    void selectButtonsLineUp()
    {
        QFETCH(QString, language);
        TestApplication::useLanguage(language);
        // A failing check returns from the function early, so the guard brings English back on
        // every way out; other tests compare English texts. Declared before the page, it runs
        // after the page is destroyed.
        const auto english = qScopeGuard([] { TestApplication::useLanguage(QStringLiteral("en")); });
        LoginPagesView pages;
        pages.set2FAMethods(
            {{TWO_FACTOR_SMS, TWO_FACTOR_STATE_ACTIVE}, {TWO_FACTOR_PHOTOTAN, TWO_FACTOR_STATE_ACTIVE}});
        pages.show();
        pages.onSwitchPage(ILoginPagesView::SELECT_2FA_PAGE);
        // Positions are read only once the window is on screen, when the layout has placed the
        // rows.
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QRect> buttons;
        for (Select2FAItem *row : pages.findChildren<Select2FAItem *>()) {
            auto *button = child<QPushButton>(row, "selectButton");
            // A button's own position is relative to its parent widget. Mapping both to the pages
            // view makes them comparable.
            buttons.append(QRect(button->mapTo(&pages, QPoint(0, 0)), button->size()));
        }
        QCOMPARE(buttons.size(), 2);
        // Equal left and right edges mean one column and one width. The different tops below rule
        // out two buttons lying on each other, which would pass these two checks as well.
        QCOMPARE(buttons.at(0).left(), buttons.at(1).left());
        QCOMPARE(buttons.at(0).right(), buttons.at(1).right());
        QVERIFY(buttons.at(0).top() != buttons.at(1).top());
        for (const QRect &button : buttons)
            QVERIFY(pages.rect().contains(button));
    }

    // The graphic and the TAN input under it are set apart, and the input shows whole on its page.
    void photoTanGraphicStandsApartFromItsInput()
    {
        LoginPagesView pages;
        pages.set2FAMethods({{TWO_FACTOR_PHOTOTAN, TWO_FACTOR_STATE_ACTIVE}});
        pages.show();
        pages.on2FASelected(TWO_FACTOR_PHOTOTAN);
        pages.onSwitchPage(ILoginPagesView::TWO_FA_PAGE);
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        QVERIFY(pages.photoTanView()->isVisible());
        auto *graphic = child<QLabel>(pages.photoTanView(), "phototanImage");
        auto *input = child<QFrame>(pages.photoTanView(), "tanInputFrame");
        const QRect graphicArea(graphic->mapTo(&pages, QPoint(0, 0)), graphic->size());
        const QRect inputArea(input->mapTo(&pages, QPoint(0, 0)), input->size());
        QCOMPARE(graphicArea.size(), QSize(175, 175));
        // QRect::bottom() is the last row inside the rectangle, hence the extra - 1. A graphic
        // with top 10 and height 175 has its bottom at 184; an input starting at 188 leaves rows
        // 185 to 187 free, a gap of 3.
        QVERIFY2(inputArea.top() - graphicArea.bottom() - 1 >= 3,
                 qPrintable(QStringLiteral("gap %1").arg(inputArea.top() - graphicArea.bottom() - 1)));
        auto *stack = child<QWidget>(&pages, "loginPages");
        QVERIFY(QRect(stack->mapTo(&pages, QPoint(0, 0)), stack->size()).contains(inputArea));
    }

    // The graphic of 175 x 175 shows whole, one of 350 x 350 its central quarter from pixel 87.
    void photoTanCrop_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("topLeft");
        QTest::addColumn<QColor>("bottomRight");
        QTest::addColumn<QColor>("justRightOfCentre");
        QTest::newRow("175") << 175 << QColor(Qt::red) << QColor(Qt::yellow) << QColor(Qt::green);
        // Cut from (87, 87): the quarters meet at 175 - 87 = 88 in the cut.
        QTest::newRow("350") << 350 << QColor(Qt::red) << QColor(Qt::yellow) << QColor(Qt::green);
    }

    void photoTanCrop()
    {
        QFETCH(int, size);
        QFETCH(QColor, topLeft);
        QFETCH(QColor, bottomRight);
        QFETCH(QColor, justRightOfCentre);
        PhotoTanView page;
        page.onSet2FAReference(FakeLogin::photoTanChallenge(quarteredPng(size)));
        const QImage shown = child<QLabel>(&page, "phototanImage")->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(175, 175));
        QCOMPARE(shown.pixelColor(0, 0), topLeft);
        QCOMPARE(shown.pixelColor(174, 174), bottomRight);
        // First column of the right-hand quarters: 87 for the small graphic, 88 for the large one.
        // In the large one the cut covers pixels 87 to 261, so its corner (174, 174) still lies in
        // the bottom right quarter.
        const int boundary = size == 175 ? 175 / 2 : 175 - 87;
        // Checking the columns on both sides of the boundary pins the cut to the pixel: a shift by
        // one to either side fails one of the two comparisons.
        QCOMPARE(shown.pixelColor(boundary, 0), justRightOfCentre);
        QCOMPARE(shown.pixelColor(boundary - 1, 0), topLeft);
    }

    void brokenChallengesLeaveThePageUsable_data()
    {
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << QString() << "Received empty photoTAN";
        // The text is valid Base64, but the decoded bytes are no picture, so this row gets past
        // the Base64 step and fails at the image.
        QTest::newRow("not an image") << QString::fromLatin1(QByteArray("no picture here").toBase64())
                                      << "Unable to decode photoTAN";
    }

    void brokenChallengesLeaveThePageUsable()
    {
        QFETCH(QString, challenge);
        QFETCH(QString, line);
        PhotoTanView page;
        page.show();
        auto *graphic = child<QLabel>(&page, "phototanImage");
        LogCapture log;
        page.onSet2FAReference(challenge);
        QVERIFY(logged(log, line));
        // Without any graphic so far, the label keeps its placeholder text.
        QCOMPARE(graphic->text(), QStringLiteral("photoTanImage"));
        // An earlier graphic stays as well.
        page.onSet2FAReference(FakeLogin::photoTanChallenge(quarteredPng(175)));
        // The same broken challenge after a good one: the label must still hold a pixmap, and the
        // seven digits typed below must still count as a valid code.
        page.onSet2FAReference(challenge);
        QVERIFY(!graphic->pixmap().isNull());
        QTest::keyClicks(page.codeInput(), QStringLiteral("1234567"));
        QVERIFY(page.isCodeValid());
    }

    void smsReferenceShowsAsWritten()
    {
        SmsCodeView page;
        auto *reference = child<QLabel>(&page, "smsRefText");
        QCOMPARE(reference->text(), QStringLiteral("XYZT"));
        page.onSet2FAReference(QStringLiteral("<b>x</b>"));
        // QLabel detects rich text by default and would turn the tags into bold type. Plain text
        // shows them as characters.
        QCOMPARE(reference->textFormat(), Qt::PlainText);
        QCOMPARE(page.getReference(), QStringLiteral("<b>x</b>"));
        page.onSet2FAReference(QString());
        QCOMPARE(reference->text(), QString());
        page.onSet2FACode(QStringLiteral("AB12"));
        // An empty code replaces the earlier one, so nothing of "AB12" stays in the input.
        page.onSet2FACode(QString());
        QVERIFY(page.getCode().isEmpty());
    }

    // The four states of the biometric page.
    void biometricStates_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("countdown");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<bool>("counting");
        // A countdown of -1 means there is none, and an empty errorLine means the line must be
        // hidden. While a countdown runs, the error drops its "Please try again.", since the user
        // has to wait or use the password.
        QTest::newRow("waiting") << false << -1 << QString() << false;
        QTest::newRow("retry") << true << -1 << "Sorry, this didn't work. Please try again." << false;
        QTest::newRow("error with countdown") << true << 30 << "Sorry, this didn't work." << true;
        QTest::newRow("countdown") << false << 30 << QString() << true;
    }

    void biometricStates()
    {
        QFETCH(bool, error);
        QFETCH(int, countdown);
        QFETCH(QString, errorLine);
        QFETCH(bool, counting);
        FakeClock clock;
        // Nothing advances the fake clock in this test, so the label still reads 30 seconds
        // however long the checks take.
        BiometricAuthView page(&clock, nullptr);
        page.show();
        page.setTouchIdPage(error, countdown);
        auto *line = child<QLabel>(&page, "label_6");
        QCOMPARE(line->isVisible(), !errorLine.isEmpty());
        if (!errorLine.isEmpty())
            QCOMPARE(line->text(), errorLine);
        auto *countdownLabel = child<QLabel>(&page, "label_4");
        QCOMPARE(countdownLabel->isVisible(), counting);
        QCOMPARE(child<QPushButton>(&page, "pushButton_2")->isVisible(), counting);
        if (counting)
            QCOMPARE(countdownLabel->text(), QStringLiteral("Please wait 30 seconds or login with your password."));
        // Outside the conditions above, as the picture must be there in all four states.
        QVERIFY(!child<QLabel>(&page, "label_3")->pixmap().isNull());
    }

    void countdownEndsInOneTimeout()
    {
        FakeClock clock;
        BiometricAuthView page(&clock, nullptr);
        page.show();
        QSignalSpy timeouts(&page, &BiometricAuthView::timeout);
        page.setTouchIdPage(true, 90);
        auto *countdownLabel = child<QLabel>(&page, "label_4");
        // 90 seconds read as "01:30 minutes", whereas the 30 of biometricStates() read as "30
        // seconds".
        QCOMPARE(countdownLabel->text(), QStringLiteral("Please wait 01:30 minutes or login with your password."));
        // A new countdown starts from its own expiry.
        page.setTouchIdPage(true, 30);
        // Leaves 30 - 29 = 1 second. The label changes only when the page next updates itself, so
        // the check below polls. The space before the 1 keeps "11 seconds" or "21 seconds" from
        // matching.
        clock.advanceMs(29000);
        QTRY_VERIFY(countdownLabel->text().contains(QStringLiteral(" 1 seconds")));
        QCOMPARE(timeouts.size(), 0);
        // Now 31 seconds have passed, one more than the second countdown lasts but far fewer than
        // the 90 of the first, so this timeout can only come from the new expiry.
        clock.advanceMs(2000);
        QTRY_COMPARE_WITH_TIMEOUT(timeouts.size(), 1, 5000);
        // Lets real time go by, so that a timer still running after the expiry would have the
        // chance to emit a second timeout.
        QTest::qWait(2500);
        QCOMPARE(timeouts.size(), 1);
    }

    void cancelSilencesTheCountdown()
    {
        FakeClock clock;
        BiometricAuthView page(&clock, nullptr);
        QSignalSpy timeouts(&page, &BiometricAuthView::timeout);
        page.setTouchIdPage(false, 5);
        page.cancel();
        // The clock goes 5 seconds past the expiry and the event loop then runs for a while, so a
        // countdown that had survived cancel() would show up as a timeout.
        clock.advanceMs(10000);
        QTest::qWait(2500);
        QCOMPARE(timeouts.size(), 0);
    }

    void passwordButtonEmitsOncePerClick()
    {
        BiometricAuthView page;
        page.show();
        // The password button is visible only during a countdown, so one has to be started before
        // the clicks.
        page.setTouchIdPage(true, 30);
        QSignalSpy clicked(&page, &BiometricAuthView::unlockWithPasswordButtonClicked);
        QTest::mouseClick(child<QPushButton>(&page, "pushButton_2"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&page, "pushButton_2"), Qt::LeftButton);
        // Two clicks must give exactly two signals; a slot connected twice would make it four.
        QCOMPARE(clicked.size(), 2);
        page.cancel();
    }

    // The user name goes into rich text escaped: it shows as typed.
    void biometricMessageShowsTheNameAsTyped()
    {
        BiometricAuthView page;
        page.setUserName(QStringLiteral("a<b>c"));
        auto *message = child<QLabel>(&page, "label_1");
        QVERIFY(message->text().contains(QStringLiteral("a&lt;b&gt;c")));
        QVERIFY(!message->text().contains(QStringLiteral("a<b>c")));
        QVERIFY(message->text().contains(QObject::tr("BIOMETRIC_LOGIN_NAME")));
        // tr() returns its key when no translation is found, so the check above would pass on an
        // untranslated text too. This one makes sure that the key really was translated.
        QVERIFY(!message->text().contains(QStringLiteral("BIOMETRIC_LOGIN_NAME")));
        page.setUserName(QString());
        // An empty name leaves the caption followed directly by its line breaks.
        QVERIFY(message->text().contains(QStringLiteral("Username:<br/><br/>")));
    }

    void unsupportedPageShowsTheUpdateIcon()
    {
        Unsupported2FAView page;
        QVERIFY(!child<QLabel>(&page, "label")->pixmap().isNull());
        QCOMPARE(child<QLabel>(&page, "label_2")->text(), QStringLiteral("Update needed"));
    }

    // The login view's step operations on the checklist and the error line.
    void viewSteps()
    {
        LoginView view(nullptr, nullptr);
        view.init();
        LoginChecklistView *checklist = view.loginDualView()->checklistView();
        view.startCheckStep(ILoginChecklistView::INITIALISATION);
        QCOMPARE(lights(checklist), (QList<int>{S, N, N, N, N}));
        view.failCheckStep(ILoginChecklistView::CREDENTIALS, QStringLiteral("<b>Bad</b> login"));
        // Failing a step marks the ones before it as done, whether they were started or not: the
        // first goes from S to D, the second straight from N to D. Later steps stay as they are.
        QCOMPARE(lights(checklist), (QList<int>{D, D, F, N, N}));
        QCOMPARE(view.loginDualView()->errorView()->message(), QStringLiteral("<b>Bad</b> login"));
        // Setting a step's status also clears the error line, so the message of the failed login
        // doesn't outlive the next progress.
        view.setCheckStatus(ILoginChecklistView::CONNECTION, ILoginChecklistView::DONE);
        QVERIFY(view.loginDualView()->errorView()->message().isEmpty());
        // Without a controller the Login click still clears the error line.
        view.loginDualView()->setError(QStringLiteral("x"));
        LogCapture log;
        view.onLoginButtonClicked();
        QVERIFY(logged(log, QStringLiteral("Login controller null")));
        QVERIFY(view.loginDualView()->errorView()->message().isEmpty());
        view.loggedIn();
        // loggedIn() marks all five steps as done, including the one that failed before.
        QCOMPARE(lights(checklist), (QList<int>{D, D, D, D, D}));
    }

    // Every text of a failed login reads whole on the error line beside the Login button, in English and in
    // German: a long one ran out of the line ("... zu bestätige").
    void everyLoginErrorFitsTheErrorLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
    }
    void everyLoginErrorFitsTheErrorLine()
    {
        QFETCH(QString, language);
        TestApplication::useLanguage(language);
        const auto english = qScopeGuard([] { TestApplication::useLanguage(QStringLiteral("en")); });
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new LoginView(nullptr, &window);
        layout->addWidget(view);
        view->init();
        // The width decides how the texts wrap, so the window gets a fixed size instead of the one
        // its contents ask for.
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *line = view->loginDualView()->errorView()->findChild<QLabel *>(QStringLiteral("loginErrorMessage"));
        QVERIFY(line);
        QSet<QString> texts;
        // Walks a range of numeric codes instead of a list of names. The set merges codes that
        // share a text, and the known flag is only there because errorText() takes it.
        for (int code = 0; code <= 40; ++code) {
            bool known = false;
            texts.insert(LoginErrorTexts::errorText(ErrorCode(code), true, known));
        }
        // Makes sure that the loop below has a real variety of texts to measure and doesn't pass
        // on one general message.
        QVERIFY(texts.size() > 10);
        for (const QString &text : std::as_const(texts)) {
            view->loginDualView()->setError(text);
            // A wrapping label needs a height that depends on its width; without wrapping, the
            // size hint tells it. As a lambda it is measured afresh at each poll, while the layout
            // may still be changing the line.
            const auto needed = [line]() {
                return line->wordWrap() ? line->heightForWidth(line->width()) : line->sizeHint().height();
            };
            // The line grows once the layout has run its posted requests, which a loaded machine may take a
            // few rounds of events for.
            QTRY_VERIFY2_WITH_TIMEOUT(
                needed() <= line->height(),
                qPrintable(QStringLiteral("%1 needs %2 of %3 pixels").arg(text).arg(needed()).arg(line->height())),
                2000);
            // Without wrapping, a text can fit in height and still be cut off at its end, so the
            // width has to suffice as well.
            QVERIFY2(line->wordWrap() || line->sizeHint().width() <= line->width(), qPrintable(text));
        }
    }

    void biometricPageShowsWhatWasStoredBeforeTheSwitch()
    {
        LoginView view(nullptr, nullptr);
        view.init();
        view.show();
        LoginModel model;
        model.userName = QStringLiteral("alice");
        // One call hands over the user name, the error flag and the countdown and opens the page.
        // The checks below find each of the three on its own label.
        view.showBiometricPage(model, true, 30);
        LoginDualView *frame = view.loginDualView();
        QCOMPARE(frame->currentPageIndex(), int(ILoginPagesView::BIOMETRIC_PAGE));
        QVERIFY(!child<QWidget>(frame, "loginCommandView")->isVisible());
        BiometricAuthView *page = frame->pagesView()->biometricView();
        QCOMPARE(child<QLabel>(page, "label_6")->text(), QStringLiteral("Sorry, this didn't work."));
        QVERIFY(child<QLabel>(page, "label_4")->isVisible());
        QVERIFY(child<QLabel>(page, "label_1")->text().contains(QStringLiteral("alice")));
        // Ends the countdown that showBiometricPage() started, before the view is destroyed.
        page->cancel();
    }

    // Two lockouts in a row leave one box open.
    void oneLockoutBoxAfterTwoLockouts()
    {
        LoginView view(nullptr, nullptr);
        view.showBiometricLockoutMessage();
        QPointer<MessageBoxDialog> first = LoginView::lockoutMessageBox();
        QVERIFY(first);
        view.showBiometricLockoutMessage();
        QPointer<MessageBoxDialog> second = LoginView::lockoutMessageBox();
        // A QPointer turns null when its object is destroyed, so this shows that the second call
        // really deleted the first box and didn't just hide it.
        QVERIFY(!first);
        QVERIFY(second && second->isVisible() && second->isModal());
        QCOMPARE(view.findChildren<MessageBoxDialog *>().size(), 1);
        QCOMPARE(second->windowTitle(), QStringLiteral("Bad login"));
        delete second.data();
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    app.switchColorMode(false);
    registerTwoFactorMetaTypes();
    TestLoginPages test;
    // qExec() returns the number of failed tests, so the process exits with 0 only if all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginpages.moc"
