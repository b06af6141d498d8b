#pragma once

#include "ErrorCode.h"

// Whether a failed login step is shown with its own code; every other code is reported as a failed login.
bool isReportableLoginError(ErrorCode code);
