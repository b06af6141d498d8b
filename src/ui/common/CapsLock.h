#pragma once

class ICapsLockState;

// True while the Caps Lock key is toggled on.
bool isCapsLockOn();

// Answers isCapsLockOn from the given state (not owned) instead of the desktop; null returns to the desktop.
void setCapsLockState(ICapsLockState *state);
