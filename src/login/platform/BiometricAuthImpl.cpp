/*
 * Connects the pool-thread tasks of BiometricAuthAPI to a QObject interface. The tasks hold the
 * observer weakly and call notify, which either emits the authentication outcome or stores the
 * support answer in an atomic. The signal is emitted on a pool thread, so Qt queues it to the
 * thread this object lives in.
 */
#include "BiometricAuthImpl.h"

#include <QDebug>
#include <QThread>

#include "BiometricAuth.h"

void ObserverImpl::notify(BiometricAuthAPI::Event event, BiometricAuthResult result)
{
    qInfo() << "ObserverImpl::notify event:" << BiometricAuthAPI::eventName(event)
            << "result:" << BiometricAuth::ResultToString(result);
    if (event == BiometricAuthAPI::AUTHENTICATE)
        emit authenticationCompleted(result);
    else if (event == BiometricAuthAPI::IS_SUPPORTED)
        m_supportResult = int(result);
}

namespace {
bool initialised = false;

// A task may hold the last reference on its pool thread; the observer still goes on its own thread.
void deleteObserver(ObserverImpl *observer)
{
    // deleteLater leaves the deletion to the event loop of the observer's own thread.
    if (QThread::currentThread() == observer->thread())
        delete observer;
    else
        observer->deleteLater();
}
} // namespace

BiometricAuthImpl::BiometricAuthImpl() : m_observer(new ObserverImpl, &deleteObserver)
{
    if (!initialised) {
        qDebug("BiometricAuthImpl::BiometricAuthImpl initialisation");
        BiometricAuthAPI::init();
        // A queued signal stores its arguments, so Qt must know this type before the first
        // emission.
        qRegisterMetaType<BiometricAuthResult>("BiometricAuthResult");
        initialised = true;
    }
    connect(m_observer.get(), &ObserverImpl::authenticationCompleted, this,
            &IBiometricAuthImpl::authenticationCompleted);
}

BiometricAuthImpl::~BiometricAuthImpl() = default;

void BiometricAuthImpl::authenticate(BiometricAuthType, const QString &)
{
    qInfo("BiometricAuthImpl::authenticate - started");
    BiometricAuthAPI::authenticate(m_observer);
}

bool BiometricAuthImpl::isAvailable(BiometricAuthType)
{
    qInfo("BiometricAuthImpl::isAvailable");
    BiometricAuthAPI::isSupported(m_observer);
    // isSupported returns only after the task has called notify, so this reads the answer to the
    // present call.
    return m_observer->supportResult() == Success;
}

void BiometricAuthImpl::close()
{
    qInfo("BiometricAuthImpl::close");
    BiometricAuthAPI::close();
}
