/*
 * Checks how a DarkModeHandler turns the stored choice, the stored mode and the desktop's answer
 * into dark or light, and how the result reaches the settings, the darkModeStatus signal, the
 * images, the colours and the style sheet. Tests that build a handler store the starting values
 * first, because its constructor reads them, and give it a FakeThemeSource whose answer they can
 * change between calls. Settings and the registered image bundle are shared by the whole process:
 * init() clears the settings before each test, while tests that look at images register the bundle
 * they need. The last tests check how DesktopThemeSource itself reads the desktop's setting.
 */
#include <QtTest>

#include "DarkModeHandler.h"
#include "Style.h"
#include "TestApplication.h"
#include "platform/DesktopThemeSource.h"

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "IAppConfig.h"

#include <QFile>
#include <QSettings>

namespace {
// Stands in for the desktop: true means light, false dark, and an empty optional that the desktop
// gives no answer. Tests change "light" while the handler is alive to imitate a switch by the
// user.
class FakeThemeSource : public IThemeSource
{
public:
    std::optional<bool> appsUseLightTheme() const override
    {
        ++reads;
        return light;
    }
    std::optional<bool> light = true;
    // Counts how often the handler asks; mutable because the overridden method is const.
    mutable int reads = 0;
};

IAppConfig *settings()
{
    return ClientConfig::instance()->appConfig();
}

// Read as text, so that markers such as "stale" or "untouched" come back unchanged and show
// whether the handler has written over them.
QString storedLastMode()
{
    return settings()->value(QStringLiteral("app/dark_mode_last"), true).toString();
}

int storedOption()
{
    return settings()->value(QStringLiteral("app/dark_mode_option"), true).toInt();
}

// Must run before the handler is built. The choice is stored as a number, the mode as the text
// "true" or "false".
void storeStart(DarkModeHandler::DarkModePreference preference, bool lastDark)
{
    settings()->setValue(QStringLiteral("app/dark_mode_option"), int(preference), true);
    settings()->setValue(QStringLiteral("app/dark_mode_last"), lastDark ? "true" : "false", true);
}

// Gives the first argument of each recorded signal in the order sent, so one comparison checks the
// number, the order and the values.
QList<bool> signalled(const QSignalSpy &spy)
{
    QList<bool> values;
    for (const QList<QVariant> &arguments : spy)
        values.append(arguments.first().toBool());
    return values;
}
} // namespace

class TestDarkModeHandler : public QObject
{
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }

    void readsTheStoredChoiceAndMode()
    {
        // The choice and the mode contradict each other on purpose: isDark() then shows that the
        // constructor takes the stored mode as it is instead of working it out from the choice.
        storeStart(DarkModeHandler::LIGHT, true);
        QTest::ignoreMessage(QtInfoMsg, "DarkModeHandler ctor: preference = LIGHT, isDark = true");
        FakeThemeSource source;
        DarkModeHandler handler(&source);
        QCOMPARE(handler.preference(), DarkModeHandler::LIGHT);
        QVERIFY(handler.isDark());
        QVERIFY(!handler.isPolling());
        // The desktop is not asked before updatePreference() is called.
        QCOMPARE(source.reads, 0);
    }

    void followsTheDesktopWhenAskedTo_data()
    {
        QTest::addColumn<bool>("lastDark");
        QTest::addColumn<QList<bool>>("expected");
        // The fake desktop is light, so nothing changes here and only the signal of
        // updatePreference() itself is sent.
        QTest::newRow("stored light") << false << QList<bool>{false};
        // The detected change, then the decision of updatePreference itself.
        QTest::newRow("stored dark") << true << QList<bool>{false, false};
    }

    void followsTheDesktopWhenAskedTo()
    {
        QFETCH(bool, lastDark);
        QFETCH(QList<bool>, expected);
        storeStart(DarkModeHandler::SYSTEM, lastDark);
        FakeThemeSource source;
        DarkModeHandler handler(&source);
        QSignalSpy status(&handler, &DarkModeHandler::darkModeStatus);
        handler.updatePreference();
        QCOMPARE(signalled(status), expected);
        QVERIFY(!handler.isDark());
        QVERIFY(handler.isPolling());
        QCOMPARE(handler.pollInterval(), 30000);

        // A poll with no change stores the mode again and stays quiet.
        settings()->setValue(QStringLiteral("app/dark_mode_last"), "stale", true);
        // The "stale" marker is overwritten although the mode is the same, so a poll stores
        // without first checking for a change, while the signal count stays put.
        handler.detectModeWin();
        QCOMPARE(storedLastMode(), QStringLiteral("false"));
        QCOMPARE(status.size(), expected.size());
    }

    void announcesAChangeBetweenPolls()
    {
        storeStart(DarkModeHandler::SYSTEM, false);
        FakeThemeSource source;
        DarkModeHandler handler(&source);
        handler.updatePreference();
        // The spy is created after updatePreference(), so that the signal this call sends is not
        // counted.
        QSignalSpy status(&handler, &DarkModeHandler::darkModeStatus);
        source.light = false;
        QTest::ignoreMessage(QtInfoMsg, "DarkModeHandler::on_modeDetected: CHANGE - isDark = yes");
        handler.detectModeWin();
        QCOMPARE(signalled(status), QList<bool>{true});
        QCOMPARE(storedLastMode(), QStringLiteral("true"));
    }

    void pollsWhileFollowingTheDesktop()
    {
        storeStart(DarkModeHandler::SYSTEM, false);
        FakeThemeSource source;
        DarkModeHandler handler(&source);
        // Set before updatePreference() starts the polling; at the usual 30000 ms the wait below
        // would time out.
        handler.setPollInterval(5);
        handler.updatePreference();
        QSignalSpy status(&handler, &DarkModeHandler::darkModeStatus);
        source.light = false;
        // Later polls find the same dark desktop and send nothing, so the list stays at one entry
        // however many of them run.
        QTRY_COMPARE(signalled(status), QList<bool>{true});
        // One read comes from updatePreference() and at least one more from the timer, which
        // proves that the change was found by polling.
        QVERIFY(source.reads >= 2);

        handler.setPreference(DarkModeHandler::LIGHT);
        QVERIFY(!handler.isPolling());
    }

    void desktopWithoutAnAnswerCountsAsDark()
    {
        storeStart(DarkModeHandler::SYSTEM, false);
        FakeThemeSource source;
        // With light as the stored mode, the dark result can only come from the missing answer.
        source.light.reset();
        DarkModeHandler handler(&source);
        handler.updatePreference();
        QVERIFY(handler.isDark());
    }

    void choosingDarkStopsFollowingTheDesktop()
    {
        storeStart(DarkModeHandler::SYSTEM, false);
        FakeThemeSource source;
        DarkModeHandler handler(&source);
        handler.updatePreference();
        QSignalSpy status(&handler, &DarkModeHandler::darkModeStatus);
        QTest::ignoreMessage(QtInfoMsg,
                             "DarkModeHandler::setPreference: previously SYSTEM, now DARK - stopping the timer");
        handler.setPreference(DarkModeHandler::DARK);
        QVERIFY(!handler.isPolling());
        // DARK is stored as 1 and, further down, LIGHT as 2. These numbers end up in users'
        // settings, so changing the enum's values would change the meaning of choices already
        // stored.
        QCOMPARE(storedOption(), 1);
        QCOMPARE(storedLastMode(), QStringLiteral("true"));
        QCOMPARE(signalled(status), QList<bool>{true});

        handler.setPreference(DarkModeHandler::LIGHT);
        QCOMPARE(storedOption(), 2);
        QCOMPARE(storedLastMode(), QStringLiteral("false"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(signalled(status), (QList<bool>{true, false}));
    }

    // Once the settings are removed for good, the handler still follows the desktop and the user's choice, and
    // writes neither of them.
    void afterStopStoringNothingIsWritten()
    {
        storeStart(DarkModeHandler::SYSTEM, false);
        FakeThemeSource source;
        DarkModeHandler handler(&source);
        handler.updatePreference();
        QVERIFY(handler.isStoring());
        // Cleared after the handler's first writes, so any key found at the end must have been
        // written later.
        QSettings().clear();
        handler.stopStoring();
        QVERIFY(!handler.isStoring());
        QSignalSpy status(&handler, &DarkModeHandler::darkModeStatus);

        source.light = false;
        handler.detectModeWin();
        handler.setPreference(DarkModeHandler::LIGHT);
        // The first value comes from the desktop turning dark, the second from choosing LIGHT:
        // signals go on although nothing is stored.
        QCOMPARE(signalled(status), (QList<bool>{true, false}));
        QVERIFY(!handler.isDark());
        // On failure the message lists the keys that were written.
        QVERIFY2(QSettings().allKeys().isEmpty(), qPrintable(QSettings().allKeys().join(QLatin1Char(' '))));
    }

    void choosingTheSameAgainDoesNothing()
    {
        storeStart(DarkModeHandler::DARK, true);
        FakeThemeSource source;
        DarkModeHandler handler(&source);
        QSignalSpy status(&handler, &DarkModeHandler::darkModeStatus);
        // A marker no handler would write: if it survives, choosing the same preference again has
        // not stored the mode.
        settings()->setValue(QStringLiteral("app/dark_mode_last"), "untouched", true);
        handler.setPreference(DarkModeHandler::DARK);
        QCOMPARE(status.size(), 0);
        QCOMPARE(storedLastMode(), QStringLiteral("untouched"));
    }

    void unknownPreferenceChangesNothing()
    {
        storeStart(DarkModeHandler::LIGHT, false);
        FakeThemeSource source;
        DarkModeHandler handler(&source);
        QSignalSpy status(&handler, &DarkModeHandler::darkModeStatus);
        QTest::ignoreMessage(QtCriticalMsg, "DarkModeHandler::updatePreference: unknown preference 3");
        // 3 is outside the known choices. It is turned down before anything is stored or
        // signalled, so the 2 for LIGHT stays in the settings.
        handler.setPreference(DarkModeHandler::DarkModePreference(3));
        QCOMPARE(status.size(), 0);
        QCOMPARE(storedOption(), 2);
        QCOMPARE(storedLastMode(), QStringLiteral("false"));
    }

    void registersOneImageBundleAtATime()
    {
        const QString brand = ClientConfig::instance()->brand;
        // Both bundles hold this path with different contents, so comparing the bytes read shows
        // which one is registered.
        const QString icon = QStringLiteral(":/res/tabs/da5001.warning.svg");
        // An open file of a bundle keeps it registered, so each read is closed before the next switch.
        auto readIcon = [&icon] {
            // The file is closed when the lambda returns, and a failed open gives an empty array,
            // which the check on "dark" would catch.
            QFile file(icon);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        DarkModeHandler::registerResources(brand, true);
        const QByteArray dark = readIcon();
        DarkModeHandler::registerResources(brand, false);
        const QByteArray light = readIcon();
        QVERIFY(!dark.isEmpty());
        QVERIFY(light != dark);

        // The same arguments again: unregistered, then registered anew.
        const QString path = QCoreApplication::applicationDirPath() + "/" + brand + "_img_light.rcc";
        // The quotes around the path are part of the expected message.
        QTest::ignoreMessage(
            QtInfoMsg,
            qPrintable("DarkModeHandler::registerResources successfully unregistered resource: \"" + path + "\""));
        QTest::ignoreMessage(
            QtInfoMsg,
            qPrintable("DarkModeHandler::registerResources successfully registered resource: \"" + path + "\""));
        DarkModeHandler::registerResources(brand, false);
        QVERIFY(QFile::exists(icon));
    }

    void missingBundleLeavesNoPictures()
    {
        const QString brand = ClientConfig::instance()->brand;
        // Starts from a known bundle, so that the icon's absence below shows the light one was
        // removed before the new registration failed.
        DarkModeHandler::registerResources(brand, false);
        // A pattern is used because the directory in front of the file name depends on where the
        // test is run.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DarkModeHandler::registerResources failed to register "
                                                              "resource: \".*/nobrand_img_dark.rcc\"$"));
        DarkModeHandler::registerResources(QStringLiteral("nobrand"), true);
        QVERIFY(!QFile::exists(QStringLiteral(":/res/tabs/da5001.warning.svg")));
        // The remembered bundle is the light one, which is already gone.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed to unregister resource"));
        // A failed unregistering does not stop the new registration. This call also brings the
        // pictures back for the tests that follow.
        DarkModeHandler::registerResources(brand, false);
        QVERIFY(QFile::exists(QStringLiteral(":/res/tabs/da5001.warning.svg")));
    }

    void looksUpColoursOfTheStoredMode()
    {
        storeStart(DarkModeHandler::LIGHT, false);
        // The lookup is static and works from the stored mode, so no handler is needed yet.
        QCOMPARE(DarkModeHandler::color(QStringLiteral("HYPERLINK")), QStringLiteral("#285591"));
        QVERIFY(DarkModeHandler::color(QStringLiteral("NO_SUCH_COLOUR")).isNull());

        FakeThemeSource source;
        DarkModeHandler handler(&source);
        // Choosing DARK stores the mode, and that alone makes the same static lookup return the
        // dark colour.
        handler.setPreference(DarkModeHandler::DARK);
        QCOMPARE(DarkModeHandler::color(QStringLiteral("HYPERLINK")), QStringLiteral("#3A7CD3"));
    }

    void startsInTheStoredMode_data()
    {
        QTest::addColumn<bool>("feature");
        QTest::addColumn<QString>("lastMode");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true << "true" << true;
        QTest::newRow("light") << true << "false" << false;
        // With the feature off the stored "true" is ignored and the application starts light.
        QTest::newRow("feature off") << false << "true" << false;
    }

    void startsInTheStoredMode()
    {
        QFETCH(bool, feature);
        QFETCH(QString, lastMode);
        QFETCH(bool, dark);
        ConfigManager *tree = ClientConfig::instance()->config;
        tree->writeBool(QStringLiteral("feature/darkMode"), feature);
        settings()->setValue(QStringLiteral("app/dark_mode_last"), lastMode, true);
        // The cast is valid only while the test's main function creates a TestApplication.
        auto *application = static_cast<TestApplication *>(qApp);
        QSignalSpy styleUpdate(application, &TestApplication::styleUpdate);
        DarkModeHandler::initApplicationColorMode(application);
        // Switched on again before the first check, because a failing QCOMPARE leaves the function
        // at once and would keep the feature off for later tests.
        tree->writeBool(QStringLiteral("feature/darkMode"), true);

        QCOMPARE(styleUpdate.size(), 1);
        QCOMPARE(styleUpdate.first().first().toBool(), dark);
        // buildStyleSheet() is told whether the mode is light, hence the negation.
        QCOMPARE(application->styleSheet(), Style::buildStyleSheet(!dark));
        QByteArray registered;
        {
            // The block closes the icon as soon as it is read, since an open file would keep its
            // bundle registered.
            QFile icon(QStringLiteral(":/res/tabs/da5001.warning.svg"));
            QVERIFY(icon.open(QIODevice::ReadOnly));
            registered = icon.readAll();
        }
        // Compares with the picture in the source tree, which shows that the right bundle was
        // registered and not merely some bundle.
        QFile bundleIcon(QStringLiteral(KELVARA_SOURCE_DIR "/resources/images/%1/res/tabs/da5001.warning.svg")
                             .arg(dark ? "dark" : "light"));
        QVERIFY(bundleIcon.open(QIODevice::ReadOnly));
        QCOMPARE(registered, bundleIcon.readAll());
    }

    void desktopColourSchemeValues_data()
    {
        // The optional answer is flattened to a number: -1 for no answer, 0 for dark and 1 for
        // light.
        QTest::addColumn<unsigned>("scheme");
        QTest::addColumn<int>("light");
        QTest::newRow("no preference") << 0u << -1;
        QTest::newRow("prefers dark") << 1u << 0;
        QTest::newRow("prefers light") << 2u << 1;
        // A value outside 0 to 2 counts as no answer instead of being taken for light or dark.
        QTest::newRow("unknown") << 7u << -1;
    }

    void desktopColourSchemeValues()
    {
        QFETCH(unsigned, scheme);
        QFETCH(int, light);
        const std::optional<bool> answer = DesktopThemeSource::fromColorScheme(scheme);
        QCOMPARE(answer.has_value() ? int(*answer) : -1, light);
    }

    void desktopAlwaysAnswersWithAGuiApplication()
    {
        // Without a settings portal the palette decides, so a running application always gets an answer.
        QVERIFY(DesktopThemeSource().appsUseLightTheme().has_value());
    }
};

KELVARA_UI_TEST_MAIN(TestDarkModeHandler)
#include "tst_darkmodehandler.moc"
