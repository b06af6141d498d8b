#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <memory>

class PasswordsView;
class SleepSignal;

// Restarts the passwords page's lock watcher when the computer is about to suspend and when it resumes, so
// that a lock time that ran out meanwhile locks the page at once. The power events come from the session
// manager through SleepSignal; no native event is ever withheld from the application.
class PasswordsViewEventFilter : public QAbstractNativeEventFilter
{
public:
    enum class PowerEvent { Suspend, Resume };

    explicit PasswordsViewEventFilter(PasswordsView *view);
    ~PasswordsViewEventFilter() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void powerEvent(PowerEvent event);

private:
    QPointer<PasswordsView> _view;
    std::unique_ptr<SleepSignal> _sleepSignal;
};
