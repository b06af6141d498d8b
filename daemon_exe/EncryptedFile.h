#pragma once

#include "AESEncryptor.h"
#include "VirtualFile.h"

#include <memory>
#include <vector>

namespace halvorn::daemon {

class AESEncryptor;
class BackingFile;
class EncryptorFactory;

// An opened file whose backing file holds an IV followed by the encrypted content. Not for use by
// two threads at once.
class EncryptedFile : public VirtualFile
{
public:
    // The factory must outlive the file.
    EncryptedFile(EncryptorFactory &factory, std::unique_ptr<BackingFile> backing);
    ~EncryptedFile() override;

    std::uint64_t size() override;
    std::uint64_t read(void *destination, std::uint64_t length, std::uint64_t offset) override;
    std::uint64_t write(const void *source, std::uint64_t length, std::uint64_t offset) override;
    bool flush() override;
    // Space the file gains reads back as zeros; cutting it to 0 gives it a fresh IV.
    void truncate(std::uint64_t size) override;

    // The IV the view encrypts under; empty without an encryptor.
    Bytes iv() const;
    // Takes up the IV now at the head of the backing file, which another view of it may have renewed.
    void reloadIv();

private:
    void requireEncryptor() const;
    // Encrypts and writes length bytes of source, or of zeros when source is null.
    std::uint64_t writeChunks(const unsigned char *source, std::uint64_t length, std::uint64_t offset);
    // A buffer of at least length bytes (at most one chunk) for ciphertext on its way to or from the
    // backing file. It grows with the largest request: a small file never pays for a whole chunk.
    unsigned char *scratch(std::size_t length);

    EncryptorFactory &m_factory;
    std::unique_ptr<BackingFile> m_backing;
    std::unique_ptr<AESEncryptor> m_encryptor;
    std::size_t m_headerSize;
    std::unique_ptr<unsigned char[]> m_scratch;
    std::size_t m_scratchSize = 0;
};

} // namespace halvorn::daemon
