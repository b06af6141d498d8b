/*
 * Joins two interfaces in one adapter, so code that knows just one of them still reaches the same
 * DravoApplication.
 */
#pragma once

#include "IApplicationController.h"
#include "IApplicationServices.h"

class DravoApplication;

// Passes each call of the login on to the application object's operation of the same name.
class ProductionApplicationController final : public IApplicationController, public IApplicationServices
{
public:
    // Stores the pointer and does not use it, so the application need not be fully built yet.
    explicit ProductionApplicationController(DravoApplication *application) : m_application(application) {}

    void enableDebugAccess() override;
    void disableDebugAccess() override;
    bool isVersionCheckRunning() override;
    void getClientVersion() override;
    IDravoDBcleaner *getDBcleaner() override;
    QWidget *getMainWindow() override;

    bool isUpgradeRequired() override;
    void setStatusMessage(const QString &message) override;
    void closeAddSettingView() override;
    void raiseMainWindow() override;
    bool setPrivateSafeUsesTarvekFlag(bool flag) override;

private:
    // Not owned and not deleted here; the application must outlive the calls made through this
    // object.
    DravoApplication *m_application;
};
