/*
 * Switches the autostart entry on and off and records the choice in the settings. The overloads
 * without parameters supply the real desktop entry, the running program's start command and the
 * application settings, then hand over to the overloads that do the work on whatever they are
 * given. These change the entry first and write the setting only once that has succeeded.
 */
#include "StartOnStartup.h"

#include "AppConfig.h"
#include "ClientConfig.h"
#include "platform/ProgramStartCommand.h"
#include "platform/XdgAutostartEntry.h"

#include <QCoreApplication>

namespace {
const QString kAutoStartKey = QStringLiteral("app/auto_start");
}

bool StartOnStartup::isEnabled()
{
    XdgAutostartEntry entry;
    return isEnabled(entry, ProgramStartCommand::forRunningProgram());
}

bool StartOnStartup::enable()
{
    XdgAutostartEntry entry;
    return enable(entry, ProgramStartCommand::forRunningProgram(), applicationSettings());
}

bool StartOnStartup::disable()
{
    XdgAutostartEntry entry;
    return disable(entry, ProgramStartCommand::forRunningProgram(), applicationSettings());
}

bool StartOnStartup::renewEntryOfEarlierVersions()
{
    XdgAutostartEntry entry;
    return renewEntryOfEarlierVersions(entry, QCoreApplication::applicationFilePath(),
                                       ProgramStartCommand::forRunningProgram());
}

bool StartOnStartup::isEnabled(const IAutostartEntry &entry, const QString &command)
{
    return entry.startsProgram(command);
}

bool StartOnStartup::renewEntryOfEarlierVersions(IAutostartEntry &entry, const QString &programPath,
                                                 const QString &command)
{
    // Started alone, the program would find neither the local service nor its CA after the next login.
    if (command == programPath || !entry.startsProgram(programPath))
        return false;
    if (!entry.write(command)) {
        qWarning("StartOnStartup::renewEntryOfEarlierVersions: the autostart entry could not be written");
        return false;
    }
    qInfo("StartOnStartup::renewEntryOfEarlierVersions: the autostart entry runs the start command now");
    return true;
}

// Returns true without writing the setting when the entry already runs the command. A null
// settings pointer is allowed; the entry is then changed without recording the choice.
bool StartOnStartup::enable(IAutostartEntry &entry, const QString &command, IAppConfig *settings)
{
    // An entry for another copy of the program counts as not enabled and is overwritten.
    if (isEnabled(entry, command))
        return true;
    if (!entry.write(command)) {
        qWarning("StartOnStartup::enable: the autostart entry could not be written");
        return false;
    }
    if (settings)
        settings->setValue(kAutoStartKey, true, true);
    return true;
}

bool StartOnStartup::disable(IAutostartEntry &entry, const QString &command, IAppConfig *settings)
{
    // An entry that runs another command counts as not enabled: it stays in place and the call
    // still reports success.
    if (!isEnabled(entry, command))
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
    // Null while there is no ClientConfig instance, which enable and disable accept.
    return config ? config->appConfig() : nullptr;
}
