#pragma once

// Whether the Caps Lock key is toggled on, as the desktop knows it.
class ICapsLockState
{
public:
    virtual ~ICapsLockState() = default;
    virtual bool isOn() const = 0;
};
