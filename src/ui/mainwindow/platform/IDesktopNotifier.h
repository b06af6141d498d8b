#pragma once

#include <QString>

// Short messages of the program on the desktop, beside the tray icon.
class IDesktopNotifier
{
public:
    virtual ~IDesktopNotifier() = default;

    // Whether the desktop shows messages at all right now.
    virtual bool supportsMessages() const = 0;
    // Shows the message without an icon for about that long; nothing waits for it.
    virtual void showMessage(const QString &title, const QString &text, int displayMs) = 0;
};
