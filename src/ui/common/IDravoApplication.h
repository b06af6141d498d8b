#pragma once

#include <QPointer>

class ApplicationLog;
class ClientConfig;
class GlobalActions;
class QObject;
class QString;
class QWidget;

// What views, dialogs and helpers reach of the application object. The application class derives from
// QApplication and from this interface, and declares the signals
//     void styleUpdate(bool isDark);
//     void appStateChanged(AppState state);
// changeColorMode emits the first once the style sheet of the new mode is installed; the second tells of
// every change of the application state (1 started or logged out, 2 logged in).
class IDravoApplication
{
public:
    virtual ~IDravoApplication() = default;

    virtual ClientConfig *getConfig() const = 0;
    virtual QPointer<ApplicationLog> getApplicationLog() const = 0;
    // Installs the style sheet of the mode, then emits styleUpdate(dark).
    virtual void changeColorMode(bool dark) = 0;
    // 1 started or logged out, 2 logged in; a change emits appStateChanged.
    virtual qint32 getAppState() const = 0;
    virtual void setAppState(qint32 state) = 0;
    // Sends the usage record of the logged-in user, only with the user's consent.
    virtual void sendStatistics(bool consent) = 0;
    // Shows the text in the main window's status bar; nothing without a main window.
    virtual void setStatusMessage(const QString &text) = 0;
    // Replaces an add-setting view left from an earlier call by a new one over the parent, and shows it.
    virtual void showAddSettingView(QWidget *parent) = 0;
    // The main window, parent of the boxes that belong to no view; null before it is built.
    virtual QWidget *mainWindowWidget() const = 0;
    // The menus' and tray's commands (the synchronisation of one setting among them); null without a main window.
    virtual QPointer<GlobalActions> getGlobalActions() const = 0;
    // Prepares the system for local encryption where it needs that; nothing where it does not.
    virtual void runSysInfoHooks() = 0;

    // The running application object, or null when the Qt application is not one of ours.
    static IDravoApplication *instance();
    // Connects the application object's styleUpdate(bool) to the receiver's slot, given by its normalised
    // signature such as "on_styleUpdate()". False when there is no application object with that signal.
    static bool connectStyleUpdate(QObject *receiver, const char *slotSignature);
    // The same for appStateChanged(AppState), to a slot such as "applicationStateChanged(AppState)".
    static bool connectAppStateChanged(QObject *receiver, const char *slotSignature);

private:
    static bool connectApplicationSignal(const char *signalSignature, QObject *receiver, const char *slotSignature);
};
