#pragma once

#include "AESEncryptor.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace halvorn::daemon {

struct DaemonConfig;

// Translates storage-side paths between clear names and the numbers the storage folder holds. The
// clear name of every number is kept, encrypted, in the index file ".iv_list" of the storage
// folder, which only grows: one record per name seen for the first time. Paths are UTF-8 and "/"
// separates their components. Not thread-safe: the caller serialises every call.
class PathEncryptor
{
public:
    using Checksum = std::array<unsigned char, 32>;

    // Builds the name key and loads the index; throws "PathEncryptor: incorrect key length".
    explicit PathEncryptor(const DaemonConfig &config);
    ~PathEncryptor();
    PathEncryptor(const PathEncryptor &) = delete;
    PathEncryptor &operator=(const PathEncryptor &) = delete;

    // Creates an empty index file when none was loaded.
    void initialise();

    // A clear path to its stored form. Throws WindowsSysCall EINVAL for text that is not UTF-8, and
    // EIO when a new name cannot be given a number together with its record.
    std::string encodePath(const std::string &path);
    // The stored form of a clear path whose every name is known, without making a record; nothing
    // when a name has none, as no stored entry can then be at that path. Throws as encodePath does.
    std::optional<std::string> findPath(const std::string &path);
    // A stored path to its clear form; a component that cannot be decoded stays as it is.
    std::string decodePath(const std::string &path);
    // The clear form of one stored entry name, as decodePath gives it for a last component.
    std::string decodeName(const std::string &storedName);

    std::string indexFilePath() const;

private:
    struct Record
    {
        Bytes iv;
        Bytes ciphertext;
    };

    enum class Direction { Encode, Find, Decode };
    // Nothing only when finding and a name has no record.
    std::optional<std::string> process(const std::string &path, Direction direction);
    std::string encodeOne(const std::string &name);
    std::optional<std::string> findOne(const std::string &name);
    Checksum checksumOf(const std::string &name);
    std::string decodeOne(const std::string &component);
    void storeNameEncryptionData(std::uint32_t number, const Checksum &checksum, const Bytes &iv,
                                 const Bytes &ciphertext);
    bool loadNameEncryptionData();
    // Whether the length ciphertext bytes after the record's header decrypt to the name its
    // checksum names.
    bool isIntact(const unsigned char *record, std::size_t length);
    void cutDamagedTail();
    Bytes applyNameCipher(const Bytes &iv, const std::string &input) const;

    std::string m_storage; // the storage folder, ending with "/"
    Bytes m_nameKey;
    std::unique_ptr<NameCipher> m_nameCipher;
    NameDigest m_nameDigest;
    Bytes m_clearBuffer; // the names isIntact decrypts, one after another
    // The highest number of the index and of the storage folder's entries: a new name never takes a
    // number that names a stored entry, even one the index lost.
    std::uint32_t m_counter = 0;
    std::map<Checksum, std::uint32_t> m_checksums;
    std::map<std::uint32_t, Record> m_records;
    // The clear name (UTF-8) of each number already decoded or given out: a listing decodes every
    // entry. Numbers are given out one after another, so most of them index a vector; the few far
    // beyond the records' count (a damaged or foreign index) go to a map.
    class ClearNames
    {
    public:
        const std::string *find(std::uint32_t number) const;
        const std::string &remember(std::uint32_t number, std::string clearName, std::size_t recordCount);

    private:
        std::vector<std::string> m_byNumber; // empty where not known yet
        std::unordered_map<std::uint32_t, std::string> m_sparse;
    };
    ClearNames m_clearNames;
    bool m_hasIndexFile = false;
    // The index file, open for appending from the first record on. Whoever replaces the file makes
    // the owner load a new encryptor (see Driver), so the descriptor always names the current file.
    int m_appendFd = -1;
    // A record cut short at the end of the loaded file, to be cut off before the next append; the
    // only bytes of the index the daemon ever removes.
    std::uint64_t m_completeLength = 0;
    std::uint64_t m_loadedLength = 0;
};

} // namespace halvorn::daemon
