/*
 * Keeps two independent booleans that start out false and are reachable only through these
 * functions; neither counts, so one clear undoes repeated marks.
 */
#include "SafeConversionFlag.h"

namespace {
bool safeConversionActive = false;
bool driverLogoutPending = false;
}

void markSafeConversionActive() { safeConversionActive = true; }
void markSafeConversionInactive() { safeConversionActive = false; }
bool isSafeConversionActive() { return safeConversionActive; }

void markDriverLogoutPending() { driverLogoutPending = true; }
void clearDriverLogoutPending() { driverLogoutPending = false; }
bool isDriverLogoutPending() { return driverLogoutPending; }
