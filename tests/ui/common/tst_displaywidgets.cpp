// The elided label, the aspect-ratio picture label, the progress indicator, the directory path view and the
// table view.
#include "AspectRatioPixmapLabel.h"
#include "ClientConfig.h"
#include "DarkModeHandler.h"
#include "DirectoryPathView.h"
#include "ElidedLabel.h"
#include "ProgressIndicator.h"
#include "StringUtil.h"
#include "TableView.h"
#include "TestApplication.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills a table, and the slot of the same name then runs once per row. The tests build their own
// widgets, so little carries over between them; the resize count of AspectRatioPixmapLabel does,
// as it is shared by all its labels.
class TestDisplayWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, so the light bundle of the brand's pictures is registered
    // before a widget looks one up.
    void initTestCase() { DarkModeHandler::registerResources(ClientConfig::instance()->brand, false); }

    void elidedLabelCutsALongText()
    {
        ElidedLabel label;
        label.setFixedLabelWidth(285);
        QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        const QString text = QStringLiteral("A very long password title that will never fit into this narrow label "
                                            "no matter how small the font is");
        label.setElidedText(text);
        // U+2026 is the ellipsis, a single character. That is why chopped(1) below leaves exactly
        // the kept part, which has to be an unchanged beginning of the full text.
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        QVERIFY(text.startsWith(label.text().chopped(1)));
        QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= 285);
        // The tool tip carries the full text, not the cut one, with a break after 40 characters.
        QCOMPARE(label.toolTip(), StringUtil::insertHtmlLineBreaks(text, 40));
        // The break goes by count and not by words: the first 40 characters end in "will nev", so
        // "<br />" stands at index 40, inside "never".
        QCOMPARE(label.toolTip().mid(40, 6), QStringLiteral("<br />"));
        QCOMPARE(label.toolTipDuration(), 5000);
    }

    // A padding of the style sheet narrows the room for the text: the cut text fits beside it.
    void elidedLabelCutsWithinItsPadding()
    {
        ElidedLabel label;
        label.setStyleSheet(QStringLiteral("padding-left: 8px;"));
        label.setFixedLabelWidth(285);
        const QString text = QStringLiteral("A very long category name that will never fit into this narrow label "
                                            "no matter how small the font is");
        label.setElidedText(text);
        // The style sheet takes its 8 pixels out of the fixed width, which leaves 277 for the
        // text.
        QCOMPARE(label.contentsRect().width(), 285 - 8);
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= 285 - 8);
        // The lower bound: two more letters would no longer fit into the 277 pixels, so the label
        // does not cut off much more than it has to.
        QVERIFY(label.fontMetrics().horizontalAdvance(label.text() + QStringLiteral("AB")) > 285 - 8);
    }

    // Three cases: plain text is passed on as it is; short text with markup characters is escaped
    // and put behind an html tag, so that Qt reads it as rich text and shows the entities as
    // characters; long text is escaped and broken. The 40 characters are counted before escaping:
    // "Line one of a long text" has 23, the typed "<br />" 6 and "line two of" 11, so the break
    // comes right after "of".
    void elidedLabelToolTip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("short") << "Short title"
                               << "Short title";
        QTest::newRow("short with markup") << "a<b & c"
                                           << "<html>a&lt;b &amp; c</html>";
        // A name from the service is shown as written, its markup too; breaks never split an entity.
        QTest::newRow("long with markup") << "Line one of a long text<br />line two of the same long text"
                                          << "Line one of a long text&lt;br /&gt;line two of<br /> the same long text";
    }
    void elidedLabelToolTip()
    {
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        ElidedLabel label;
        label.setFixedLabelWidth(285);
        label.setElidedText(text);
        QCOMPARE(label.toolTip(), toolTip);
    }

    // Passing the text the label already has does not cut it again, even if the width has changed
    // since. Code that widens a label and wants more of the text shown cannot rely on setting the
    // same text once more.
    void elidedLabelCutsOnlyForANewText()
    {
        ElidedLabel label;
        label.setFixedLabelWidth(100);
        const QString text = QStringLiteral("Some text that is far wider than one hundred pixels");
        label.setElidedText(text);
        const QString shown = label.text();
        label.setFixedLabelWidth(600);
        label.setElidedText(text);
        QCOMPARE(label.text(), shown);
        // One more character makes it a new text, which is measured against the 600 pixels, fits
        // and appears whole.
        label.setElidedText(text + QStringLiteral("!"));
        QCOMPARE(label.text(), text + QStringLiteral("!"));
    }

    void aspectRatioLabelScalesWithoutDistortion()
    {
        AspectRatioPixmapLabel label;
        // Without a picture there is no ratio to follow: the asked width is ignored and the
        // present height comes back.
        QCOMPARE(label.heightForWidth(300), label.height());
        label.resize(100, 100);
        QPixmap picture(400, 200);
        picture.fill(Qt::red);
        label.setPixmap(picture);
        const qreal ratio = label.devicePixelRatioF();
        // 400 x 200 fitted into 100 x 100 is scaled by a quarter to 100 x 50. The pixmap counts
        // device pixels, so at a ratio of 2 it measures 200 x 100.
        QCOMPARE(label.scaledPixmap().size(), QSize(qRound(100 * ratio), qRound(50 * ratio)));
        QCOMPARE(label.pixmap().size(), label.scaledPixmap().size());
        // The height follows the ratio of the picture, 300 * 200 / 400 = 150, whatever the label's
        // present size.
        QCOMPARE(label.heightForWidth(300), 150);
        // The hint is in logical pixels, so the device pixel ratio does not enter here.
        QCOMPARE(label.sizeHint(), QSize(100, 50));
    }

    // Pins down that one resize in a hundred is ignored and leaves the picture at its former size,
    // and that the next one catches up. The events are sent by hand because Qt holds back the
    // resize event of a widget that is not shown: resize() alone changes the size but does not
    // reach the handler yet.
    void everyHundredthResizeOfAnyLabelLeavesThePicture()
    {
        QPixmap picture(400, 200);
        picture.fill(Qt::blue);
        AspectRatioPixmapLabel label;
        label.resize(100, 100);
        label.setPixmap(picture);
        const qreal ratio = label.devicePixelRatioF();
        int shownWidth = 100;
        // The count is shared: a resize of a label without a picture moves it as well.
        AspectRatioPixmapLabel other;
        // A new event counts as accepted until a handler ignores it, so the flag tells afterwards
        // whether the label took the resize.
        QResizeEvent otherEvent(QSize(10, 10), QSize(1, 1));
        QCoreApplication::sendEvent(&other, &otherEvent);
        QVERIFY(!otherEvent.isAccepted());

        int ignoredAt = 0;
        // Up to 101 resizes in a row, so one that is ignored falls among them wherever the shared
        // count stood at the start. It comes at a width of 200 at the latest. Up to there a 2:1
        // picture fits the height of 100, so the width alone decides the scaled size.
        for (int width = 101; width <= 201 && !ignoredAt; ++width) {
            label.resize(width, 100);
            QResizeEvent event(QSize(width, 100), QSize(width - 1, 100));
            QCoreApplication::sendEvent(&label, &event);
            if (event.isAccepted()) {
                shownWidth = width;
            } else {
                ignoredAt = width;
            }
            // After an accepted resize the picture has the new width, after the ignored one still
            // that of the step before.
            QCOMPARE(label.pixmap().width(), qRound(shownWidth * ratio));
        }
        QVERIFY(ignoredAt != 0);
        // Holds for the first step too: if 101 is ignored, the picture keeps its starting width of
        // 100.
        QVERIFY(shownWidth == ignoredAt - 1);
        // Old and new size are equal here: an event is enough to bring the picture up to the
        // label's size, without a real change.
        QResizeEvent next(QSize(ignoredAt, 100), QSize(ignoredAt, 100));
        QCoreApplication::sendEvent(&label, &next);
        QVERIFY(next.isAccepted());
        QCOMPARE(label.pixmap().width(), qRound(ignoredAt * ratio));
    }

    // The percentage is rounded to whole numbers, a half going up (42.5 gives 43), and is not
    // capped at 100.
    void progressIndicatorRoundsAndShows_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("42.5") << 42.5f << "43%";
        QTest::newRow("99.4") << 99.4f << "99%";
        QTest::newRow("130") << 130.0f << "130%";
        QTest::newRow("0") << 0.0f << "0%";
    }
    void progressIndicatorRoundsAndShows()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        ProgressIndicator indicator;
        // Hidden first, so that the last check proves that setProgress brings the percentage back.
        indicator.hidePercentage();
        indicator.setProgress(value);
        QCOMPARE(indicator.percentageText(), text);
        QVERIFY(indicator.isPercentageVisible());
    }

    void newProgressIndicatorSpinsAtZero()
    {
        ProgressIndicator indicator;
        QCOMPARE(indicator.size(), QSize(160, 160));
        QCOMPARE(indicator.percentageText(), QStringLiteral("0%"));
        // It spins from construction on, without a call of start(). Stopping ends only the motion,
        // the percentage stays.
        QVERIFY(indicator.isSpinning());
        QVERIFY(indicator.isPercentageVisible());
        indicator.stop();
        QVERIFY(!indicator.isSpinning());
        QVERIFY(indicator.isPercentageVisible());
        indicator.start();
        QVERIFY(indicator.isSpinning());
    }

    void pathViewToggles()
    {
        DirectoryPathView view;
        view.show();
        // The signal's argument is the new hidden state: false after opening, true after folding.
        QSignalSpy toggles(&view, &DirectoryPathView::toggled);
        QVERIFY(view.isPathHidden());
        QCOMPARE(view.shownText(), QStringLiteral("Show directory path"));
        QCOMPARE(view.currentArrowPicture(), QStringLiteral(":/res/forms/da5041.arrow_right.svg"));
        view.setPath(QStringLiteral("/srv/Team"));

        QTest::mouseClick(view.findChild<QToolButton *>(QStringLiteral("toolButton")), Qt::LeftButton);
        QVERIFY(!view.isPathHidden());
        QCOMPARE(view.shownText(), QStringLiteral("/srv/Team"));
        QCOMPARE(view.currentArrowPicture(), QStringLiteral(":/res/forms/da5042.arrow_drop_down.svg"));
        QCOMPARE(toggles.size(), 1);
        QCOMPARE(toggles.last().first().toBool(), false);

        // A new path shows only at the next expansion.
        view.setPath(QStringLiteral("/elsewhere"));
        QCOMPARE(view.shownText(), QStringLiteral("/srv/Team"));
        // A click on the open path folds the view just as the arrow button does.
        QTest::mouseClick(view.findChild<QLabel *>(QStringLiteral("plainTextEdit")), Qt::LeftButton);
        QVERIFY(view.isPathHidden());
        QCOMPARE(toggles.last().first().toBool(), true);
        view.on_arrowButtonClicked();
        QCOMPARE(view.shownText(), QStringLiteral("/elsewhere"));

        // Folds the open view without a signal: the three toggles counted below are the two clicks
        // and the direct call of the slot.
        view.collapse();
        QVERIFY(view.isPathHidden());
        QCOMPARE(toggles.size(), 3);
    }

    void aLongPathIsCutToThreeLines()
    {
        DirectoryPathView view;
        view.show();
        // 200 characters without a separator after the first, so there is no folder boundary to
        // break at and the path has to be split inside the name.
        const QString path = QStringLiteral("/") + QString(199, QLatin1Char('a'));
        view.setPath(path);
        view.setPathHidden(false, false);
        const QStringList lines = view.shownText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        const QString tip = view.findChild<QLabel *>(QStringLiteral("plainTextEdit"))->toolTip();
        // The tool tip keeps what the label cuts off: the whole path in pieces of 80, 80 and 40
        // characters, converted to rich text so that the line breaks survive.
        QCOMPARE(tip, Qt::convertFromPlainText(path.left(80) + QLatin1Char('\n') + path.mid(80, 80) +
                                               QLatin1Char('\n') + path.mid(160)));
    }

    // An open path breaks after a separator, so that a folder's name is not split between two lines; a name
    // wider than a line alone is the only one broken inside.
    void aPathBreaksBetweenItsFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("home folder") << QStringLiteral("/home/alice/Kelvara/Private/Projects/2026");
        QTest::newRow("German names") << QStringLiteral("/home/jürgen/Kelvara/Geschäftsunterlagen/Steuer");
        QTest::newRow("long name") << QStringLiteral("/srv/") + QString(22, QLatin1Char('n')) + QStringLiteral("/x");
    }
    void aPathBreaksBetweenItsFolders()
    {
        QFETCH(QString, path);
        DirectoryPathView view;
        view.show();
        view.setPath(path);
        view.setPathHidden(false, false);
        auto *label = view.findChild<QLabel *>(QStringLiteral("plainTextEdit"));
        const QStringList lines = view.shownText().split(QLatin1Char('\n'));
        // A path that fits on one line would pass the checks below without showing anything about
        // breaks.
        QVERIFY2(lines.size() > 1, qPrintable(view.shownText()));
        // Put together again, the lines give the path exactly: a break neither adds nor drops a
        // character.
        QCOMPARE(lines.join(QString()), path);
        const QStringList names = path.split(QLatin1Char('/'));
        for (const QString &line : lines) {
            QVERIFY2(label->fontMetrics().boundingRect(line).width() <= label->width(), qPrintable(line));
            // Every line holds whole names, but for a name that is wider than the line on its own.
            for (const QString &piece : line.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                const bool whole = names.contains(piece);
                // A split piece is excused only if it belongs to a name that needs more than the
                // label's width less six pixels.
                const bool tooWide = std::any_of(names.begin(), names.end(), [&](const QString &name) {
                    return name.contains(piece) && label->fontMetrics().boundingRect(name).width() > label->width() - 6;
                });
                QVERIFY2(whole || tooWide, qPrintable(QStringLiteral("\"%1\" in \"%2\"").arg(piece, line)));
            }
        }
    }

    void aPathShowsAsTyped()
    {
        DirectoryPathView view;
        view.show();
        const QString path = QStringLiteral("/home/<b>x</b>/[a](b)&c");
        view.setPath(path);
        view.setPathHidden(false, false);
        auto *label = view.findChild<QLabel *>(QStringLiteral("plainTextEdit"));
        // With the format fixed to plain text, QLabel does not guess at markup, so tags and
        // Markdown signs in folder names stay visible.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // The line breaks are removed before comparing, since the width of the label decides where
        // they fall.
        QCOMPARE(view.shownText().remove(QLatin1Char('\n')), path);
        // At 23 characters the path stays below the 80 of a tool tip line, so no break is expected
        // here.
        QCOMPARE(label->toolTip(), Qt::convertFromPlainText(path));
    }

    void tableViewHeightProperties()
    {
        TableView table;
        QStandardItemModel model(3, 2);
        table.setModel(&model);
        // setProperty returns true only for a property the class declares. For an unknown name Qt
        // would add a dynamic property and return false, so this also guards the names.
        QVERIFY(table.setProperty("rowHeight", 40));
        QCOMPARE(table.verticalHeader()->defaultSectionSize(), 40);
        QCOMPARE(table.property("rowHeight").toInt(), 40);
        // The height reaches the rows that already exist, not only the default for later ones.
        QCOMPARE(table.rowHeight(0), 40);
        QVERIFY(table.setProperty("horizontalHeaderHeight", 32));
        QCOMPARE(table.property("horizontalHeaderHeight").toInt(), 32);
    }
};

KELVARA_UI_TEST_MAIN(TestDisplayWidgets)
#include "tst_displaywidgets.moc"
