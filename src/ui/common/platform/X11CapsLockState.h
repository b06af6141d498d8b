#pragma once

#include "ICapsLockState.h"

// Reads the keyboard's "Caps Lock" indicator from the X server; off where there is no X display (Wayland
// without XWayland, the offscreen platform).
class X11CapsLockState : public ICapsLockState
{
public:
    bool isOn() const override;
};
