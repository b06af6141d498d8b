#pragma once

#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "ApiDravoRI.h"
#include "Callback.h"
#include "DeviceInfo.h"
#include "ILoginRI.h"
#include "LoginTransferObjects.h"
#include "Nothing.h"
#include "SrpController.h"
#include "TwoFactorMethod.h"
#include "User.h"

class Request;
class UserCredUtil;
class UserDao;

// The login steps of the sync API: session creation, the password proof, the second factor with its
// TAN or Tandrel value, the conclusion with the user keys, the XSRF token and the logout. It hands the
// session its key and token and keeps the device's Tandrel chain in the credential store.
class LoginRI : public ApiDravoRI, public ILoginRI
{
    Q_OBJECT
    Q_INTERFACES(ILoginRI)
public:
    enum class State {
        INVALID = 0,
        INITIAL = 1,
        IDENTIFIED = 2,
        PRE_AUTHENTICATED = 3,
        PRE_AUTHENTICATED_SMS = 4,
        PRE_AUTHENTICATED_2FA = 5,
        PRE_AUTHENTICATED_SELECT_2FA_METHOD = 6,
        LOGGED_IN = 7,
        EXPIRED = 8,
        INHERITANCE_EXECUTED = 9,
        LOCKED = 10,
    };
    Q_ENUM(State)

    static constexpr int logoutTimeout = 15000;

    LoginRI(UserCredUtil *credentials, UserDao *users, ISession *session, DeviceInfo device, QObject *parent);
    // The same with the source of each login's secret exponent (the secure one by default).
    LoginRI(UserCredUtil *credentials, UserDao *users, ISession *session, DeviceInfo device, QObject *parent,
            SrpController::SecretSource secretSource);
    ~LoginRI() override;

    void doLogin(const User &user, QString password, Callback<Nothing> callback) override;
    void logout(Callback<LogoutTO> callback) override;
    void select2FAMethod(TwoFactorMethod method);
    void setTanCode(const QString &tan);

    // The server's state text read as a State; INVALID for an empty text, -1 for an unknown one.
    static int stateFromString(const QString &text);

signals:
    void tanRequired(bool userError);
    void twoFactorMethodsChanged(QMap<TwoFactorMethod, TwoFactorMethodState> supported2fa);
    void mobileNumberChanged(QString mobileNumber);
    void challenge2FAChanged(TwoFactorMethod method, QString reference);
    void progress(ILoginRI::Step loginStep);
    void failedSyncKey();

private slots:
    void onCreateSessionResponse(const EmptyResult &result);
    void onIdentifyUserResponse(const Result<IdentifyUserTO> &result);
    void onVerifyM1Response(const Result<VerifyM1TO> &result);
    void onSelect2FAMethodResponse(const Result<TanMethodResponseTO> &result, TwoFactorMethod method);
    void onConcludeResponse(const Result<ConcludeWithKeyTO> &result);
    void onXsrfTokenRetrieved();

private:
    void reset();
    void sendCreateSession();
    void sendIdentifyUser();
    void sendVerifyM1();
    void sendConcludeWithKey();
    bool sendConcludeWithKey_Patch_KVRA_1985(unsigned iterations, QJsonObject &body);
    void requestXsrfToken();
    void loginError(ErrorCode code, const QString &message);
    void loginSuccess();
    template <typename T> void reportError(const Result<T> &result);
    void postStep(const QJsonObject &body, Request *&request);
    void readStoredTandrelValue();
    void storeTandrelValue();
    // Each answer first checks that a login is still in progress.
    bool isInProgress(const char *slotText);
    // Runs one step of the proof; a failure is logged with the text, reported as that progress and fails the login.
    bool runSrpStep(const std::function<void()> &step, const char *logText, Step failedStep);

    UserCredUtil *const m_credentials;
    UserDao *const m_users;
    const DeviceInfo m_device;
    const SrpController::SecretSource m_secretSource;
    std::unique_ptr<SrpController> m_srp;
    Callback<Nothing> m_callback;
    QPointer<Request> m_lastRequest;
    TwoFactorMethods m_offeredMethods;
    TwoFactorMethod m_selectedMethod = TWO_FACTOR_NONE;
    QString m_tan;
    QString m_tandrelValue;
    User m_user;
};
