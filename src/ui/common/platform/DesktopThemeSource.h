#pragma once

#include "IThemeSource.h"

// Reads the freedesktop appearance setting ("org.freedesktop.appearance" "color-scheme") from the
// settings portal on the session bus; without a portal, or when the user expressed no preference, the
// lightness of the system palette's window colour decides.
class DesktopThemeSource : public IThemeSource
{
public:
    std::optional<bool> appsUseLightTheme() const override;

    // 1 prefers dark, 2 prefers light, anything else says nothing.
    static std::optional<bool> fromColorScheme(unsigned scheme);

private:
    static std::optional<unsigned> readPortalColorScheme();
    static std::optional<bool> fromPaletteLightness();
};
