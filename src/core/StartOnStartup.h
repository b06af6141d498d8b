#pragma once

#include <QObject>

class IAppConfig;
class IAutostartEntry;

// Starts the program when the user logs in, through the desktop's autostart entry, and mirrors the choice
// in the setting "app/auto_start".
class StartOnStartup : public QObject
{
    Q_OBJECT

public:
    // The running program, its desktop entry and the application's settings.
    static bool isEnabled();
    static bool enable();
    static bool disable();

    // The same for a given entry, program path and settings. enable and disable return false when the
    // entry could not be written or removed; the setting then stays as it was.
    static bool isEnabled(const IAutostartEntry &entry, const QString &programPath);
    static bool enable(IAutostartEntry &entry, const QString &programPath, IAppConfig *settings);
    static bool disable(IAutostartEntry &entry, const QString &programPath, IAppConfig *settings);

private:
    static IAppConfig *applicationSettings();
};
