#pragma once

#include <QString>

#include <stdexcept>

// A credential document could not be read from the store; code is the job error code.
class KeychainException : public std::runtime_error
{
public:
    KeychainException(int code, const QString &message) : std::runtime_error(message.toStdString()), code(code) {}

    int code;
};
