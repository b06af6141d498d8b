// The proxy-credentials, session-terminated, upgrade, crash-report and about dialogs.
#include "AboutDialog.h"
#include "AppConfig.h"
#include "BrandingTranslator.h"
#include "ClientConfig.h"
#include "CrashReportDialog.h"
#include "DarkModeHandler.h"
#include "ProxyAuthDialog.h"
#include "ProxyAuthPrompt.h"
#include "ProxyAuthResponder.h"
#include "PushButton.h"
#include "SessionTerminatedDialog.h"
#include "TestApplication.h"
#include "UpgradeClientDialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QtTest>

// Stands in for the main window: records what the upgrade dialog reports to it.
class FakeMainWindow : public QWidget
{
    Q_OBJECT

public:
    // Kept in order of arrival, so a test can check the sequence of reports as well as their
    // number.
    QList<bool> reported;

public slots:
    // The tests make no connection to this slot themselves: passing the window to the dialog as
    // its parent is all it takes for the report to arrive.
    void on_newClientAvailable(bool upgradeRequired) { reported.append(upgradeRequired); }
};

// Catches the URLs the dialogs hand to the desktop instead of opening them.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    UrlCatcher()
    {
        // Qt calls the handler by its name, so open() has to stay a slot that takes one QUrl. URLs
        // with a scheme outside this list would still go to the desktop.
        for (const char *scheme : {"https", "http", "file", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers apply to the whole process, so they are taken off before this object goes; a
    // later test would otherwise still have its URLs sent here.
    ~UrlCatcher() override
    {
        for (const char *scheme : {"https", "http", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestSmallDialogs : public QObject
{
    Q_OBJECT

    static TestApplication *app() { return static_cast<TestApplication *>(qApp); }

    // Switches the mode for the whole application, not for one dialog, so a test that turns dark
    // mode on has to turn it off again.
    static void setColorMode(bool dark) { app()->switchColorMode(dark); }

    static QImage imageOf(const QPixmap &pixmap) { return pixmap.toImage(); }

    // Ends the run when the name is unknown, so callers can use the result without a null check.
    // QVERIFY is no option here, because it returns without a value.
    static QPushButton *button(QDialog &dialog, const char *name)
    {
        auto *found = dialog.findChild<QPushButton *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no button %s", name);
        return found;
    }

private slots:
    void initTestCase()
    {
        // The tests compare literal English texts and take light mode as their starting point. A
        // test that changes either one restores it.
        TestApplication::useLanguage(QStringLiteral("en"));
        setColorMode(false);
    }

    void proxyPromptPassesTheFieldsOnlyWhenAccepted_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Ok") << int(QDialogButtonBox::Ok) << true;
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << false;
        QTest::newRow("window closed") << int(QDialogButtonBox::NoButton) << false;
    }
    void proxyPromptPassesTheFieldsOnlyWhenAccepted()
    {
        QFETCH(int, button);
        QFETCH(bool, accepted);
        QString shownText;
        // The prompt leaves running the dialog to this function, which plays the user: it reads
        // the question, fills in the fields, ends the dialog and returns its result. No event loop
        // has to wait for input.
        ProxyAuthPrompt prompt([&](ProxyAuthDialog &dialog) {
            shownText = dialog.text();
            // The fields are filled in for each row, so the Cancel and close rows show that typed
            // text is dropped, not merely that nothing was typed.
            dialog.setCredentials(QStringLiteral("alice"), QStringLiteral("s3cret"));
            dialog.show();
            auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            // NoButton marks the row without a click. Closing a visible QDialog rejects it, so the
            // outcome must match Cancel.
            if (button == QDialogButtonBox::NoButton)
                dialog.close();
            else
                box->button(QDialogButtonBox::StandardButton(button))->click();
            return dialog.result();
        });
        // A recognisable starting value tells "left alone" apart from "cleared" when the prompt is
        // not accepted.
        QString user = QStringLiteral("unchanged");
        QString password = QStringLiteral("unchanged");
        const QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, QStringLiteral("socks.example"), 1080);
        QCOMPARE(prompt.askProxyCredentials(proxy, user, password), accepted);
        QCOMPARE(shownText, ProxyAuthResponder::questionText(proxy));
        QVERIFY(shownText.startsWith(QStringLiteral("The web proxy server 'socks.example' (port: 1080 type: ")));
        QCOMPARE(user, accepted ? QStringLiteral("alice") : QStringLiteral("unchanged"));
        QCOMPARE(password, accepted ? QStringLiteral("s3cret") : QStringLiteral("unchanged"));
    }

    void proxyDialogForm()
    {
        ProxyAuthDialog dialog;
        auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QCOMPARE(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Ok"));
        QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("passwordInput"))->echoMode(), QLineEdit::Password);
        // A host name is shown as it is, never as markup.
        dialog.setText(QStringLiteral("<b>host</b>"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("textLabel"))->textFormat(), Qt::PlainText);
    }

    void sessionDialogShowsOnceAndClosesOnLogin()
    {
        QWidget mainWindow;
        // Both objects are on the stack, so the dialog must be declared after its parent. It is
        // then destroyed first and leaves the parent's child list; in the other order the parent
        // would try to delete it.
        SessionTerminatedDialog dialog(&mainWindow, Qt::Sheet);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Not Online"));
        QVERIFY(dialog.infoText().contains(QStringLiteral("Your session has been terminated")));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(!dialog.isVisible());

        dialog.onSessionTimeout();
        // A second timeout while the dialog is open must leave it open and add no other, hence the
        // count of 1 below.
        dialog.onSessionTimeout();
        QVERIFY(dialog.isVisible());
        QCOMPARE(mainWindow.findChildren<SessionTerminatedDialog *>().size(), 1);
        dialog.onLoggedIn();
        QVERIFY(!dialog.isVisible());
        // Logging in with the dialog already hidden must change nothing.
        dialog.onLoggedIn();
        QVERIFY(!dialog.isVisible());

        // The same object can be shown again after a login has closed it, and its own button
        // closes it too.
        dialog.onSessionTimeout();
        button(dialog, "closeButton")->click();
        QVERIFY(!dialog.isVisible());
    }

    void sessionDialogIconFollowsTheColourMode()
    {
        SessionTerminatedDialog dialog;
        // The image is held by value, so it keeps the light icon after the dialog has switched to
        // another one.
        const QImage light = imageOf(dialog.iconPixmap());
        QVERIFY(!light.isNull());
        setColorMode(true);
        const QImage dark = imageOf(dialog.iconPixmap());
        // Light mode comes back before the dark image is checked, because a failing QVERIFY leaves
        // the function at once and later tests would run in dark mode.
        setColorMode(false);
        QVERIFY(!dark.isNull());
        QVERIFY(light != dark);
        // QImage compares pixel contents, so this shows that the light icon really returns after
        // the round trip.
        QCOMPARE(imageOf(dialog.iconPixmap()), light);
    }

    // The flag selects both the text and the label of the one close button: "Cancel" when the
    // upgrade is required, "Skip" when it is optional.
    void upgradeDialogTexts_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("closeLabel");
        QTest::newRow("required") << true
                                  << "<b>Your current version of the Kelvara desktop app is outdated!</b><br/><br/>To "
                                     "use Kelvara desktop app, please download the latest version and install it."
                                  << "Cancel";
        QTest::newRow("optional")
            << false << "<b>Update available</b><br/><br/>A new version of the desktop app is available for download."
            << "Skip";
    }
    void upgradeDialogTexts()
    {
        QFETCH(bool, required);
        QFETCH(QString, text);
        QFETCH(QString, closeLabel);
        FakeMainWindow mainWindow;
        UpgradeClientDialog dialog(&mainWindow, Qt::Sheet);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Update: Kelvara desktop app"));
        QVERIFY(dialog.isModal());
        dialog.showForUpgrade(required);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.text(), text);
        QCOMPARE(dialog.closeButtonText(), closeLabel);
        QCOMPARE(dialog.isUpgradeRequired(), required);
    }

    void upgradeDialogReportsTheLastFlagFromBothButtons()
    {
        UrlCatcher urls;
        FakeMainWindow mainWindow;
        UpgradeClientDialog dialog(&mainWindow, Qt::Sheet);
        dialog.showForUpgrade(true);
        // Shown again while still open: the later flag wins, so the label is "Skip" and the next
        // click reports false.
        dialog.showForUpgrade(false);
        QCOMPARE(dialog.closeButtonText(), QStringLiteral("Skip"));
        button(dialog, "closeButton")->click();
        QVERIFY(!dialog.isVisible());
        QVERIFY(urls.opened.isEmpty());

        dialog.showForUpgrade(true);
        button(dialog, "updateButton")->click();
        QVERIFY(!dialog.isVisible());
        // Two clicks give two reports. The first showForUpgrade(true) left no entry, so showing
        // the dialog reports nothing by itself.
        QCOMPARE(mainWindow.reported, (QList<bool>{false, true}));
        QCOMPARE(urls.opened, (QList<QUrl>{QUrl(QStringLiteral("https://www.kelvara.example/en/downloads"))}));
    }

    void crashDialogOpensTheDumpFolderAsOftenAsAsked()
    {
        UrlCatcher urls;
        QTemporaryDir cache;
        // The dump path is a subfolder of the temporary directory, so the test can tell whether
        // the folder itself or its parent is opened.
        const QString dumps = cache.filePath(QStringLiteral("dumps"));
        QVERIFY(QDir().mkpath(dumps));
        QWidget mainWindow;
        CrashReportDialog dialog(&mainWindow, Qt::Sheet);
        dialog.setDumpPath(dumps);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Crash detected"));
        QVERIFY(dialog.infoText().contains(QStringLiteral("<a "
                                                          "href=\"mailto:crashreports@kelvara.example?subject=Crash%"
                                                          "20Dump%20Report\">crashreports@kelvara.example</a>")));
        QVERIFY(
            dialog.infoText().startsWith(QStringLiteral("Your last Kelvara desktop app session quit unexpectedly.")));
        // Go by the labels here, not the object names: closeButton reads "Yes" and opens the
        // folder, while showButton reads "Close" and hides the dialog.
        QCOMPARE(button(dialog, "closeButton")->text(), QStringLiteral("Yes"));
        QCOMPARE(button(dialog, "showButton")->text(), QStringLiteral("Close"));
        dialog.show();

        button(dialog, "closeButton")->click();
        button(dialog, "closeButton")->click();
        // Opening the folder leaves the dialog up, so it can be asked for again; two clicks hand
        // over two URLs.
        QVERIFY(dialog.isVisible());
        QCOMPARE(urls.opened.size(), 2);
        // The parent of the dump path is opened: for a path ending in /dumps, the directory that
        // holds it.
        QCOMPARE(urls.opened.first(), QUrl::fromLocalFile(cache.path()));

        button(dialog, "showButton")->click();
        QVERIFY(!dialog.isVisible());
        // Still 2, so the button labelled "Close" opens nothing.
        QCOMPARE(urls.opened.size(), 2);
    }

    void aboutBoxIsOneAndClosingHidesIt()
    {
        // No about box is on screen yet, so the call has nothing to raise and must simply return.
        AboutDialog::raiseIfVisible();
        AboutDialog *about = AboutDialog::instance();
        QCOMPARE(AboutDialog::instance(), about);
        QCOMPARE(about->windowTitle(), QStringLiteral("About Kelvara desktop app"));
        QVERIFY(!about->isModal());
        // The version is written out here, so raising the version of the app means changing this
        // line as well.
        QVERIFY(about->infoText().contains(QStringLiteral("Version: 2.25.1<br/>")));
        QVERIFY(about->infoText().contains(QStringLiteral("Kelvara is a <a href=\"https://www.kelvara.example/en\">")));
        // A placeholder that was not filled in would leave its "${" in the text.
        QVERIFY(!about->infoText().contains(QStringLiteral("${")));

        about->show();
        AboutDialog::raiseIfVisible();
        // Must be set up before the click. It also makes the message compulsory, since QtTest
        // fails a test whose ignored message never arrives.
        QTest::ignoreMessage(QtInfoMsg, "AboutDialog::on_closeButton_clicked: close");
        button(*about, "closeButton")->click();
        QVERIFY(about->isHidden());
        // Closing only hides the box: the same object is handed out again, and the tests below go
        // on using it.
        QCOMPARE(AboutDialog::instance(), about);
    }

    // The German about box names the month of its build date in German ("Erstellt: Dez 28 2026 ..."), in the
    // compiler's order; the English one keeps the compiler's own form.
    void theAboutBoxsBuildDateSpeaksItsLanguage()
    {
        const QString compiler = QStringLiteral(__DATE__);
        // __DATE__ has English month names, hence the C locale. It pads a one-digit day with a
        // second blank, as in "Dec  5 2026", which simplified() reduces to one so that the format
        // fits.
        const QDate built = QLocale::c().toDate(compiler.simplified(), QStringLiteral("MMM d yyyy"));
        QVERIFY2(built.isValid(), qPrintable(compiler));
        AboutDialog *about = AboutDialog::instance();
        TestApplication::useLanguage(QStringLiteral("de"));
        // Called by hand so that the text is built anew in the language just set; the copy taken
        // next keeps the German version.
        about->on_styleUpdate();
        const QString german = about->infoText();
        // English is restored before the first comparison, so a failure below does not leave
        // German on for the next test.
        TestApplication::useLanguage(QStringLiteral("en"));
        about->on_styleUpdate();
        const QString germanDate = BrandingTranslator::buildDate(built, QLocale(QLocale::German));
        // The standalone short name is the form without a dot, such as "Dez", so three characters
        // are enough to compare.
        QCOMPARE(germanDate.left(3), QLocale(QLocale::German).standaloneMonthName(built.month(), QLocale::ShortFormat));
        QVERIFY2(german.contains(QStringLiteral("Erstellt: ") + germanDate + QLatin1Char(' ')), qPrintable(german));
        // Uses the raw __DATE__ string and not the simplified one, so the second blank before a
        // one-digit day has to be in the text too.
        QVERIFY2(about->infoText().contains(QStringLiteral("Built: ") + compiler + QLatin1Char(' ')),
                 qPrintable(about->infoText()));
    }

    void aboutBoxFollowsTheColourMode()
    {
        AboutDialog *about = AboutDialog::instance();
        const QImage lightLogo = imageOf(about->logoPixmap());
        QVERIFY(about->infoText().contains(QStringLiteral("color:#285591;")));
        // No on_styleUpdate() call here, unlike in the language test: the text and the logo must
        // follow the switch by themselves.
        setColorMode(true);
        QVERIFY(about->infoText().contains(QStringLiteral("color:#3A7CD3;")));
        QVERIFY(imageOf(about->logoPixmap()) != lightLogo);
        setColorMode(false);
        // The light colour has to return on the same object, which shows that the switch works in
        // both directions.
        QVERIFY(about->infoText().contains(QStringLiteral("color:#285591;")));
    }
};

KELVARA_UI_TEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
