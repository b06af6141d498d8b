/*
 * Hashes bytes with one OpenSSL context per object: data is added in any number of pieces, then
 * result() closes the digest and keeps it for later calls. Any OpenSSL failure ends the process
 * through qFatal.
 */
#include "FakeSha256.h"

#include <QString>

FakeSha256::FakeSha256() : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
        qFatal("FakeSha256: OpenSSL cannot start a SHA-256 digest");
}

FakeSha256::~FakeSha256()
{
    EVP_MD_CTX_free(m_context);
}

void FakeSha256::addData(const char *data, qsizetype size)
{
    // A filled m_result marks the digest as closed, so even an empty piece is refused from then
    // on.
    if (!m_result.isEmpty())
        qFatal("FakeSha256: data added after the result");
    if (size > 0 && EVP_DigestUpdate(m_context, data, std::size_t(size)) != 1)
        qFatal("FakeSha256: digest update failed");
}

QByteArray FakeSha256::result()
{
    // OpenSSL can finalise a context only once, so repeated calls get the kept copy.
    if (m_result.isEmpty()) {
        QByteArray digest(EVP_MAX_MD_SIZE, '\0');
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char *>(digest.data()), &length) != 1)
            qFatal("FakeSha256: digest final failed");
        // The buffer has room for OpenSSL's longest digest; SHA-256 fills 32 bytes of it.
        digest.truncate(int(length));
        m_result = digest;
    }
    return m_result;
}

QByteArray FakeSha256::hash(const QByteArray &bytes)
{
    FakeSha256 digest;
    digest.addData(bytes);
    return digest.result();
}

QString FakeSha256::checksumText(const QByteArray &digest)
{
    return QStringLiteral("sha256:") + QString::fromLatin1(digest.toHex());
}
