/*
 * Works the debug dialog through its widgets and checks what reaches the settings store, the
 * application log and the server list. Most tests build a dialog of their own over a local
 * ServerList. The last three use the dialog of the main window instead, because a login, a logout
 * or the log viewer has to follow from what is clicked. The window fixture and the log are shared
 * by the tests, so the stored custom address is removed after each one, and a test that needs a
 * certain log level or a login sets that up itself.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "ApplicationLog.h"
#include "ClientConfig.h"
#include "DebugDialog.h"
#include "ConfigManager.h"
#include "FakeFaults.h"
#include "FakeLogin.h"
#include "GlobalActions.h"
#include "LogCapture.h"
#include "LoginController.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "ServerList.h"
#include "TestApplication.h"

namespace {
// The setting that holds the typed address. A dialog reads it when built, so an address left
// behind by one test would show up in the next one's field.
const QString CustomUrlKey = QStringLiteral("ui/dbg_dialog_server_url");

IAppConfig *settings()
{
    return ClientConfig::instance()->appConfig();
}

// The address the list would use for its "Custom" entry, which may differ from the stored text.
// The entry is used without a null check, so the list has to contain it.
QString customUrl(const ServerList &servers)
{
    return servers.findEntry(QStringLiteral("Custom"))->url();
}
} // namespace

// The debug dialog over a real server list, application log and settings store, and the one of the real main
// window over the fake service, whose server choice logs the user out.
class TestDebugDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;
    // Dialogs from makeDialog get this as a raw pointer, so it has to outlive them; they are
    // locals of the test functions, and the log goes only in cleanupTestCase.
    std::unique_ptr<ApplicationLog> m_log;

    // Finds the dialog by its type in the window's object tree, so it gives null once the dialog
    // is no longer a descendant of the window.
    DebugDialog *windowDialog() const { return m_fixture->window()->findChild<DebugDialog *>(); }
    // Looks a widget up by type and object name. Callers use the result directly, so a widget
    // renamed in the dialog has to be renamed in these tests too.
    template <typename T> static T *control(QWidget *dialog, const char *name)
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }
    // A dialog of its own, over this test's log and a server list of the settings store.
    std::unique_ptr<DebugDialog> makeDialog(ServerList *servers)
    {
        // With no parent, the returned pointer is the only owner. The dialog keeps working on the
        // given list, so callers declare the list before the dialog and it is destroyed after it.
        return std::make_unique<DebugDialog>(m_log.get(), m_fixture->window()->getGlobalActions(), servers,
                                             m_fixture->login(), nullptr);
    }
    // The window's list again on the fake service, as the fixture set it up.
    void pointWindowAtTheService()
    {
        // "Custom" has to be chosen before the address is set: while a preset is selected the
        // field is read-only and a text put into it is not taken over.
        DebugDialog *dialog = windowDialog();
        auto *selector = control<QComboBox>(dialog, "selectServerComboBox");
        selector->setCurrentIndex(selector->findText(QStringLiteral("Custom")));
        control<QLineEdit>(dialog, "serverUrl")->setText(m_fixture->service().baseUrl());
    }

private slots:
    // When a check fails here, Qt Test runs none of the test functions, so they can rely on the
    // fixture, the log and an exposed window without testing for them again.
    void initTestCase()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        m_log = std::make_unique<ApplicationLog>(ClientConfig::instance());
        m_fixture->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
    }

    void cleanupTestCase()
    {
        m_log.reset();
        m_fixture.reset();
    }

    // Qt Test calls this after each test function and each data row, failed ones included, so the
    // custom address is gone whichever way a test ended.
    void cleanup() { settings()->remove({CustomUrlKey}); }

    void constructionChangesNothingButTheCustomUrl()
    {
        ServerList servers;
        // This differs from the address stored below, so the later comparison can tell that the
        // dialog took the stored one over into the list.
        servers.setCustomUrl(QStringLiteral("https://before.example.org"));
        m_log->setLogLevel(ApplicationLog::WARN);
        const QVariant storedServer = settings()->value(QStringLiteral("net/server"), true);
        settings()->setValue(CustomUrlKey, QStringLiteral("https://custom.example.org/api"), true);
        // Attached before the dialog exists: filling the selector and choosing its row during
        // construction must not pass for a server choice, which in the main window would log the
        // user out.
        QSignalSpy changed(&servers, &ServerList::selectedServerChanged);
        std::unique_ptr<DebugDialog> dialog = makeDialog(&servers);
        QCOMPARE(m_log->logLevel(), ApplicationLog::WARN);
        QCOMPARE(settings()->value(QStringLiteral("net/server"), true), storedServer);
        QVERIFY(servers.isCustomSelected());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(customUrl(servers), QStringLiteral("https://custom.example.org/api"));
        QCOMPARE(control<QComboBox>(dialog.get(), "logLevelComboBox")->currentText(), QStringLiteral("WARN"));
        QCOMPARE(control<QComboBox>(dialog.get(), "selectServerComboBox")->currentText(), QStringLiteral("Custom"));
        QVERIFY(!control<QLineEdit>(dialog.get(), "serverUrl")->isReadOnly());
        QVERIFY(!dialog->isVisible());
    }

    // "Custom" chosen with nothing typed into the field yet, as the start of the local service selects it: the
    // field shows the address the client talks to, and building the dialog stores none.
    void customWithoutATypedUrlShowsTheEntrysAddress()
    {
        ServerList servers;
        ServerEntry *custom = servers.findEntry(QStringLiteral("Custom"));
        QVERIFY(custom);
        servers.selectServer(custom, false);
        const QString address = custom->url();
        QCOMPARE(address, QStringLiteral("https://127.0.0.1:8443"));
        std::unique_ptr<DebugDialog> dialog = makeDialog(&servers);
        QCOMPARE(control<QComboBox>(dialog.get(), "selectServerComboBox")->currentText(), QStringLiteral("Custom"));
        auto *url = control<QLineEdit>(dialog.get(), "serverUrl");
        QCOMPARE(url->text(), address);
        QVERIFY(!url->isReadOnly());
        // The address is only shown at this point. Had it been stored, it would count from now on
        // as an address the user typed.
        QVERIFY(settings()->value(CustomUrlKey, true).toString().isEmpty());
        QCOMPARE(customUrl(servers), address);
        // Typing stores the field's whole text, as before.
        url->setText(QStringLiteral("https://other.example.org"));
        // QLineEdit::setText emits textChanged but not textEdited, so this also shows that the
        // store and the list follow changes made by code, without a key press.
        QCOMPARE(settings()->value(CustomUrlKey, true).toString(), QStringLiteral("https://other.example.org"));
        QCOMPARE(customUrl(servers), QStringLiteral("https://other.example.org"));
    }

    void levelSelectorAndTrafficSwitch()
    {
        ServerList servers;
        m_log->setLogLevel(ApplicationLog::INFO);
        std::unique_ptr<DebugDialog> dialog = makeDialog(&servers);
        auto *levels = control<QComboBox>(dialog.get(), "logLevelComboBox");
        QStringList texts;
        for (int i = 0; i < levels->count(); ++i)
            texts << levels->itemText(i);
        // The order matters as well as the names. "FATAL" is the fifth text, index 4, and choosing
        // it has to give the log level 4 below.
        QCOMPARE(texts, QStringList({"VERB", "DBG", "WARN", "ERROR", "FATAL", "INFO"}));
        QCOMPARE(levels->currentText(), QStringLiteral("INFO"));
        levels->setCurrentIndex(levels->findText(QStringLiteral("FATAL")));
        QCOMPARE(int(m_log->logLevel()), 4);
        // The level is saved by its name and not by its number, so the names in the selector are
        // also what the configuration contains.
        QCOMPARE(ClientConfig::instance()->config->readString(QStringLiteral("app/log_level")), QStringLiteral("FATAL"));

        auto *traffic = control<QCheckBox>(dialog.get(), "logNetCheckBox");
        // The switch may start either way, so it is tested relative to its present state: over to
        // the opposite and back, which also leaves the log as it was.
        const bool before = m_log->isLogNetTraffic();
        QCOMPARE(traffic->isChecked(), before);
        traffic->setChecked(!before);
        QCOMPARE(m_log->isLogNetTraffic(), !before);
        traffic->setChecked(before);
        QCOMPARE(m_log->isLogNetTraffic(), before);
        m_log->setLogLevel(ApplicationLog::INFO);
    }

    void theLevelLabelReadsInGerman()
    {
        // The language belongs to the application and not to one dialog. It is set before the
        // dialog is built, and English returns afterwards because other tests compare English
        // texts.
        TestApplication::useLanguage(QStringLiteral("de"));
        ServerList servers;
        std::unique_ptr<DebugDialog> dialog = makeDialog(&servers);
        QCOMPARE(control<QLabel>(dialog.get(), "logLevelLabel")->text(), QStringLiteral("Protokollstufe:"));
        TestApplication::useLanguage(QStringLiteral("en"));
    }

    void customTakesThePresetUrlAndTypingStoresTheWholeText()
    {
        ServerList servers;
        // The entry at index 0 is a preset here, which the read-only field below confirms.
        servers.selectServer(servers.entryAt(0), false);
        const QString presetUrl = servers.entryAt(0)->url();
        std::unique_ptr<DebugDialog> dialog = makeDialog(&servers);
        auto *selector = control<QComboBox>(dialog.get(), "selectServerComboBox");
        auto *url = control<QLineEdit>(dialog.get(), "serverUrl");
        QVERIFY(url->isReadOnly());
        QCOMPARE(url->text(), presetUrl);
        // A preset's field cannot be typed into, and setting it changes nothing.
        url->setText(QStringLiteral("https://elsewhere.example.org"));
        // Two states count as nothing stored: the key is missing, or it holds an empty text.
        QVERIFY(!settings()->value(CustomUrlKey, true).isValid() ||
                settings()->value(CustomUrlKey, true).toString().isEmpty());
        // Puts the preset's address back into the field, so that the switch to "Custom" starts
        // from what a user would see.
        url->setText(presetUrl);

        selector->setCurrentIndex(selector->findText(QStringLiteral("Custom")));
        QVERIFY(servers.isCustomSelected());
        // The custom entry takes the preset's address over in the list only. The store stays empty
        // until something is typed, as the next check shows.
        QCOMPARE(customUrl(servers), presetUrl);
        QVERIFY(settings()->value(CustomUrlKey, true).toString().isEmpty());
        QVERIFY(!url->isReadOnly());
        url->setFocus();
        // Moves the cursor to the end without selecting anything, so the key adds to the address
        // instead of replacing it. Key_X without a modifier types a small "x", and the store must
        // then hold the full address plus that letter, not the letter alone.
        url->end(false);
        QTest::keyClick(url, Qt::Key_X);
        QCOMPARE(settings()->value(CustomUrlKey, true).toString(), presetUrl + QLatin1Char('x'));
    }

    // The address of a preset reads as a value, without the frame of a field: the frame is the custom server's,
    // whose address can be typed; both looked alike, so the editable one seemed greyed out beside the selectors.
    void onlyTheEditableAddressIsDrawnAsAField_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void onlyTheEditableAddressIsDrawnAsAField()
    {
        QFETCH(bool, dark);
        const QString sheet = qApp->styleSheet();
        static_cast<TestApplication *>(qApp)->changeColorMode(dark);
        // The guard also runs when a failed check leaves the function early. The sheet is put back
        // last, after the colour mode, so that the one from before the test is what remains.
        const auto restore = qScopeGuard([&] {
            static_cast<TestApplication *>(qApp)->changeColorMode(false);
            qApp->setStyleSheet(sheet);
        });
        ServerList servers;
        servers.selectServer(servers.entryAt(0), false);
        std::unique_ptr<DebugDialog> dialog = makeDialog(&servers);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto *url = control<QLineEdit>(dialog.get(), "serverUrl");
        // The field's left edge against the dialog's ground just left of it.
        const auto edgeAndGround = [&] {
            // Paints the dialog into an image and reads two pixels at half the field's height: for
            // a field 24 high, the one at its left edge in row 12 and the one two pixels further
            // left. Widget positions are used as image positions, which fits a device pixel ratio
            // of 1.
            const QImage picture = dialog->grab().toImage();
            const QPoint edge = url->mapTo(dialog.get(), QPoint(0, url->height() / 2));
            return qMakePair(picture.pixelColor(edge).name(), picture.pixelColor(edge - QPoint(2, 0)).name());
        };
        QVERIFY(url->isReadOnly());
        const auto preset = edgeAndGround();
        // Equal colours mean that no frame is drawn at the field's edge; for the custom server the
        // same two pixels have to differ.
        QCOMPARE(preset.first, preset.second);

        auto *selector = control<QComboBox>(dialog.get(), "selectServerComboBox");
        selector->setCurrentIndex(selector->findText(QStringLiteral("Custom")));
        QVERIFY(!url->isReadOnly());
        const auto custom = edgeAndGround();
        QVERIFY2(custom.first != custom.second, qPrintable(custom.first));
    }

    void unusableCustomUrlsAreStoredButNotUsed_data()
    {
        // Each row fails for one reason: the wrong scheme, an empty host, or a missing scheme.
        QTest::addColumn<QString>("typed");
        QTest::newRow("plain http") << "http://host";
        QTest::newRow("no host") << "https://";
        QTest::newRow("no scheme") << "host.example.org";
    }

    void unusableCustomUrlsAreStoredButNotUsed()
    {
        QFETCH(QString, typed);
        ServerList servers;
        servers.setCustomUrl(QStringLiteral("https://good.example.org"));
        std::unique_ptr<DebugDialog> dialog = makeDialog(&servers);
        // Has to exist before the text is set, because the message is logged while setText runs.
        LogCapture log;
        control<QLineEdit>(dialog.get(), "serverUrl")->setText(typed);
        QCOMPARE(settings()->value(CustomUrlKey, true).toString(), typed);
        QCOMPARE(customUrl(servers), QStringLiteral("https://good.example.org"));
        QVERIFY(servers.isCustomSelected());
        QVERIFY(!log.messages.filter(QStringLiteral("is not an https address with a host")).isEmpty());
        QVERIFY(!DebugDialog::isUsableServerUrl(typed));
        // The counterpart to the refused texts: a port and a path after the host are allowed.
        QVERIFY(DebugDialog::isUsableServerUrl(QStringLiteral("https://host.example.org:8443/x")));
    }

    void presetLogsOutAtOnceAndCustomDoesNot()
    {
        // Logs in only if nobody is logged in yet, so the test works after any other and also on
        // its own.
        QVERIFY(m_fixture->login()->isLoggedIn() || m_fixture->logInToMainPage());
        DebugDialog *dialog = windowDialog();
        QVERIFY(dialog);
        auto *selector = control<QComboBox>(dialog, "selectServerComboBox");
        // Editing the custom address logs nobody out.
        control<QLineEdit>(dialog, "serverUrl")->setText(m_fixture->service().baseUrl());
        QVERIFY(m_fixture->login()->isLoggedIn());
        // Row 0 is a preset, and choosing it starts the logout. That takes a while, hence the wait
        // of up to 20 seconds.
        selector->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->login()->isLoggedIn(), 20000);
        QVERIFY(control<QLineEdit>(dialog, "serverUrl")->isReadOnly());
        // The order matters: the login needs the fake service, so the window is pointed back at it
        // first. The test then ends logged in.
        pointWindowAtTheService();
        QVERIFY(m_fixture->logInToMainPage());
    }

    void makeVisibleWaitsForTheLoginController()
    {
        DebugDialog *dialog = windowDialog();
        QVERIFY(m_fixture->login()->isLoggedIn() || m_fixture->logInToMainPage());
        // Whatever the state before, the user is logged out from here on, so the login started
        // below is a new one whose request the planned fault can hold.
        QVERIFY(m_fixture->logOut());
        // A login under way withholds debug access.
        m_fixture->service().faults().planOnPath(FakeLogin::loginPath(), 1, FakeFault::hold());
        QSignalSpy loggedIn(m_fixture->login(), &LoginController::loggedIn);
        // The name and password go straight to the controller, without the fields of the login
        // page.
        m_fixture->login()->userNameChanged(QString::fromLatin1(MainWindowFixture::accountName));
        m_fixture->login()->passwordChanged(QString::fromLatin1(MainWindowFixture::password));
        m_fixture->login()->loginButtonClicked();
        QTRY_VERIFY(!m_fixture->login()->debugDialogAllowed());
        dialog->makeVisible();
        QVERIFY(!dialog->isVisible());
        // Released once the service holds it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [this]() {
                // The lambda is called in place, and the macro evaluates it again at each try.
                // Only when the login request has arrived at the service is there a reply to
                // release.
                for (const auto &request : m_fixture->service().receivedRequests()) {
                    if (request.path == FakeLogin::loginPath())
                        return true;
                }
                return false;
            }(),
            20000);
        // The comma expression releases the held replies at each try and then looks for the
        // signal. Its own parentheses keep the macro from reading the comma as the end of an
        // argument.
        QTRY_VERIFY_WITH_TIMEOUT((m_fixture->service().releaseHeldReplies(), !loggedIn.isEmpty()), 60000);
        QTRY_VERIFY(m_fixture->login()->debugDialogAllowed());
        dialog->makeVisible();
        QTRY_VERIFY(dialog->isVisible());

        // Escape hides it without telling; the Close button tells.
        QSignalSpy closed(dialog, &DebugDialog::dialogClosed);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(closed.count(), 0);
        dialog->makeVisible();
        QTRY_VERIFY(dialog->isVisible());
        QTest::mouseClick(control<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(closed.count(), 1);
    }

    void showOpensTheLogDialogAndClosesThisOne()
    {
        DebugDialog *dialog = windowDialog();
        QVERIFY(m_fixture->login()->isLoggedIn() || m_fixture->logInToMainPage());
        dialog->makeVisible();
        QTRY_VERIFY(dialog->isVisible());
        // The dialog is hidden through its button here, so one signal is expected, unlike after
        // Escape.
        QSignalSpy closed(dialog, &DebugDialog::dialogClosed);
        QTest::mouseClick(control<QPushButton>(dialog, "showLogDialogButton"), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(closed.count(), 1);
        GlobalActions *actions = m_fixture->window()->getGlobalActions();
        QTRY_VERIFY(actions->isLogOpen());
        // A guarded pointer, because the log dialog deletes itself when closed; the checks at the
        // end wait for it to become null.
        QPointer<LogDialog> log = actions->logDialog();
        // A second call while the log dialog is open has to keep that dialog and not build
        // another.
        actions->showLog();
        QCOMPARE(actions->logDialog(), log.data());
        log->close();
        QTRY_VERIFY(!log);
        QTRY_VERIFY(!actions->isLogOpen());
    }
};

int main(int argc, char **argv)
{
    // The application object has to exist before any widget and outlive the test object, which is
    // therefore declared after it. The process is prepared before initTestCase builds the window.
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestDebugDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_debugdialog.moc"
