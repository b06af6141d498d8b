#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <functional>

// One Notify call as the desktop's notification service received it.
struct ReceivedNotification
{
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// The desktop's notification service: writes down every message and answers with a new id.
class NotificationRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<ReceivedNotification> received() const;
    void clear();

public slots:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout);
    QStringList GetCapabilities();

private:
    mutable QMutex m_mutex;
    QList<ReceivedNotification> m_received;
    uint m_lastId = 0;
};

// The desktop's tray host as Qt's D-Bus tray icon looks for it: a watcher with a registered host, which
// writes down the icons that register with it.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const;

public slots:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// Serves one object under one name on the session bus, from a thread and a connection of its own, so that
// the blocking calls of the program's own thread are answered.
class BusServer
{
public:
    BusServer(QString serviceName, QString objectPath, QObject *object);
    ~BusServer();

    // False when there is no session bus or the name has another owner.
    bool start();
    // Gives the name up; the object stays, with what it recorded.
    void stop();
    bool isRunning() const { return m_running; }

private:
    // Runs the function on the server's thread and waits for it.
    void onServerThread(const std::function<void()> &function);

    QString m_serviceName;
    QString m_objectPath;
    QString m_connectionName;
    QObject *m_object;
    QThread m_thread;
    bool m_running = false;
};

// The two desktop services the tray and its messages use, for one test program on its private session bus.
// The watcher has to be there before the first tray icon of the program asks for it.
class DesktopBusServers
{
public:
    DesktopBusServers();

    // False without a private session bus (scripts/with-keyring.sh), so that no test takes a user's names.
    bool start();
    QString errorString() const { return m_error; }

    NotificationRecorder &notifications() { return m_notifications; }
    StatusNotifierWatcher &watcher() { return m_watcher; }
    BusServer &notificationServer() { return m_notificationServer; }

private:
    NotificationRecorder m_notifications;
    StatusNotifierWatcher m_watcher;
    BusServer m_notificationServer;
    BusServer m_watcherServer;
    QString m_error;
};
