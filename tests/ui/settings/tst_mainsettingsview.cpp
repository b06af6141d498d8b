#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../mainwindow/GlobalActionsTestSupport.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "DravoSession.h"
#include "GlobalActions.h"
#include "ILockPolicy.h"
#include "LogCapture.h"
#include "LoginController.h"
#include "MainSettingsView.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "PasswordController.h"
#include "SyncSetting.h"
#include "TestApplication.h"

using namespace GlobalActionsTestSupport;

namespace {
// Page and tests share this one settings object, so a value written here is what the page finds on
// its next load.
IAppConfig *settings()
{
    return ClientConfig::instance()->appConfig();
}

// Clicks 8 pixels from the left edge at half height, for example (8, 12) on a button 24 high. A
// check box stretched by its layout reacts only on its indicator and label, so a click in the
// middle of the widget could miss both.
void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}
// A private space whose lock the test switches.
class SwitchedLockPolicy : public ILockPolicy
{
public:
    // No single safe is ever locked under this policy; only the private space changes state.
    bool isSafeLocked(const SyncSetting &) const override { return false; }
    bool isPrivateSpaceLocked() const override { return locked; }
    // Starts locked, so a page built over this policy meets the lock already in its constructor.
    bool locked = true;
};
} // namespace

// The settings page in the real main window over the real controllers, the fake service over HTTPS, a real
// database and the private keyring: what each control loads and stores, and what it hands on.
class TestMainSettingsView : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;

    // Looks the page up on every call instead of keeping a pointer, because quitNowQuits()
    // replaces the window and the page with it. Gives null without a main view, so tests go
    // through ensureMainPage() before using it.
    MainSettingsView *page() const
    {
        return m_fixture->mainView() ? qobject_cast<MainSettingsView *>(m_fixture->mainView()->getMainSettingsView())
                                     : nullptr;
    }
    // Finds a descendant of the page by object name and widget type together; a right name with
    // the wrong type also gives null. The warning puts the missing name in the test log.
    template <typename T> T *control(const char *name) const
    {
        T *widget = page()->findChild<T *>(QLatin1String(name));
        if (!widget)
            qWarning("no control %s", name);
        return widget;
    }
    // With appWide left true this reads the application-wide value; false reads the value of the
    // current user, as the clipboard timeout needs.
    QVariant stored(const QString &key, bool appWide = true) const { return settings()->value(key, appWide); }
    // Does nothing when the user is logged in and the window is on page 1. A user logged in on
    // another page is logged out first, and a failed log-out ends the attempt; then a new login
    // leads to the main page. This frees a test from depending on where the previous one left the
    // window.
    bool ensureMainPage()
    {
        if (m_fixture->login()->isLoggedIn() && m_fixture->currentPage() == 1)
            return true;
        if (m_fixture->login()->isLoggedIn() && !m_fixture->logOut())
            return false;
        return m_fixture->logInToMainPage();
    }
    // Shows the page afresh, as selecting its tab does.
    void reshowPage()
    {
        // The page may be visible already, and show() on a visible widget sends no show event.
        // Hiding it first makes the later show a real one, on which the stored values are loaded
        // again.
        page()->hide();
        m_fixture->mainView()->selectTab(MainView::MAIN_TAB_SETTINGS);
        page()->show();
        QTRY_VERIFY(page()->isVisible());
    }
    QString autostartFile() const
    {
        // On Linux the generic configuration location follows XDG_CONFIG_HOME, which main() points
        // to a temporary folder. The file name comes from the application name, so the path is
        // only right once the application object is set up.
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
               QCoreApplication::applicationName() + QStringLiteral(".desktop");
    }

private slots:
    void initTestCase()
    {
        // The fixture is checked for readiness before its window is touched, and its own error
        // text becomes the failure message.
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        m_fixture->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
        QVERIFY(ensureMainPage());
        m_fixture->mainView()->selectTab(MainView::MAIN_TAB_SETTINGS);
        QVERIFY(page());
        QTRY_VERIFY(page()->isVisible());
    }

    // Tears down the window and controllers while the application object in main() still exists,
    // as widgets require.
    void cleanupTestCase() { m_fixture.reset(); }

    void cleanup()
    {
        // Qt Test runs cleanup() after every test function and data row, failed ones included.
        // Resetting the drives here keeps a test that stopped halfway from leaving open files or
        // unsettled drives to the next.
        m_fixture->drives().appsWithOpenFiles.clear();
        m_fixture->drives().stable = true;
    }

    void pageReplacesThePlaceholderWithItsSections()
    {
        QVERIFY(ensureMainPage());
        QCOMPARE(page()->objectName(), QStringLiteral("MainSettingsView"));
        // Headings, sections and slider titles carry the style sheet's names.
        QCOMPARE(page()->findChildren<QLabel *>(QStringLiteral("sectionTitle")).size(), 5);
        // QLabel is itself a QFrame, so it is the object name and not the type that tells sections
        // from headings here.
        QCOMPARE(page()->findChildren<QFrame *>(QStringLiteral("section")).size(), 5);
        QCOMPARE(page()->findChildren<QLabel *>(QStringLiteral("elementTitle")).size(), 3);
        QCOMPARE(control<QComboBox>("langComboBox")->count(), 2);
        // Outside the bank edition the General section keeps its rule.
        QVERIFY(!control<QFrame>("line")->isHidden());
        // The key-credential layer is off here: the biometric row is hidden.
        QVERIFY(!control<QFrame>("frame_9")->isVisible());
    }

    void checkBoxesWriteTheirKeys_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::newRow("check updates") << "checkUpdateCheckbox"
                                       << "app/check_updates";
        QTest::newRow("start minimised") << "startMinimizedCheckbox"
                                         << "app/start_minimized";
        QTest::newRow("auto unlock") << "autoUnlockCheckbox"
                                     << "app/auto_unlock_pwd_safe";
        QTest::newRow("show password manager") << "showPwdSafeCheckbox"
                                               << "app/show_pwd_safe";
    }

    void checkBoxesWriteTheirKeys()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        QVERIFY(ensureMainPage());
        auto *checkBox = control<QCheckBox>(qPrintable(box));
        QVERIFY(checkBox->isEnabled());
        QCOMPARE(checkBox->isChecked(), stored(key).toBool());
        // Remembering the first state lets the test run from either one: two clicks lead away and
        // back, and the store is compared after both.
        const bool before = checkBox->isChecked();
        click(checkBox);
        QCOMPARE(checkBox->isChecked(), !before);
        QCOMPARE(stored(key).toBool(), !before);
        click(checkBox);
        QCOMPARE(stored(key).toBool(), before);
        // Waits for the box instead of checking at once, so one that is enabled again only from
        // the event loop still passes.
        QTRY_VERIFY(checkBox->isEnabled());
        // A reload shows what is stored.
        settings()->setValue(key, !before, true);
        page()->initFromQSettings();
        // The password manager box is left out of this comparison;
        // lockedPrivateSpaceDisablesShowPasswordManager() covers how it loads its stored value.
        if (box != QLatin1String("showPwdSafeCheckbox"))
            QCOMPARE(checkBox->isChecked(), !before);
        settings()->setValue(key, before, true);
        page()->initFromQSettings();
    }

    void showPasswordManagerHidesTheTabAndFollowsTheMenu()
    {
        QVERIFY(ensureMainPage());
        auto *box = control<QCheckBox>("showPwdSafeCheckbox");
        // Brings the box to checked whatever the store held before, so that the next click is
        // certain to be the one that switches it off.
        if (!box->isChecked())
            click(box);
        QVERIFY(box->isChecked());
        click(box);
        QCOMPARE(stored(QStringLiteral("app/show_pwd_safe")).toBool(), false);
        auto *passwordsTab = m_fixture->mainView()->findChild<QWidget *>(QStringLiteral("passwordsTab"));
        if (passwordsTab)
            QVERIFY(!passwordsTab->isVisible());
        click(box);
        QCOMPARE(stored(QStringLiteral("app/show_pwd_safe")).toBool(), true);
    }

    // One slider step is five minutes: 13 gives 65 minutes, shown as "1 hour 5 minutes". The rows
    // cover minutes alone, a whole single hour, hours with minutes, and several hours.
    void syncIntervalSlider_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes");
        QTest::newRow("1") << 1 << "5 minutes" << 5;
        QTest::newRow("12") << 12 << "1 hour" << 60;
        QTest::newRow("13") << 13 << "1 hour 5 minutes" << 65;
        QTest::newRow("96") << 96 << "8 hours" << 480;
    }

    void syncIntervalSlider()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(int, minutes);
        QVERIFY(ensureMainPage());
        auto *slider = control<QSlider>("syncIntervalSlider");
        // QSlider reports a change only when its value differs from the current one. Going through
        // another value first (2 for the row with 1, otherwise 1) makes the next line a real
        // change even if the slider already stood there.
        slider->setValue(value == 1 ? 2 : 1);
        slider->setValue(value);
        QCOMPARE(control<QLabel>("syncIntervalValue")->text(), text);
        QCOMPARE(stored(QStringLiteral("app/sync_interval_minutes")).toInt(), minutes);
        // The scheduler counts in milliseconds, so step 12 must arrive as 60 * 60 * 1000 =
        // 3,600,000.
        QCOMPARE(m_fixture->scheduler()->syncTimerInterval(), minutes * 60 * 1000);
    }

    // A stored number between two steps drops to the lower one: 17 minutes becomes step 3 and is
    // written back as 15. Zero and text that is no number also end at step 3, while 120 fits step
    // 24 exactly and stays as it is.
    void storedIntervalIsShownAsTheSliderShowsIt_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("sliderValue");
        QTest::addColumn<int>("storedBack");
        QTest::newRow("17 minutes") << QVariant(17) << 3 << 15;
        QTest::newRow("0") << QVariant(0) << 3 << 15;
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << 3 << 15;
        QTest::newRow("2 hours") << QVariant(120) << 24 << 120;
    }

    void storedIntervalIsShownAsTheSliderShowsIt()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, sliderValue);
        QFETCH(int, storedBack);
        QVERIFY(ensureMainPage());
        settings()->setValue(QStringLiteral("app/sync_interval_minutes"), stored, true);
        reshowPage();
        QCOMPARE(control<QSlider>("syncIntervalSlider")->value(), sliderValue);
        // The fetched column is also called stored and hides the member function, hence the
        // explicit this.
        QCOMPARE(this->stored(QStringLiteral("app/sync_interval_minutes")).toInt(), storedBack);
        // Showing the page restarts the timer with what it shows, never with a second.
        QCOMPARE(m_fixture->scheduler()->syncTimerInterval(), storedBack * 60 * 1000);
        QVERIFY(m_fixture->scheduler()->isSyncTimerActive());
    }

    // Here one step is one minute, stored in seconds, so 60 gives 3600. The last step, 61, is no
    // duration but the choice never to lock, stored as -1.
    void lockSlider_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("1") << 1 << "1 minute" << qint64(60);
        QTest::newRow("60") << 60 << "60 minutes" << qint64(3600);
        QTest::newRow("61") << 61 << "Never lock automatically" << qint64(-1);
    }

    void lockSlider()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QVERIFY(ensureMainPage());
        auto *slider = control<QSlider>("lockSlider");
        slider->setValue(value == 1 ? 2 : 1);
        slider->setValue(value);
        QCOMPARE(control<QLabel>("lockValueLabel")->text(), text);
        QCOMPARE(stored(QStringLiteral("password/lockSeconds")).toLongLong(), seconds);
    }

    // A stored value outside the slider's range (a damaged settings file) is the default minute, never
    // "never": the page shows and stores it as such.
    void storedLockTimeOutIsShownAsTheSliderShowsIt_data()
    {
        QTest::addColumn<qint64>("storedSeconds");
        QTest::addColumn<int>("sliderValue");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("storedBack");
        QTest::newRow("never") << qint64(-1) << 61 << "Never lock automatically" << qint64(-1);
        QTest::newRow("5 minutes") << qint64(300) << 5 << "5 minutes" << qint64(300);
        QTest::newRow("60 minutes") << qint64(3600) << 60 << "60 minutes" << qint64(3600);
        QTest::newRow("90 minutes") << qint64(90 * 60) << 1 << "1 minute" << qint64(60);
        // The telling case: 61 minutes is 3660 seconds, and plain division by 60 would give 61,
        // the slider position for never locking. It has to fall back to one minute instead, or a
        // damaged value would switch the lock off.
        QTest::newRow("61 minutes") << qint64(61 * 60) << 1 << "1 minute" << qint64(60);
        QTest::newRow("below never") << qint64(-5) << 1 << "1 minute" << qint64(60);
    }

    void storedLockTimeOutIsShownAsTheSliderShowsIt()
    {
        QFETCH(qint64, storedSeconds);
        QFETCH(int, sliderValue);
        QFETCH(QString, text);
        QFETCH(qint64, storedBack);
        QVERIFY(ensureMainPage());
        settings()->setValue(QStringLiteral("password/lockSeconds"), storedSeconds, true);
        reshowPage();
        QCOMPARE(control<QSlider>("lockSlider")->value(), sliderValue);
        QCOMPARE(stored(QStringLiteral("password/lockSeconds")).toLongLong(), storedBack);
        QCOMPARE(control<QLabel>("lockValueLabel")->text(), text);
        // The password controller has to agree with the page: only a written-back -1 means no
        // automatic lock, so the rows with 5400 or -5 seconds must leave locking on.
        QCOMPARE(m_fixture->passwords()->isNeverLock(), storedBack < 0);
    }

    void clipboardSliderStoresPerUser()
    {
        QVERIFY(ensureMainPage());
        auto *slider = control<QSlider>("clipboardSlider");
        // Moving to 20 first makes the step to 10 a change even when the slider already stands at
        // 10, its least value.
        slider->setValue(20);
        slider->setValue(10);
        QCOMPARE(control<QLabel>("clipboardValueLabel")->text(), QStringLiteral("10 seconds"));
        QCOMPARE(stored(QStringLiteral("password/timeoutSeconds"), false).toInt(), 10);
        QCOMPARE(m_fixture->passwords()->getClipboardTimeoutInSeconds(), 10);
        // A stored value below the slider's range shows, and is stored, as the slider's least.
        settings()->setValue(QStringLiteral("password/timeoutSeconds"), 3, false);
        reshowPage();
        QCOMPARE(slider->value(), 10);
        QCOMPARE(control<QLabel>("clipboardValueLabel")->text(), QStringLiteral("10 seconds"));
        QCOMPARE(stored(QStringLiteral("password/timeoutSeconds"), false).toInt(), 10);
    }

    void startAtLoginWritesAndRemovesTheAutostartEntry()
    {
        QVERIFY(ensureMainPage());
        // Stops the test before it writes or deletes anything unless the configuration folder lies
        // under the temporary path, which protects the real autostart entry of whoever runs it.
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(QDir::tempPath()));
        auto *box = control<QCheckBox>("startOnSystemStartupCheckBox");
        QVERIFY(!box->isChecked());
        QVERIFY(!QFile::exists(autostartFile()));
        click(box);
        QVERIFY(box->isChecked());
        QVERIFY2(QFile::exists(autostartFile()), qPrintable(autostartFile()));
        QProcess validate;
        // Needs the desktop-file-validate tool on the machine. If it cannot be started,
        // waitForFinished() returns false and the test fails; otherwise exit code 0 means the
        // entry is well formed.
        validate.start(QStringLiteral("desktop-file-validate"), {autostartFile()});
        QVERIFY(validate.waitForFinished(30000));
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
        QCOMPARE(stored(QStringLiteral("app/auto_start")).toBool(), true);
        click(box);
        QVERIFY(!box->isChecked());
        QVERIFY(!QFile::exists(autostartFile()));
        QCOMPARE(stored(QStringLiteral("app/auto_start")).toBool(), false);
    }

    void startAtLoginThatCannotBeWrittenLeavesTheBoxUnchecked()
    {
        QVERIFY(ensureMainPage());
        const QString folder = QFileInfo(autostartFile()).absolutePath();
        // Makes writing fail by putting a plain file where the autostart folder belongs. The
        // folder has to go first, since a file cannot be opened for writing at the path of a
        // directory.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto *box = control<QCheckBox>("startOnSystemStartupCheckBox");
        click(box);
        QVERIFY(!box->isChecked());
        // Showing the page again asks the desktop, and still finds nothing.
        reshowPage();
        QVERIFY(!box->isChecked());
        // Takes the blocking file away so that the folder can be created again later.
        QVERIFY(QFile::remove(folder));
    }

    // A stored choice beats the system list and is matched without regard to case, so "DE" gives
    // "de". A stored language that is not offered gives English even on a German system: "fr" with
    // "de-DE" is "en".
    void languageFollowsTheStoredChoiceElseTheSystem_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("code");
        QTest::newRow("stored DE") << "DE" << QStringList{"en-US"} << "de";
        QTest::newRow("stored fr") << "fr" << QStringList{"de-DE"} << "en";
        QTest::newRow("system de-CH") << "" << QStringList{"de-CH", "en"} << "de";
        // Only the first system language counts: "fr-FR" is not offered, and the "de" after it is
        // not tried, so the result is English. In the row above, the region in "de-CH" is ignored.
        QTest::newRow("system fr-FR") << "" << QStringList{"fr-FR", "de"} << "en";
        QTest::newRow("no system language") << "" << QStringList{} << "en";
    }

    void languageFollowsTheStoredChoiceElseTheSystem()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, system);
        QFETCH(QString, code);
        QCOMPARE(MainSettingsView::selectedLanguageCode(stored, system), code);
    }

    void storedLanguageSelectsItsEntry_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entry");
        QTest::newRow("DE") << "DE"
                            << "German";
        QTest::newRow("fr") << "fr"
                            << "English";
    }

    void storedLanguageSelectsItsEntry()
    {
        QFETCH(QString, stored);
        QFETCH(QString, entry);
        ConfigManager *config = ClientConfig::instance()->config;
        config->writeString(QStringLiteral("ui/language"), stored);
        // Builds a separate page after the configuration is written, so the entry must come from
        // what the constructor reads. It gets no dark mode handler.
        MainSettingsView fresh(m_fixture->scheduler(), m_fixture->passwords(), m_fixture->login(), &m_fixture->drives(),
                               nullptr, m_fixture->biometric(), nullptr);
        QCOMPARE(fresh.findChild<QComboBox *>(QStringLiteral("langComboBox"))->currentText(), entry);
        // The configuration outlives the row, so the language is put back for the tests that
        // follow.
        config->writeString(QStringLiteral("ui/language"), QStringLiteral("en"));
    }

    void choosingALanguageStoresItAndOffersARestart()
    {
        QVERIFY(ensureMainPage());
        auto *combo = control<QComboBox>("langComboBox");
        combo->setFocus();
        const QString start = combo->currentText();
        // A key press counts as a choice by the user and emits the combo box's activation signals,
        // which setting the index from code would not. German is the lower of the two entries, so
        // Up from German and Down from English always change the selection.
        QTest::keyClick(combo, start == QLatin1String("German") ? Qt::Key_Up : Qt::Key_Down);
        const QString code = combo->currentText() == QLatin1String("German") ? "de" : "en";
        QCOMPARE(ClientConfig::instance()->config->readString(QStringLiteral("ui/language")), code);
        // The offer does not block: the key press returns while the box is open, so the test can
        // find it as a named child of the page and press its buttons.
        MessageBoxDialog *box = page()->findChild<MessageBoxDialog *>(QStringLiteral("languageRestartBox"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(box->buttonByText(QStringLiteral("Quit Now")));
        QVERIFY(box->button(IMessageBoxDialog::StandardButton::Ok));
        click(box->button(IMessageBoxDialog::StandardButton::Ok));
        QTRY_VERIFY(!page()->findChild<MessageBoxDialog *>(QStringLiteral("languageRestartBox")));
        // Ok only dismisses the offer; the session has to go on.
        QVERIFY(m_fixture->login()->isLoggedIn());
        // Re-activating the entry already chosen offers nothing.
        emit combo->textActivated(combo->currentText());
        QVERIFY(!page()->findChild<MessageBoxDialog *>(QStringLiteral("languageRestartBox")));

        // With a program holding a file in an encrypted safe the quit warning lists it instead.
        m_fixture->drives().appsWithOpenFiles = {QStringLiteral("/usr/bin/libre*office")};
        // Has to exist before the key press, because the warning has come and gone by the time
        // that call returns, leaving its text in messages.
        ReadingAnswerer answerer;
        QTest::keyClick(combo, combo->currentText() == QLatin1String("German") ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(answerer.messages.size(), 1);
        // The doubled backslash is C++ escaping: the text searched for has one backslash before
        // the star, so the warning must escape the star in the program's path.
        QVERIFY2(answerer.messages.first().contains(QStringLiteral("libre\\*office")),
                 qPrintable(answerer.messages.first()));
        QVERIFY(!page()->findChild<MessageBoxDialog *>(QStringLiteral("languageRestartBox")));
        ClientConfig::instance()->config->writeString(QStringLiteral("ui/language"), QStringLiteral("en"));
    }

    void quitNowQuits()
    {
        QVERIFY(ensureMainPage());
        m_fixture->window()->getGlobalActions()->setQuitWaitPauseMs(10);
        QSignalSpy aboutToQuit(m_fixture->window()->getGlobalActions(), &GlobalActions::aboutToQuit);
        // The choice and the click are made from inside a running event loop, because quitting an
        // application acts on such a loop. The result is the loop's exit code, and 0 stands for an
        // orderly end.
        const int result = runEventLoop([this]() {
            auto *combo = control<QComboBox>("langComboBox");
            combo->setFocus();
            QTest::keyClick(combo, combo->currentText() == QLatin1String("German") ? Qt::Key_Up : Qt::Key_Down);
            MessageBoxDialog *box = page()->findChild<MessageBoxDialog *>(QStringLiteral("languageRestartBox"));
            if (box)
                click(box->buttonByText(QStringLiteral("Quit Now")));
        });
        QCOMPARE(result, 0);
        QVERIFY(aboutToQuit.count() >= 1);
        ClientConfig::instance()->config->writeString(QStringLiteral("ui/language"), QStringLiteral("en"));
        // Quitting uses up the window, so a new one is made, shown, logged in and set to the
        // settings tab for the tests that follow. From here on page() returns the page of the new
        // window.
        m_fixture->renewWindow();
        m_fixture->window()->show();
        QVERIFY(ensureMainPage());
        m_fixture->mainView()->selectTab(MainView::MAIN_TAB_SETTINGS);
    }

    void appearanceFollowsTheDarkModeFeature()
    {
        ConfigManager *config = ClientConfig::instance()->config;
        // Keeps the feature's current setting, since both values are forced below and the original
        // is written back at the end.
        const bool feature = ClientConfig::instance()->isDarkModeEnabled();
        config->writeBool(QStringLiteral("feature/darkMode"), false);
        {
            // Declared before the page, so it is destroyed after it and the page's pointer to it
            // stays valid throughout.
            DarkModeHandler handler;
            MainSettingsView off(m_fixture->scheduler(), m_fixture->passwords(), m_fixture->login(),
                                 &m_fixture->drives(), &handler, m_fixture->biometric(), nullptr);
            // isVisible() is false for any child of a hidden window. Without this call the check
            // below would pass even if the page offered the dark mode buttons.
            off.show();
            QVERIFY(!off.findChild<QRadioButton *>(QStringLiteral("darkRadio"))->isVisible());
            for (QRadioButton *radio : off.findChildren<QRadioButton *>())
                QVERIFY(!radio->isChecked());
        }
        config->writeBool(QStringLiteral("feature/darkMode"), true);
        {
            DarkModeHandler handler;
            // Set before the page is built, so the page has to pick up the existing preference and
            // not a later change.
            handler.setPreference(DarkModeHandler::DARK);
            MainSettingsView on(m_fixture->scheduler(), m_fixture->passwords(), m_fixture->login(),
                                &m_fixture->drives(), &handler, m_fixture->biometric(), nullptr);
            on.show();
            QVERIFY(on.findChild<QRadioButton *>(QStringLiteral("darkRadio"))->isVisible());
            // Counting over all the radio buttons shows that dark is the only one selected, not
            // merely one of several.
            int checked = 0;
            for (QRadioButton *radio : on.findChildren<QRadioButton *>())
                checked += radio->isChecked() ? 1 : 0;
            QCOMPARE(checked, 1);
            QVERIFY(on.findChild<QRadioButton *>(QStringLiteral("darkRadio"))->isChecked());
            click(on.findChild<QRadioButton *>(QStringLiteral("lightRadio")));
            QCOMPARE(handler.preference(), DarkModeHandler::LIGHT);
            QCOMPARE(on.statisticsData(0, 0, false).appearance(), QStringLiteral("LIGHT"));
            // Puts the preference back to following the system, the value
            // statisticsRecordShowsThePage() expects in its record.
            handler.setPreference(DarkModeHandler::SYSTEM);
        }
        config->writeBool(QStringLiteral("feature/darkMode"), feature);
    }

    // Two things hold this switch: a running synchronisation and drives that are still changing.
    // It is free only when neither applies, so the test ends each one while the other persists and
    // checks that the switch stays disabled, with the tooltip naming the cause.
    void offlineDecryptionSwitchHoldsWhileASyncRuns()
    {
        QVERIFY(ensureMainPage());
        auto *box = control<QCheckBox>("decryptWhenOfflineCheckbox");
        QTRY_VERIFY(box->isEnabled());
        QVERIFY(box->toolTip().isEmpty());
        // The service keeps its replies back, so the run stays in progress until
        // releaseHeldReplies() and the held state can be examined without racing the sync.
        QVERIFY(m_fixture->startHeldRun());
        QTRY_VERIFY(!box->isEnabled());
        QCOMPARE(box->toolTip(), QStringLiteral("Synchronisation in progress"));
        // A drive change reported settled during the run leaves the switch held.
        page()->encryptionInProgress(true);
        QVERIFY(!box->isEnabled());
        m_fixture->service().releaseHeldReplies();
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->scheduler()->isSyncing(), 30000);
        QTRY_VERIFY(box->isEnabled());
        QVERIFY(box->toolTip().isEmpty());

        // A click restarts the drives; the switch waits for them.
        m_fixture->drives().stable = false;
        const bool before = box->isChecked();
        // The drives were marked unsettled beforehand, so the page finds them busy right after
        // this click and keeps the switch disabled.
        click(box);
        QCOMPARE(stored(QStringLiteral("app/decrypt_when_offline")).toBool(), !before);
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->toolTip(), QStringLiteral("Encryption in progress"));
        QCOMPARE(m_fixture->drives().isDecryptWhenOffline(), !before);
        // The end of a run while the drives change does not free it; their report does.
        page()->on_syncFinished();
        QVERIFY(!box->isEnabled());
        m_fixture->drives().stable = true;
        page()->encryptionInProgress(true);
        QVERIFY(box->isEnabled());
        QVERIFY(box->toolTip().isEmpty());
        // The second click returns the stored value to what it was; the drives' report after it
        // frees the switch once more.
        click(box);
        QCOMPARE(stored(QStringLiteral("app/decrypt_when_offline")).toBool(), before);
        page()->encryptionInProgress(true);
        QVERIFY(box->isEnabled());
    }

    void lockedPrivateSpaceDisablesShowPasswordManager()
    {
        QVERIFY(ensureMainPage());
        // Policy, controller and page are declared in order of dependence, so they are destroyed
        // the other way round and none outlives what it points to. The fixture's own password
        // controller is not involved.
        SwitchedLockPolicy policy;
        PasswordController passwords(DravoSession::instance(), nullptr, nullptr, nullptr, &policy, nullptr, nullptr);
        // Stored as true first, so the false found after construction shows that the page itself
        // cleared the setting because of the lock.
        settings()->setValue(QStringLiteral("app/show_pwd_safe"), true, true);
        MainSettingsView locked(m_fixture->scheduler(), &passwords, m_fixture->login(), &m_fixture->drives(), nullptr,
                                m_fixture->biometric(), nullptr);
        auto *box = locked.findChild<QCheckBox *>(QStringLiteral("showPwdSafeCheckbox"));
        QVERIFY(!box->isChecked());
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->text(), QStringLiteral(" Show password manager (SAFE LOCKED)"));
        QCOMPARE(stored(QStringLiteral("app/show_pwd_safe")).toBool(), false);
        // Another pass while locked adds no second mark; one after unlocking frees the box again.
        locked.initFromQSettings();
        QCOMPARE(box->text(), QStringLiteral(" Show password manager (SAFE LOCKED)"));
        policy.locked = false;
        // The locked page has cleared this value, so it must be set again; unlocking alone would
        // give an enabled but unchecked box.
        settings()->setValue(QStringLiteral("app/show_pwd_safe"), true, true);
        locked.initFromQSettings();
        QVERIFY(box->isEnabled());
        QVERIFY(box->isChecked());
        QCOMPARE(box->text(), QStringLiteral("Show password manager"));
        locked.show();
        click(box);
        QCOMPARE(stored(QStringLiteral("app/show_pwd_safe")).toBool(), false);
        click(box);
        QCOMPARE(stored(QStringLiteral("app/show_pwd_safe")).toBool(), true);
    }

    void statisticsRecordShowsThePage()
    {
        QVERIFY(ensureMainPage());
        // These positions give the expected texts below: step 6 is 6 * 5 = 30 minutes, step 61 is
        // never and reads "-1", and 45 is taken as seconds directly.
        control<QSlider>("syncIntervalSlider")->setValue(6);
        control<QSlider>("lockSlider")->setValue(61);
        control<QSlider>("clipboardSlider")->setValue(45);
        // The three arguments are not read from the page but passed through: 3 and 1 come back as
        // the counts of local and encrypted safes, true as the consent.
        const StatisticsData data = page()->statisticsData(3, 1, true);
        QCOMPARE(data.os(), QSysInfo::productType());
        QCOMPARE(data.appVersion(), ClientConfig::instance()->appVersion);
        QCOMPARE(data.biometrics(), QString());
        QCOMPARE(data.appearance(), QStringLiteral("SYSTEM"));
        QCOMPARE(data.autoSyncMinutes(), QStringLiteral("30"));
        QCOMPARE(data.pwdSafeLockMinutes(), QStringLiteral("-1"));
        QCOMPARE(data.pwdDeleteFromClipboardSeconds(), QStringLiteral("45"));
        QVERIFY(!data.deviceId().isEmpty());
        QCOMPARE(data.biometricsUsed(), false);
        QCOMPARE(data.rememberUsernameAndPwd(), control<QCheckBox>("rememberUsernamePasswordCheckbox")->isChecked());
        QCOMPARE(data.allowAccessWhenOffline(), control<QCheckBox>("decryptWhenOfflineCheckbox")->isChecked());
        QCOMPARE(data.showPwdSafe(), control<QCheckBox>("showPwdSafeCheckbox")->isChecked());
        QCOMPARE(data.consentAgreed(), true);
        QCOMPARE(data.localSafes(), 3);
        QCOMPARE(data.localEncryptedSafes(), 1);
        QVERIFY(data.toString().contains(QStringLiteral("autoSyncMinutes='30'")));
    }
};

int main(int argc, char **argv)
{
    // The start-at-login entry goes into a folder of this run.
    QTemporaryDir configHome;
    // Has to come before the application object, so that every settings path worked out later lies
    // in the temporary folder. That folder is declared first and is therefore removed last, after
    // the test and the application are gone.
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    TestApplication app(argc, argv);
    // Runs after the application object exists and before the test object, whose initTestCase()
    // builds the fixture.
    MainWindowFixture::prepareProcess();
    TestMainSettingsView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainsettingsview.moc"
