#include "GlobalActions.h"

#include "MainWindow.h"

// PLACEHOLDER: the global actions and menus replace this file.
GlobalActions::GlobalActions(ApplicationLog *, MainWindow *parent, MultiSyncher *, PasswordController *,
                             LoginController *, BiometricConfig *)
    : QObject(parent)
{
    setObjectName(QStringLiteral("GlobalActions"));
}

void GlobalActions::setConversionMenuOptions(bool) {}

bool GlobalActions::consumeRaiseSuppression()
{
    return false;
}

void GlobalActions::loggedIn() {}

void GlobalActions::loggedOut() {}

void GlobalActions::tryQuit() {}

void GlobalActions::runQuit() {}

void GlobalActions::warnOnQuitForOpenDocsInEncryptedSafes(QStringList) {}

void GlobalActions::setMenuLoginOptionsEnabled(bool) {}

void GlobalActions::setMenuLoginAndLogoutOptionsEnabled(bool) {}
