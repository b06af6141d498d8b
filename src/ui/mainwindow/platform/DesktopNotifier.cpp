#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

const QString DesktopNotifier::serviceName = QStringLiteral("org.freedesktop.Notifications");

DesktopNotifier::DesktopNotifier(QString applicationName) : m_applicationName(std::move(applicationName)) {}

bool DesktopNotifier::supportsMessages() const
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(serviceName).value();
}

void DesktopNotifier::showMessage(const QString &title, const QString &text, int displayMs)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/Notifications"),
                                                         serviceName, QStringLiteral("Notify"));
    // Application, message to replace (none), icon (none), summary, body, actions, hints, display time.
    notify << m_applicationName << uint(0) << QString() << title << text << QStringList() << QVariantMap() << displayMs;
    // The id of the shown message is of no use here: the answer is not awaited.
    if (!QDBusConnection::sessionBus().send(notify))
        qWarning("DesktopNotifier::showMessage: the message could not be sent");
}
