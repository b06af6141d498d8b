/*
 * Gives error codes their two services outside plain calls: one function enters the enum in Qt's
 * type system at run time, the other turns a code into fixed English words. The two are
 * independent, so text works without the registration. The words are plain literals that do not
 * pass through Qt's translation, so logs read the same in each language setting.
 */
#include "ErrorCode.h"

namespace ErrorCodes {

// Has to run before a connection or lookup that finds the type by its name; a repeated call finds
// the same type again and changes nothing.
void registerMetaType()
{
    qRegisterMetaType<ErrorCode>("ErrorCode");
}

QString text(ErrorCode code)
{
    // Without a default branch, a compiler that checks switches over enums can point out an
    // enumerator added without a text. Each case returns, so control gets past the switch only for
    // a value that no case names.
    switch (code) {
    case ERR_NONE:
        return QStringLiteral("success");
    case ERR_INTERNAL_ERROR:
        return QStringLiteral("internal error");
    case ERR_ABORTED:
        return QStringLiteral("request aborted");
    case ERR_INVALID_URL:
        return QStringLiteral("the request URL is not valid");
    case ERR_NETWORK_FAILURE:
        return QStringLiteral("network error");
    case ERR_TIMEOUT:
        return QStringLiteral("request timed out");
    case ERR_UNKNOWN_NETWORK_ERROR:
        return QStringLiteral("unknown network error");
    case ERR_SERVICE_UNAVAILABLE:
        return QStringLiteral("service unavailable");
    case ERR_HTTP_REDIRECT:
        return QStringLiteral("HTTP redirect");
    case ERR_HTTP_STATUS:
        return QStringLiteral("HTTP error status");
    case ERR_TOO_MANY_REQUESTS:
        return QStringLiteral("too many requests");
    case ERR_SERVER_ERROR:
        return QStringLiteral("server error");
    case ERR_HOST_NOT_FOUND:
        return QStringLiteral("host not found");
    case ERR_PROXY_AUTHENTICATION_REQUIRED:
        return QStringLiteral("proxy authentication required");
    case ERR_SSL:
        return QStringLiteral("TLS error");
    case ERR_SESSION:
        return QStringLiteral("session error");
    case ERR_CONNECTION_REFUSED:
        return QStringLiteral("connection refused");
    case ERR_CLIENT_NOT_SUPPORTED:
        return QStringLiteral("client no longer supported");
    case ERR_CLIENT_OUTDATED:
        return QStringLiteral("client outdated");
    case ERR_LOGIN_FAILED:
        return QStringLiteral("login failed");
    case ERR_ACCOUNT_EXPIRED:
        return QStringLiteral("account expired");
    case ERR_INHERITANCE_EXECUTED:
        return QStringLiteral("data inheritance executed");
    case ERR_ACCOUNT_LOCKED:
        return QStringLiteral("account locked");
    case ERR_STORAGE_QUOTA:
        return QStringLiteral("storage quota exceeded");
    case ERR_MODULE_NOT_AVAILABLE:
        return QStringLiteral("module not available");
    case ERR_DESTINATION_NOT_FOUND:
        return QStringLiteral("destination not found");
    // The number in this text comes from the enumerator's name, while the code itself travels as
    // 26.
    case ERR_SERVER_CODE_10909:
        return QStringLiteral("server code 10909");
    case ERR_EMPTY_RESPONSE:
        return QStringLiteral("empty response");
    case ERR_BAD_RESPONSE:
        return QStringLiteral("bad response");
    case ERR_FILE_UNREADABLE:
        return QStringLiteral("local file not readable");
    case ERR_PROTOCOL_INVALID_OPERATION:
        return QStringLiteral("operation not allowed by the protocol");
    case ERR_NOT_FOUND:
        return QStringLiteral("object not found on the server");
    case ERR_ENCRYPTION_FAILED:
        return QStringLiteral("encryption unsuccessful");
    case ERR_CRITICAL_STATUS:
        return QStringLiteral("critical HTTP status");
    case ERR_LOCAL_SCAN:
        return QStringLiteral("local folder could not be scanned");
    case ERR_LOCAL_DATA:
        return QStringLiteral("local data could not be read or written");
    }
    // Reached by a number cast to ErrorCode that has no enumerator: 32 gives "unknown error code
    // 32".
    return QStringLiteral("unknown error code %1").arg(static_cast<int>(code));
}

} // namespace ErrorCodes
