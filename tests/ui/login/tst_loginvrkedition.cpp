/*
 * Checks the login widgets with the process set to the vrk brand. The brand is chosen for the
 * whole process in main(), before any widget exists, which is why these checks have a program of
 * their own.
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
// Clicks the button with a catcher in place of the browser and tells whether a web address was
// requested. click() also works on a hidden button.
bool opensAPage(QPushButton *button)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    button->click();
    // Both handlers must go before the catcher leaves its scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    return !catcher.urls.isEmpty();
}
} // namespace

// The vrk edition offers no account link; its code page before any choice is the SMS page.
class TestLoginVrkEdition : public QObject
{
    Q_OBJECT

private slots:
    void noAccountLink()
    {
        // Fails early if the brand isn't set.
        QVERIFY(ClientConfig::instance()->isVrkBrand());
        LoginCommandView bar;
        bar.show();
        bar.switchScene(ILoginPagesView::USER_CREDENTIALS_PAGE, ILoginDualView::INVISIBLE);
        auto *link = child<QPushButton>(&bar, "loginCreateNewAccountButton");
        QVERIFY(!link->isVisible());
        QVERIFY(!opensAPage(link));
        // Proves that the bar itself is visible, so the link is hidden on its own account.
        QVERIFY(child<QPushButton>(&bar, "loginHelpButton")->isVisible());
    }

    void smsPageComesFirst()
    {
        LoginPagesView pages;
        QCOMPARE(pages.current2FAView(), static_cast<ITwoFAView *>(pages.smsCodeView()));
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess(QStringLiteral("vrk"));
    app.switchColorMode(false);
    TestLoginVrkEdition test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginvrkedition.moc"
