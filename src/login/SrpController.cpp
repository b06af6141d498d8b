/*
 * Runs the client side of an SRP login and encrypts follow-up data with the resulting session key.
 * Call order matters: the salt, B and calculatePubA() come before calculateK(), then
 * calculateM1(), and verifyM2() last, since each step reads members stored by earlier ones. The
 * encryption methods need both A, which supplies the IVs, and K, which supplies the key.
 */
#include "SrpController.h"

#include <QRegularExpression>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "AESCBCCalculator.h"
#include "CryptographyFailure.h"
#include "HmacSha256.h"
#include "Pbkdf2.h"
#include "RandomBytes.h"
#include "SrpMath.h"

namespace {
constexpr int IvLength = 16;
// The offsets cut A into separate 16-byte IVs: bytes 0 to 15, 16 to 31 and 32 to 47. Overlapping
// them would reuse IV bytes under the same key.
constexpr int TanIvOffset = 0;
constexpr int UserKeyIvOffset = 16;
constexpr int DeviceNameIvOffset = 32;

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
}

bool isZero(const BigNum &value)
{
    return BN_is_zero(value.get());
}
} // namespace

SrpController::SrpController(const QString &userName, const QString &password)
    : SrpController(userName, password, &SrpController::drawSecureSecret)
{
}

SrpController::SrpController(const QString &userName, const QString &password, const SecretSource &secretSource)
    : m_userName(userName.toLower()), m_password(password)
{
    // A secret that did not come from the source, or a zero one, is never used.
    m_secretDrawn = secretSource && secretSource(m_a) && !isZero(m_a);
}

SrpController::~SrpController()
{
    m_password.fill(QChar(0));
}

bool SrpController::drawSecureSecret(BigNum &secret)
{
    // Turns the exception into false, so construction succeeds and the failure surfaces in
    // calculatePubA().
    try {
        return randomBigNum(secret, SecretLength);
    } catch (const CryptographyFailure &) {
        return false;
    }
}

QByteArray SrpController::bytesOf(const BigNum &value)
{
    // Yields the shortest form, without leading zero bytes: 256 gives two bytes, and zero gives an
    // empty array.
    QByteArray bytes(BN_num_bytes(value.get()), '\0');
    if (!bytes.isEmpty())
        BN_bn2bin(value.get(), reinterpret_cast<unsigned char *>(bytes.data()));
    return bytes;
}

BigNum SrpController::readHex(const QString &hex, const char *what)
{
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]*$"));
    if (!hexDigits.match(hex).hasMatch())
        throw std::runtime_error(std::string("Server value is not hexadecimal: ") + what);
    return BigNum(hex);
}

void SrpController::setSalt(const QString &hex)
{
    m_s = readHex(hex, "salt");
    // Distinguishes a missing salt from a zero one; calculateK() passes a null pointer until this
    // is set.
    m_saltSet = true;
}

void SrpController::setB(const QString &hex)
{
    m_B = readHex(hex, "B");
}

void SrpController::setM2(const QString &hex)
{
    m_M2 = readHex(hex, "M2");
}

QString SrpController::calculatePubA()
{
    if (!m_secretDrawn)
        throw std::runtime_error("No secret drawn from the random source when counting A");
    m_A = SrpMath::generatorPower(m_a);
    return m_A.toHex();
}

QByteArray SrpController::calculateK()
{
    const BigNum x = SrpMath::privateKey(m_saltSet ? &m_s : nullptr, m_userName, m_password);
    const BigNum u = SrpMath::scrambler(m_A, m_B);
    const BigNum S = SrpMath::premasterSecret(m_B, x, m_a, u);
    m_K = SrpMath::hashOf(S);
    return bytesOf(m_K);
}

QString SrpController::calculateM1()
{
    m_M1 = SrpMath::clientProof(m_userName, m_s, m_A, m_B, m_K);
    return m_M1.toHex();
}

bool SrpController::verifyM2()
{
    // A zero M2 is rejected before the comparison.
    return !isZero(m_M2) && SrpMath::serverProof(m_A, m_M1, m_K) == m_M2;
}

QByteArray SrpController::cipherKey() const
{
    QByteArray key = bytesOf(m_K);
    // A hash with one leading zero byte arrives a byte short; the zero is appended at the end, not
    // restored in front.
    if (key.size() < Pbkdf2KeyLength)
        key.append(QByteArray(Pbkdf2KeyLength - key.size(), '\0'));
    return key;
}

QByteArray SrpController::ivAt(int offset) const
{
    // If A is too short, mid() returns fewer than 16 bytes and encrypt() answers with an empty
    // array. Offset 32 needs at least 48 bytes.
    return bytesOf(m_A).mid(offset, IvLength);
}

QByteArray SrpController::encrypt(const QByteArray &plain, const QByteArray &iv) const
{
    if (iv.size() != IvLength)
        return QByteArray();
    QByteArray key = cipherKey();
    AESCBCCalculator cipher(key);
    wipe(key);
    QByteArray encrypted;
    if (!cipher.encrypt(plain, encrypted, iv))
        return QByteArray();
    return encrypted;
}

QByteArray SrpController::userKey(unsigned iterations)
{
    QByteArray password = m_password.toUtf8();
    QByteArray derived(Pbkdf2KeyLength, '\0');
    // A failed derivation skips encryption and returns an empty array; both plain buffers are
    // wiped either way.
    const bool derivedOk = pbkdf2HmacSha256(password, bytesOf(m_s), iterations, derived);
    wipe(password);
    QByteArray encrypted = derivedOk ? encrypt(derived, ivAt(UserKeyIvOffset)) : QByteArray();
    wipe(derived);
    return encrypted;
}

QByteArray SrpController::encryptTan(const QString &tan)
{
    return encrypt(tan.toUtf8(), ivAt(TanIvOffset));
}

QByteArray SrpController::encryptDeviceName(const QString &deviceName)
{
    return encrypt(deviceName.toUtf8(), ivAt(DeviceNameIvOffset));
}

QString SrpController::nextTandrelValue(const QString &previousHex)
{
    // Uses K unpadded, unlike cipherKey(). Input and output are both hex, so a result can feed the
    // next call.
    HmacSha256 mac(bytesOf(m_K));
    return QString::fromLatin1(mac.compute(QByteArray::fromHex(previousHex.toLatin1())).toHex());
}
