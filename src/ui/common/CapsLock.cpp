/*
 * Answers the Caps Lock query from an installed override or, without one, from the desktop.
 */
#include "CapsLock.h"

#include "platform/X11CapsLockState.h"

namespace {
ICapsLockState *s_override = nullptr;
}

bool isCapsLockOn()
{
    static const X11CapsLockState desktop;
    return s_override ? s_override->isOn() : desktop.isOn();
}

void setCapsLockState(ICapsLockState *state)
{
    s_override = state;
}
