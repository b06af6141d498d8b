#pragma once

class DravoDBcleaner;
class MainWindow;

// What the login controller reaches of the application.
class IApplicationController
{
public:
    virtual void enableDebugAccess() = 0;
    virtual void disableDebugAccess() = 0;
    virtual bool isVersionCheckRunning() = 0;
    virtual void getClientVersion() = 0;
    virtual DravoDBcleaner *getDBcleaner() = 0;
    virtual MainWindow *getMainWindow() = 0;

protected:
    // The login controller owns its controller through this interface's implementation only.
    ~IApplicationController() = default;
};
