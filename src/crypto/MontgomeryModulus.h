#pragma once

#include <openssl/bn.h>

#include "BigNum.h"

// An odd modulus with its Montgomery form worked out once, so repeated powers modulo it skip
// that setup. Every power treats its exponent as secret and takes OpenSSL's constant-time path.
class MontgomeryModulus
{
public:
    // Throws BigNumError for an even modulus or when OpenSSL fails.
    explicit MontgomeryModulus(BigNum modulus);
    MontgomeryModulus(const MontgomeryModulus &) = delete;
    MontgomeryModulus &operator=(const MontgomeryModulus &) = delete;
    ~MontgomeryModulus();

    const BigNum &modulus() const { return m_modulus; }
    // OpenSSL's prepared form, for arithmetic in Montgomery form (FixedBasePower).
    BN_MONT_CTX *montgomeryContext() const { return m_montgomery; }

    // base^exponent mod the modulus, in constant time over the exponent.
    BigNum power(const BigNum &base, const BigNum &secretExponent) const;

private:
    BigNum m_modulus;
    BN_MONT_CTX *m_montgomery = nullptr;
};
