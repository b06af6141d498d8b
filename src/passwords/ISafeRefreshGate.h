#pragma once

// The main window's word on whether the safe list may be fetched anew now (no throttling delay, no
// synchronisation, no safe conversion, no password being fetched for the editor).
class ISafeRefreshGate
{
public:
    virtual bool canRefreshSafes() = 0;

protected:
    ~ISafeRefreshGate() = default;
};
