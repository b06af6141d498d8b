/*
 * Turns the daemon's environment variables into a checked DaemonConfig and its key text into key
 * bytes. load reads storage, mount, method, key and quota in that order, so the first bad one
 * decides the error shown. The key stays text in the config; buildEncryptorFactory decodes it with
 * the content digits. Both key decoders share one pairing loop and differ just in the digit
 * function they pass to it.
 */
#include "DaemonConfig.h"

#include "AesEncryptorFactory.h"
#include "platform/Platform.h"

#include <cctype>
#include <stdexcept>

namespace halvorn::daemon {
namespace {
const char *const methodAes128 = "AES_CTR_128";
const char *const methodAes256 = "AES_CTR_256";
const char *const nonHexadecimal = "Encryption key contains non-hexadecimal character";

// The content key's digits: "a" to "f" count from 0 like "A" to "F", and every character from "A"
// to "`" gives its distance from "A". Stored contents depend on exactly this table.
int contentDigit(unsigned char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a';
    if (character >= 'A' && character <= '`')
        return character - 'A';
    throw std::runtime_error(nonHexadecimal);
}

int nameDigit(unsigned char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    throw std::runtime_error(nonHexadecimal);
}

// Joins digits two by two, the first as the high half; high is -1 while no digit waits. White
// space may even split a pair: "1 2 3" gives the single byte 0x12. The digit function decides the
// value: "ff" is 16 * 5 + 5 = 85 through contentDigit and 255 through nameDigit.
std::vector<unsigned char> decodePairs(const std::string &text, int (*digit)(unsigned char))
{
    std::vector<unsigned char> bytes;
    int high = -1;
    for (const char character : text) {
        // std::isspace is undefined for negative values, which a plain char can give for bytes
        // from 0x80 up.
        const auto code = static_cast<unsigned char>(character);
        if (std::isspace(code))
            continue;
        const int value = digit(code);
        if (high < 0) {
            high = value;
        } else {
            // contentDigit reaches 31, for "`", so the sum can pass 255: 16 * 31 + 31 = 527 keeps
            // its low byte, 15.
            bytes.push_back(static_cast<unsigned char>((16 * high + value) & 0xff));
            high = -1;
        }
    }
    return bytes;
}

std::string required(const char *name, const char *message)
{
    // An empty value counts as missing.
    std::string value = Platform::readEnvironment(name);
    if (value.empty())
        throw std::runtime_error(message);
    return value;
}
} // namespace

// Replaces the library's own messages with fixed ones and keeps the exception types. "12abc" gives
// 12; an empty text throws invalid_argument.
std::int64_t parseSignedSize(const std::string &text)
{
    try {
        return std::stoll(text);
    } catch (const std::invalid_argument &) {
        throw std::invalid_argument("invalid stoll argument");
    } catch (const std::out_of_range &) {
        throw std::out_of_range("stoll argument out of range");
    }
}

std::vector<unsigned char> decodeContentKey(const std::string &text)
{
    return decodePairs(text, contentDigit);
}

std::vector<unsigned char> decodeNameKey(const std::string &text)
{
    return decodePairs(text, nameDigit);
}

DaemonConfig DaemonConfig::load()
{
    // The key must not stay readable in the process environment, also when an earlier check fails.
    struct KeyWipe
    {
        ~KeyWipe() { Platform::wipeEnvironment("KELVARA_KEY"); }
    } keyWipe;
    DaemonConfig config;
    config.storage = required("KELVARA_STORAGE",
                              "Driver storage location not specified, use KELVARA_STORAGE environment variable to set.");
    config.mount = required("KELVARA_MOUNT", "Mount point not specified, use KELVARA_MOUNT environment variable to set.");

    const std::string method = Platform::readEnvironment("KELVARA_METHOD");
    if (method.empty())
        config.mode = EncryptionMode::None;
    else if (method == methodAes128)
        config.mode = EncryptionMode::AesCtr128;
    else if (method == methodAes256)
        config.mode = EncryptionMode::AesCtr256;
    else
        throw std::runtime_error("Encryption mode '" + method + "', use KELVARA_METHOD environment variable to set. "
                                 "Possible values are " + methodAes128 + ", " + methodAes256);

    config.key = Platform::readEnvironment("KELVARA_KEY");
    Platform::wipeEnvironment("KELVARA_KEY");
    if (config.mode != EncryptionMode::None && config.key.empty())
        throw std::runtime_error("Encryption key not specified, use KELVARA_KEY environment variable to set.");

    config.volumeIcon = Platform::readEnvironment("KELVARA_VOLUME_ICON");
    config.brand = Platform::readEnvironment("KELVARA_BRAND");
    config.nameInt = Platform::readEnvironment("KELVARA_NAME_INT");
    // The quota has no default here: an empty value makes parseSignedSize throw, also when
    // encryption is off.
    config.quota = parseSignedSize(Platform::readEnvironment("KELVARA_QUOTA"));
    return config;
}

std::unique_ptr<AesEncryptorFactory> DaemonConfig::buildEncryptorFactory() const
{
    if (mode == EncryptionMode::None)
        throw std::runtime_error("buildEncryptorFactory: No encryption mode set");
    // Neither load nor the decoder checks the key's length; the factory's constructor does, on the
    // decoded bytes. A 32-byte key takes 64 digits.
    return std::make_unique<AesEncryptorFactory>(decodeContentKey(key), mode);
}

} // namespace halvorn::daemon
