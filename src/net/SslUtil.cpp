/*
 * Turns OpenSSL's version data and Qt's TLS error codes into short texts. Both functions work
 * without stored state.
 */
#include "SslUtil.h"

#include <openssl/crypto.h>

#include <array>

namespace {

// Asks the library in use at run time, which can differ from the headers compiled against. The
// returned text belongs to OpenSSL and is not freed.
QString openSslText(int selector)
{
    return QString::fromUtf8(OpenSSL_version(selector));
}

} // namespace

QString SslUtil::sslLibraryDescription()
{
    // Multi-argument arg() fills the template in one pass, so a "%" inside a text stays as it is.
    return QStringLiteral("%1 [%2;%3;%4;%5]")
        .arg(openSslText(OPENSSL_VERSION), openSslText(OPENSSL_BUILT_ON), openSslText(OPENSSL_PLATFORM),
             openSslText(OPENSSL_DIR), openSslText(OPENSSL_CFLAGS));
}

QString SslUtil::sslErrorName(QSslError::SslError error)
{
    // The order follows the enum, with each name at index code + 1: code 22 finds
    // "HostNameMismatch" at index 23. A name inserted in the middle would shift all later ones, so
    // new ones go at the end and the array size grows with them.
    static const std::array<const char *, 26> names = {
        "UnspecifiedError",
        "NoError",
        "UnableToGetIssuerCertificate",
        "UnableToDecryptCertificateSignature",
        "UnableToDecodeIssuerPublicKey",
        "CertificateSignatureFailed",
        "CertificateNotYetValid",
        "CertificateExpired",
        "InvalidNotBeforeField",
        "InvalidNotAfterField",
        "SelfSignedCertificate",
        "SelfSignedCertificateInChain",
        "UnableToGetLocalIssuerCertificate",
        "UnableToVerifyFirstCertificate",
        "CertificateRevoked",
        "InvalidCaCertificate",
        "PathLengthExceeded",
        "InvalidPurpose",
        "CertificateUntrusted",
        "CertificateRejected",
        "SubjectIssuerMismatch",
        "AuthorityIssuerSerialNumberMismatch",
        "NoPeerCertificate",
        "HostNameMismatch",
        "NoSslSupport",
        "CertificateBlacklisted",
    };
    const int code = static_cast<int>(error);
    // The table starts at -1.
    if (code >= -1 && code + 1 < static_cast<int>(names.size()))
        return QString::fromLatin1(names[code + 1]);
    // The last named code is 24, so 25 gives "Unknown(25)".
    return QStringLiteral("Unknown(%1)").arg(code);
}
