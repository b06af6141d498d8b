/*
 * Finds the running Qt application object and links its signals to receivers by signature text at
 * run time. Both public connect helpers pass a fixed signal signature to connectApplicationSignal,
 * which looks up signal and slot in the meta-objects and returns false when one is not found.
 */
#include "IDravoApplication.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaMethod>

IDravoApplication *IDravoApplication::instance()
{
    // A cross-cast: QCoreApplication does not derive from the interface, so only the run-time type
    // can tell. A null application gives null.
    return dynamic_cast<IDravoApplication *>(QCoreApplication::instance());
}

bool IDravoApplication::connectStyleUpdate(QObject *receiver, const char *slotSignature)
{
    return connectApplicationSignal("styleUpdate(bool)", receiver, slotSignature);
}

bool IDravoApplication::connectAppStateChanged(QObject *receiver, const char *slotSignature)
{
    return connectApplicationSignal("appStateChanged(AppState)", receiver, slotSignature);
}

bool IDravoApplication::connectApplicationSignal(const char *signalSignature, QObject *receiver,
                                                 const char *slotSignature)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || !receiver)
        return false;
    const QMetaObject *senderMeta = application->metaObject();
    const int signalIndex = senderMeta->indexOfSignal(signalSignature);
    const int slotIndex = receiver->metaObject()->indexOfMethod(slotSignature);
    if (signalIndex < 0 || slotIndex < 0) {
        qDebug() << "IDravoApplication: no" << signalSignature << "for" << receiver;
        return false;
    }
    // The slot may take fewer arguments than the signal, so on_styleUpdate() can receive
    // styleUpdate(bool).
    return QObject::connect(application, senderMeta->method(signalIndex), receiver,
                            receiver->metaObject()->method(slotIndex));
}
