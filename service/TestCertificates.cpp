/*
 * Builds a small P-256 certificate chain with OpenSSL, stores it as PEM files in one folder and
 * keeps the results as Qt objects. Generating goes from keys to signed certificates to PEM text,
 * writes the files, and then parses the same PEM bytes into the members; loading starts from the
 * files instead. The helpers for keys, certificates and writing report failure as null or false,
 * and the two public methods turn that into the error text. Both store the folder first, because
 * the CA path is derived from it.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// One overload for each OpenSSL type, so a unique_ptr frees its object with the matching function
// on every early return. A unique_ptr that holds null does not call it.
struct Deleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(X509 *certificate) const { X509_free(certificate); }
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter>;
using CertificatePtr = std::unique_ptr<X509, Deleter>;
using BioPtr = std::unique_ptr<BIO, Deleter>;

// Gives a null pointer when OpenSSL cannot make the key; generate checks all three keys together.
KeyPtr generateKey()
{
    return KeyPtr(EVP_EC_gen("P-256"));
}

// The value is in OpenSSL's configuration syntax: "critical,CA:TRUE" marks the extension critical
// and sets its CA field. False when the text cannot be turned into an extension or adding it
// fails.
bool addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Key identifiers are worked out from this context: "hash" hashes the subject's public key,
    // and "keyid" takes the issuer's subject key identifier. Both certificates must therefore have
    // their keys before this is called.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    // X509_add_ext stores a copy, at the end for -1, so the extension made here is freed whether
    // or not adding succeeded.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A null issuer makes a self-signed CA; otherwise the result is a server certificate signed with
// issuerKey, and only then is altNames used. Serials must differ among certificates of one issuer,
// hence 1, 2 and 3 in generate.
CertificatePtr makeCertificate(EVP_PKEY *key, const char *commonName, long serial, X509 *issuer, EVP_PKEY *issuerKey,
                               const char *altNames = "IP:127.0.0.1,DNS:localhost")
{
    CertificatePtr certificate(X509_new());
    if (!certificate)
        return nullptr;
    X509 *cert = certificate.get();
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // A little in the past, so clock differences between the ends never make it "not yet valid".
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    // 7 * 24 * 3600 = 604800 seconds, so the certificate expires seven days after it was made and
    // the folder then needs a new generate.
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    // Has to come before the extensions, since the subject key identifier is a hash of this key.
    // The certificate takes its own reference; the caller still owns the key.
    X509_set_pubkey(cert, key);
    // This name belongs to the certificate and is edited in place, so it is neither set back nor
    // freed.
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Kelvara test"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    // For the CA the signer is the certificate itself, so its subject must be complete before it
    // is copied as the issuer name.
    X509 *signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));

    const bool isCa = issuer == nullptr;
    // The subject key identifier goes first: in the CA's case the authority key identifier is read
    // from the very same certificate.
    bool ok = addExtension(cert, signer, NID_subject_key_identifier, "hash") &&
              addExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        ok = ok && addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // The server side may not sign other certificates and is limited to server authentication.
        // Clients compare the host they connect to with altNames, where an address needs the "IP:"
        // form and a name the "DNS:" form.
        ok = ok && addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             addExtension(cert, signer, NID_ext_key_usage, "serverAuth") &&
             addExtension(cert, signer, NID_subject_alt_name, altNames);
    }
    // Signing comes last because the signature covers everything set above; a later change would
    // invalidate it. X509_sign returns the signature's size, so 0 means failure.
    if (!ok || X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        return nullptr;
    return certificate;
}

QByteArray certificatePem(X509 *certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), certificate);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // The data pointer is into the BIO's own memory, so the bytes are copied before bio is freed
    // on return.
    return QByteArray(data, static_cast<int>(length));
}

QByteArray keyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase: the key is written unencrypted, and only the rights of the file
    // keep other users from reading it.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<int>(length));
}

// The owner's alone from the moment it exists, whatever the process's mask; an older file of that
// name is closed to others before it is written.
bool writePrivateFile(const QString &path, const QByteArray &content)
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile file(path);
    // The rights passed to open apply only to a file it creates, so an existing one is narrowed
    // separately, before any content goes in.
    if (file.exists() && !file.setPermissions(ownerOnly))
        return false;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        return false;
    const bool written = file.write(content) == content.size();
    file.close();
    return written;
}

} // namespace

bool TestCertificates::generate(const QString &folder)
{
    m_folder = folder;
    // mkpath also succeeds for a folder that already exists, and the rights are then narrowed to
    // the owner there too.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_errorString = QStringLiteral("TestCertificates::generate: cannot create %1").arg(folder);
        return false;
    }
    KeyPtr caKey = generateKey();
    KeyPtr serverKey = generateKey();
    KeyPtr otherKey = generateKey();
    if (!caKey || !serverKey || !otherKey) {
        m_errorString = QStringLiteral("TestCertificates::generate: key generation failed");
        return false;
    }
    CertificatePtr ca = makeCertificate(caKey.get(), "Kelvara test CA", 1, nullptr, nullptr);
    // Without a CA both certificates stay null, so the one check below covers all three.
    CertificatePtr server = ca ? makeCertificate(serverKey.get(), "localhost", 2, ca.get(), caKey.get()) : nullptr;
    CertificatePtr other =
        ca ? makeCertificate(otherKey.get(), "other.invalid", 3, ca.get(), caKey.get(), "DNS:other.invalid") : nullptr;
    if (!server || !other) {
        m_errorString = QStringLiteral("TestCertificates::generate: certificate creation failed");
        return false;
    }
    const QByteArray caPem = certificatePem(ca.get());
    const QByteArray serverPem = certificatePem(server.get());
    const QByteArray serverKeyPem = keyPem(serverKey.get());
    const QByteArray otherPem = certificatePem(other.get());
    const QByteArray otherKeyPem = keyPem(otherKey.get());
    // Stops at the first file that fails; those written before it stay in the folder, while the
    // certificate and key members still hold their earlier values.
    if (!writePrivateFile(caCertificatePath(), caPem) || !writePrivateFile(folder + "/server.pem", serverPem) ||
        !writePrivateFile(folder + "/server.key", serverKeyPem) || !writePrivateFile(folder + "/other.pem", otherPem) ||
        !writePrivateFile(folder + "/other.key", otherKeyPem)) {
        m_errorString = QStringLiteral("TestCertificates::generate: cannot write into %1").arg(folder);
        return false;
    }
    m_caCertificate = QSslCertificate(caPem, QSsl::Pem);
    m_serverCertificate = QSslCertificate(serverPem, QSsl::Pem);
    m_serverKey = QSslKey(serverKeyPem, QSsl::Ec, QSsl::Pem);
    m_otherHostCertificate = QSslCertificate(otherPem, QSsl::Pem);
    m_otherHostKey = QSslKey(otherKeyPem, QSsl::Ec, QSsl::Pem);
    m_errorString.clear();
    return !m_caCertificate.isNull() && !m_serverCertificate.isNull() && !m_serverKey.isNull() &&
           !m_otherHostCertificate.isNull() && !m_otherHostKey.isNull();
}

bool TestCertificates::load(const QString &folder)
{
    m_folder = folder;
    // A file that cannot be opened gives empty bytes, from which Qt makes a null certificate or
    // key, so every read failure shows up in the isNull checks.
    const auto read = [&folder](const char *name) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    m_caCertificate = QSslCertificate(read("ca.pem"), QSsl::Pem);
    m_serverCertificate = QSslCertificate(read("server.pem"), QSsl::Pem);
    m_serverKey = QSslKey(read("server.key"), QSsl::Ec, QSsl::Pem);
    // Folders written before there was one have none.
    m_otherHostCertificate = QSslCertificate(read("other.pem"), QSsl::Pem);
    m_otherHostKey = QSslKey(read("other.key"), QSsl::Ec, QSsl::Pem);
    // The other host's pair is left out of this check, so its members may be null after a
    // successful load. The members have been replaced by now even when the result is false.
    if (m_caCertificate.isNull() || m_serverCertificate.isNull() || m_serverKey.isNull()) {
        m_errorString = QStringLiteral("TestCertificates::load: no usable certificates in %1").arg(folder);
        return false;
    }
    m_errorString.clear();
    return true;
}

// Follows the folder last passed to generate or load, even if that call failed; before either it
// is just "/ca.pem".
QString TestCertificates::caCertificatePath() const
{
    return m_folder + QStringLiteral("/ca.pem");
}
