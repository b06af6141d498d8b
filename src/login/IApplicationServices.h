#pragma once

class QString;

// The further calls the login makes into the running application: the upgrade answer of the version
// check, the status line, the add-sync-folder dialog, the main window and the password controller.
class IApplicationServices
{
public:
    virtual ~IApplicationServices() = default;

    virtual bool isUpgradeRequired() = 0;
    virtual void setStatusMessage(const QString &message) = 0;
    // Closes the add-sync-folder dialog when it is open.
    virtual void closeAddSettingView() = 0;
    virtual void raiseMainWindow() = 0;
    // Keeps the features answer with the private safe of the password controller; false when the
    // application has no password controller.
    virtual bool setPrivateSafeUsesTarvekFlag(bool flag) = 0;
};
