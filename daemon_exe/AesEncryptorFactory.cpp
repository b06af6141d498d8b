/*
 * Gives each opened backing file an encryptor for the configured mode, built on the one key the
 * factory holds. The IV lies unencrypted at the head of the file: a file too short to hold it gets
 * a fresh random one, any other has its own read back. makeEncryptor then picks the class by mode.
 * A file error does not leave as an exception but as an encryptor whose every use fails.
 */
#include "AesEncryptorFactory.h"

#include "BackingFile.h"
#include "Log.h"
#include "platform/WindowsSysCall.h"

#include <openssl/rand.h>

#include <cerrno>
#include <string>

namespace halvorn::daemon {
namespace {
// Not derived from std::runtime_error, so the handler for file errors cannot turn a failed draw
// into a NullEncryptor.
struct RandomFailure
{
};
} // namespace

AesEncryptorFactory::AesEncryptorFactory(Bytes key, EncryptionMode mode) : m_key(std::move(key)), m_mode(mode)
{
    // Works on m_key, as the parameter has been moved from by now.
    const std::size_t expected = keyLength(m_mode);
    if (m_key.size() != expected)
        throw std::runtime_error("Invalid key size, expected " + std::to_string(expected) + " bytes got " +
                                 std::to_string(m_key.size()) + "!");
}

std::size_t AesEncryptorFactory::headerSize() const
{
    return ivLength(m_mode);
}

std::unique_ptr<AESEncryptor> AesEncryptorFactory::buildEncryptor(BackingFile &file)
{
    Bytes iv(ivLength(m_mode), 0);
    try {
        if (file.size() < iv.size()) {
            LOG_VERBOSE("Setting up new IV for file");
            if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
                throw RandomFailure{};
            // Written without a flush: one per new file would slow every creation down.
            file.write(iv.data(), iv.size(), 0);
        } else {
            file.read(iv.data(), iv.size(), 0);
        }
        return makeEncryptor(std::move(iv));
    } catch (const RandomFailure &) {
        LOG_ERROR("No random IV for file");
        // Leaves the function: a throw inside one handler is not caught by the handlers beside it.
        throw WindowsSysCall("Random IV", EIO);
    } catch (const std::runtime_error &error) {
        LOG_INFO("No access to file: {}", error.what());
        // The file's uses fail for the reason its IV could not be read or written: a full disk stays a full disk.
        const auto *call = dynamic_cast<const WindowsSysCall *>(&error);
        // A runtime_error of another type carries no code and counts as EIO.
        return std::make_unique<NullEncryptor>(m_key, Bytes(ivLength(m_mode), 0), call ? call->code : EIO);
    }
}

std::unique_ptr<AESEncryptor> AesEncryptorFactory::makeEncryptor(Bytes iv) const
{
    switch (m_mode) {
    case EncryptionMode::AesCtr128:
    case EncryptionMode::AesCtr256:
        return std::make_unique<CTREncryptor>(m_key, std::move(iv), m_mode);
    case EncryptionMode::AesGcm256:
        return std::make_unique<GCMEncryptor>(m_key, std::move(iv));
    default:
        LOG_WARNING("AesEncryptorFactory::buildEncryptor No encryption set");
        return std::make_unique<NullEncryptor>(m_key, std::move(iv), EIO);
    }
}

} // namespace halvorn::daemon
