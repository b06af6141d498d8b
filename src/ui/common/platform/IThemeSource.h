#pragma once

#include <optional>

// The desktop's choice between light and dark applications.
class IThemeSource
{
public:
    virtual ~IThemeSource() = default;

    // True for light, false for dark; empty when the desktop does not say.
    virtual std::optional<bool> appsUseLightTheme() const = 0;
};
