#pragma once

#include <QMap>
#include <QString>

#include "LoginController.h"

class QValidator;

// The bank edition's login: never offers the index TAN, requests no locked or unsupported method, and
// gives the code field a digits-only validator that fits the method.
class BriselLoginController : public LoginController
{
    Q_OBJECT
public:
    struct MethodInfo
    {
        TwoFactorMethod method = TWO_FACTOR_NONE;
        // A child of the controller, shared by the entries.
        QValidator *validator = nullptr;
        QString temporarilyLockedText;
        QString permanentlyLockedText;
        QString unsupportedText;
    };

    BriselLoginController(ILoginProcess *process, ServerList *serverList, IUserDao *userStore,
                          ISyncSettingsDao *syncSettingsStore, UserCredUtil *credentialStore, ISession *session,
                          IApplicationController *applicationController, IBiometricConfig *biometricConfig,
                          ISensitiveValueFilter *keyFilter, const LoginControllerServices &services);
    ~BriselLoginController() override;

    void setTwoFactorMethods(QMap<TwoFactorMethod, TwoFactorMethodState> methods) override;
    void select2FAMethod(TwoFactorMethod method) override;
    // Shows the method's text as a failed login.
    void setMethodError(TwoFactorMethod method, const QString &text);

    const QMap<TwoFactorMethod, MethodInfo> &methodTable() const { return m_methods; }

private:
    void addMethod(TwoFactorMethod method, const QString &pattern, const QString &temporarilyLocked,
                   const QString &permanentlyLocked, const QString &unsupported);

    QMap<TwoFactorMethod, MethodInfo> m_methods;
};
