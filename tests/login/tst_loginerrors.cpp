/*
 * Checks the message shown for each login error code, in English and partly in German, together
 * with the state and calls the error leads to. The expected English text is built here on its own:
 * englishText() gives the source with placeholders, branded() fills them, and the test adds the
 * status link and the link colour. Each test hands a code straight to on_loginFailed() and
 * compares the result in the model and view. Language, colour mode and the status switch are
 * shared by the whole process, so init() and cleanup() set them back.
 */
#include <QtTest>

#include "BrandingTranslator.h"
#include "ConfigManager.h"
#include "LogCapture.h"
#include "LoginControllerHarness.h"
#include "TestApplication.h"

namespace {
// Filled in two steps: arg() puts in a name, so URL_HELP gives ${URL_HELP}, and branded() later
// replaces that with the address.
const QString More = QStringLiteral("&nbsp;&nbsp;&nbsp;<a href=\"${%1}\" style=\"color: red;\">More &gt;</a>");
const QString StatusLink = QStringLiteral("&nbsp;<a href=\"${URL_STATUS}\" style=\"color: red;\">Check status</a>.");

// The English text of each code, with its placeholders, and whether the status link may follow it.
QString englishText(int code, bool &withStatus)
{
    // Set on each call, so a value left by the caller cannot leak into codes without a status
    // link.
    withStatus = false;
    switch (code) {
    case 1:
        return QStringLiteral("Internal error. ") + More.arg(QLatin1String("URL_DOWNLOAD"));
    case 4:
    case 5:
    case 6:
    case 7:
    case 12:
    case 14:
    case 15:
    case 27:
    case 30:
        withStatus = true;
        return QStringLiteral("Connection failed.");
    case 13:
        return QStringLiteral("Proxy authentication required.");
    case 16:
        return QStringLiteral("${SERVICE_NAME} service currently not available. ") +
               More.arg(QLatin1String("URL_HELP"));
    case 17:
        return QStringLiteral("Client not supported. ") + More.arg(QLatin1String("URL_DOWNLOAD"));
    case 18:
        return QStringLiteral("Client outdated. ") + More.arg(QLatin1String("URL_DOWNLOAD"));
    case 19:
        return QStringLiteral("A security measure has been activated.<br> Please log in with <a "
                              "href=\"${URL_WEB_APP_LOGIN}\" style=\"color: red;\">the web version</a> to verify "
                              "your account.");
    case 20:
        return QStringLiteral("Account is expired. ") + More.arg(QLatin1String("URL_SUBSCRIPTION"));
    case 21:
        return QStringLiteral("Inheritance executed. ") + More.arg(QLatin1String("URL_INHERITANCE"));
    case 22:
        return QStringLiteral("Account locked. ") + More.arg(QLatin1String("URL_SUPPORT"));
    case 33:
        return QStringLiteral("Internal error: Encryption unsuccessful. ") + More.arg(QLatin1String("URL_SUPPORT"));
    // Takes the codes not listed above, such as 0, 3 or 34. The text ends in two hard spaces
    // because the status link may follow.
    default:
        withStatus = true;
        return QStringLiteral("Internal error. &nbsp;&nbsp;");
    }
}

// Fills the brand's placeholders as the English translator of the program does.
QString branded(const QString &text)
{
    // Created on first use and kept for the rest of the process, so the configuration is loaded
    // once for all rows.
    static BrandingTranslator *english = BrandingTranslator::createEnglish(TestApplication::loadBuiltInConfiguration());
    // Held in a variable because translate() gets a bare pointer to its bytes, which must stay
    // alive during the call.
    const QByteArray source = text.toUtf8();
    const QString expanded = english->translate("LoginController", source.constData());
    // Texts without a placeholder are left to the source text.
    return expanded.isEmpty() ? text : expanded;
}

void useDarkMode(bool dark)
{
    // The cast is unchecked and relies on the program's main creating a TestApplication.
    static_cast<TestApplication *>(qApp)->switchColorMode(dark);
}

void useStatusLink(bool on)
{
    ClientConfig::instance()->config->writeBool(QStringLiteral("feature/status"), on);
}
} // namespace

class TestLoginErrors : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<LoginControllerHarness> h;

private slots:
    void init()
    {
        // A failed check leaves a test function at once and skips its own return to English, so
        // the language is set here again before the controller exists.
        TestApplication::useLanguage(QStringLiteral("en"));
        h = std::make_unique<LoginControllerHarness>();
        h->controller->setLoginView(&h->view);
    }
    void cleanup()
    {
        // The harness goes first, so no live controller reacts when the switches return to their
        // defaults.
        h.reset();
        useStatusLink(false);
        useDarkMode(false);
    }

    void textsOfEveryCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("status");
        QTest::addColumn<bool>("dark");
        // Codes 0 to 34 with two switches of two values each give 35 * 2 * 2 = 140 rows. The range
        // includes unlisted codes to cover the default text.
        for (int code = 0; code <= 34; ++code) {
            for (const bool status : {false, true}) {
                for (const bool dark : {false, true})
                    QTest::addRow("%d %s %s", code, status ? "status" : "plain", dark ? "dark" : "light")
                        << code << status << dark;
            }
        }
    }

    // The text, its colour, where the error goes and what else it starts.
    void textsOfEveryCode()
    {
        QFETCH(int, code);
        QFETCH(bool, status);
        QFETCH(bool, dark);
        useStatusLink(status);
        useDarkMode(dark);
        // Drops calls recorded during the setup, so a getClientVersion found below belongs to this
        // error.
        h->application.calls.clear();
        LogCapture log;
        h->controller->on_loginFailed(ErrorCode(code), QStringLiteral("from the test"));

        bool withStatus = false;
        QString expected = englishText(code, withStatus);
        // Both are needed: code 5 gets the link when the feature is on, code 13 does not get it
        // either way.
        if (withStatus && status)
            expected += StatusLink;
        const QString colour = dark ? QStringLiteral("#CF7262") : QStringLiteral("#B55A4A");
        // Changes each link in the text, so a message with both a link of its own and a status
        // link would have one colour.
        expected = branded(expected).replace(QLatin1String("color: red;"), QStringLiteral("color: %1;").arg(colour));
        const QString text = h->model().message;
        QCOMPARE(text, expected);
        QVERIFY(!text.contains(QLatin1String("color: red;")));
        QVERIFY(!text.contains(QLatin1String("${")));

        // Decided by range and not by text: 18 goes back to Initial and asks for the client
        // version, while 27 says that the connection failed but stays on the credentials page.
        const bool connection = code >= 2 && code <= 18;
        QCOMPARE(h->application.calls.contains(QStringLiteral("getClientVersion")), connection);
        QCOMPARE(h->state(), connection ? QStringLiteral("Initial") : QStringLiteral("UsernamePasswordAuthentication"));
        // True for codes that fall to the default text. The nine excluded codes also allow the
        // status link but have a known meaning, so 3 is logged as unknown and 5 is not.
        QCOMPARE(log.contains(QStringLiteral("LoginController::on_loginFailed: Unknown error: %1").arg(code)),
                 withStatus && code != 4 && code != 5 && code != 6 && code != 7 && code != 12 && code != 14 &&
                     code != 15 && code != 27 && code != 30);
        QVERIFY(!h->view.failMessages.isEmpty());
        QCOMPARE(h->view.failMessages.last(), text);
    }

    void germanTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("start");
        QTest::newRow("1") << 1 << "Interner Fehler. &nbsp;&nbsp;&nbsp;<a href=\"";
        QTest::newRow("5") << 5 << "Verbindung fehlgeschlagen.&nbsp;<a href=\"";
        QTest::newRow("13") << 13 << "Proxy-Authentifizierung erforderlich.";
        QTest::newRow("19") << 19 << "Eine Sicherheitsmaßnahme wurde aktiviert.<br> Bitte melden Sie sich mit";
        QTest::newRow("21") << 21 << "Datenvererbung ausgeführt.";
        QTest::newRow("33") << 33 << "Interner Fehler: Verschlüsselung fehlgeschlagen.";
        // Two hard spaces from the default text and one from the status link give the same start
        // as code 1, whose link brings all three.
        QTest::newRow("34") << 34 << "Interner Fehler. &nbsp;&nbsp;&nbsp;<a href=\"";
    }

    void germanTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, start);
        // Switched after init() has built the controller, so the text has to be translated when
        // the error arrives and not when the controller is created.
        TestApplication::useLanguage(QStringLiteral("de"));
        useStatusLink(true);
        h->controller->on_loginFailed(ErrorCode(code), QStringLiteral("from the test"));
        const QString text = h->model().message;
        QVERIFY2(text.startsWith(start), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("${")));
        QVERIFY(!text.contains(QLatin1String("color: red;")));
        // For code 34 this is what tells the status link from the download link of code 1, as the
        // starts are equal.
        if (code == 5 || code == 34)
            QVERIFY(text.contains(QStringLiteral("Status prüfen</a>.")));
        TestApplication::useLanguage(QStringLiteral("en"));
    }

    void invalidCodeTextInGerman()
    {
        // Looks the text up directly, without an error code, because it belongs to a wrong TAN and
        // not to on_loginFailed(). The context and source must match the controller's exactly, or
        // the English text comes back.
        TestApplication::useLanguage(QStringLiteral("de"));
        QCOMPARE(QCoreApplication::translate("LoginController", "Invalid 2-factor code"),
                 QStringLiteral("Ungültiger Zwei-Faktor-Code"));
        TestApplication::useLanguage(QStringLiteral("en"));
    }
};

KELVARA_UI_TEST_MAIN(TestLoginErrors)
#include "tst_loginerrors.moc"
