/*
 * Wraps OpenSSL's big-number calls so that each modular operation yields a fresh value or throws
 * BigNumError. The four public operations go through one runner, which borrows the process-wide
 * BN_CTX, clears the error queue, calls OpenSSL and then checks first the queue and then the
 * return code. As that context is shared and unlocked, two threads must not calculate at once. A
 * moved-from value holds null and must not be used as an operand.
 */
#include "BigNum.h"

#include "BigNumContext.h"
#include "BigNumError.h"

#include <openssl/crypto.h>

namespace {
const char *const AllocationText = "BN value allocation";

using ModularOperation = int (*)(BIGNUM *, const BIGNUM *, const BIGNUM *, const BIGNUM *, BN_CTX *);

BigNum runModular(ModularOperation operation, const char *text, const BigNum &a, const BigNum &b, const BigNum &modulus)
{
    BigNum result;
    BN_CTX *context = BigNumContext::get();
    BigNumCheck::clearErrors();
    const int ok = operation(result.get(), a.get(), b.get(), modulus.get(), context);
    BigNumCheck::throwOnError(text);
    if (ok != 1)
        throw BigNumError(std::string(text) + " failed");
    return result;
}
} // namespace

void BigNum::allocate(BIGNUM *&value)
{
    BigNumCheck::clearErrors();
    value = BN_new();
    BigNumCheck::throwOnError(AllocationText);
    if (!value)
        throw BigNumError(std::string(AllocationText) + " failed");
}

BigNum::BigNum()
{
    allocate(m_value);
    BN_zero(m_value);
}

BigNum::BigNum(int value)
{
    allocate(m_value);
    // The magnitude as unsigned, so the most negative int needs no overflowing negation.
    const unsigned long magnitude =
        value > 0 ? static_cast<unsigned long>(value) : static_cast<unsigned long>(-static_cast<long long>(value));
    // BN_set_word stores a non-negative number, so the sign has to follow it: -5 becomes the word
    // 5, then turns negative.
    BN_set_word(m_value, magnitude);
    if (value <= 0)
        BN_set_negative(m_value, value < 0);
}

BigNum::BigNum(const char *hex)
{
    allocate(m_value);
    if (hex)
        BN_hex2bn(&m_value, hex);
}

// The temporary UTF-8 bytes live until the delegated constructor returns, which is long enough for
// the parse.
BigNum::BigNum(const QString &hex) : BigNum(hex.toUtf8().constData()) {}

BigNum::BigNum(BigNum &&other) noexcept : m_value(other.m_value)
{
    other.m_value = nullptr;
}

BigNum &BigNum::operator=(BigNum &&other) noexcept
{
    // Without this test, moving a value onto itself would free the very number it has to keep.
    if (this != &other) {
        BN_clear_free(m_value);
        m_value = other.m_value;
        other.m_value = nullptr;
    }
    return *this;
}

BigNum::~BigNum()
{
    BN_clear_free(m_value);
}

QString BigNum::toHex() const
{
    if (!m_value)
        return QString();
    char *hex = BN_bn2hex(m_value);
    if (!hex)
        return QString();
    QString text = QString::fromLatin1(hex).toLower();
    OPENSSL_free(hex);
    // BN_bn2hex writes whole bytes, such as 0F for 15, but a lone 0 for zero; dropping that digit
    // gives the empty text.
    if (text.size() % 2 == 1 && text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return text;
}

// A null on either side gives false, so even two moved-from values compare unequal.
bool BigNum::operator==(const BigNum &other) const
{
    return m_value && other.m_value && BN_cmp(m_value, other.m_value) == 0;
}

BigNum BigNum::modExp(const BigNum &base, const BigNum &exponent, const BigNum &modulus)
{
    // The exponents of the login derive from the password: a flagged copy takes OpenSSL's constant-time
    // path, which exists for odd moduli (the login's primes) only; an even modulus keeps the usual one.
    if (!BN_is_odd(modulus.get()))
        return runModular(BN_mod_exp, "Modular exponentiation", base, exponent, modulus);
    // The flag needs a copy because the caller's exponent is const; the destructor wipes the copy.
    BigNum secretExponent;
    BigNumCheck::clearErrors();
    const bool copied = BN_copy(secretExponent.get(), exponent.get()) != nullptr;
    BigNumCheck::throwOnError("Modular exponentiation");
    if (!copied)
        throw BigNumError("Modular exponentiation failed");
    BN_set_flags(secretExponent.get(), BN_FLG_CONSTTIME);
    return runModular(BN_mod_exp, "Modular exponentiation", base, secretExponent, modulus);
}

BigNum BigNum::modMul(const BigNum &a, const BigNum &b, const BigNum &modulus)
{
    return runModular(BN_mod_mul, "Modular multiplication", a, b, modulus);
}

BigNum BigNum::modAdd(const BigNum &a, const BigNum &b, const BigNum &modulus)
{
    return runModular(BN_mod_add, "Modular addition", a, b, modulus);
}

// The result is not negative even when b exceeds a: 3 - 5 modulo 7 gives 5.
BigNum BigNum::modSub(const BigNum &a, const BigNum &b, const BigNum &modulus)
{
    return runModular(BN_mod_sub, "Modular substraction", a, b, modulus);
}
