// The clickable label, the combo box with hidden rows and the pictures and descriptions of safe types.
#include "AppConfig.h"
#include "ClickableLabel.h"
#include "ClientConfig.h"
#include "ComboBox.h"
#include "DarkModeHandler.h"
#include "FileUtil.h"
#include "SpaceUtil.h"
#include "TestApplication.h"

#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QtTest>

// A combo box that keeps the label text its paint event hands to the style.
class LabelRecordingStyle : public QProxyStyle
{
public:
    // Notes the text and then passes the call on, so the box is painted as usual. For
    // CE_ComboBoxLabel Qt hands over a QStyleOptionComboBox, which makes the static cast valid;
    // for other elements the option has another type and must not be cast this way.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ComboBoxLabel)
            drawnText = static_cast<const QStyleOptionComboBox *>(option)->currentText;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Mutable because drawControl is const in QStyle.
    mutable QString drawnText;
};

// Several tests change state of the whole application: the registered picture bundle, the language
// or the style sheet. Each sets it back, since the later slots run in the same process.
class TestLabelsAndIcons : public QObject
{
    Q_OBJECT

    static QImage picture(const QString &path, const QRect &rect)
    {
        // Draws the expected picture with the application's device pixel ratio, so that it can be
        // compared with an icon pixel by pixel.
        return FileUtil::svgToPixmap(path, rect, qApp->devicePixelRatio()).toImage();
    }

private slots:
    void initTestCase() { DarkModeHandler::registerResources(ClientConfig::instance()->brand, false); }

    // The buttons are kept as int in the table and cast back for the click.
    void onlyALeftReleaseClicks_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("clicks");
        QTest::newRow("left") << int(Qt::LeftButton) << 1;
        QTest::newRow("right") << int(Qt::RightButton) << 0;
        QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
    }
    void onlyALeftReleaseClicks()
    {
        QFETCH(int, button);
        QFETCH(int, clicks);
        ClickableLabel label;
        label.resize(100, 20);
        label.show();
        QSignalSpy clicked(&label, &ClickableLabel::clicked);
        QTest::mouseClick(&label, Qt::MouseButton(button));
        QCOMPARE(clicked.size(), clicks);
    }

    // The label does not look at where the release happens. Qt sends the release to the widget
    // that got the press, so dragging off the label before letting go still counts as a click;
    // (250, 80) lies in the window but outside the 100 x 20 label.
    void aReleaseOutsideAfterAPressInsideClicks()
    {
        QWidget window;
        window.resize(300, 100);
        ClickableLabel label(&window);
        label.setGeometry(0, 0, 100, 20);
        window.show();
        QSignalSpy clicked(&label, &ClickableLabel::clicked);
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(250, 80));
        QCOMPARE(clicked.size(), 1);
    }

    // Hiding a row only takes it out of the open list. It does not move the selection, so a box
    // can show a current entry that its list does not offer.
    void hiddenRowStaysCurrent()
    {
        ComboBox box;
        box.addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        // Single rows can be hidden in a QListView; QAbstractItemView, the type view() returns,
        // has no function for it.
        QVERIFY(qobject_cast<QListView *>(box.view()));
        // Its padding comes from the application's style sheet: one of its own cut its open list short.
        QVERIFY(box.styleSheet().isEmpty());
        box.setCurrentIndex(1);
        box.setItemVisible(1, false);
        QVERIFY(!box.isItemVisible(1));
        QVERIFY(box.isItemVisible(0));
        QCOMPARE(box.currentIndex(), 1);
        box.setItemVisible(1, true);
        QVERIFY(box.isItemVisible(1));
    }

    // The rows of the open list take the room of the closed box, in both colour modes: drawn as high as their text,
    // they stood cramped against each other.
    void openListRowsAreAsHighAsTheClosedBox_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void openListRowsAreAsHighAsTheClosedBox()
    {
        QFETCH(bool, dark);
        auto *application = static_cast<TestApplication *>(qApp);
        application->changeColorMode(dark);
        // Clears the application's style sheet when the slot is left, also when a failed check
        // returns early, so that the mode's sheet does not reach the tests that follow.
        const auto plainSheet = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        ComboBox box;
        box.addItems({QStringLiteral("All categories"), QStringLiteral("No category"), QStringLiteral("Docs")});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.showPopup();
        QAbstractItemView *list = box.view();
        QTRY_VERIFY(list->isVisible());
        const int closedHeight = box.height();
        // A condition for the loop below to mean something: were the closed box no higher than a
        // line of text, cramped rows would pass as well.
        QVERIFY(closedHeight > list->fontMetrics().height());
        for (int row = 0; row < box.count(); ++row) {
            // The row's rectangle as laid out in the open list, which is why the popup has to be
            // visible first.
            const int rowHeight = list->visualRect(list->model()->index(row, 0)).height();
            QVERIFY2(rowHeight >= closedHeight,
                     qPrintable(
                         QStringLiteral("row %1: %2 px, closed box %3 px").arg(row).arg(rowHeight).arg(closedHeight)));
        }
        box.hidePopup();
    }

    // A scroll bar's groove lies on the colour of what it scrolls and only the handle stands out, in both colour
    // modes: a groove of its own colour read as a second, wider handle.
    void scrollBarGrooveTakesTheListsColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void scrollBarGrooveTakesTheListsColour()
    {
        QFETCH(bool, dark);
        auto *application = static_cast<TestApplication *>(qApp);
        application->changeColorMode(dark);
        const auto plainSheet = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        QListView list;
        QStringListModel rows;
        QStringList texts;
        // A hundred rows in a list 150 pixels high are sure to need the scroll bar.
        for (int row = 0; row < 100; ++row)
            texts << QStringLiteral("Row %1").arg(row);
        rows.setStringList(texts);
        list.setModel(&rows);
        list.resize(200, 150);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar *bar = list.verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        // Puts the handle at the top, where the sampled points below expect it.
        bar->setValue(bar->minimum());

        const QImage picture = list.grab().toImage();
        // The bar's corner in the coordinates of the list, since the picture is taken of the whole
        // list.
        const QPoint barInList = bar->mapTo(&list, QPoint(0, 0));
        // Below the handle, which stands at the top; beside the rows, right of the last text.
        const QColor groove = picture.pixelColor(barInList + QPoint(bar->width() / 2, bar->height() - 4));
        // Ten pixels down from the top of the bar, on the handle.
        const QColor handle = picture.pixelColor(barInList + QPoint(bar->width() / 2, 10));
        // Three pixels left of the bar and as low as the groove's sample, so both are taken at the
        // same height.
        const QColor listGround = picture.pixelColor(barInList + QPoint(-3, bar->height() - 4));
        QCOMPARE(groove.name(), listGround.name());
        // Without this check a bar painted in one colour throughout would pass, though its handle
        // could not be seen.
        QVERIFY2(handle != groove, qPrintable(handle.name()));
    }

    void closedFaceElidesALongText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short") << "Team" << false;
        QTest::newRow("long") << "A team safe with a name far too long for a combo box of this width" << true;
    }
    void closedFaceElidesALongText()
    {
        QFETCH(QString, text);
        QFETCH(bool, elided);
        // Declared before the box so that it outlives it: QWidget::setStyle does not take
        // ownership.
        LabelRecordingStyle style;
        ComboBox box;
        // Without its own sheet the box paints through the recording style rather than a sheet style.
        box.setStyleSheet(QString());
        box.setStyle(&style);
        box.addItem(text);
        box.resize(150, 30);
        // Grabbing paints the box without showing it, which makes its paint event hand the label
        // text to the style.
        box.grab();
        QCOMPARE(style.drawnText.endsWith(QChar(0x2026)), elided);
        // The counterpart: a text that fits is handed over unchanged, and one that is elided
        // differs from it.
        QCOMPARE(style.drawnText == text, !elided);
    }

    // The type has to match exactly. "teamsafe" in small letters is as unknown as an empty type,
    // and both get the warning picture.
    void spaceIcons_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::newRow("team") << "TEAMSAFE"
                              << ":/res/space/da4002.group.svg";
        QTest::newRow("inbox") << "INBOX"
                               << ":/res/space/da4003.move_to_inbox.svg";
        QTest::newRow("mail-in") << "MAIL_IN"
                                 << ":/res/space/da4004.mail.svg";
        QTest::newRow("private") << "PRIVATE"
                                 << ":/res/space/da4001.person.svg";
        QTest::newRow("empty") << ""
                               << ":/res/tabs/da5001.warning.svg";
        QTest::newRow("other") << "teamsafe"
                               << ":/res/tabs/da5001.warning.svg";
    }
    void spaceIcons()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        const QRect rect(0, 0, 24, 24);
        const QImage icon = SpaceUtil::spaceIcon(type, rect).toImage();
        // Checked first, because for a missing picture both sides of the comparison could be
        // equally empty and still match.
        QVERIFY(QFile::exists(path));
        QCOMPARE(icon, picture(path, rect));
    }

    // Both bundles hold their pictures under the same paths, so the one registered last decides
    // what an icon looks like. The last comparison shows that going back to light gives the first
    // picture again, so no dark one is held on to.
    void iconsComeFromTheBundleOfTheMode()
    {
        const QRect rect(0, 0, 32, 32);
        const QImage light = SpaceUtil::spaceIcon(QStringLiteral("MAIL_IN"), rect).toImage();
        DarkModeHandler::registerResources(ClientConfig::instance()->brand, true);
        const QImage dark = SpaceUtil::spaceIcon(QStringLiteral("MAIL_IN"), rect).toImage();
        DarkModeHandler::registerResources(ClientConfig::instance()->brand, false);
        QVERIFY(light != dark);
        QCOMPARE(SpaceUtil::spaceIcon(QStringLiteral("MAIL_IN"), rect).toImage(), light);
    }

    void folderIconBesideTheProgram()
    {
        // Only the path is compared; the test does not ask whether the icon file exists.
        QCOMPARE(SpaceUtil::folderIconPath(), QCoreApplication::applicationDirPath() + "/folder_icon_win.ico");
    }

    void descriptions()
    {
        TestApplication::useLanguage(QStringLiteral("en"));
        // A type without a description and an unknown type both give an empty text, so a caller
        // cannot tell them apart.
        QCOMPARE(SpaceUtil::spaceTypeDescription(QStringLiteral("TEAMSAFE")), QString());
        QCOMPARE(SpaceUtil::spaceTypeDescription(QStringLiteral("NOPE")), QString());
        const QStringList english = SpaceUtil::spaceTypeDescription(QStringLiteral("MAIL_IN")).split('\n');
        QCOMPARE(english.size(), 4);
        QCOMPARE(english.at(1),
                 QStringLiteral("If you activate Mail-in, you will get a personal Kelvara email address."));

        TestApplication::useLanguage(QStringLiteral("de"));
        const QStringList german = SpaceUtil::spaceTypeDescription(QStringLiteral("MAIL_IN")).split('\n');
        // English comes back before the checks, because a failing one leaves the slot at once and
        // would leave German set for later tests.
        TestApplication::useLanguage(QStringLiteral("en"));
        QCOMPARE(german.size(), 4);
        QVERIFY(german.at(1).contains(QStringLiteral("Kelvara")));
        QVERIFY(german.at(1) != english.at(1));
        // No opening of a placeholder may be left in the translated text, so the values have been
        // filled in there too.
        QVERIFY(!german.join(QString()).contains(QStringLiteral("${")));
    }
};

KELVARA_UI_TEST_MAIN(TestLabelsAndIcons)
#include "tst_labelsandicons.moc"
