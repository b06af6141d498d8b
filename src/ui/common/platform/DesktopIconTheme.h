#pragma once

#include <QString>

// The icon theme of Qt's own dialogs (the folder chooser's tool buttons, the message boxes). A desktop session
// names its theme; without one Qt has only the bare fallback theme, which holds none of those icons, and a few
// pictures of its own. Then the installed Adwaita theme is used.
class DesktopIconTheme
{
public:
    static void install();

    // The theme used when the desktop names none or only the fallback theme.
    static const QString &preferredTheme();
};
