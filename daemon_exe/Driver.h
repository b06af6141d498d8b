#pragma once

#include "PathEncryptor.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace halvorn::daemon {

class BackingFile;
class EncryptedFile;
class EncryptorFactory;
class VirtualFile;
class WindowsHandleFile;
struct DaemonConfig;

// The file-system driver: the storage side of the mounted folder. Virtual paths are UTF-8 with "/"
// before every component; "/" alone is the root.
class Driver
{
public:
    struct Callbacks
    {
        std::function<void()> mounted;
        std::function<void()> unmounted;
    };

    Driver(const DaemonConfig &config, EncryptorFactory &factory);
    virtual ~Driver();
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    virtual int exec() { return 4; }
    virtual void stop() {}
    virtual void cleanup() {}
    virtual std::string getStoragePath(const std::string &path) const { return path; }

    void setCallbacks(Callbacks callbacks);

    // The storage path of a virtual path, cached; the name index reloaded when it was replaced. A
    // name seen for the first time gets its record: for paths that are to be made.
    std::string getRealPath(const std::string &virtualPath);
    // The same for a path that is only looked at, used or removed: nothing, and no record made, when
    // one of its names has none, as no stored entry is then there.
    std::optional<std::string> findRealPath(const std::string &virtualPath);
    // The storage folder followed by the clear form of a stored entry name.
    std::string getClearPath(const std::string &storedName);
    // The clear form of a stored entry name alone, as a listing shows it.
    std::string getClearName(const std::string &storedName);

    // Takes the backing file over; the caller owns the view.
    std::unique_ptr<EncryptedFile> openFile(std::unique_ptr<WindowsHandleFile> backing);
    void closeFile(std::unique_ptr<VirtualFile> file);
    std::uint64_t read(VirtualFile *file, void *buffer, std::uint64_t length, std::uint64_t offset);
    std::uint64_t write(VirtualFile *file, const void *buffer, std::uint64_t length, std::uint64_t offset);
    void flush(VirtualFile *file);
    std::size_t getIvLength() const;

    void mounted();
    void unmounted();

    const DaemonConfig &config;
    EncryptorFactory &encryptorFactory;
    std::atomic<bool> removeShadowDir{false};
    std::atomic<std::int64_t> usedSize{0};

private:
    // Under the storage folder's lock: a name index that another process replaced is read again.
    void reloadIndexIfReplaced();
    std::optional<std::string> findAndRemember(const std::string &virtualPath);
    // The inode of the name index file, 0 when there is none.
    ino_t indexInode() const;

    Callbacks m_callbacks;
    std::unordered_map<std::string, std::string> m_pathCache;
    std::unique_ptr<PathEncryptor> m_pathEncryptor;
    int m_storageFd = -1;
    ino_t m_indexInode = 0;
};

} // namespace halvorn::daemon
