#pragma once

#include "DataInheritanceInfoTO.h"
#include "FeaturesTO.h"
#include "GermanDictionaryTO.h"
#include "ILoginProcess.h"
#include "LoginTransferObjects.h"
#include "Nothing.h"
#include "Result.h"
#include "SrpController.h"

class ApiTarvekRI;
class DataInheritanceRI;
class FileSafeDao;
class GermanDictionaryRI;
class ISession;
class LoginRI;
class UserCredUtil;
class UserDao;

// Runs the login and what follows it: the data-inheritance check and its cancellation, the feature
// flags and the German word list, and the logout. It keeps whether the user is logged in; the login
// controller decides the order of the steps.
class LoginProcess : public ILoginProcess
{
    Q_OBJECT
public:
    enum State {
        LOGGED_IN = 0,
        LOGIN_IN_PROGRESS = 1,
        LOGOUT_IN_PROGRESS = 2,
        LOGGED_OUT = 3,
    };

    // On the process-wide session.
    LoginProcess(FileSafeDao *fileSafes, UserDao *users, UserCredUtil *credentials);
    LoginProcess(FileSafeDao *fileSafes, UserDao *users, UserCredUtil *credentials, ISession *session,
                 SrpController::SecretSource secretSource = &SrpController::drawSecureSecret);
    ~LoginProcess() override;

    bool isLoginInProgress() override;
    bool isLogoutInProgress() override;
    bool isLoggedIn() override;
    void setLoggedOut() override;
    void logout() override;
    void doLogin(const User &user, const QString &password) override;
    void select2FAMethod(TwoFactorMethod method) override;
    void setTanCode(const QString &code) override;
    void loadInheritanceInfo() override;
    void cancelInheritance() override;
    void requestFeatures() override;
    void requestGermanDictionary() override;

    State state() const { return m_state; }

    // Seconds since the epoch of a server time text, or -1 when it does not read.
    static qlonglong executionTimeOf(const QString &text);

private:
    void on_loginFinished(const EmptyResult &result);
    void on_logoutFinished(const Result<LogoutTO> &result);
    void on_features(const Result<FeaturesTO> &result);
    void on_germanDictionary(const Result<GermanDictionaryTO> &result);
    void on_dataInheritanceInfo(const Result<DataInheritanceInfoTO> &result);
    void on_dataInheritanceStopped(const Result<DataInheritanceInfoTO> &result);
    void failLogin(ErrorCode code, const QString &message);

    State m_state = LOGGED_OUT;
    FileSafeDao *const m_fileSafes;
    UserDao *const m_users;
    ISession *const m_session;
    LoginRI *m_login = nullptr;
    DataInheritanceRI *m_dataInheritance = nullptr;
    ApiTarvekRI *m_features = nullptr;
    GermanDictionaryRI *m_germanDictionary = nullptr;
};
