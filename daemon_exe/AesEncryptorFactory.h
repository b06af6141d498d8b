#pragma once

#include "AESEncryptor.h"
#include "EncryptionMode.h"

#include <memory>

namespace halvorn::daemon {

class BackingFile;

// Hands out the encryptor of each opened file.
class EncryptorFactory
{
public:
    virtual ~EncryptorFactory() = default;
    // Reads the file's IV, or gives a file shorter than the IV a new one.
    virtual std::unique_ptr<AESEncryptor> buildEncryptor(BackingFile &file) = 0;
    // The bytes at the head of every backing file that are not content.
    virtual std::size_t headerSize() const = 0;
};

class AesEncryptorFactory : public EncryptorFactory
{
public:
    // Throws when the key length does not fit the mode.
    AesEncryptorFactory(Bytes key, EncryptionMode mode);

    // File errors give a NullEncryptor; a failed random draw throws (EIO), since no file may get a
    // predictable IV.
    std::unique_ptr<AESEncryptor> buildEncryptor(BackingFile &file) override;
    std::size_t headerSize() const override;

private:
    std::unique_ptr<AESEncryptor> makeEncryptor(Bytes iv) const;

    Bytes m_key;
    EncryptionMode m_mode;
};

} // namespace halvorn::daemon
