/*
 * Asks the user to confirm a local reset and then has the cleaner remove that user's data. The
 * session user is set first, since the settings listed in the dialog are read afterwards.
 */
#include "ResetController.h"

#include <QDebug>

#include "ISession.h"
#include "ISyncSettingsDao.h"
#include "SyncSetting.h"
#include "User.h"

ResetController::ResetController(ISyncSettingsDao *syncSettingsStore, IDravoDBcleaner *cleaner, ISession *session,
                                 std::unique_ptr<IResetDialog> dialog)
    : m_syncSettingsStore(syncSettingsStore), m_dialog(std::move(dialog)), m_cleaner(cleaner), m_session(session)
{
}

bool ResetController::resetUser(const User &user)
{
    if (!m_dialog)
        return false;
    // The per-user queries and the cleanup below concern this user.
    m_session->setUser(user);
    m_dialog->setSafes(m_syncSettingsStore ? m_syncSettingsStore->getEncryptedSettings() : QList<SyncSetting>());
    // Any result other than 1 counts as a refusal, and nothing is deleted.
    if (m_dialog->exec() != 1) {
        qInfo("ResetController::resetUser: rejected");
        return false;
    }
    qInfo("ResetController::resetUser: accepted");
    // The cleaner may have gone while the dialog was open.
    if (!m_cleaner || !m_cleaner->doCleanup(user.id(), true, false)) {
        qWarning("ResetController::resetUser: failed to cleanup user: %s", qUtf8Printable(user.accountName()));
        return false;
    }
    return true;
}
