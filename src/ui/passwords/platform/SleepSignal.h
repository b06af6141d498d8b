#pragma once

#include <QDBusConnection>
#include <QObject>

// The session manager's notice before the computer suspends and after it resumes: logind's PrepareForSleep
// signal (true before the suspend, false after the resume) on the system bus.
class SleepSignal : public QObject
{
    Q_OBJECT

public:
    // Tests hand in their private bus before the passwords page is built; the system bus otherwise.
    static void useBus(const QDBusConnection &bus);
    static void useSystemBus();

    SleepSignal();

    static constexpr const char *service = "org.freedesktop.login1";
    static constexpr const char *path = "/org/freedesktop/login1";
    static constexpr const char *interface = "org.freedesktop.login1.Manager";
    static constexpr const char *signalName = "PrepareForSleep";

signals:
    void prepareForSleep(bool suspending);

private slots:
    void onPrepareForSleep(bool suspending);
};
