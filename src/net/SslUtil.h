#pragma once

#include <QSslError>
#include <QString>

// Short texts about the TLS layer for the log and the User-Agent header.
class SslUtil
{
public:
    SslUtil() = delete;

    // "<version text> [<build date>;<platform>;<configuration dir>;<compiler flags>]" of the loaded library.
    static QString sslLibraryDescription();
    // The name of a TLS error code; "Unknown(<code>)" for codes without a name.
    static QString sslErrorName(QSslError::SslError error);
};
