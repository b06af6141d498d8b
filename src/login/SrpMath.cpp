/*
 * Computes the numbers of an SRP-6 login over one shared group. The formulas hold no state of
 * their own: each works on its arguments and on the read-only Group, which is built once at first
 * use. Results feed one another, from generatorPower and privateKey through scrambler and
 * premasterSecret to the key hash and the two proofs.
 */
#include "SrpMath.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "DigestCalculator.h"
#include "FixedBasePower.h"
#include "MontgomeryModulus.h"

namespace {
// The 1024-bit group of RFC 5054, appendix A.
const char *const GroupPrimeHex = "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3"
                                  "383B4813D692C6E0E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D49"
                                  "82559B297BCF1885C529F566660E57EC68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B"
                                  "9FC61D2FC0EB06E3";

// The fixed values of the group, worked out at first use: every login needs them.
struct Group
{
    // Members are initialised in the order they are declared. proofHead and generatorPowers are
    // built from prime and generator, so those two must stay above them.
    MontgomeryModulus prime{BigNum(GroupPrimeHex)};
    BigNum generator{2};
    BigNum multiplier{3};
    // H(N) xor H(g), the constant head of M1.
    QByteArray proofHead = proofHeadOf(prime.modulus(), generator);
    // Both secret exponents of g (a and x) have at most 256 bits.
    FixedBasePower generatorPowers{prime, generator};

    static QByteArray proofHeadOf(const BigNum &N, const BigNum &g)
    {
        DigestCalculator digest(EVP_sha256());
        // The same calculator hashes N and then g, which relies on result() leaving it ready for a
        // new digest.
        QByteArray head = digest.addBigNum(N).result();
        const QByteArray hashG = digest.addBigNum(g).result();
        for (int i = 0; i < head.size(); ++i)
            head[i] = char(head[i] ^ hashG[i]);
        return head;
    }
};

const Group &group()
{
    static const Group instance;
    return instance;
}
} // namespace

namespace SrpMath {
const BigNum &groupPrime()
{
    return group().prime.modulus();
}

const BigNum &generator()
{
    return group().generator;
}

const BigNum &multiplier()
{
    return group().multiplier;
}

BigNum generatorPower(const BigNum &secretExponent)
{
    return group().generatorPowers.power(secretExponent);
}

BigNum privateKey(const BigNum *salt, const QString &userName, const QString &password)
{
    if (!salt)
        throw std::runtime_error("Salt missing when counting X");
    if (userName.isEmpty())
        throw std::runtime_error("Username missing when counting X");
    if (password.isEmpty())
        throw std::runtime_error("Password missing when counting X");
    DigestCalculator digest(EVP_sha256());
    // User "ann" with password "pw" gives the bytes of "ann:pw". This buffer holds the password in
    // clear, so it is overwritten once hashed.
    QByteArray identity = (userName + QLatin1Char(':') + password).toUtf8();
    const QByteArray inner = digest.addBytes(identity).result();
    OPENSSL_cleanse(identity.data(), std::size_t(identity.size()));
    // The inner hash enters as raw bytes, so a leading zero byte in it still counts, whereas the
    // salt enters as a number.
    return digest.addBigNum(*salt).addBytes(inner).resultAsBigNum();
}

BigNum scrambler(const BigNum &A, const BigNum &B)
{
    DigestCalculator digest(EVP_sha256());
    return digest.addBigNum(A).addBigNum(B).resultAsBigNum();
}

BigNum premasterSecret(const BigNum &B, const BigNum &x, const BigNum &a, const BigNum &u)
{
    const BigNum &N = groupPrime();
    // Adding zero reduces B modulo N, so 0, N and 2N are all caught. For such a B the base below
    // would be just -k g^x, with nothing of the server's in it.
    if (BN_is_zero(BigNum::modAdd(B, BigNum(0), N).get()))
        throw std::runtime_error("Server value B is a multiple of N");
    const BigNum t1 = generatorPower(x);
    const BigNum t2 = BigNum::modMul(multiplier(), t1, N);
    const BigNum base = BigNum::modSub(B, t2, N);
    const BigNum t3 = BigNum::modMul(u, x, N);
    // With a, u and x of at most 256 bits, a + u x stays below 2^513, far under the 1024-bit N, so
    // neither this reduction nor the one in t3 changes the exponent. One that did would spoil the
    // power, because exponents repeat modulo N - 1, not N.
    const BigNum e = BigNum::modAdd(a, t3, N);
    return group().prime.power(base, e);
}

BigNum clientProof(const QString &userName, const BigNum &s, const BigNum &A, const BigNum &B, const BigNum &K)
{
    DigestCalculator digest(EVP_sha256());
    const QByteArray hashI = digest.addString(userName).result();
    return digest.addBytes(group().proofHead)
        .addBytes(hashI)
        .addBigNum(s)
        .addBigNum(A)
        .addBigNum(B)
        .addBigNum(K)
        .resultAsBigNum();
}

BigNum serverProof(const BigNum &A, const BigNum &M1, const BigNum &K)
{
    DigestCalculator digest(EVP_sha256());
    return digest.addBigNum(A).addBigNum(M1).addBigNum(K).resultAsBigNum();
}

BigNum hashOf(const BigNum &value)
{
    DigestCalculator digest(EVP_sha256());
    return digest.addBigNum(value).resultAsBigNum();
}
} // namespace SrpMath
