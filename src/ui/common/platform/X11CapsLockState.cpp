#include "X11CapsLockState.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

bool X11CapsLockState::isOn() const
{
    if (!qGuiApp)
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    // The indicator follows the toggle state, not whether the key is held down.
    const Atom capsLock = XInternAtom(display, "Caps Lock", False);
    Bool on = False;
    if (!XkbGetNamedIndicator(display, capsLock, nullptr, &on, nullptr, nullptr))
        return false;
    return on == True;
}
