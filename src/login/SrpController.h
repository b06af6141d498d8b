#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <functional>

#include "BigNum.h"

// The client side of one login's password proof: SRP-6 with k = 3 over the 1024-bit group of
// RFC 5054 with SHA-256. Numbers enter the digests in their shortest byte form, as the server
// computes them. Besides the proof it derives from K every protected value the login sends.
class SrpController
{
public:
    // Draws the secret exponent a; false when no secret could be drawn.
    using SecretSource = std::function<bool(BigNum &secret)>;

    static constexpr int SecretLength = 32;

    SrpController(const QString &userName, const QString &password);
    SrpController(const QString &userName, const QString &password, const SecretSource &secretSource);
    SrpController(const SrpController &) = delete;
    SrpController &operator=(const SrpController &) = delete;
    ~SrpController();

    // The secure random source of production.
    static bool drawSecureSecret(BigNum &secret);

    const QString &userName() const { return m_userName; }

    // hex(A); throws std::runtime_error when no secret was drawn or the arithmetic fails.
    QString calculatePubA();
    // Read a hexadecimal text (either case; empty is zero); throw std::runtime_error for other text.
    void setSalt(const QString &hex);
    void setB(const QString &hex);
    void setM2(const QString &hex);
    void setIterations(const QJsonArray &iterations) { m_iterations = iterations; }
    QJsonArray iterations() const { return m_iterations; }

    // Computes and keeps K; returns the K bytes (31 bytes when H(S) begins with a zero byte).
    QByteArray calculateK();
    QString calculateM1();
    bool verifyM2();

    // The PBKDF2 key for that many iterations, encrypted under K; null on failure.
    QByteArray userKey(unsigned iterations);
    QByteArray encryptTan(const QString &tan);
    QByteArray encryptDeviceName(const QString &deviceName);
    // HMAC-SHA256 under the K bytes over the bytes the hexadecimal text encodes, in lower-case hex.
    QString nextTandrelValue(const QString &previousHex);

    // The K bytes followed by zero bytes up to 32: the key of every cipher of the login.
    QByteArray cipherKey() const;

    // The shortest big-endian bytes of a number; zero gives the empty array.
    static QByteArray bytesOf(const BigNum &value);

private:
    static BigNum readHex(const QString &hex, const char *what);
    // The 16 bytes of bytes(A) from offset on; shorter when A is short.
    QByteArray ivAt(int offset) const;
    QByteArray encrypt(const QByteArray &plain, const QByteArray &iv) const;

    const QString m_userName;
    QString m_password;
    BigNum m_a;
    bool m_secretDrawn = false;
    BigNum m_A;
    BigNum m_s;
    bool m_saltSet = false;
    BigNum m_B;
    BigNum m_M1;
    BigNum m_M2;
    BigNum m_K;
    QJsonArray m_iterations;
};
