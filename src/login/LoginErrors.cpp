/*
 * Decides which error codes LoginRI passes on unchanged and which it replaces by ERR_LOGIN_FAILED.
 */
#include "LoginErrors.h"

bool isReportableLoginError(ErrorCode code)
{
    switch (code) {
    case ERR_INTERNAL_ERROR:
    case ERR_INVALID_URL:
    case ERR_NETWORK_FAILURE:
    case ERR_TIMEOUT:
    case ERR_UNKNOWN_NETWORK_ERROR:
    case ERR_SERVICE_UNAVAILABLE:
    case ERR_EMPTY_RESPONSE:
    case ERR_PROTOCOL_INVALID_OPERATION:
    case ERR_ENCRYPTION_FAILED:
        return true;
    default:
        // Both ends are included, and the test relies on the numeric order of ErrorCode: a code
        // inserted between them becomes reportable.
        return code >= ERR_HOST_NOT_FOUND && code <= ERR_ACCOUNT_LOCKED;
    }
}
