#pragma once

#include <QByteArray>
#include <QString>

// The service's side of the password proof, over OpenSSL's big numbers alone: SRP-6 with k = 3 over
// the 1024-bit group of RFC 5054 and SHA-256, every number hashed in its shortest byte form.
// Byte arrays hold big-endian numbers without leading zero bytes.
namespace FakeSrpServer {
// v = g^x with x = H(s | H(I ":" P)).
QByteArray verifier(const QString &userName, const QString &password, const QByteArray &salt);

struct Exchange
{
    QByteArray b;
    QByteArray B;
    QByteArray K; // H(S) as a number: 31 bytes when the digest begins with a zero byte
};

enum class Demand { Any, ShortKey, ShortB };

// Draws b until the demand is met: B = k v + g^b, S = (A v^u)^b with u = H(A | B), K = H(S).
// False when A is a multiple of N.
bool answer(const QByteArray &A, const QByteArray &verifier, Demand demand, Exchange &exchange);

// M1 = H(H(N) xor H(g) | H(I) | s | A | B | K) and M2 = H(A | M1 | K).
QByteArray clientProof(const QString &userName, const QByteArray &salt, const QByteArray &A, const QByteArray &B,
                       const QByteArray &K);
QByteArray serverProof(const QByteArray &A, const QByteArray &M1, const QByteArray &K);

// Leading zero bytes removed, as a number's shortest form.
QByteArray trimmed(const QByteArray &number);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);
QByteArray pbkdf2(const QString &password, const QByteArray &salt, int iterations);
// AES-256-CBC with PKCS#7 padding; the key is the K bytes filled with zeros to 32. Empty on failure.
QByteArray decrypt(const QByteArray &K, const QByteArray &iv, const QByteArray &cipherText);
} // namespace FakeSrpServer
