/*
 * Narrows the general login to the second factors this edition accepts. The constructor fills a
 * table with a validator and three refusal texts per method. Offered methods pass through a filter
 * before the base class sees them, and a selection is then judged by its offered state: an active
 * method goes on to the base class, any other ends the login with the matching text.
 */
#include "BriselLoginController.h"

#include <QDebug>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "ILoginProcess.h"
#include "ILoginView.h"
#include "ISession.h"

BriselLoginController::BriselLoginController(ILoginProcess *process, ServerList *serverList, IUserDao *userStore,
                                             ISyncSettingsDao *syncSettingsStore, UserCredUtil *credentialStore,
                                             ISession *session, IApplicationController *applicationController,
                                             IBiometricConfig *biometricConfig, ISensitiveValueFilter *keyFilter,
                                             const LoginControllerServices &services)
    : LoginController(process, serverList, userStore, syncSettingsStore, credentialStore, session,
                      applicationController, biometricConfig, keyFilter, services)
{
    // The validator matches the whole input, so with six digits "123456" is acceptable, "12345" is
    // still incomplete and "1234567" cannot be typed. Both lock states share one text here.
    addMethod(TWO_FACTOR_MTAN, QStringLiteral("\\d{6}"), tr("LABEL_2FA_MTAN_LOCKED_TEXT"),
              tr("LABEL_2FA_MTAN_LOCKED_TEXT"), tr("LABEL_2FA_MTAN_UNSUPPORTED_TEXT"));
    addMethod(TWO_FACTOR_PHOTOTAN, QStringLiteral("\\d{7}"), tr("LABEL_2FA_PHOTOTAN_LOCKED_TEXT"),
              tr("LABEL_2FA_PHOTOTAN_LOCKED_TEXT"), tr("LABEL_2FA_PHOTOTAN_UNSUPPORTED_TEXT"));
    addMethod(TWO_FACTOR_ITAN, QStringLiteral("\\d{6}"), tr("LABEL_2FA_ITAN_LOCKED_TEMP_TEXT"),
              tr("LABEL_2FA_ITAN_LOCKED_PERM_TEXT"), tr("LABEL_2FA_ITAN_UNSUPPORTED_TEXT"));
}

BriselLoginController::~BriselLoginController()
{
    // Drops only the raw validator pointers. The validators are children of this object and are
    // deleted later by the QObject destructor.
    m_methods.clear();
}

void BriselLoginController::addMethod(TwoFactorMethod method, const QString &pattern, const QString &temporarilyLocked,
                                      const QString &permanentlyLocked, const QString &unsupported)
{
    MethodInfo info;
    info.method = method;
    info.validator = new QRegularExpressionValidator(QRegularExpression(pattern), this);
    info.temporarilyLockedText = temporarilyLocked;
    info.permanentlyLockedText = permanentlyLocked;
    info.unsupportedText = unsupported;
    m_methods.insert(method, info);
}

void BriselLoginController::setTwoFactorMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods)
{
    qDebug("BriselLoginController::setTwoFactorMethods: disabling iTan");
    // The map is a by-value copy, so the caller's map keeps its entry. The removal must come
    // before the base call; it does nothing when the method is absent.
    methods.remove(TWO_FACTOR_ITAN);
    LoginController::setTwoFactorMethods(methods);
}

void BriselLoginController::select2FAMethod(TwoFactorMethod method)
{
    qDebug() << "BriselLoginController::select2FAMethod" << twoFactorMethodToString(method);
    // The fallback argument is evaluated even when the method is found, and first() needs a
    // non-empty map; the constructor's entries guarantee that.
    const MethodInfo info = m_methods.value(method, m_methods.first());
    const TwoFactorMethods &offered = context().model().twoFactorMethods;
    // A method that was not offered leaves both the view and the login untouched.
    if (!offered.contains(method))
        return;
    if (ILoginView *view = loginView())
        view->set2FACodeValidator(info.validator);
    switch (offered.value(method)) {
    case TWO_FACTOR_STATE_ACTIVE:
        LoginController::select2FAMethod(method);
        break;
    case TWO_FACTOR_STATE_PERMANENTLY_LOCKED:
        setMethodError(method, info.permanentlyLockedText);
        break;
    case TWO_FACTOR_STATE_TEMPORARILY_LOCKED:
        setMethodError(method, info.temporarilyLockedText);
        break;
    default:
        setMethodError(method, info.unsupportedText);
        break;
    }
}

void BriselLoginController::setMethodError(TwoFactorMethod method, const QString &text)
{
    qDebug() << "BriselLoginController::setMethodError" << twoFactorMethodToString(method);
    // The login is over on the client side as after a cancel, so the next one can start.
    endLoginLocally(false);
    // The text must be in the model before loginFailed(), because that call switches the state and
    // runs the new state's init().
    context().model().message = text;
    context().loginFailed(ErrorCode(19));
}
