/*
 * Forwards the session manager's suspend and resume notices to the page: SleepSignal triggers
 * powerEvent, which has the page's lock watcher restarted in both cases, so the event kind only
 * picks the log line.
 */
#include "PasswordsViewEventFilter.h"

#include <QDebug>

#include "PasswordsView.h"
#include "platform/SleepSignal.h"

PasswordsViewEventFilter::PasswordsViewEventFilter(PasswordsView *view)
    : _view(view), _sleepSignal(std::make_unique<SleepSignal>())
{
    // The signal object is also the connection's context, so the lambda cannot outlive this
    // filter, which owns it.
    QObject::connect(_sleepSignal.get(), &SleepSignal::prepareForSleep, _sleepSignal.get(), [this](bool suspending) {
        powerEvent(suspending ? PowerEvent::Suspend : PowerEvent::Resume);
    });
}

PasswordsViewEventFilter::~PasswordsViewEventFilter() = default;

bool PasswordsViewEventFilter::nativeEventFilter(const QByteArray &, void *, qintptr *)
{
    // The window system's events carry no power events here: they come from the session manager.
    return false;
}

void PasswordsViewEventFilter::powerEvent(PowerEvent event)
{
    if (!_view)
        return;
    if (event == PowerEvent::Suspend)
        qDebug("PasswordsViewEventFilter::nativeEventFilter PBT_APMSUSPEND  received");
    else
        qDebug("PasswordsViewEventFilter::nativeEventFilter PBT_APMRESUMESUSPEND  received");
    _view->restartLockWatcher();
}
