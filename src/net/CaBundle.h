#pragma once

#include <QString>

// The certificate authorities the client trusts. By default those of the system; a bundle named by
// OpenSSL's SSL_CERT_FILE variable replaces them, as it does for OpenSSL's own tools (Qt reads only the
// system's folders). Every TLS configuration made after the call starts from the result.
class CaBundle
{
public:
    CaBundle() = delete;

    // Trusts the certificates of the file SSL_CERT_FILE names, if set. A file without any certificate
    // changes nothing and is reported in the log; false then.
    static bool useFromEnvironment();
    // The same for a given file.
    static bool use(const QString &path);
};
