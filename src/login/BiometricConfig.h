/*
 * Holds the biometric login's account and switch plus the login screen's remember options in plain
 * members, so the inline getters answer without touching a store. The inline setters change the
 * member alone. Loading and storing are separate calls, and availability is likewise a kept answer
 * that checkAvailability() renews.
 */
#pragma once

#include <QString>

#include <memory>

#include "IBiometricConfig.h"

class BiometricAuth;
class IAppConfig;
class IBiometricAuthImpl;
class ISession;
class UserCredUtil;

// The biometric login's account and switch (kept in the credential store) and the login screen's
// remember options (kept in the application-wide settings); owns the biometric authentication.
class BiometricConfig : public IBiometricConfig
{
    Q_OBJECT
public:
    // Null session, settings or implementation: the process-wide ones.
    explicit BiometricConfig(UserCredUtil *credentials, ISession *session = nullptr, IAppConfig *settings = nullptr,
                             IBiometricAuthImpl *impl = nullptr);
    // Defined out of line because BiometricAuth is only forward declared here, and the unique_ptr
    // needs the complete type to delete it.
    ~BiometricConfig() override;

    bool setEnabled(bool on) override;
    void setSaveUsername(bool value) override { m_saveUsername = value; }
    void setSavePassword(bool value) override { m_savePassword = value; }
    void setSavedUsername(const QString &value) override { m_savedUsername = value; }
    // Returns a reference to the member, so it follows later changes and must not outlive this
    // object.
    const QString &username() const override { return m_user; }
    bool biometricLoginEnabled() const override { return m_biometricLoginEnabled; }
    bool saveUsername() const override { return m_saveUsername; }
    bool savePassword() const override { return m_savePassword; }
    void storeToQSettings() override;
    void loadFromQSettings() override;
    void startAuthentication() override;

    bool checkAvailability() override;
    bool isAvailable() const override { return m_available; }
    bool isEnabled(const QString &accountName, const QString &serverId) override;
    bool isEnabledForCurrentUser();
    const QString &savedUsername() const override { return m_savedUsername; }
    void authenticate() override;

    const QString &server() const { return m_server; }

private:
    IAppConfig &settings();

    QString m_user;
    QString m_server;
    QString m_savedUsername;
    bool m_biometricLoginEnabled = false;
    bool m_saveUsername = false;
    bool m_savePassword = false;
    // Starts false, so isAvailable() reports no biometrics until a platform check has been made.
    bool m_available = false;
    std::unique_ptr<BiometricAuth> m_auth;
    UserCredUtil *m_credentials;
    ISession *m_session;
    IAppConfig *m_settings;
};
