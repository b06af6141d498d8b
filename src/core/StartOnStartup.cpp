#include "StartOnStartup.h"

#include "AppConfig.h"
#include "ClientConfig.h"
#include "platform/XdgAutostartEntry.h"

#include <QCoreApplication>

namespace {
const QString kAutoStartKey = QStringLiteral("app/auto_start");
}

bool StartOnStartup::isEnabled()
{
    XdgAutostartEntry entry;
    return isEnabled(entry, QCoreApplication::applicationFilePath());
}

bool StartOnStartup::enable()
{
    XdgAutostartEntry entry;
    return enable(entry, QCoreApplication::applicationFilePath(), applicationSettings());
}

bool StartOnStartup::disable()
{
    XdgAutostartEntry entry;
    return disable(entry, QCoreApplication::applicationFilePath(), applicationSettings());
}

bool StartOnStartup::isEnabled(const IAutostartEntry &entry, const QString &programPath)
{
    return entry.startsProgram(programPath);
}

bool StartOnStartup::enable(IAutostartEntry &entry, const QString &programPath, IAppConfig *settings)
{
    // An entry for another copy of the program counts as not enabled and is overwritten.
    if (isEnabled(entry, programPath))
        return true;
    if (!entry.write(programPath)) {
        qWarning("StartOnStartup::enable: the autostart entry could not be written");
        return false;
    }
    if (settings)
        settings->setValue(kAutoStartKey, true, true);
    return true;
}

bool StartOnStartup::disable(IAutostartEntry &entry, const QString &programPath, IAppConfig *settings)
{
    if (!isEnabled(entry, programPath))
        return true;
    if (!entry.remove()) {
        qWarning("StartOnStartup::disable: the autostart entry could not be removed");
        return false;
    }
    if (settings)
        settings->setValue(kAutoStartKey, false, true);
    return true;
}

IAppConfig *StartOnStartup::applicationSettings()
{
    ClientConfig *config = ClientConfig::instance();
    return config ? config->appConfig() : nullptr;
}
