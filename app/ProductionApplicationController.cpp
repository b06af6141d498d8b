/*
 * Forwards calls unchanged to the application object held in m_application and hands its answers
 * back as they are. Nothing is checked, converted or cached here, so repeated queries see the
 * application's current state. The pointer is used without a null test, so it must refer to a
 * living application at every call. A new interface method needs its counterpart on
 * DravoApplication and one more forwarder here.
 */
#include "ProductionApplicationController.h"

#include "DravoApplication.h"
#include "DravoDBcleaner.h"
#include "MainWindow.h"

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

IDravoDBcleaner *ProductionApplicationController::getDBcleaner()
{
    return m_application->getDBcleaner();
}

QWidget *ProductionApplicationController::getMainWindow()
{
    return m_application->getMainWindow();
}

bool ProductionApplicationController::isUpgradeRequired()
{
    return m_application->isUpgradeRequired();
}

void ProductionApplicationController::setStatusMessage(const QString &message)
{
    m_application->setStatusMessage(message);
}

void ProductionApplicationController::closeAddSettingView()
{
    m_application->closeAddSettingView();
}

void ProductionApplicationController::raiseMainWindow()
{
    m_application->raiseMainWindow();
}

bool ProductionApplicationController::setPrivateSafeUsesTarvekFlag(bool flag)
{
    return m_application->setPrivateSafeUsesTarvekFlag(flag);
}
