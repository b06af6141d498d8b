/*
 * Prepares OpenSSL's Montgomery context for one modulus and uses it for modular powers. The
 * constructor must succeed before power can run; failures in either surface as exceptions through
 * BigNumCheck.
 */
#include "MontgomeryModulus.h"

#include "BigNumContext.h"
#include "BigNumError.h"

#include <string>
#include <utility>

MontgomeryModulus::MontgomeryModulus(BigNum modulus) : m_modulus(std::move(modulus))
{
    const char *const operation = "Montgomery setup";
    // Montgomery reduction works only for odd moduli: 15 passes, while 16 and 0 throw here, before
    // anything is allocated.
    if (!BN_is_odd(m_modulus.get()))
        throw BigNumError(std::string(operation) + " needs an odd modulus");
    BigNumCheck::clearErrors();
    m_montgomery = BN_MONT_CTX_new();
    BigNumCheck::throwOnFailure(m_montgomery != nullptr, operation);
    BigNumCheck::throwOnFailure(BN_MONT_CTX_set(m_montgomery, m_modulus.get(), BigNumContext::get()) == 1, operation);
}

MontgomeryModulus::~MontgomeryModulus()
{
    // This object is the sole owner of the context, so pointers handed out by montgomeryContext
    // end with it.
    BN_MONT_CTX_free(m_montgomery);
}

BigNum MontgomeryModulus::power(const BigNum &base, const BigNum &secretExponent) const
{
    const char *const operation = "Modular exponentiation";
    BigNum result;
    BigNumCheck::clearErrors();
    // OpenSSL only reads the prepared form; its parameter is not const for historical reasons.
    const int ok = BN_mod_exp_mont_consttime(result.get(), base.get(), secretExponent.get(), m_modulus.get(),
                                             BigNumContext::get(), m_montgomery);
    BigNumCheck::throwOnFailure(ok == 1, operation);
    return result;
}
