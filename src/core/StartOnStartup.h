#pragma once

#include <QObject>

class IAppConfig;
class IAutostartEntry;

// Starts the program when the user logs in, through the desktop's autostart entry, and mirrors the choice
// in the setting "app/auto_start". The entry runs the program's start command (ProgramStartCommand), which
// also starts the local service the program may need.
class StartOnStartup : public QObject
{
    Q_OBJECT

public:
    // The running program's start command, its desktop entry and the application's settings.
    static bool isEnabled();
    static bool enable();
    static bool disable();
    // An entry that starts the running program itself, as earlier versions wrote it, is written anew with the
    // start command; any other entry stays. True when it was renewed.
    static bool renewEntryOfEarlierVersions();

    // The same for a given entry, command and settings. enable and disable return false when the entry
    // could not be written or removed; the setting then stays as it was.
    static bool isEnabled(const IAutostartEntry &entry, const QString &command);
    static bool enable(IAutostartEntry &entry, const QString &command, IAppConfig *settings);
    static bool disable(IAutostartEntry &entry, const QString &command, IAppConfig *settings);
    static bool renewEntryOfEarlierVersions(IAutostartEntry &entry, const QString &programPath, const QString &command);

private:
    static IAppConfig *applicationSettings();
};
