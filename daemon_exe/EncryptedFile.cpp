#include "EncryptedFile.h"

#include "AesEncryptorFactory.h"
#include "BackingFile.h"
#include "Log.h"
#include "platform/WindowsSysCall.h"

#include <algorithm>
#include <cerrno>

namespace halvorn::daemon {
namespace {
constexpr std::size_t chunkSize = 65536;
const std::vector<unsigned char> zeros(chunkSize, 0);
} // namespace

EncryptedFile::EncryptedFile(EncryptorFactory &factory, std::unique_ptr<BackingFile> backing)
    : m_factory(factory), m_backing(std::move(backing)), m_encryptor(factory.buildEncryptor(*m_backing)),
      m_headerSize(factory.headerSize())
{
}

unsigned char *EncryptedFile::scratch(std::size_t length)
{
    if (length > m_scratchSize) {
        m_scratch.reset(new unsigned char[length]);
        m_scratchSize = length;
    }
    return m_scratch.get();
}

EncryptedFile::~EncryptedFile()
{
    // The encryptor goes before the backing file, whose destructor closes it.
    m_encryptor.reset();
}

std::uint64_t EncryptedFile::size()
{
    const std::uint64_t raw = m_backing->size();
    return raw < m_headerSize ? 0 : raw - m_headerSize;
}

void EncryptedFile::requireEncryptor() const
{
    // Gone when a new IV could not be drawn: the file must not be written without one.
    if (!m_encryptor)
        throw WindowsSysCall("Unable to encrypt data - encryptor not set up", EIO);
}

std::uint64_t EncryptedFile::read(void *destination, std::uint64_t length, std::uint64_t offset)
{
    requireEncryptor();
    auto *output = static_cast<unsigned char *>(destination);
    std::uint64_t total = 0;
    while (length > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, length));
        unsigned char *const ciphertext = scratch(chunk);
        const std::size_t delivered = m_backing->read(ciphertext, chunk, m_headerSize + offset);
        if (delivered == 0)
            break;
        if (!m_encryptor->decrypt(output + total, ciphertext, delivered, offset)) {
            LOG_WARNING("Decryption failed!");
            throw WindowsSysCall("Decryption failed!", EIO);
        }
        offset += delivered;
        total += delivered;
        length -= delivered;
    }
    return total;
}

std::uint64_t EncryptedFile::write(const void *source, std::uint64_t length, std::uint64_t offset)
{
    requireEncryptor();
    // A write that starts past the end first fills the gap, so the gap reads back as zeros.
    const std::uint64_t end = size();
    if (length > 0 && offset > end)
        writeChunks(nullptr, offset - end, end);
    const std::uint64_t total = writeChunks(static_cast<const unsigned char *>(source), length, offset);
    LOG_VERBOSE("Wrote {} bytes", total);
    return total;
}

std::uint64_t EncryptedFile::writeChunks(const unsigned char *source, std::uint64_t length, std::uint64_t offset)
{
    std::uint64_t total = 0;
    while (length > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, length));
        const unsigned char *input = source ? source + total : zeros.data();
        unsigned char *const ciphertext = scratch(chunk);
        if (!m_encryptor->encrypt(ciphertext, input, chunk, offset)) {
            LOG_INFO("Encryption failed!");
            throw WindowsSysCall("Encryption failed!", EIO);
        }
        const std::size_t written = m_backing->write(ciphertext, chunk, m_headerSize + offset);
        offset += written;
        total += written;
        length -= written;
    }
    return total;
}

Bytes EncryptedFile::iv() const
{
    return m_encryptor ? m_encryptor->iv() : Bytes();
}

void EncryptedFile::reloadIv()
{
    // A file shorter than the IV would get a new one here: that is only for the view that cut it.
    if (m_backing->size() < m_headerSize)
        return;
    m_encryptor.reset();
    m_encryptor = m_factory.buildEncryptor(*m_backing);
}

bool EncryptedFile::flush()
{
    return m_backing->flush();
}

void EncryptedFile::truncate(std::uint64_t newSize)
{
    if (newSize == 0) {
        // A rewritten file must not reuse the old keystream: it gets a new IV.
        m_backing->truncate(0);
        m_encryptor.reset();
        m_encryptor = m_factory.buildEncryptor(*m_backing);
        return;
    }
    requireEncryptor();
    const std::uint64_t oldSize = size();
    if (newSize > oldSize) {
        writeChunks(nullptr, newSize - oldSize, oldSize);
        return;
    }
    m_backing->truncate(m_headerSize + newSize);
}

} // namespace halvorn::daemon
