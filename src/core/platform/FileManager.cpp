/*
 * Asks the desktop's file manager over the D-Bus session bus to show an item, and opens the
 * containing folder when no such service is offered or the call fails. The lookup waits for the
 * bus, while the request itself is asynchronous, so its failure is handled after showItem has
 * returned.
 */
#include "FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

// Opens the parent, also when the path is itself a folder: "/home/docs" opens "/home".
void openContainingFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qInfo("FileManager::showItem: the desktop could not open the folder");
}

// Running now, or started by the bus on the first call.
bool busOffersFileManager(QDBusConnection &bus)
{
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return false;
    const QString service = QString::fromLatin1(FileManager::serviceName);
    // A failed query yields false here and goes on to the list of services the bus can start.
    if (names->isServiceRegistered(service).value())
        return true;
    const QDBusMessage activatable = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
           activatable.arguments().constFirst().toStringList().contains(service);
}
} // namespace

void FileManager::showItem(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !busOffersFileManager(bus)) {
        openContainingFolder(path);
        return;
    }
    // The same name serves as service and as interface.
    const QString service = QString::fromLatin1(serviceName);
    QDBusMessage showItems = QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("ShowItems"));
    // The items as URIs, and no start-up notification id.
    showItems << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The application owns the watcher, so it is still cleaned up if the program ends before the
    // reply.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(showItems), QCoreApplication::instance());
    // The path is captured by copy because the caller's string may be gone by then. The reply
    // arrives only while an event loop runs.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<> reply = *call;
        if (reply.isError()) {
            qInfo("FileManager::showItem: the file manager did not show the item, opening its folder");
            openContainingFolder(path);
        }
        // Deletion is deferred because the watcher is still emitting this signal.
        call->deleteLater();
    });
}
