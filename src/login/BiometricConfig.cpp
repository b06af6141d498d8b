/*
 * Holds whether a user may log in by fingerprint and keeps that choice across runs, split between
 * the settings and the credential store. loadFromQSettings fills the members, setEnabled changes
 * them in memory and storeToQSettings writes them out, so a change lasts only once that has been
 * called. The check itself goes through BiometricAuth, whose result is signalled on.
 */
#include "BiometricConfig.h"

#include <QDebug>

#include "BiometricAuth.h"
#include "ClientConfig.h"
#include "DravoSession.h"
#include "IAppConfig.h"
#include "KeychainException.h"
#include "UserCredUtil.h"

namespace {
const QString SaveUsernameKey = QStringLiteral("account/save_username");
const QString SavePasswordKey = QStringLiteral("account/save_password");
const QString SavedUsernameKey = QStringLiteral("account/saved_username");
} // namespace

BiometricConfig::BiometricConfig(UserCredUtil *credentials, ISession *session, IAppConfig *settings,
                                 IBiometricAuthImpl *impl)
    : m_auth(std::make_unique<BiometricAuth>(impl)), m_credentials(credentials),
      m_session(session ? session : DravoSession::instance()), m_settings(settings)
{
    connect(m_auth.get(), &BiometricAuth::biometricAuthCompleted, this, &IBiometricConfig::biometricAuthCompleted,
            Qt::UniqueConnection);
}

BiometricConfig::~BiometricConfig() = default;

IAppConfig &BiometricConfig::settings()
{
    return m_settings ? *m_settings : *ClientConfig::instance()->appConfig();
}

bool BiometricConfig::setEnabled(bool on)
{
    // The caller gets password saving as it was before, because switching on overwrites it with
    // true: isEnabled needs a stored password. Switching off leaves m_savePassword, m_user and
    // m_server as they are.
    const bool previousSavePassword = m_savePassword;
    m_biometricLoginEnabled = on;
    if (on) {
        m_user = m_session->userAccountName();
        m_server = m_session->user().serverId();
        m_savePassword = true;
    }
    emit biometricSettingToggled();
    return previousSavePassword;
}

void BiometricConfig::storeToQSettings()
{
    const QString name = m_session->userAccountName();
    const QString userServer = m_session->user().serverId();
    settings().setValue(SavePasswordKey, m_savePassword, true);
    if (!m_savePassword) {
        // Removed, so it reads as the default.
        settings().remove({SavePasswordKey});
        // A password that cannot be cleared is only logged, and the user name below is still
        // handled.
        try {
            m_credentials->clearPassword(userServer, name);
        } catch (const KeychainException &e) {
            qWarning("BiometricConfig::storeToQSettings: Failed to clear password, error code: %d, message: %s", e.code,
                     e.what());
        } catch (const std::exception &e) {
            qWarning("BiometricConfig::storeToQSettings: Failed to clear password, exception: %s.", e.what());
        }
    }
    try {
        if (m_biometricLoginEnabled) {
            // Uses the user and server that setEnabled or loadFromQSettings put in the members,
            // not those of the session now. It comes before the settings, so when the credential
            // store throws, the stored user name stays as it was.
            m_credentials->setBiometric(m_server, m_user, true);
            settings().setValue(SaveUsernameKey, true, true);
            settings().setValue(SavedUsernameKey, m_user, true);
        } else {
            m_credentials->setBiometric(m_session->serverPrefix(), name, false);
            // An empty name is not stored: a session without an account name clears both keys, as
            // if saving were off.
            if (m_saveUsername && !name.isEmpty()) {
                settings().setValue(SaveUsernameKey, true, true);
                settings().setValue(SavedUsernameKey, name, true);
            } else {
                settings().remove({SaveUsernameKey, SavedUsernameKey});
            }
        }
    } catch (const KeychainException &e) {
        qWarning("BiometricConfig::storeToQSettings: Failed to store username, error code: %d, message: %s", e.code,
                 e.what());
    } catch (const std::exception &e) {
        qWarning("BiometricConfig::storeToQSettings: Failed to store username, exception: %s.", e.what());
    }
}

void BiometricConfig::loadFromQSettings()
{
    qInfo("BiometricConfig::loadFromQSettings");
    m_saveUsername = settings().value(SaveUsernameKey, true).toBool();
    m_savePassword = settings().value(SavePasswordKey, true).toBool();
    m_savedUsername = settings().value(SavedUsernameKey, true).toString();
    qDebug("BiometricConfig::loadFromQSettings: savedUsername: %s", qUtf8Printable(m_savedUsername));
    try {
        // Read into a local first: when this throws, m_user, m_server and m_biometricLoginEnabled
        // keep the values they had.
        const BiometricUser user = m_credentials->biometricUser();
        m_user = user.name;
        m_server = user.server;
        m_biometricLoginEnabled = user.active;
    } catch (const KeychainException &e) {
        qWarning("BiometricConfig::loadFromQSettings: Failed load biometric login data, error code: %d, message: %s",
                 e.code, e.what());
    } catch (const std::exception &e) {
        qWarning("BiometricConfig::loadFromQSettings: Failed load biometric login data, exception: %s.", e.what());
    }
}

void BiometricConfig::startAuthentication()
{
    // Sent first, so listeners hear of the start before a result, even one signalled during the
    // call below.
    emit biometricAuthStarted();
    m_auth->startAuthentication(BiometricAuth::Type::Fingerprint);
}

bool BiometricConfig::checkAvailability()
{
    // The answer is also kept in m_available, so a call to isEnabled refreshes it.
    m_available = m_auth->isAvailable(BiometricAuth::Type::Fingerprint);
    return m_available;
}

bool BiometricConfig::isEnabled(const QString &accountName, const QString &serverId)
{
    const bool available = checkAvailability();
    // The choice holds for one user on one server: with user A on server S stored, asking for A on
    // server T gives false, and the password is not read.
    if (!available || !m_biometricLoginEnabled || m_user.isEmpty() || m_server.isEmpty() || m_user != accountName ||
        m_server != serverId) {
        qDebug("BiometricConfig::isEnabled: user or server empty, will not retrieve password");
        return false;
    }
    try {
        // An empty password counts as not enabled, and so does a store that throws: both handlers
        // lead to the false below.
        return !m_credentials->retrievePassword(m_server, m_user).isEmpty();
    } catch (const KeychainException &) {
        qDebug("BiometricConfig::isEnabled: retrieve password failed");
    } catch (const std::exception &) {
        qCritical("BiometricConfig::isEnabled: retrieve password failed with invalid argument");
    }
    return false;
}

bool BiometricConfig::isEnabledForCurrentUser()
{
    return isEnabled(m_session->userAccountName(), m_session->serverPrefix());
}

void BiometricConfig::authenticate()
{
    m_auth->authenticate();
}
