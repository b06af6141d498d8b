#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

class BigNum;

// Incremental message digest (SHA-256 in every use) over big numbers, texts and bytes.
// Adds chain; a result ends the digest and the next add starts a new one.
class DigestCalculator
{
public:
    explicit DigestCalculator(const EVP_MD *digest);
    virtual ~DigestCalculator();
    DigestCalculator(const DigestCalculator &) = delete;
    DigestCalculator &operator=(const DigestCalculator &) = delete;

    // The magnitude as unsigned big-endian bytes of minimal length; zero adds nothing.
    DigestCalculator &addBigNum(const BigNum &value);
    DigestCalculator &addString(const QString &text);
    DigestCalculator &addBytes(const QByteArray &bytes);

    BigNum resultAsBigNum();
    QByteArray result();

private:
    void start();

    EVP_MD_CTX *m_context;
    const EVP_MD *m_digest;
    bool m_started = false;
};
