#pragma once

#include <QString>

#include <openssl/bn.h>

// Move-only owner of one OpenSSL BIGNUM with the few operations the SRP-6a exchange needs.
// Every OpenSSL failure becomes a BigNumError.
class BigNum
{
public:
    BigNum();
    BigNum(int value);
    explicit BigNum(const char *hex);
    explicit BigNum(const QString &hex);
    BigNum(BigNum &&other) noexcept;
    BigNum &operator=(BigNum &&other) noexcept;
    BigNum(const BigNum &) = delete;
    BigNum &operator=(const BigNum &) = delete;
    ~BigNum();

    // Lower-case hex with an even number of digits; zero gives the empty text.
    QString toHex() const;
    bool operator==(const BigNum &other) const;

    static BigNum modExp(const BigNum &base, const BigNum &exponent, const BigNum &modulus);
    static BigNum modMul(const BigNum &a, const BigNum &b, const BigNum &modulus);
    static BigNum modAdd(const BigNum &a, const BigNum &b, const BigNum &modulus);
    static BigNum modSub(const BigNum &a, const BigNum &b, const BigNum &modulus);

    BIGNUM *get() { return m_value; }
    const BIGNUM *get() const { return m_value; }

private:
    static void allocate(BIGNUM *&value);

    BIGNUM *m_value = nullptr;
};
