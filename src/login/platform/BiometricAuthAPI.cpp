#include "BiometricAuthAPI.h"

#include <QDebug>
#include <QThreadPool>

#include <atomic>
#include <future>

#include "ClientConfig.h"
#include "KeyCredentialManager.h"
#include "platform/CredentialPlatform.h"

namespace BiometricAuthAPI {

namespace {
// The cancellation token of the most recent authentication; touched on the main thread only.
std::shared_ptr<std::atomic<bool>> lastCancellation;
IAppConfig *configuredSettings = nullptr;

// The credential name every authentication replaces.
const QString CredentialName = QStringLiteral("test");

// The steps of the key-credential calls, for a detailed log; nothing a user of the terminal needs.
void line(const QString &text)
{
    qDebug().noquote() << text;
}

IAppConfig &settings()
{
    return configuredSettings ? *configuredSettings : *ClientConfig::instance()->appConfig();
}

BiometricAuthResult resultOf(KeyCredentialManager::KeyCredentialStatus status)
{
    using Status = KeyCredentialManager::KeyCredentialStatus;
    switch (status) {
    case Status::Success:
        return Success;
    case Status::UserCanceled:
        return UserCancel;
    case Status::UserPrefersPassword:
        return UserFallback;
    case Status::SecurityDeviceLocked:
        return SystemCancel;
    default:
        return Other;
    }
}
} // namespace

QString eventName(Event event)
{
    switch (event) {
    case AUTHENTICATE:
        return QStringLiteral("AUTHENTICATE");
    case IS_SUPPORTED:
        return QStringLiteral("IS_SUPPORTED");
    }
    return QString();
}

void setSettings(IAppConfig *value)
{
    configuredSettings = value;
}

void init()
{
    line(QStringLiteral("BiometricAuthAPI::init"));
}

void authenticate(std::weak_ptr<Observer> observer)
{
    line(QStringLiteral("BiometricAuthAPI::authenticate"));
    cancelLastAuthneticate();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    lastCancellation = cancelled;
    QThreadPool::globalInstance()->start([observer, cancelled]() {
        // A task cancelled before it started does not run at all.
        if (*cancelled)
            return;
        line(QStringLiteral("BiometricAuthAPI::authenticate task started"));
        const auto status =
            KeyCredentialManager::requestCreate(CredentialPlatform::credentialManager(), CredentialName);
        line(QStringLiteral("BiometricAuthAPI::authenticate task finished, result: %1").arg(int(status)));
        if (std::shared_ptr<Observer> strong = observer.lock())
            strong->notify(AUTHENTICATE, resultOf(status));
    });
}

void isSupported(std::weak_ptr<Observer> observer)
{
    line(QStringLiteral("BiometricAuthAPI::isSupported"));
    // The setting is read here, on the main thread, and the answer handed over by the task.
    const bool supported = KeyCredentialManager::isSupported(settings());
    std::promise<void> finished;
    std::future<void> answered = finished.get_future();
    QThreadPool::globalInstance()->start([observer, supported, &finished]() {
        line(QStringLiteral("BiometricAuthAPI::isSupported task started"));
        line(QStringLiteral("BiometricAuthAPI::isSupported task finished, success: %1").arg(supported ? 1 : 0));
        if (std::shared_ptr<Observer> strong = observer.lock())
            strong->notify(IS_SUPPORTED, supported ? Success : Other);
        finished.set_value();
    });
    answered.wait();
}

void close()
{
    line(QStringLiteral("BiometricAuthAPI::close"));
    cancelLastAuthneticate();
}

void cancelLastAuthneticate()
{
    line(QStringLiteral("BiometricAuthAPI::cancelLastAuthneticate"));
    if (lastCancellation) {
        line(QStringLiteral("BiometricAuthAPI::cancelLastAuthneticate: cancelling previous token"));
        *lastCancellation = true;
        lastCancellation.reset();
    }
}

} // namespace BiometricAuthAPI
