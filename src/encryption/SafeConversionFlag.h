#pragma once

// Process-wide flags around switching a safe's local encryption on or off. While a conversion runs,
// automatic syncs and safe-list refreshes wait, and a change of the drive control to offline is
// deferred until the conversion has finished. Both flags are used on the main thread only.

void markSafeConversionActive();
void markSafeConversionInactive();
bool isSafeConversionActive();

// Set by the drive control when it had to defer going offline; the converter carries the change out.
void markDriverLogoutPending();
void clearDriverLogoutPending();
bool isDriverLogoutPending();

// Keeps the conversion flag set for its own lifetime, and clears it on every way out of the scope.
class SafeConversionScope
{
public:
    SafeConversionScope() { markSafeConversionActive(); }
    ~SafeConversionScope() { markSafeConversionInactive(); }
    SafeConversionScope(const SafeConversionScope &) = delete;
    SafeConversionScope &operator=(const SafeConversionScope &) = delete;
};
