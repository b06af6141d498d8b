#pragma once

class IDravoDBcleaner;
class QWidget;

// What the login controller reaches of the application object for the debug dialog, the client-version
// check and the reset of a user's local data.
class IApplicationController
{
public:
    virtual ~IApplicationController() = default;

    virtual void enableDebugAccess() = 0;
    virtual void disableDebugAccess() = 0;
    virtual bool isVersionCheckRunning() = 0;
    virtual void getClientVersion() = 0;
    virtual IDravoDBcleaner *getDBcleaner() = 0;
    // Null before the main window exists.
    virtual QWidget *getMainWindow() = 0;
};
