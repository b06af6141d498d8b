#pragma once

#include <QPointer>

#include <memory>

#include "IDravoDBcleaner.h"
#include "ILoginDialogs.h"

class ISession;
class ISyncSettingsDao;
class User;

// Offers to remove the local data of a user whose database key is lost, and removes it when accepted.
class ResetController
{
public:
    // Without a dialog the reset is never offered.
    ResetController(ISyncSettingsDao *syncSettingsStore, IDravoDBcleaner *cleaner, ISession *session,
                    std::unique_ptr<IResetDialog> dialog);

    // True when the user accepted and the user's data is gone.
    bool resetUser(const User &user);

private:
    ISyncSettingsDao *m_syncSettingsStore;
    std::unique_ptr<IResetDialog> m_dialog;
    QPointer<IDravoDBcleaner> m_cleaner;
    ISession *m_session;
};
