#include "Driver.h"

#include "AesEncryptorFactory.h"
#include "DaemonConfig.h"
#include "EncryptedFile.h"
#include "platform/WindowsHandleFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace halvorn::daemon {
namespace {
// The client cleans the name index up under the same lock; a translation never sees half of it.
class StorageLock
{
public:
    explicit StorageLock(int fd) : m_fd(fd)
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StorageLock()
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_UN);
    }

private:
    int m_fd;
};

ino_t inodeOf(const std::string &path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}
} // namespace

Driver::Driver(const DaemonConfig &configuration, EncryptorFactory &factory)
    : config(configuration), encryptorFactory(factory), m_pathEncryptor(std::make_unique<PathEncryptor>(configuration))
{
    m_storageFd = ::open(config.storage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_indexInode = indexInode();
}

Driver::~Driver()
{
    if (m_storageFd >= 0)
        ::close(m_storageFd);
}

void Driver::setCallbacks(Callbacks callbacks)
{
    m_callbacks = std::move(callbacks);
}

ino_t Driver::indexInode() const
{
    // Looked up inside the open storage folder, it costs no walk of the whole path.
    struct stat status;
    if (m_storageFd >= 0)
        return ::fstatat(m_storageFd, ".iv_list", &status, 0) == 0 ? status.st_ino : 0;
    return inodeOf(m_pathEncryptor->indexFilePath());
}

void Driver::reloadIndexIfReplaced()
{
    if (indexInode() == m_indexInode)
        return;
    m_pathEncryptor = std::make_unique<PathEncryptor>(config);
    m_pathCache.clear();
    m_indexInode = indexInode();
}

std::string Driver::getRealPath(const std::string &virtualPath)
{
    if (std::optional<std::string> known = findRealPath(virtualPath))
        return *std::move(known);
    // A new name: its record goes to the index as it is under the lock.
    StorageLock lock(m_storageFd);
    reloadIndexIfReplaced();
    std::string stored = m_pathEncryptor->encodePath(getStoragePath(virtualPath));
    // A new name may have created the index file: that one is ours.
    if (m_indexInode == 0)
        m_indexInode = indexInode();
    m_pathCache[virtualPath] = stored;
    return stored;
}

std::optional<std::string> Driver::findRealPath(const std::string &virtualPath)
{
    // Known names are read from memory: the lock is needed only when the index was replaced since.
    // A clean-up that replaces it after this look has the translation ordered before it, as it
    // would have with the lock released at the end; while a clean-up swaps the files there is no
    // index, and the lock waits for its end.
    if (indexInode() == m_indexInode) {
        if (const auto known = m_pathCache.find(virtualPath); known != m_pathCache.end())
            return known->second;
        return findAndRemember(virtualPath);
    }
    StorageLock lock(m_storageFd);
    reloadIndexIfReplaced();
    return findAndRemember(virtualPath);
}

std::optional<std::string> Driver::findAndRemember(const std::string &virtualPath)
{
    std::optional<std::string> stored = m_pathEncryptor->findPath(getStoragePath(virtualPath));
    if (stored)
        m_pathCache.emplace(virtualPath, *stored);
    return stored;
}

std::string Driver::getClearPath(const std::string &storedName)
{
    return m_pathEncryptor->decodePath(getStoragePath(storedName));
}

std::string Driver::getClearName(const std::string &storedName)
{
    return m_pathEncryptor->decodeName(storedName);
}

std::unique_ptr<EncryptedFile> Driver::openFile(std::unique_ptr<WindowsHandleFile> backing)
{
    return std::make_unique<EncryptedFile>(encryptorFactory, std::move(backing));
}

void Driver::closeFile(std::unique_ptr<VirtualFile> file)
{
    file.reset();
}

std::uint64_t Driver::read(VirtualFile *file, void *buffer, std::uint64_t length, std::uint64_t offset)
{
    if (!file)
        throw std::runtime_error("Invalid handle while reading");
    return file->read(buffer, length, offset);
}

std::uint64_t Driver::write(VirtualFile *file, const void *buffer, std::uint64_t length, std::uint64_t offset)
{
    if (!file)
        throw std::runtime_error("Invalid handle while writing");
    return file->write(buffer, length, offset);
}

void Driver::flush(VirtualFile *file)
{
    if (!file)
        throw std::runtime_error("Invalid handle while flushing");
    file->flush();
}

std::size_t Driver::getIvLength() const
{
    return encryptorFactory.headerSize();
}

void Driver::mounted()
{
    {
        StorageLock lock(m_storageFd);
        m_pathEncryptor->initialise();
        m_indexInode = indexInode();
    }
    if (m_callbacks.mounted)
        m_callbacks.mounted();
}

void Driver::unmounted()
{
    if (m_callbacks.unmounted)
        m_callbacks.unmounted();
}

} // namespace halvorn::daemon
