#pragma once

#include <openssl/bn.h>

// The one OpenSSL BN_CTX of the process. Not locked: big-number arithmetic runs on one thread at a time.
class BigNumContext
{
public:
    static BN_CTX *get();

    BigNumContext(const BigNumContext &) = delete;
    BigNumContext &operator=(const BigNumContext &) = delete;

private:
    BigNumContext();
    ~BigNumContext();

    BN_CTX *m_context;
};

namespace BigNumCheck {
// Clears the calling thread's OpenSSL error queue, so a stale entry left by an unrelated
// operation (a failed decryption, say) is not taken for a failure of the next big-number step.
void clearErrors();
// Throws BigNumError "<operation> <OpenSSL reason>" when OpenSSL queued an error.
void throwOnError(const char *operation);
// As throwOnError, and throws BigNumError "<operation> failed" when ok is false without a queued reason.
void throwOnFailure(bool ok, const char *operation);
} // namespace BigNumCheck
