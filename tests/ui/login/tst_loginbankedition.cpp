/*
 * Checks login widgets in a process prepared with "brisel", which main passes on before the tests
 * create a widget. One test clicks a hidden button while link handlers catch what it would open,
 * one reads the second-factor page that is current at the start, and one looks up message keys in
 * two languages.
 */
#include <QDesktopServices>
#include <QPushButton>
#include <QtTest>

#include "ClientConfig.h"
#include "LoginCommandView.h"
#include "LoginPagesView.h"
#include "LoginTestSupport.h"
#include "MainWindowFixture.h"
#include "PhotoTanView.h"
#include "SmsCodeView.h"
#include "TestApplication.h"

using namespace logintest;

namespace {
bool opensAPage(QPushButton *button)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    // click() works on a hidden button too, as long as it is enabled.
    button->click();
    // The handlers go before the catcher does, since QDesktopServices would otherwise keep
    // pointing at a destroyed object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    return !catcher.urls.isEmpty();
}
} // namespace

// The bank edition: no account link, the photoTAN page before any choice, and words for its message keys.
class TestLoginBankEdition : public QObject
{
    Q_OBJECT

private slots:
    void noAccountLink()
    {
        QVERIFY(ClientConfig::instance()->isBriselBrand());
        LoginCommandView bar;
        // A child of a window that is not shown is never visible, so without this the check on the
        // link would pass for any button.
        bar.show();
        bar.switchScene(ILoginPagesView::USER_CREDENTIALS_PAGE, ILoginDualView::INVISIBLE);
        auto *link = child<QPushButton>(&bar, "loginCreateNewAccountButton");
        QVERIFY(!link->isVisible());
        // Not connected either: a click where it would be opens nothing.
        QVERIFY(!opensAPage(link));
    }

    void photoTanPageComesFirst()
    {
        LoginPagesView pages;
        QCOMPARE(pages.current2FAView(), static_cast<ITwoFAView *>(pages.photoTanView()));
        QCOMPARE(pages.get2FACodeLength(), 7);
    }

    // No key reaches the screen: each message key has words, in English and in German.
    void messageKeysHaveWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
    }

    void messageKeysHaveWords()
    {
        QFETCH(QString, language);
        TestApplication::useLanguage(language);
        for (const char *key :
             {"LABEL_2FA_MTAN_LOCKED_TEXT", "LABEL_2FA_MTAN_UNSUPPORTED_TEXT", "LABEL_2FA_PHOTOTAN_LOCKED_TEXT",
              "LABEL_2FA_PHOTOTAN_UNSUPPORTED_TEXT", "LABEL_2FA_ITAN_LOCKED_TEMP_TEXT",
              "LABEL_2FA_ITAN_LOCKED_PERM_TEXT", "LABEL_2FA_ITAN_UNSUPPORTED_TEXT"}) {
            // translate() returns the key itself when it finds no translation, so a leftover
            // LABEL_ reveals a missing text.
            const QString text = QCoreApplication::translate("BriselLoginController", key);
            QVERIFY2(!text.isEmpty() && !text.contains(QStringLiteral("LABEL_")), key);
        }
        // A row that passes puts English back, so German does not carry over.
        TestApplication::useLanguage(QStringLiteral("en"));
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess(QStringLiteral("brisel"));
    app.switchColorMode(false);
    TestLoginBankEdition test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginbankedition.moc"
