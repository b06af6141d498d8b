#pragma once

#include "IDesktopNotifier.h"

// The desktop's notification service on the session bus (org.freedesktop.Notifications): messages go out
// under the brand's name; the desktop shows messages while the service has an owner on the bus.
class DesktopNotifier : public IDesktopNotifier
{
public:
    static const QString serviceName;

    explicit DesktopNotifier(QString applicationName);

    bool supportsMessages() const override;
    void showMessage(const QString &title, const QString &text, int displayMs) override;

private:
    QString m_applicationName;
};
