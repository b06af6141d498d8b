/*
 * Checks how the application's style sheet is assembled, switched between light and dark, and
 * picked up by live widgets. Some tests compare the text that Style builds from the configured
 * sheets and colours; others go through the running TestApplication and read palettes back from
 * real widgets. All of them share one configuration tree and one application object, so a test
 * that edits the tree puts the old value back before its first check. The mode flag has two
 * senses: Style::buildStyleSheet takes true for light, while changeColorMode takes true for dark.
 */
#include <QtTest>

#include "DarkModeHandler.h"
#include "IDravoApplication.h"
#include "PushButton.h"
#include "Style.h"
#include "StyleUtil.h"
#include "TestApplication.h"

#include "ClientConfig.h"
#include "ConfigManager.h"

#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QJsonArray>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QToolButton>

namespace {
// The live configuration tree of the client, not a copy: whatever a test writes here is seen by
// the next Style::buildStyleSheet call and by later tests.
ConfigManager *tree()
{
    return ClientConfig::instance()->config;
}

// Counts how often widgets are polished, to see when selectors are evaluated anew.
class CountingStyle : public QProxyStyle
{
public:
    using QProxyStyle::polish;
    // Overriding one polish() overload hides the ones for palettes and applications, which is why
    // the using declaration above brings them back. The base call has to stay, or the widget would
    // be counted but never styled.
    void polish(QWidget *widget) override
    {
        ++polished;
        QProxyStyle::polish(widget);
    }
    int polished = 0;
};

// Receiver for the string-based connection below. The slot is looked up by its signature in the
// meta-object, so it needs both Q_OBJECT and the slots section.
class StyleFollower : public QObject
{
    Q_OBJECT
public slots:
    void on_styleUpdate() { ++updates; }

public:
    int updates = 0;
};

// Replaces colours by one fixed token so that two sheets can be compared for everything else.
// "transparent" counts as a colour, since one mode may use it where the other has a hex value.
// Only six digits are matched: "#11223344" would become "<colour>44", and the rest would still be
// compared.
QString withoutColourValues(QString sheet)
{
    static const QRegularExpression value(QStringLiteral("#[0-9A-Fa-f]{6}|transparent"));
    return sheet.replace(value, QStringLiteral("<colour>"));
}
} // namespace

class TestStyle : public QObject
{
    Q_OBJECT

private slots:
    void everyConfiguredSheetExists()
    {
        QStringList names = Style::baseSheetNames();
        // The built-in base sheets and the configured ones are checked as one list, as both are
        // looked up under the same resource folder.
        for (const QJsonValue &name : tree()->readArray(QStringLiteral("styles")))
            names.append(name.toString());
        // The fixed total catches a sheet that was dropped from either list, which the loop alone
        // would not notice. Adding a sheet means raising this number.
        QCOMPARE(names.size(), 13);
        for (const QString &name : std::as_const(names))
            QVERIFY2(QFile::exists(QStringLiteral(":/res/style/%1.qss").arg(name)), qPrintable(name));
    }

    void expandsEveryPlaceholder_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }

    void expandsEveryPlaceholder()
    {
        QFETCH(bool, light);
        const QString sheet = Style::buildStyleSheet(light);
        QVERIFY(!sheet.isEmpty());
        // On failure the message shows 40 characters from the first unexpanded placeholder, enough
        // to read its name.
        QVERIFY2(!sheet.contains(QLatin1String("${")), qPrintable(sheet.mid(sheet.indexOf("${"), 40)));
    }

    void lightAndDarkDifferOnlyInColours()
    {
        const QString light = Style::buildStyleSheet(true);
        const QString dark = Style::buildStyleSheet(false);
        QVERIFY(light != dark);
        QCOMPARE(withoutColourValues(light), withoutColourValues(dark));
        // Building light again after dark must give the same text, so no colours of the previous
        // build may linger.
        QCOMPARE(Style::buildStyleSheet(true), light);
    }

    // The expected text includes line feeds and indentation, so this test also fails when the rule
    // is merely reformatted in the sheet.
    void brandSheetColoursTheTabList()
    {
        QVERIFY(Style::buildStyleSheet(true).contains(
            QStringLiteral("MainView QFrame#tabList {\n    background: #F4F8FE;\n}")));
        QVERIFY(Style::buildStyleSheet(false).contains(
            QStringLiteral("MainView QFrame#tabList {\n    background: #1B212C;\n}")));
    }

    void missingSheetIsLeftOut()
    {
        const QString complete = Style::buildStyleSheet(true);
        // Two copies are taken: one gets the extra name, the other keeps the original list for
        // putting back.
        QJsonArray styles = tree()->readArray(QStringLiteral("styles"));
        QJsonArray extended = styles;
        extended.append(QStringLiteral("halvorn/missing"));
        tree()->writeValue(QStringLiteral("styles"), extended.toVariantList());
        // Qt Test fails the test if an announced message does not appear, so this also proves that
        // the missing sheet is reported and not silently skipped.
        QTest::ignoreMessage(QtWarningMsg, "Style::install: cannot open style sheet: halvorn/missing");
        const QString sheet = Style::buildStyleSheet(true);
        // Put back before the comparison, because a failing QCOMPARE returns from the function at
        // once and would leave the bad entry for the tests that follow.
        tree()->writeValue(QStringLiteral("styles"), styles.toVariantList());
        // A line feed joins the sheets, so the empty "paddings" sheet leaves a trailing one behind.
        QCOMPARE(sheet, complete);
    }

    void unknownColourNameStaysInTheSheet()
    {
        const QString key = QStringLiteral("colors/light/MAIN_BG");
        const QVariant value = tree()->readValue(key);
        // With the colour gone from the light set, the placeholder has nothing to expand to. The
        // build has to warn and leave it as written, while other names such as MAIN_TEXT are still
        // replaced.
        tree()->deleteValue(key);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unable to find expansion for 'MAIN_BG'"));
        const QString sheet = Style::buildStyleSheet(true);
        // Restored ahead of the checks for the same reason as in missingSheetIsLeftOut.
        tree()->writeValue(key, value);
        QVERIFY(sheet.contains(QLatin1String("${MAIN_BG}")));
        QVERIFY(!sheet.contains(QLatin1String("${MAIN_TEXT}")));
    }

    void switchingTheModeRestylesTheRunningApplication()
    {
        auto *application = static_cast<TestApplication *>(qApp);
        PushButton button(QStringLiteral("Sync"), nullptr, PushButton::ButtonType::Primary);
        PushButton other(QStringLiteral("Other"));
        button.show();
        other.show();

        // The stored mode is light before the handler is created, so the first switch below asks
        // for the mode already stored. It still has to restyle the application.
        settingsStoreLastMode(false);
        DarkModeHandler handler;
        connect(&handler, &DarkModeHandler::darkModeStatus, application, &TestApplication::changeColorMode);
        // The spy is attached before the first preference is set; otherwise only one of the two
        // updates would be counted.
        QSignalSpy styleUpdate(application, &TestApplication::styleUpdate);
        // The path under test is setPreference, then darkModeStatus, then changeColorMode, which
        // sets the sheet and emits styleUpdate. The connection is direct within one thread, so the
        // results can be read on the next line.
        handler.setPreference(DarkModeHandler::LIGHT);
        QCOMPARE(application->styleSheet(), Style::buildStyleSheet(true));
        // The primary button has its own text colour, the reverse of an ordinary one: white
        // against dark brown in light mode, and swapped in dark mode. Checking both shows that the
        // button type selects the rule.
        QCOMPARE(button.palette().color(QPalette::ButtonText), QColor("#FFFFFF"));
        QCOMPARE(other.palette().color(QPalette::ButtonText), QColor("#190E04"));
        QCOMPARE(QApplication::palette().color(QPalette::Link), QColor("#285591"));

        handler.setPreference(DarkModeHandler::DARK);
        QCOMPARE(application->styleSheet(), Style::buildStyleSheet(false));
        QCOMPARE(button.palette().color(QPalette::ButtonText), QColor("#190E04"));
        QCOMPARE(other.palette().color(QPalette::ButtonText), QColor("#FFFFFF"));
        QCOMPARE(QApplication::palette().color(QPalette::Link), QColor("#3A7CD3"));
        QCOMPARE(styleUpdate.size(), 2);
        // The signal carries the dark flag, so the last emission, after the switch to DARK, holds
        // true.
        QCOMPARE(styleUpdate.last().first().toBool(), true);
    }

    void applicationObjectIsReachedThroughTheQtInstance()
    {
        QCOMPARE(IDravoApplication::instance(), static_cast<IDravoApplication *>(static_cast<TestApplication *>(qApp)));
        QCOMPARE(IDravoApplication::instance()->getConfig(), ClientConfig::instance());

        StyleFollower follower;
        QVERIFY(IDravoApplication::connectStyleUpdate(&follower, "on_styleUpdate()"));
        QObject plain;
        // A plain QObject has no such slot, so the connection must be refused and reported through
        // the return value.
        QVERIFY(!IDravoApplication::connectStyleUpdate(&plain, "on_styleUpdate()"));
        // Two mode changes give two slot calls. The order leaves the application in light mode.
        IDravoApplication::instance()->changeColorMode(true);
        IDravoApplication::instance()->changeColorMode(false);
        QCOMPARE(follower.updates, 2);
    }

    void classNamesAreAddedOnceAndRepolished()
    {
        CountingStyle style;
        QWidget widget;
        widget.setStyle(&style);
        // Setting a style polishes the widget by itself, so the count starts again from zero here.
        style.polished = 0;
        StyleUtil::addClass(&widget, QStringLiteral("error"));
        // The second call finds "error" already in the list: the list keeps one entry and no
        // repolish happens, so the count stays at 1.
        StyleUtil::addClass(&widget, QStringLiteral("error"));
        QCOMPARE(widget.property("class").toStringList(), QStringList{"error"});
        QCOMPARE(style.polished, 1);

        StyleUtil::addClass(&widget, QStringLiteral("syncing"));
        // Removing a name that is not in the list costs nothing. Of these two calls only the
        // addition of "syncing" polishes, taking the count from 1 to 2.
        StyleUtil::removeClass(&widget, QStringLiteral("unknown"));
        QCOMPARE(style.polished, 2);
        StyleUtil::removeClass(&widget, QStringLiteral("error"));
        QCOMPARE(widget.property("class").toStringList(), QStringList{"syncing"});
        QCOMPARE(style.polished, 3);
        // The widget does not own its style, so it is detached from the local one before both go
        // out of scope.
        widget.setStyle(nullptr);
    }

    // Qt does not evaluate property selectors again when a property changes, so the colour can
    // only follow if addClass and removeClass repolish. The ~= operator matches one word in the
    // list.
    void classSelectorsFollowTheClassList()
    {
        QWidget parent;
        parent.setStyleSheet(QStringLiteral("QLineEdit[class~=\"error\"] { color: #B55A4A; }"));
        QLineEdit edit(&parent);
        parent.show();
        const QColor plain = edit.palette().color(QPalette::Text);
        StyleUtil::addClass(&edit, QStringLiteral("error"));
        QCOMPARE(edit.palette().color(QPalette::Text), QColor("#B55A4A"));
        StyleUtil::removeClass(&edit, QStringLiteral("error"));
        QCOMPARE(edit.palette().color(QPalette::Text), plain);
    }

    void placeholderColourFollowsTheGivenMode_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("colour");
        QTest::newRow("light") << false << "#606673";
        QTest::newRow("dark") << true << "#9EA1AA";
    }

    void placeholderColourFollowsTheGivenMode()
    {
        QFETCH(bool, dark);
        QFETCH(QString, colour);
        // The stored mode is the other one: the caller's flag decides.
        settingsStoreLastMode(!dark);
        // With the application's style sheet of that mode in force, as views see it.
        static_cast<TestApplication *>(qApp)->changeColorMode(dark);
        QLineEdit edit;
        // Showing the field polishes it, which brings the style sheet's text colour into the
        // palette before it is read as the reference value.
        edit.show();
        const QColor text = edit.palette().color(QPalette::Text);
        StyleUtil::setPlaceholderColor(&edit, edit.style(), dark);
        // A palette keeps separate colours per group, so a field without focus or a disabled one
        // would show the wrong placeholder if only the active group were set.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(edit.palette().color(group, QPalette::PlaceholderText), QColor(colour));
        QCOMPARE(edit.palette().color(QPalette::Text), text);
        // Confirms that the sheet of the requested mode was really in force, as otherwise the
        // placeholder check would say little.
        QCOMPARE(text, QColor(dark ? "#FFFFFF" : "#190E04"));
    }

    // Qt's folder chooser under the program's style sheet: each tool button has its icon from the installed
    // icon theme and the room to draw it (the general button padding left them empty).
    void theFolderChoosersButtonsShowTheirIcons_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theFolderChoosersButtonsShowTheirIcons()
    {
        QFETCH(bool, dark);
        static_cast<TestApplication *>(qApp)->changeColorMode(dark);
        // A precondition: without an icon theme that has "go-up", the button checks below would
        // fail for a reason unrelated to the style sheet.
        QVERIFY2(QIcon::hasThemeIcon(QStringLiteral("go-up")), qPrintable(QIcon::themeName()));
        QFileDialog chooser(nullptr, QStringLiteral("Choose"));
        chooser.setFileMode(QFileDialog::Directory);
        chooser.show();
        // Button sizes are only meaningful once the layout has run, so the test waits for the
        // window to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // These are object names that Qt gives to the buttons inside its own dialog.
        const QStringList names{QStringLiteral("backButton"),     QStringLiteral("forwardButton"),
                                QStringLiteral("toParentButton"), QStringLiteral("newFolderButton"),
                                QStringLiteral("listModeButton"), QStringLiteral("detailModeButton")};
        for (const QString &name : names) {
            auto *button = chooser.findChild<QToolButton *>(name);
            QVERIFY2(button, qPrintable(name));
            QVERIFY2(!button->icon().isNull(), qPrintable(name));
            QVERIFY2(button->width() >= button->sizeHint().width() && button->height() >= button->sizeHint().height(),
                     qPrintable(QStringLiteral("%1: %2x%3 for a hint of %4x%5")
                                    .arg(name)
                                    .arg(button->width())
                                    .arg(button->height())
                                    .arg(button->sizeHint().width())
                                    .arg(button->sizeHint().height())));
        }
    }

private:
    // Stores the mode as the text "true" or "false", not as a boolean. It is a plain private
    // function, as Qt Test would run a private slot as a test of its own.
    static void settingsStoreLastMode(bool dark)
    {
        ClientConfig::instance()->appConfig()->setValue(QStringLiteral("app/dark_mode_last"),
                                                        dark ? QStringLiteral("true") : QStringLiteral("false"), true);
    }
};

KELVARA_UI_TEST_MAIN(TestStyle)
#include "tst_style.moc"
