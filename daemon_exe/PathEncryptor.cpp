/*
 * Turns clear paths into paths of decimal numbers and back, keeping each number's encrypted name
 * in an append-only index. Paths go through process, which splits off the storage prefix and
 * handles the components one at a time, so a name has the same number in every folder. The
 * constructor builds the cipher and then loads the index; from there the maps in memory answer
 * lookups, and the file is touched again only by initialise or when a new name is recorded.
 * Encoding looks names up by checksum, decoding by number, and both fill the cache of clear names.
 * A new record reaches the file before the maps and the counter change.
 */
#include "PathEncryptor.h"

#include "DaemonConfig.h"
#include "Log.h"
#include "NameBytes.h"
#include "NameIndexScan.h"
#include "platform/WindowsSysCall.h"

#include <openssl/rand.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace halvorn::daemon {
namespace NameIndexScan = api::NameIndexScan;
namespace {
using NameIndexScan::readLittleEndian;
// Both sizes come from the scan's layout, so the records written here and the records read back
// cannot drift apart: 12 bytes of iv, and 52 bytes before the ciphertext.
constexpr std::size_t ivSize = NameIndexScan::ivSize;
constexpr std::size_t recordHeaderSize = NameIndexScan::headerSize;
const char *const indexFileName = ".iv_list";

// Strings that mark a component the system keeps in clear, wherever it stands.
bool isPassThrough(const std::string &component)
{
    // A marker counts at any position, so "~$$plan.doc" and "old~$$plan" both stay in clear. The
    // test applies to clear and stored names alike, which is what lets such a name survive a round
    // trip.
    static const std::array<std::string, 3> markers = {".kelvaratest", "~$$", "qt_temp."};
    if (component == "." || component == ".." || component == indexFileName)
        return true;
    for (const std::string &marker : markers) {
        if (component.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

// Splits at "/" and drops empty parts, so "a//b/" gives "a" and "b", and an empty path gives
// nothing.
std::vector<std::string> components(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // The last component has no slash after it; taking the size instead of npos ends it at the
        // end of the path, and start then passes the size and stops the loop.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Used for log lines only; nothing that is stored or looked up goes through this form.
std::string hex(const unsigned char *bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

template<typename Container>
std::string hex(const Container &bytes)
{
    return hex(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

// The counterpart of readLittleEndian, independent of the machine's byte order: 258 becomes the
// bytes 2, 1, 0, 0.
void appendLittleEndian(std::string &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Leading white space, an optional sign (minus counts modulo 2^32), then the digits up to the first
// other character.
std::uint32_t parseNumber(const std::string &component)
{
    std::size_t position = 0;
    while (position < component.size() && std::isspace(static_cast<unsigned char>(component[position])))
        ++position;
    bool negative = false;
    if (position < component.size() && (component[position] == '+' || component[position] == '-'))
        negative = component[position++] == '-';
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (position < component.size() && std::isdigit(static_cast<unsigned char>(component[position]))) {
        value = value * 10 + std::uint64_t(component[position++] - '0');
        // Checked after every digit, so value never exceeds 32 bits before the next multiplication
        // and the 64-bit arithmetic cannot overflow, however long the digits run. The exceptions
        // end in decodeName, which then keeps the stored name.
        if (value > std::numeric_limits<std::uint32_t>::max())
            throw std::out_of_range("stoul argument out of range");
        ++digits;
    }
    if (digits == 0)
        throw std::invalid_argument("invalid stoul argument");
    const auto number = static_cast<std::uint32_t>(value);
    // "-1" gives 4294967295 and "12abc" gives 12.
    return negative ? static_cast<std::uint32_t>(0u - number) : number;
}

// The number a name of at most ten digits and nothing else stands for, as parseNumber reads it.
std::optional<std::uint32_t> plainNumber(const std::string &name)
{
    // Ten digits make at most 9999999999, which fits 64 bits, so one range check after the loop is
    // enough. Leading zeros are accepted: "007" is 7.
    if (name.empty() || name.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : name) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(digit - '0');
    }
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The highest number that names an entry anywhere below the storage folder, links not followed.
std::uint32_t highestStoredNumber(const std::string &storage)
{
    std::uint32_t highest = 0;
    // A list of folders still to visit takes the place of recursion, so a deep tree costs no call
    // stack and only one folder is open at a time.
    std::vector<std::string> folders{storage};
    while (!folders.empty()) {
        std::string folder = std::move(folders.back());
        folders.pop_back();
        if (folder.back() != '/')
            folder.push_back('/');
        DIR *listing = ::opendir(folder.c_str());
        if (!listing) {
            // A folder that does not exist, or that vanished after it was listed, holds no numbers
            // and needs no warning. Other failures are logged and the walk goes on with the
            // remaining folders.
            if (errno != ENOENT)
                LOG_WARNING("Could not list {} for the numbers in use: {}", folder, std::strerror(errno));
            continue;
        }
        for (;;) {
            // readdir returns null both at the end and on an error; only errno, cleared before
            // each call, tells the two apart.
            errno = 0;
            const dirent *entry = ::readdir(listing);
            if (!entry) {
                if (errno != 0)
                    LOG_WARNING("Could not list {} for the numbers in use: {}", folder, std::strerror(errno));
                break;
            }
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            if (const std::optional<std::uint32_t> number = plainNumber(name))
                highest = std::max(highest, *number);
            // Some file systems leave the type unknown, and then the entry is examined itself.
            // Without that their subfolders would be passed over and numbers in use there missed.
            // A symbolic link is no folder in either check.
            bool isFolder = entry->d_type == DT_DIR;
            struct stat status;
            if (entry->d_type == DT_UNKNOWN &&
                ::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                isFolder = S_ISDIR(status.st_mode);
            if (isFolder)
                folders.push_back(folder + name);
        }
        ::closedir(listing);
    }
    return highest;
}

// A decoded name the system can list: one component, UTF-8, neither empty nor a dot entry.
bool isOneComponent(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && NameBytes::isValidUtf8(name);
}

// Appends to content and returns true for an empty file. On false, content may already hold the
// bytes read before the error, so the caller must not use it.
bool readWholeFile(const std::string &path, std::string &content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(fd);
            return false;
        }
        if (count == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return true;
}

// Never returns, so callers can carry on after a failed check without a return value of their own.
[[noreturn]] void failEncoding(const std::string &message)
{
    LOG_ERROR("{}", message);
    throw WindowsSysCall(message, EIO);
}
} // namespace

PathEncryptor::PathEncryptor(const DaemonConfig &config) : m_storage(config.storage)
{
    if (!m_storage.empty() && m_storage.back() != '/')
        m_storage.push_back('/');
    m_nameKey = decodeNameKey(config.key);
    if (config.mode == EncryptionMode::AesCtr128 && m_nameKey.size() == 16)
        m_nameKey.insert(m_nameKey.end(), m_nameKey.begin(), m_nameKey.end());
    // The same length is required in every mode, because names use one cipher whatever the mode of
    // the file contents.
    if (m_nameKey.size() != keyLength(EncryptionMode::AesGcm256))
        throw std::runtime_error("PathEncryptor: incorrect key length");
    // Must exist before the index is loaded: isIntact decrypts each candidate record with it.
    m_nameCipher = std::make_unique<NameCipher>(m_nameKey);
    m_hasIndexFile = loadNameEncryptionData();
}

PathEncryptor::~PathEncryptor()
{
    if (m_appendFd >= 0)
        ::close(m_appendFd);
}

std::string PathEncryptor::indexFilePath() const
{
    return m_storage + indexFileName;
}

void PathEncryptor::initialise()
{
    if (m_hasIndexFile)
        return;
    // Append mode creates a missing file but leaves the content of an existing one alone, which
    // matters when the file was there and merely could not be read. A failure is only logged,
    // since storeNameEncryptionData creates the file too.
    std::ofstream file(indexFilePath(), std::ios::binary | std::ios::app);
    if (file.is_open()) {
        m_hasIndexFile = true;
        LOG_INFO("Created a new IVs file: {}", indexFilePath());
    } else {
        LOG_WARNING("Failed to create IVs file: {}", indexFilePath());
    }
}

std::string PathEncryptor::encodePath(const std::string &path)
{
    // The whole path is checked before the first component is handled; otherwise a bad name near
    // the end would be noticed only after the names before it had been given records.
    if (!NameBytes::isValidUtf8(path))
        throw WindowsSysCall("Path is not UTF-8 text", EINVAL);
    // process returns nothing only for Direction::Find, so the result can be dereferenced here and
    // in decodePath.
    return *process(path, Direction::Encode);
}

std::optional<std::string> PathEncryptor::findPath(const std::string &path)
{
    if (!NameBytes::isValidUtf8(path))
        throw WindowsSysCall("Path is not UTF-8 text", EINVAL);
    return process(path, Direction::Find);
}

std::string PathEncryptor::decodePath(const std::string &path)
{
    return *process(path, Direction::Decode);
}

// With storage "/s/" and an empty index, encoding "/s/a/b/a" gives "/s/1/2/1". Names are recorded
// as the loop meets them, so an exception at a later component leaves the earlier ones with their
// numbers.
std::optional<std::string> PathEncryptor::process(const std::string &path, Direction direction)
{
    const bool decode = direction == Direction::Decode;
    LOG_VERBOSE("{}{}", decode ? "decode: " : "encode: ", path);
    std::string rest = path;
    // The second test accepts the storage folder written without its final slash: "/s" counts as
    // rooted and comes back as "/s/". "/sx/a" matches neither test and gets no prefix in the
    // result.
    const bool rooted = rest.compare(0, m_storage.size(), m_storage) == 0 ||
                        rest + "/" == m_storage;
    if (rooted)
        rest.erase(0, std::min(rest.size(), m_storage.size()));

    std::string joined;
    for (const std::string &component : components(rest)) {
        if (!joined.empty())
            joined.push_back('/');
        // Decoding comes before the pass-through test because decodeName makes that test itself,
        // after its cheaper lookup.
        if (decode) {
            joined += decodeName(component);
        } else if (isPassThrough(component)) {
            joined += component;
        } else if (direction == Direction::Encode) {
            // a name that cannot get its number must not reach the storage folder in clear
            joined += encodeOne(NameBytes::cesu8FromUtf8(component));
        } else if (const std::optional<std::string> stored = findOne(NameBytes::cesu8FromUtf8(component))) {
            joined += *stored;
        } else {
            LOG_VERBOSE("no record for: {}", component);
            return std::nullopt;
        }
    }
    const std::string result = (rooted ? m_storage : std::string()) + joined;
    LOG_VERBOSE("{}{}", decode ? "decoded: " : "encoded: ", result);
    return result;
}

std::string PathEncryptor::decodeName(const std::string &storedName)
{
    // The common case in a listing: a name of digits alone, already known.
    if (const std::optional<std::uint32_t> number = plainNumber(storedName)) {
        if (const std::string *known = m_clearNames.find(*number))
            return *known;
    }
    if (isPassThrough(storedName))
        return storedName;
    // A number without a record, text that is no number or a name that fails the checks must not
    // make a whole listing fail; the entry then shows under its stored name.
    try {
        return decodeOne(storedName);
    } catch (const std::exception &error) {
        LOG_INFO("PathEncryptor::process problem with name: {}", error.what());
        LOG_DEBUG("PathEncryptor::process problem with name:{} {}", storedName, error.what());
        return storedName;
    }
}

// Works on the CESU-8 bytes, the same bytes that are encrypted. isIntact hashes what it decrypts,
// so hashing any other form here would make every new record look damaged at the next load.
PathEncryptor::Checksum PathEncryptor::checksumOf(const std::string &name)
{
    Checksum checksum;
    if (!m_nameDigest.compute(reinterpret_cast<const unsigned char *>(name.data()), name.size(), checksum.data()))
        failEncoding("PathEncryptor::encode SHA256 failed for " + name);
    return checksum;
}

std::optional<std::string> PathEncryptor::findOne(const std::string &name)
{
    const auto known = m_checksums.find(checksumOf(name));
    if (known == m_checksums.end())
        return std::nullopt;
    return std::to_string(known->second);
}

std::string PathEncryptor::encodeOne(const std::string &name)
{
    const Checksum checksum = checksumOf(name);
    if (const auto known = m_checksums.find(checksum); known != m_checksums.end()) {
        LOG_VERBOSE("for name: {} found number: {}", name, known->second);
        return std::to_string(known->second);
    }
    // Without this check the next number would wrap round to 0 and numbering would start again
    // among those in use.
    if (m_counter == std::numeric_limits<std::uint32_t>::max())
        failEncoding("PathEncryptor::encode no number left for " + name);
    // Each record needs an iv of its own: two names under the same key and iv would share a
    // keystream, and their ciphertexts would reveal how the names differ.
    Bytes iv(ivSize);
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
        failEncoding("PathEncryptor::encode no random iv for " + name);
    const Bytes ciphertext = applyNameCipher(iv, name);
    const std::uint32_t number = m_counter + 1;
    LOG_VERBOSE("new number: {} checksum: {}path: {} iv: {} encrypted: {}", number, hex(checksum), name, hex(iv),
                hex(ciphertext));
    // The number is taken only once its record is in the file.
    storeNameEncryptionData(number, checksum, iv, ciphertext);
    // Reached only if the store did not throw. After a failure the counter and the maps are as
    // before, and the next new name tries the same number.
    m_counter = number;
    m_checksums[checksum] = number;
    m_records[number] = Record{iv, ciphertext};
    m_clearNames.remember(number, NameBytes::utf8FromCesu8(name), m_records.size());
    return std::to_string(number);
}

std::string PathEncryptor::decodeOne(const std::string &component)
{
    const std::uint32_t number = parseNumber(component);
    // Catches spellings that plainNumber refuses in decodeName but that still parse to a known
    // number, such as "+7".
    if (const std::string *known = m_clearNames.find(number))
        return *known;
    const auto record = m_records.find(number);
    if (record == m_records.end())
        throw std::runtime_error("PathEncryptor::decode Failed to find: " + component);
    const std::string encrypted(record->second.ciphertext.begin(), record->second.ciphertext.end());
    const Bytes clear = applyNameCipher(record->second.iv, encrypted);
    LOG_VERBOSE("for number: {} found iv: {} encrypted: {} decrypted: {}", component, hex(record->second.iv),
                hex(encrypted), hex(clear));
    std::string name = NameBytes::utf8FromCesu8(std::string(clear.begin(), clear.end()));
    // A damaged record can decode to a path or a dot entry, which no listing may hand on.
    if (!isOneComponent(name))
        throw std::runtime_error("PathEncryptor::decode not one name for: " + component);
    return m_clearNames.remember(number, std::move(name), m_records.size());
}

// The pointer is good only until the next remember, which may move the vector's strings; callers
// copy the name at once.
const std::string *PathEncryptor::ClearNames::find(std::uint32_t number) const
{
    // An empty string can mean "not known" because no empty name is ever remembered. Once the
    // vector covers a number the map is not asked for it; a name left there is simply decoded
    // again from its record.
    if (number < m_byNumber.size())
        return m_byNumber[number].empty() ? nullptr : &m_byNumber[number];
    const auto known = m_sparse.find(number);
    return known != m_sparse.end() ? &known->second : nullptr;
}

const std::string &PathEncryptor::ClearNames::remember(std::uint32_t number, std::string clearName,
                                                       std::size_t recordCount)
{
    // Room for twice the records keeps the vector within a small multiple of the index's size.
    const std::size_t denseLimit = 2 * recordCount + 4096;
    // With 100 records the limit is 4296: number 4000 goes to the vector, number 5000 to the map
    // unless the vector already reaches that far. A single huge number therefore cannot force a
    // huge allocation.
    if (number < m_byNumber.size() || number < denseLimit) {
        // At least doubling keeps numbers that arrive one after another from resizing the vector
        // every time.
        if (number >= m_byNumber.size())
            m_byNumber.resize(std::max<std::size_t>(number + 1, m_byNumber.size() * 2));
        return m_byNumber[number] = std::move(clearName);
    }
    return m_sparse[number] = std::move(clearName);
}

Bytes PathEncryptor::applyNameCipher(const Bytes &iv, const std::string &input) const
{
    // Decoding runs the same (encrypting) keystream over the ciphertext: there is no tag to check.
    Bytes output(input.size());
    // The output is exactly as long as the input, so a record's ciphertext length is also the
    // length of its name in CESU-8 bytes.
    if (!m_nameCipher->apply(iv, reinterpret_cast<const unsigned char *>(input.data()), input.size(), output.data()))
        failEncoding("PathEncryptor: name cipher failed");
    return output;
}

void PathEncryptor::storeNameEncryptionData(std::uint32_t number, const Checksum &checksum, const Bytes &iv,
                                            const Bytes &ciphertext)
{
    LOG_VERBOSE("PathEncryptor::storeNameEncryptionData nameNumber:{}", number);
    // Has to come before the append: a record written behind a cut-off one would lie inside the
    // length that one claims.
    cutDamagedTail();
    std::string record;
    // The fields must follow the order and sizes NameIndexScan reads. A five-byte name makes a
    // record of 4 + 32 + 12 + 4 + 5 = 57 bytes.
    appendLittleEndian(record, number);
    record.append(checksum.begin(), checksum.end());
    record.append(iv.begin(), iv.end());
    appendLittleEndian(record, static_cast<std::uint32_t>(ciphertext.size()));
    record.append(ciphertext.begin(), ciphertext.end());

    const std::string path = indexFilePath();
    if (m_appendFd < 0)
        m_appendFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (m_appendFd < 0) {
        LOG_ERROR("Could not open IVs file for writing: {}", path);
        throw WindowsSysCall("Could not open IVs file for writing", EIO);
    }
    std::size_t written = 0;
    // A write may take only part of the record, so the loop continues from where it stopped.
    while (written < record.size()) {
        const ssize_t count = ::write(m_appendFd, record.data() + written, record.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<std::size_t>(count);
    }
    if (written < record.size()) {
        // Half a record would hide every later one from the next load.
        struct stat after;
        // Takes off only the bytes this call added, relying on their being the last in the file:
        // if 20 of 57 bytes went in and the file is now 1020 bytes long, it is cut back to 1000.
        if (written > 0 && (::fstat(m_appendFd, &after) != 0 || ::ftruncate(m_appendFd, after.st_size - off_t(written)) != 0))
            LOG_ERROR("Could not remove a partial record from {}", path);
        ::close(m_appendFd);
        // Makes the next attempt open the file afresh.
        m_appendFd = -1;
        LOG_ERROR("Could not write to IVs file: {}", path);
        throw WindowsSysCall("Could not write to IVs file", EIO);
    }
    m_hasIndexFile = true;
    LOG_VERBOSE("Stored number: {} checksum: {} iv: {} encrypted: {}", number, hex(checksum), hex(iv),
                hex(ciphertext));
}

void PathEncryptor::cutDamagedTail()
{
    // Equal when the file was whole, when none was loaded (both are 0) and after the first call,
    // so later appends skip the check on the file.
    if (m_completeLength == m_loadedLength)
        return;
    const std::string path = indexFilePath();
    struct stat info;
    // Only the file as it was loaded: one that changed since is someone else's to mend.
    if (::stat(path.c_str(), &info) == 0 && std::uint64_t(info.st_size) == m_loadedLength) {
        // With 1000 bytes loaded and the last complete record ending at 960, the final 40 bytes
        // go.
        if (::truncate(path.c_str(), static_cast<off_t>(m_completeLength)) == 0)
            LOG_WARNING("Cut a damaged record of {} bytes off {}", m_loadedLength - m_completeLength, path);
        else
            LOG_ERROR("Could not cut a damaged record off {}", path);
    }
    // The tail is dealt with once per load; after this the file grows with each append and its
    // size says nothing about the damage any more.
    m_loadedLength = m_completeLength;
}

bool PathEncryptor::loadNameEncryptionData()
{
    LOG_INFO("PathEncryptor::loadNameEncryptionData started");
    // Every number in the storage folder is taken, whether or not the index still names it.
    m_counter = highestStoredNumber(m_storage);
    std::string content;
    // The counter is already set from the folder at this point, so even without an index new names
    // avoid the numbers of stored entries.
    if (!readWholeFile(indexFilePath(), content)) {
        LOG_INFO("Could not open the IVs file in {} possibly no files in the encrypted safe", m_storage);
        return false;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(content.data());
    const NameIndexScan::Result scan =
        NameIndexScan::scan(bytes, content.size(), [this](const unsigned char *record, std::size_t length) {
            return isIntact(record, length);
        });
    m_clearBuffer = Bytes(); // it took the longest stretch the scan tried as one name
    for (const NameIndexScan::Record &found : scan.records) {
        const unsigned char *header = bytes + found.offset;
        const std::uint32_t number = readLittleEndian(header);
        Checksum checksum;
        std::memcpy(checksum.data(), header + NameIndexScan::checksumOffset, checksum.size());
        Bytes iv(header + NameIndexScan::ivOffset, header + NameIndexScan::ivOffset + ivSize);
        // Uses the length the scan worked out, not the header's own field, which may be the
        // damaged part.
        Bytes ciphertext(header + recordHeaderSize, header + recordHeaderSize + found.ciphertextLength);
        LOG_VERBOSE("Loaded number: {} checksum: {} iv: {} encrypted: {}", number, hex(checksum), hex(iv),
                    hex(ciphertext));
        // Records come in file order, so when a checksum or a number occurs twice the later record
        // replaces the earlier in that map. Records that are not intact but kept their place are
        // entered too; decodeOne checks the name they yield.
        m_checksums[checksum] = number;
        m_records[number] = Record{std::move(iv), std::move(ciphertext)};
        m_counter = std::max(m_counter, number);
    }
    for (const NameIndexScan::Stretch &skipped : scan.skipped)
        LOG_WARNING("Skipped {} unreadable bytes of the IVs file at offset {}; the records after them are kept",
                    skipped.size, skipped.offset);
    // Only noted here: the file stays untouched until the first new name makes cutDamagedTail act
    // on these two lengths.
    m_completeLength = scan.completeEnd;
    m_loadedLength = content.size();
    if (scan.completeEnd < content.size())
        LOG_WARNING("The IVs file ends with a damaged record of {} bytes", content.size() - scan.completeEnd);
    LOG_INFO("PathEncryptor::loadNameEncryptionData finished");
    return true;
}

// The caller guarantees that length bytes follow the header. The scan calls this for many
// candidate offsets, so the buffer only grows and is reused instead of being allocated each time.
bool PathEncryptor::isIntact(const unsigned char *record, std::size_t length)
{
    if (m_clearBuffer.size() < length)
        m_clearBuffer.resize(length);
    Checksum checksum;
    // The order matters: the digest is taken over what the cipher has just written to the buffer.
    // A failure of either counts as not intact and does not stop the load.
    return m_nameCipher->apply(record + NameIndexScan::ivOffset, record + recordHeaderSize, length,
                               m_clearBuffer.data()) &&
           m_nameDigest.compute(m_clearBuffer.data(), length, checksum.data()) &&
           std::memcmp(checksum.data(), record + NameIndexScan::checksumOffset, checksum.size()) == 0;
}

} // namespace halvorn::daemon
