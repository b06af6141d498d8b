#pragma once

#include <QByteArray>
#include <QString>

#include "BigNum.h"

// The formulas of the password proof, each over values it is given, so the exchange can be
// followed step by step. All digests are SHA-256 over the numbers' shortest byte forms.
namespace SrpMath {
// The group: the 1024-bit prime of RFC 5054 and its generator 2; the multiplier is 3.
// Read once per process and kept, with the prime's Montgomery form for the powers below.
const BigNum &groupPrime();
const BigNum &generator();
const BigNum &multiplier();

// g^exponent mod N, in constant time over the exponent (A = g^a, and g^x inside S).
BigNum generatorPower(const BigNum &secretExponent);

// x = H(bytes(s) | H(I ":" P)); throws std::runtime_error when salt, user name or password is missing.
BigNum privateKey(const BigNum *salt, const QString &userName, const QString &password);
// u = H(bytes(A) | bytes(B)).
BigNum scrambler(const BigNum &A, const BigNum &B);
// S = (B - k g^x)^(a + u x) mod N; throws std::runtime_error for a B that is a multiple of N.
BigNum premasterSecret(const BigNum &B, const BigNum &x, const BigNum &a, const BigNum &u);
// M1 = H(H(N) xor H(g) | H(I) | bytes(s) | bytes(A) | bytes(B) | bytes(K)).
BigNum clientProof(const QString &userName, const BigNum &s, const BigNum &A, const BigNum &B, const BigNum &K);
// M2 = H(bytes(A) | bytes(M1) | bytes(K)).
BigNum serverProof(const BigNum &A, const BigNum &M1, const BigNum &K);
BigNum hashOf(const BigNum &value);
} // namespace SrpMath
