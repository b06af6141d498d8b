#pragma once

#include "IApplicationController.h"

class DravoApplication;

// Passes each call on to the application object of the same name.
class ProductionApplicationController final : public IApplicationController
{
public:
    explicit ProductionApplicationController(DravoApplication *application) : m_application(application) {}

    void enableDebugAccess() override;
    void disableDebugAccess() override;
    bool isVersionCheckRunning() override;
    void getClientVersion() override;
    DravoDBcleaner *getDBcleaner() override;
    MainWindow *getMainWindow() override;

private:
    DravoApplication *m_application;
};
