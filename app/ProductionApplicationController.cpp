#include "ProductionApplicationController.h"

#include "DravoApplication.h"

void ProductionApplicationController::enableDebugAccess()
{
    m_application->enableDebugAccess();
}

void ProductionApplicationController::disableDebugAccess()
{
    m_application->disableDebugAccess();
}

bool ProductionApplicationController::isVersionCheckRunning()
{
    return m_application->isVersionCheckRunning();
}

void ProductionApplicationController::getClientVersion()
{
    m_application->getClientVersion();
}

DravoDBcleaner *ProductionApplicationController::getDBcleaner()
{
    return m_application->getDBcleaner();
}

MainWindow *ProductionApplicationController::getMainWindow()
{
    return m_application->getMainWindow();
}
