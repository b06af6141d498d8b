/*
 * Stands in for the desktop's notification service and tray watcher on a private session bus.
 * DesktopBusServers owns the two recording objects and a BusServer for each; the server moves its
 * object to a thread of its own and exports it there. Calls from the bus therefore arrive on that
 * thread while the test reads the records from its own, which is why the recorders lock a mutex
 * around their lists.
 */
#include "DesktopBusServers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutexLocker>

QList<ReceivedNotification> NotificationRecorder::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

void NotificationRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_received.clear();
}

uint NotificationRecorder::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                                  const QString &summary, const QString &body, const QStringList &actions,
                                  const QVariantMap &hints, int expire_timeout)
{
    QMutexLocker lock(&m_mutex);
    m_received.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
    // Ids start at 1, as 0 means "replaces nothing" in the notification protocol. A call that
    // replaces a message gets a new id too and is appended like the others.
    return ++m_lastId;
}

QStringList NotificationRecorder::GetCapabilities()
{
    return {QStringLiteral("body")};
}

QStringList StatusNotifierWatcher::registeredItems() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    {
        // The lock ends before the signal goes out: a receiver that reads registeredItems() in the
        // same call would otherwise block on the mutex, which is not recursive.
        QMutexLocker lock(&m_mutex);
        m_items.append(service);
    }
    emit StatusNotifierItemRegistered(service);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    emit StatusNotifierHostRegistered();
}

// m_connectionName is built from the member, not from the parameter, which has been moved from by
// then.
BusServer::BusServer(QString serviceName, QString objectPath, QObject *object)
    : m_serviceName(std::move(serviceName)), m_objectPath(std::move(objectPath)),
      m_connectionName(QStringLiteral("test-server-") + m_serviceName), m_object(object)
{
}

BusServer::~BusServer()
{
    stop();
    if (m_thread.isRunning()) {
        // The object goes back to the thread that owns it before its thread ends.
        QThread *owner = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
        // An object can only be pushed to another thread from the one it lives in, so the move
        // back runs on the server's thread, while its event loop still turns.
        onServerThread([this, owner]() { m_object->moveToThread(owner); });
        m_thread.quit();
        m_thread.wait();
    }
}

void BusServer::onServerThread(const std::function<void()> &function)
{
    // Blocks until the server's event loop has run the function, so locals may be captured by
    // reference. Called from the server's own thread it would deadlock.
    QMetaObject::invokeMethod(m_object, function, Qt::BlockingQueuedConnection);
}

bool BusServer::start()
{
    if (m_running)
        return true;
    if (!m_thread.isRunning()) {
        // The thread survives stop(), so a later start() finds it running and the object already
        // there, and only connects again.
        m_thread.start();
        m_object->moveToThread(&m_thread);
    }
    bool started = false;
    onServerThread([this, &started]() {
        QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        started = connection.isConnected() &&
                  connection.registerObject(m_objectPath, m_object,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                                QDBusConnection::ExportAllProperties) &&
                  connection.registerService(m_serviceName);
        // A name that is already taken fails as the last step, with the object registered; both
        // are undone so that start() can be tried again.
        if (!started) {
            connection.unregisterObject(m_objectPath);
            QDBusConnection::disconnectFromBus(m_connectionName);
        }
    });
    m_running = started;
    return started;
}

void BusServer::stop()
{
    if (!m_running)
        return;
    onServerThread([this]() {
        QDBusConnection connection(m_connectionName);
        connection.unregisterService(m_serviceName);
        connection.unregisterObject(m_objectPath);
        QDBusConnection::disconnectFromBus(m_connectionName);
    });
    m_running = false;
}

// The servers are declared after the objects they serve and are destroyed before them.
DesktopBusServers::DesktopBusServers()
    : m_notificationServer(QStringLiteral("org.freedesktop.Notifications"),
                           QStringLiteral("/org/freedesktop/Notifications"), &m_notifications),
      m_watcherServer(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                      &m_watcher)
{
}

bool DesktopBusServers::start()
{
    // Only on the session bus of this test program: a user's desktop owns these names itself.
    if (!qEnvironmentVariableIsSet("KELVARA_PRIVATE_BUS")) {
        m_error = QStringLiteral("no private session bus: run the test under scripts/with-keyring.sh");
        return false;
    }
    if (!m_watcherServer.start() || !m_notificationServer.start()) {
        m_error = QStringLiteral("the desktop services could not be served on the session bus");
        return false;
    }
    return true;
}
