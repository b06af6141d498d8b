// The texts a failed login shows, and where the failure goes next.
#include "LoginController.h"

#include <QDebug>

#include "ClientConfig.h"
#include "DarkModeHandler.h"
#include "IApplicationController.h"
#include "IUserDao.h"

// Maps the numeric error code to rich text with links and reports through known whether the code
// has a text of its own. known is set to true first and only the default branch turns it off, so a
// new case needs no extra line for it. The URL and service placeholders stay in the text as they
// are.
QString LoginController::errorText(ErrorCode code, bool statusEnabled, bool &known)
{
    known = true;
    // The status link is appended to the connection texts and to the fallback text only; with
    // statusEnabled off the suffix is empty and those texts stand alone.
    const QString suffix =
        statusEnabled ? tr("&nbsp;<a href=\"${URL_STATUS}\" style=\"color: red;\">Check status</a>.") : QString();
    switch (int(code)) {
    case 1:
        return tr("Internal error. &nbsp;&nbsp;&nbsp;<a href=\"${URL_DOWNLOAD}\" style=\"color: red;\">More &gt;</a>");
    case 4:
    case 5:
    case 6:
    case 7:
    case 12:
    case 14:
    case 15:
    case 27:
    case 30:
        return tr("Connection failed.") + suffix;
    case 13:
        return tr("Proxy authentication required.");
    case 16:
        return tr("${SERVICE_NAME} service currently not available. &nbsp;&nbsp;&nbsp;<a href=\"${URL_HELP}\" "
                  "style=\"color: red;\">More &gt;</a>");
    case 17:
        return tr(
            "Client not supported. &nbsp;&nbsp;&nbsp;<a href=\"${URL_DOWNLOAD}\" style=\"color: red;\">More &gt;</a>");
    case 18:
        return tr("Client outdated. &nbsp;&nbsp;&nbsp;<a href=\"${URL_DOWNLOAD}\" style=\"color: red;\">More &gt;</a>");
    case 19:
        return tr("A security measure has been activated.<br> Please log in with <a href=\"${URL_WEB_APP_LOGIN}\" "
                  "style=\"color: red;\">the web version</a> to verify your account.");
    case 20:
        return tr("Account is expired. &nbsp;&nbsp;&nbsp;<a href=\"${URL_SUBSCRIPTION}\" style=\"color: red;\">More "
                  "&gt;</a>");
    case 21:
        return tr("Inheritance executed. &nbsp;&nbsp;&nbsp;<a href=\"${URL_INHERITANCE}\" style=\"color: red;\">More "
                  "&gt;</a>");
    case 22:
        return tr("Account locked. &nbsp;&nbsp;&nbsp;<a href=\"${URL_SUPPORT}\" style=\"color: red;\">More &gt;</a>");
    case 33:
        return tr("Internal error: Encryption unsuccessful. &nbsp;&nbsp;&nbsp;<a href=\"${URL_SUPPORT}\" "
                  "style=\"color: red;\">More &gt;</a>");
    default:
        known = false;
        return tr("Internal error. &nbsp;&nbsp;") + suffix;
    }
}

// Undoes the user record made for this attempt, puts the error text into the model and then tells
// the context which kind of failure it was.
void LoginController::on_loginFailed(ErrorCode errcode, QString errmsg)
{
    const int code = int(errcode);
    qInfo("LoginController::on_loginFailed: code = %d, msg = %s", code, errmsg.toLocal8Bit().constData());
    // A user that existed before this attempt is kept; only one created for it is removed again.
    if (m_userCreated) {
        qInfo("LoginController::on_loginFailed: remove user from the database as it's a new one and login failed");
        m_userStore->remove(m_user);
    }
    bool known = true;
    QString text = errorText(errcode, ClientConfig::instance()->isStatusEnabled(), known);
    if (!known)
        qInfo("LoginController::on_loginFailed: Unknown error: %d '%s'", code, qUtf8Printable(errmsg));
    // The links take the error colour of the current light or dark mode.
    const QString colour = DarkModeHandler::color(QStringLiteral("STATUS_ERROR"));
    // The replacement looks for the exact characters "color: red;" after translation, so every
    // translated text must keep that style unchanged. An empty colour leaves the links red.
    if (!colour.isEmpty())
        text.replace(QLatin1String("color: red;"), QStringLiteral("color: %1;").arg(colour));
    // The message is stored before the context is notified, so it is already in the model when the
    // state changes.
    context().model().message = text;
    // The route depends on the number alone and not on the text chosen above. Code 13 shows the
    // proxy text and takes the connection route, code 19 goes to loginFailed, and code 3 has no
    // text of its own but still counts as a connection failure.
    if (code >= 2 && code <= 18) {
        context().connectionFailed();
        m_applicationController->getClientVersion();
    } else {
        context().loginFailed(errcode);
    }
}
