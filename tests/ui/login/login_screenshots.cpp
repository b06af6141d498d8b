// Draws the login screens as the user sees them, in the light and the dark mode, into PNG files: every page of
// the login, the checklist during and after a failed login, and both pages of the data-inheritance question.
// login_screenshots <folder> [language]
#include "BiometricAuthView.h"
#include "DataInheritanceDialog.h"
#include "FakeLogin.h"
#include "LoginChecklistView.h"
#include "LoginController.h"
#include "LoginDualView.h"
#include "LoginModel.h"
#include "LoginPagesView.h"
#include "LoginTestSupport.h"
#include "LoginView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "ScreenshotRun.h"
#include "TestApplication.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <cstdio>
#include <memory>

using namespace logintest;

namespace {
// A photoTAN-like mosaic of coloured squares.
QByteArray mosaicPng()
{
    QImage image(350, 350, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QList<QColor> colours = {QColor("#D0342C"), QColor("#2E9E4F"), QColor("#285591"), QColor("#E8A317"),
                                   QColor("#190E04")};
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x)
            painter.fillRect(x * 25, y * 25, 25, 25, colours.at((x * 7 + y * 3 + x * y) % colours.size()));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The window with the tool tip on screen painted where it stands.
void shootWithToolTip(QWidget *window, const QString &folder, const QString &name, bool dark, const QString &language)
{
    ScreenshotRun::settle(300);
    QPixmap picture = window->grab();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible()) {
            QPainter painter(&picture);
            painter.drawPixmap(window->mapFromGlobal(top->pos()), top->grab());
        }
    }
    const QString path = QStringLiteral("%1/%2_%3_%4.png")
                             .arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light"), language);
    if (picture.save(path))
        std::printf("%s\n", qPrintable(path));
}
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    registerTwoFactorMetaTypes();
    const ScreenshotRun run(argc, argv);
    const QString &folder = run.folder();
    const QString &language = run.language();
    MainWindowFixture fixture;
    if (!fixture.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    MainWindow *window = fixture.window();
    window->resize(1100, 760);
    LoginView *view = window->loginView();
    LoginDualView *frame = view->loginDualView();
    LoginPagesView *pages = frame->pagesView();
    QPushButton *loginButton = child<QPushButton>(frame, "loginLoginButton");
    LoginModel model;
    model.userName = QStringLiteral("alice@example.org");

    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        window->show();

        // The credentials page with the Login button's check on a short user name.
        view->set2FALightVisible(false);
        view->setCheckStatus(ILoginChecklistView::CONNECTION, ILoginChecklistView::DONE);
        view->showSpinner(false);
        view->showUsernamePassswordScreen(LoginModel(), true, ILoginDualView::INVISIBLE);
        QTest::keyClicks(pages->userNameInput(), QStringLiteral("ali"));
        QTest::keyClicks(pages->passwordInput(), QStringLiteral("secret"));
        view->setLoginButtonEnabled(true);
        QTest::mouseClick(loginButton, Qt::LeftButton);
        shootWithToolTip(window, folder, QStringLiteral("credentials_input_error"), dark, language);
        QToolTip::hideText();

        // A login under way, then one refused.
        view->showUsernamePassswordScreen(model, false, ILoginDualView::INVISIBLE);
        view->setLoginButtonEnabled(false);
        view->showSpinner(true);
        view->startCheckStep(ILoginChecklistView::CREDENTIALS);
        run.shoot(window, QStringLiteral("checklist_mid_login"), dark);
        window->show();
        view->showSpinner(false);
        view->showUsernamePassswordScreen(model, true, ILoginDualView::INVISIBLE);
        view->setLoginButtonEnabled(true);
        // The message of a failed connection as the login controller words it, with its link.
        view->failCheckStep(
            ILoginChecklistView::CONNECTION,
            QCoreApplication::translate("LoginController", "Connection failed.") +
                QCoreApplication::translate("LoginController",
                                            "&nbsp;<a href=\"${URL_STATUS}\" style=\"color: red;\">Check status</a>."));
        run.shoot(window, QStringLiteral("checklist_failed"), dark);
        window->show();

        // The second factor: the choice, the SMS code and the photoTAN.
        view->set2FAMethods(
            {{TWO_FACTOR_SMS, TWO_FACTOR_STATE_ACTIVE}, {TWO_FACTOR_PHOTOTAN, TWO_FACTOR_STATE_TEMPORARILY_LOCKED}});
        view->startCheckStep(ILoginChecklistView::TANDREL);
        view->showSelect2FAPage();
        run.shoot(window, QStringLiteral("select_2fa"), dark);
        window->show();

        view->set2FALightVisible(true);
        // The code pages are filled and typed into without telling the controller, whose state is still that of
        // the credentials page: it would put that page back.
        auto quiet = std::make_unique<QSignalBlocker>(pages);
        pages->useCodePageFor(TWO_FACTOR_SMS);
        LoginModel sms = model;
        sms.twoFactorReference = QStringLiteral("K7Q2");
        view->show2FACodePage(sms);
        view->startCheckStep(ILoginChecklistView::TANDREL);
        QTest::keyClicks(pages->twoFACodeInput(), QStringLiteral("a9"));
        run.shoot(window, QStringLiteral("sms_code"), dark);
        window->show();

        pages->useCodePageFor(TWO_FACTOR_PHOTOTAN);
        LoginModel photoTan = model;
        photoTan.twoFactorReference = FakeLogin::photoTanChallenge(mosaicPng());
        view->show2FACodePage(photoTan);
        run.shoot(window, QStringLiteral("phototan"), dark);
        window->show();
        quiet.reset();

        view->failCheckStep(ILoginChecklistView::TANDREL, QString());
        view->setLoginButtonEnabled(false);
        view->showUnsupported2FAPage();
        run.shoot(window, QStringLiteral("unsupported_2fa"), dark);
        window->show();

        // The biometric page after a failed attempt, counting down.
        view->set2FALightVisible(false);
        view->setCheckStatus(ILoginChecklistView::CREDENTIALS, ILoginChecklistView::FAILED);
        view->showBiometricPage(model, true, 90);
        run.shoot(window, QStringLiteral("biometric_error_countdown"), dark);
        window->show();
        view->showBiometricPage(model, false, -1);
        run.shoot(window, QStringLiteral("biometric_waiting"), dark);
        window->show();
        pages->biometricView()->cancel();

        // Both pages of the inheritance question, each way.
        const quint32 executionTime = quint32(QDateTime::currentSecsSinceEpoch() + 3 * 86400 + 5 * 3600 + 17 * 60);
        for (const char *first : {"stopButton", "continueButton"}) {
            auto *dialog = new DataInheritanceDialog(executionTime, window);
            if (QLatin1String(first) == QLatin1String("stopButton"))
                run.shoot(dialog, QStringLiteral("inheritance_question"), dark);
            dialog->show();
            QTest::mouseClick(child<QPushButton>(dialog, first), Qt::LeftButton);
            run.shoot(dialog,
                      QLatin1String(first) == QLatin1String("stopButton")
                          ? QStringLiteral("inheritance_confirm_stop")
                          : QStringLiteral("inheritance_confirm_continue"),
                      dark);
            delete dialog;
        }
        pages->useCodePageFor(TWO_FACTOR_SMS);
    }
    return 0;
}
