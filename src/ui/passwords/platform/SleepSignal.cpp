/*
 * Subscribes to the session manager's D-Bus signal on construction and repeats it as a Qt signal
 * with the same flag. The bus is process-wide state read in the constructor, so a choice made
 * later leaves existing objects on theirs.
 */
#include "SleepSignal.h"

#include <QDebug>

#include <optional>

namespace {
std::optional<QDBusConnection> &chosenBus()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}
} // namespace

void SleepSignal::useBus(const QDBusConnection &bus)
{
    chosenBus() = bus;
}

void SleepSignal::useSystemBus()
{
    chosenBus().reset();
}

SleepSignal::SleepSignal()
{
    QDBusConnection bus = chosenBus() ? *chosenBus() : QDBusConnection::systemBus();
    // The sender is not named: on a test's private bus the signal comes from another unique name.
    const QString sender = chosenBus() ? QString() : QString::fromLatin1(service);
    // Failure is only logged; the object lives on and emits nothing.
    if (!bus.isConnected() ||
        !bus.connect(sender, QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(signalName),
                     this, SLOT(onPrepareForSleep(bool))))
        qInfo("SleepSignal: no session manager on the bus, suspend and resume are not seen");
}

void SleepSignal::onPrepareForSleep(bool suspending)
{
    emit prepareForSleep(suspending);
}
