/*
 * Turns entries of OpenSSL's per-thread error queue into exceptions and creates the shared BN_CTX
 * on first use. Callers clear the queue, run an operation, then check it.
 */
#include "BigNumContext.h"

#include "BigNumError.h"

#include <openssl/err.h>

#include <string>

namespace BigNumCheck {

void clearErrors()
{
    ERR_clear_error();
}

void throwOnError(const char *operation)
{
    // This takes the oldest queued entry; the rest are cleared below so they cannot surface in a
    // later check.
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return;
    char text[120] = {};
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw BigNumError(std::string(operation) + " " + text);
}

void throwOnFailure(bool ok, const char *operation)
{
    throwOnError(operation);
    if (!ok)
        throw BigNumError(std::string(operation) + " failed");
}

} // namespace BigNumCheck

BigNumContext::BigNumContext()
{
    BigNumCheck::clearErrors();
    m_context = BN_CTX_new();
    BigNumCheck::throwOnError("BN Context allocation");
}

BigNumContext::~BigNumContext()
{
    BN_CTX_free(m_context);
}

BN_CTX *BigNumContext::get()
{
    static BigNumContext instance;
    return instance.m_context;
}
