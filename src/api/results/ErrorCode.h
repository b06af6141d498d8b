#pragma once

#include <QMetaType>
#include <QString>

// Every failure class the client can report for a server call. The values travel in signals
// and logs as numbers, so they are fixed; 32 and 34 are unassigned.
enum ErrorCode {
    ERR_NONE = 0,
    ERR_INTERNAL_ERROR = 1,
    ERR_ABORTED = 2,
    ERR_INVALID_URL = 3,
    ERR_NETWORK_FAILURE = 4,
    ERR_TIMEOUT = 5,
    ERR_UNKNOWN_NETWORK_ERROR = 6,
    ERR_SERVICE_UNAVAILABLE = 7,
    ERR_HTTP_REDIRECT = 8,
    ERR_HTTP_STATUS = 9,
    ERR_TOO_MANY_REQUESTS = 10,
    ERR_SERVER_ERROR = 11,
    ERR_HOST_NOT_FOUND = 12,
    ERR_PROXY_AUTHENTICATION_REQUIRED = 13,
    ERR_SSL = 14,
    ERR_SESSION = 15,
    ERR_CONNECTION_REFUSED = 16,
    ERR_CLIENT_NOT_SUPPORTED = 17,
    ERR_CLIENT_OUTDATED = 18,
    ERR_LOGIN_FAILED = 19,
    ERR_ACCOUNT_EXPIRED = 20,
    ERR_INHERITANCE_EXECUTED = 21,
    ERR_ACCOUNT_LOCKED = 22,
    ERR_STORAGE_QUOTA = 23,
    ERR_MODULE_NOT_AVAILABLE = 24,
    ERR_DESTINATION_NOT_FOUND = 25,
    ERR_SERVER_CODE_10909 = 26,
    ERR_EMPTY_RESPONSE = 27,
    ERR_BAD_RESPONSE = 28,
    ERR_FILE_UNREADABLE = 29,
    ERR_PROTOCOL_INVALID_OPERATION = 30,
    ERR_NOT_FOUND = 31,
    ERR_ENCRYPTION_FAILED = 33,
    ERR_CRITICAL_STATUS = 35,
    ERR_LOCAL_SCAN = 36,
    ERR_LOCAL_DATA = 37,
};

Q_DECLARE_METATYPE(ErrorCode)

namespace ErrorCodes {
// Registers the type under the name "ErrorCode" so queued connections and QVariant can carry it.
void registerMetaType();
// The short English meaning of a code, for logs; "unknown error code %1" for unassigned values.
QString text(ErrorCode code);
} // namespace ErrorCodes
