/*
 * Tests a single tab widget on its own: which clicks it reports, when its warning icon, type icon
 * and tooltip change, and how selecting it changes its background. A fresh, shown widget is built
 * before each test; the test drives it through its setters and then reads its child labels by
 * object name or grabs its pixels. Expected icons are drawn by the same SVG helper at the label's
 * own size, so images can be compared exactly. Some setters just store a value that a later call
 * makes visible, so the order of calls within a test is part of what is checked.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "FileUtil.h"
#include "MainTab.h"
#include "TestApplication.h"

namespace {
const QString warningDrawing = QStringLiteral(":/res/space/da4013.error.svg");
// Indexed by tab id, so the order has to stay passwords 0, files 1, settings 2.
const QString typeDrawings[] = {QStringLiteral(":/res/tabs/da3001.key.svg"),
                                QStringLiteral(":/res/tabs/da3002.files_generic.svg"),
                                QStringLiteral(":/res/tabs/da3005.settings.svg")};

// Reads the light palette, which fits the widget because initTestCase switches dark mode off. A
// text that is no colour gives an invalid QColor.
QColor configuredColour(const QString &name)
{
    return QColor::fromString(ClientConfig::instance()->config->readString(QStringLiteral("colors/light/") + name));
}
} // namespace

class TestMainTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainTab> m_tab;

    // The callers dereference the result at once, so the names passed in must be object names that
    // exist in the widget.
    QLabel *label(const char *name) const { return m_tab->findChild<QLabel *>(QLatin1String(name)); }
    // Takes size and pixel ratio from the label, since two images are equal only if their
    // dimensions match as well as their pixels.
    static QImage rendered(const QString &path, const QLabel *on)
    {
        return FileUtil::svgToPixmap(path, on->rect(), on->devicePixelRatioF()).toImage();
    }
    QImage typeIcon() const { return label("tabTypeIcon")->pixmap().toImage(); }
    // The colour the style sheet paints behind the tab, left of its contents.
    QColor background() const { return m_tab->grab().toImage().pixelColor(2, m_tab->height() / 2); }

private slots:
    void initTestCase()
    {
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        // Two null images compare equal, so a drawing that failed to load could let the icon
        // comparisons below pass. Each one is therefore checked here first.
        for (const QString &path : typeDrawings)
            QVERIFY2(!FileUtil::svgToPixmap(path, QRect(0, 0, 24, 24), 1.0).isNull(), qPrintable(path));
    }

    void init()
    {
        m_tab = std::make_unique<MainTab>();
        m_tab->setText(QStringLiteral("Files"));
        // Asks for more height than the 80 pixels that selectionRestylesTheTab expects, so that
        // test also shows the tab limiting its own height.
        m_tab->resize(206, 120);
        m_tab->show();
        // The child labels report isVisible only while the tab itself is shown, so the tests need
        // it on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    }

    void cleanup() { m_tab.reset(); }

    void pressReportsOnlyAnUnselectedTab_data()
    {
        QTest::addColumn<int>("tabId");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QList<int>>("expectedIds");
        QTest::newRow("unselected passwords") << 0 << false << QList<int>{0};
        QTest::newRow("unselected settings") << 2 << false << QList<int>{2};
        QTest::newRow("selected files") << 1 << true << QList<int>{};
    }

    void pressReportsOnlyAnUnselectedTab()
    {
        QFETCH(int, tabId);
        QFETCH(bool, selected);
        QFETCH(QList<int>, expectedIds);
        m_tab->setTabId(tabId);
        m_tab->setSelected(selected);
        QSignalSpy clicked(m_tab.get(), &MainTab::tabClicked);
        QTest::mouseClick(m_tab.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
        QList<int> ids;
        for (const QList<QVariant> &arguments : clicked)
            ids.append(arguments.at(0).toInt());
        // Comparing the whole list checks the id and the number of signals together: an unselected
        // tab 2 must give {2}, not {} or {2, 2}.
        QCOMPARE(ids, expectedIds);
    }

    void warningCountShowsOnlyWhetherThereAreProblems_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("expectedWarning");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("many") << 17 << true;
        // Pins down that the icon depends on the count being other than zero, not on its being
        // positive.
        QTest::newRow("negative") << -1 << true;
    }

    void warningCountShowsOnlyWhetherThereAreProblems()
    {
        QFETCH(int, count);
        QFETCH(bool, expectedWarning);
        const QString text = QStringLiteral("There is an error in your configuration, please review.");
        m_tab->setWarningText(text);
        // Starts from a visible warning, so that the row with 0 has to take the icon and the
        // tooltip away again.
        m_tab->setWarningCount(5);
        m_tab->setWarningCount(count);
        QCOMPARE(label("tabWarningIcon")->isVisible(), expectedWarning);
        QCOMPARE(m_tab->toolTip(), expectedWarning ? text : QString());
        // The drawing is expected in the label for each row, including the one where the icon is
        // hidden.
        QCOMPARE(label("tabWarningIcon")->pixmap().toImage(), rendered(warningDrawing, label("tabWarningIcon")));
        // The count itself is written nowhere.
        for (const QLabel *shown : m_tab->findChildren<QLabel *>())
            QVERIFY(!shown->text().contains(QString::number(count)) || count == 0);
    }

    void changedWarningTextWaitsForTheNextUpdate()
    {
        m_tab->setWarningText(QStringLiteral("first"));
        m_tab->setWarningCount(1);
        m_tab->setWarningText(QStringLiteral("second"));
        QCOMPARE(m_tab->toolTip(), QStringLiteral("first"));
        // The call serves here as the trigger: it brings the stored text into the tooltip,
        // whichever selection it sets.
        m_tab->setSelected(false);
        QCOMPARE(m_tab->toolTip(), QStringLiteral("second"));
    }

    // The type icon of a new tab id shows after updateIcons and the next warning update, not before.
    void typeIconFollowsTheTabId_data()
    {
        QTest::addColumn<int>("tabId");
        QTest::newRow("passwords") << 0;
        QTest::newRow("files") << 1;
        QTest::newRow("settings") << 2;
    }

    void typeIconFollowsTheTabId()
    {
        QFETCH(int, tabId);
        // Picks a different tab to start from (0 gives 1, 1 gives 2, 2 gives 0), so the icon must
        // really change.
        const int previous = (tabId + 1) % 3;
        m_tab->setTabId(previous);
        m_tab->updateIcons();
        m_tab->setSelected(false);
        QCOMPARE(typeIcon(), rendered(typeDrawings[previous], label("tabTypeIcon")));

        // A new id followed by a redraw still shows the old drawing, because updateIcons has not
        // yet run for the new id.
        m_tab->setTabId(tabId);
        m_tab->setSelected(false);
        QCOMPARE(typeIcon(), rendered(typeDrawings[previous], label("tabTypeIcon")));
        // Now the new drawing is chosen, but the label keeps the old one until setWarningCount
        // redraws it.
        m_tab->updateIcons();
        QCOMPARE(typeIcon(), rendered(typeDrawings[previous], label("tabTypeIcon")));
        m_tab->setWarningCount(0);
        QCOMPARE(typeIcon(), rendered(typeDrawings[tabId], label("tabTypeIcon")));
    }

    void unknownTabIdKeepsTheTypeIcon()
    {
        m_tab->setTabId(2);
        m_tab->updateIcons();
        // No drawing belongs to 7, so the one chosen for tab 2 has to survive both updateIcons and
        // the redraw.
        m_tab->setTabId(7);
        m_tab->updateIcons();
        m_tab->setSelected(true);
        QCOMPARE(typeIcon(), rendered(typeDrawings[2], label("tabTypeIcon")));
    }

    void styleUpdateRedrawsBothIcons()
    {
        m_tab->setTabId(1);
        // With both labels emptied, matching images afterwards can come only from a redraw. The
        // colour mode is the one already set, so the redraw must not depend on the mode changing.
        label("tabTypeIcon")->clear();
        label("tabWarningIcon")->clear();
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        QCOMPARE(typeIcon(), rendered(typeDrawings[1], label("tabTypeIcon")));
        QCOMPARE(label("tabWarningIcon")->pixmap().toImage(), rendered(warningDrawing, label("tabWarningIcon")));
    }

    void typeIconHiddenWithoutTableIcon()
    {
        m_tab->setSelected(true);
        QVERIFY(label("tabTypeIcon")->isVisible());
        // Setting the property alone changes nothing on screen; the next setSelected applies it.
        m_tab->setProperty("showTableIcon", false);
        QVERIFY(label("tabTypeIcon")->isVisible());
        m_tab->setSelected(false);
        QVERIFY(!label("tabTypeIcon")->isVisible());
    }

    // The style sheet reads the selected property: the background changes at once.
    void selectionRestylesTheTab_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("expectedColour");
        QTest::newRow("selected") << true << QStringLiteral("MAIN_TAB_SELECTED_BG");
        QTest::newRow("unselected") << false << QStringLiteral("MAIN_TAB_BG");
    }

    void selectionRestylesTheTab()
    {
        QFETCH(bool, selected);
        QFETCH(QString, expectedColour);
        // With equal colours the background check below could not tell the two states apart.
        QVERIFY(configuredColour(QStringLiteral("MAIN_TAB_SELECTED_BG")) !=
                configuredColour(QStringLiteral("MAIN_TAB_BG")));
        // Going through the opposite state first makes the second call a real change, whatever
        // state a new tab starts in.
        m_tab->setSelected(!selected);
        m_tab->setSelected(selected);
        QCOMPARE(m_tab->isSelected(), selected);
        QCOMPARE(background(), configuredColour(expectedColour));
        QCOMPARE(m_tab->height(), 80);
        QCOMPARE(label("tabTextLabel")->font().pixelSize(), 15);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    // The configuration has to be in place before the tests run, as configuredColour reads its
    // colours from it.
    TestApplication::loadBuiltInConfiguration();
    TestMainTab test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_maintab.moc"
