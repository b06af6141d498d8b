// Accounts of the program kelvara-local-service made with "--second-factor": each logs in through the
// client's real login window (offscreen, typed and clicked), with the TAN the running service printed
// for it, as a user reads it from the text message; an account with the device-bound value logs in by
// that value from its second login on, with no TAN.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "LocalServiceProcess.h"
#include "LoginController.h"
#include "LoginDualView.h"
#include "LoginErrorView.h"
#include "LoginPagesView.h"
#include "LoginTestSupport.h"
#include "LoginView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "PhotoTanView.h"
#include "SmsCodeView.h"
#include "TestApplication.h"

using namespace logintest;

namespace {
const QString password = QStringLiteral("a password of the test");
// Each account with the second factors it is made with.
const QList<QPair<QString, QStringList>> accounts{
    {QStringLiteral("sms-user"), {QStringLiteral("SMS")}},
    {QStringLiteral("mtan-user"), {QStringLiteral("mtan")}},
    {QStringLiteral("photo-user"), {QStringLiteral("PhotoTAN")}},
    {QStringLiteral("itan-user"), {QStringLiteral("ITAN")}},
    {QStringLiteral("chain-user"), {QStringLiteral("SMS"), QStringLiteral("tandrel")}},
};

struct PrintedTan
{
    QString method;
    QString beside; // the reference or the index the service named with it
    QString tan;
};

// The TANs the service printed for the account, in order.
QList<PrintedTan> printedTans(const QString &output, const QString &account)
{
    static const QRegularExpression line(
        QStringLiteral("TAN for \"([^\"]+)\" by (\\w+)(?: \\(reference ([^)]*)\\)| for index (\\d+))?: (\\w+)"));
    QList<PrintedTan> tans;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) == account)
            tans.append({match.captured(2), match.captured(3) + match.captured(4), match.captured(5)});
    }
    return tans;
}
} // namespace

class TestLocalServiceSecondFactor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<MainWindowFixture> m_fixture;

    LoginDualView *frame() const { return m_fixture->window()->loginView()->loginDualView(); }
    LoginPagesView *pages() const { return frame()->pagesView(); }
    QPushButton *loginButton() const { return child<QPushButton>(frame(), "loginLoginButton"); }
    int page() const { return pages()->currentPageIndex(); }

    static void typeInto(QLineEdit *input, const QString &text)
    {
        input->clear();
        QTest::keyClicks(input, text);
    }

    void typeCredentialsAndLogIn(const QString &account)
    {
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::USER_CREDENTIALS_PAGE), 20000);
        typeInto(pages()->userNameInput(), account);
        typeInto(pages()->passwordInput(), password);
        QTRY_VERIFY_WITH_TIMEOUT(loginButton()->isEnabled(), 20000);
        QTest::mouseClick(loginButton(), Qt::LeftButton);
    }

    // Waits for the service to print the n-th TAN of the account.
    PrintedTan waitForTan(const QString &account, int count)
    {
        QList<PrintedTan> tans;
        (void)QTest::qWaitFor(
            [&]() {
                tans = printedTans(m_service->output(), account);
                return tans.size() >= count;
            },
            30000);
        return tans.size() >= count ? tans.at(count - 1) : PrintedTan();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_service = std::make_unique<LocalServiceProcess>(QStringLiteral(KELVARA_LOCAL_SERVICE_PROGRAM),
                                                          m_folder.filePath(QStringLiteral("data")));
        for (const auto &[name, methods] : accounts) {
            QStringList arguments{QStringLiteral("--add-account"), name};
            for (const QString &method : methods)
                arguments << QStringLiteral("--second-factor") << method;
            const auto added = m_service->run(arguments, password.toUtf8() + '\n');
            QVERIFY2(added.exitCode == 0, qPrintable(added.output));
        }
        // The device-bound value needs a TAN method beside it, and a method must be one the login offers.
        for (const QStringList &methods :
             {QStringList{QStringLiteral("tandrel")}, QStringList{QStringLiteral("FIDO")}}) {
            const auto refused = m_service->run({QStringLiteral("--add-account"), QStringLiteral("refused"),
                                                 QStringLiteral("--second-factor"), methods.first()},
                                                password.toUtf8() + '\n');
            QVERIFY2(refused.exitCode == 1, qPrintable(refused.output));
        }
        QVERIFY2(m_service->start(), qPrintable(m_service->output()));
        m_fixture = std::make_unique<MainWindowFixture>(m_service->baseUrl(), m_service->caCertificate());
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        MainWindowFixture::storeConsent(false);
        m_fixture->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
    }

    void cleanupTestCase()
    {
        m_fixture.reset();
        m_service.reset();
    }

    void cleanup()
    {
        if (m_fixture->login()->isLoggedIn())
            QVERIFY(m_fixture->logOut());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->currentPage(), 0, 20000);
    }

    void logsInByThePrintedTan_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("method");
        QTest::newRow("SMS code") << "sms-user"
                                  << "SMS";
        QTest::newRow("mobile TAN") << "mtan-user"
                                    << "MTAN";
        QTest::newRow("photoTAN") << "photo-user"
                                  << "PHOTOTAN";
        QTest::newRow("iTAN") << "itan-user"
                              << "ITAN";
    }

    // The window asks for the code; a wrong one does not log in, the TAN the service printed does.
    void logsInByThePrintedTan()
    {
        QFETCH(QString, account);
        QFETCH(QString, method);
        typeCredentialsAndLogIn(account);
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::TWO_FA_PAGE), 60000);
        const PrintedTan printed = waitForTan(account, 1);
        QCOMPARE(printed.method, method);
        QVERIFY2(!printed.tan.isEmpty(), qPrintable(m_service->output()));
        if (method == QLatin1String("PHOTOTAN")) {
            QTRY_VERIFY(pages()->photoTanView()->isVisible());
            // The graphic the service drew shows.
            auto *graphic = child<QLabel>(pages()->photoTanView(), "phototanImage");
            QTRY_VERIFY_WITH_TIMEOUT(!graphic->pixmap().isNull(), 20000);
            QCOMPARE(printed.tan.size(), 7);
        } else {
            QTRY_VERIFY(pages()->smsCodeView()->isVisible());
            // What the service printed beside the TAN is what the window shows beside the input.
            QCOMPARE(child<QLabel>(pages()->smsCodeView(), "smsRefText")->text(), printed.beside);
        }

        QSignalSpy loggedIn(m_fixture->login(), &LoginController::loggedIn);
        QTRY_VERIFY_WITH_TIMEOUT(loginButton()->isEnabled(), 20000);
        typeInto(pages()->twoFACodeInput(), QString(printed.tan.size(), QLatin1Char('9')) == printed.tan
                                                ? QString(printed.tan.size(), QLatin1Char('8'))
                                                : QString(printed.tan.size(), QLatin1Char('9')));
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->errorView()->message().isEmpty(), 60000);
        QVERIFY(loggedIn.isEmpty());

        // The window asks for the method's code again, and the service sends a new one, as a bank sends a
        // new text message: that one logs in.
        const PrintedTan again = waitForTan(account, 2);
        QCOMPARE(again.method, method);
        QTRY_VERIFY_WITH_TIMEOUT(loginButton()->isEnabled(), 20000);
        typeInto(pages()->twoFACodeInput(), again.tan);
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QVERIFY2(loggedIn.wait(60000) || !loggedIn.isEmpty(),
                 qPrintable(again.tan + QLatin1Char(' ') + pages()->twoFACodeInput()->text() + QLatin1Char('\n') +
                            m_service->output()));
        QCOMPARE(printedTans(m_service->output(), account).size(), 2);
    }

    // The first login takes the SMS code and starts the device's chain; the next one is logged in by the
    // device-bound value alone, and no TAN is issued for it.
    void deviceBoundValueLogsInWithoutATan()
    {
        const QString account = QStringLiteral("chain-user");
        typeCredentialsAndLogIn(account);
        QTRY_COMPARE_WITH_TIMEOUT(page(), int(ILoginPagesView::TWO_FA_PAGE), 60000);
        const PrintedTan printed = waitForTan(account, 1);
        QCOMPARE(printed.method, QStringLiteral("SMS"));
        QSignalSpy first(m_fixture->login(), &LoginController::loggedIn);
        QTRY_VERIFY_WITH_TIMEOUT(loginButton()->isEnabled(), 20000);
        typeInto(pages()->twoFACodeInput(), printed.tan);
        QTest::mouseClick(loginButton(), Qt::LeftButton);
        QVERIFY(first.wait(60000) || !first.isEmpty());
        QVERIFY(m_fixture->logOut());
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->currentPage(), 0, 20000);

        QSignalSpy second(m_fixture->login(), &LoginController::loggedIn);
        typeCredentialsAndLogIn(account);
        QVERIFY(second.wait(60000) || !second.isEmpty());
        QCOMPARE(printedTans(m_service->output(), account).size(), 1);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    registerTwoFactorMetaTypes();
    qRegisterMetaType<ILoginRI::Step>("ILoginRI::Step");
    TestLocalServiceSecondFactor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localservicesecondfactor.moc"
