#pragma once

#include <QString>

#include <memory>

#include "BiometricAuthResult.h"

class IAppConfig;

// Runs each key-credential request as a task on the global thread pool and reports through an
// observer. Messages go to standard output, not to the application log.
namespace BiometricAuthAPI {

enum Event {
    AUTHENTICATE = 0,
    IS_SUPPORTED = 1,
};
QString eventName(Event event);

class Observer
{
public:
    virtual ~Observer() = default;
    // Called on a pool thread.
    virtual void notify(Event event, BiometricAuthResult result) = 0;
};

// Nothing to initialise here; kept so the start-up order stays that of the platform layer.
void init();
// Cancels the previous authentication's token and starts a new task; returns at once.
void authenticate(std::weak_ptr<Observer> observer);
// Runs the support question and waits for it.
void isSupported(std::weak_ptr<Observer> observer);
void close();
void cancelLastAuthneticate();

// Where the switch is read; the running configuration's settings when never set.
void setSettings(IAppConfig *settings);

} // namespace BiometricAuthAPI
