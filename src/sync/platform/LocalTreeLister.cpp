#include "LocalTreeLister.h"

#include "StringUtil.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <vector>

namespace {

void logUnlistable(ScanLog &log, const QString &relativePath, int error)
{
    log.critical(QStringLiteral("SyncState::scanDir: Local folder cannot be listed: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(error))));
    log.debug(QStringLiteral("SyncState::scanDir: Local folder '%1' cannot be listed: %2")
                  .arg(StringUtil::escapeNonPrintable(relativePath), QString::fromLocal8Bit(std::strerror(error))));
}

// One entry of a folder, read whole before anything below it is listed.
struct FolderEntry
{
    QByteArray name;
    QString decodedName;
    bool isDir = false;
    qint64 size = 0;
    qint64 mtimeMsecs = 0;
};

// A place in the order of a folder's paths: an entry itself, or everything below a folder entry.
struct OrderItem
{
    QString key;
    int entry = 0;
    bool below = false;
};

// The folder's entries and the contents of its folders in ascending order of their NFC paths. Below a
// folder "n" everything starts with "n/", so that range sorts under the key "n/"; names starting with
// "n" and a character before "/" come between the folder and its contents.
std::vector<OrderItem> orderOf(const std::vector<FolderEntry> &entries)
{
    std::vector<OrderItem> items;
    items.reserve(entries.size() * 2);
    for (int index = 0; index < int(entries.size()); ++index) {
        const FolderEntry &entry = entries[size_t(index)];
        const QString key = entry.decodedName.normalized(QString::NormalizationForm_C);
        items.push_back({key, index, false});
        if (entry.isDir)
            items.push_back({key + QLatin1Char('/'), index, true});
    }
    // Stable: of names that normalise alike, the one read first comes first, as in the listing.
    std::stable_sort(items.begin(), items.end(), [](const OrderItem &a, const OrderItem &b) { return a.key < b.key; });
    return items;
}

// Something that could not be read while reading a folder: an entry of it by name, or with an empty
// name the folder itself.
struct ReadProblem
{
    QByteArray name;
    int error = 0;
};

// A folder read whole: its entries in the order of their paths, and what could not be read, in the
// order met. The folder stays open until everything below it is listed, as its subfolders are opened
// relative to it, so the kernel never walks a whole path again.
struct FolderReading
{
    FolderReading() = default;
    FolderReading(const FolderReading &) = delete;
    FolderReading &operator=(const FolderReading &) = delete;
    FolderReading(FolderReading &&other) noexcept { *this = std::move(other); }
    FolderReading &operator=(FolderReading &&other) noexcept
    {
        std::swap(directory, other.directory);
        entries = std::move(other.entries);
        order = std::move(other.order);
        problems = std::move(other.problems);
        return *this;
    }
    ~FolderReading()
    {
        if (directory)
            ::closedir(directory);
    }

    DIR *directory = nullptr;
    std::vector<FolderEntry> entries;
    std::vector<OrderItem> order;
    std::vector<ReadProblem> problems;
};

// Reads the folder open at directoryFd, which it takes over.
FolderReading readFolder(int directoryFd)
{
    FolderReading reading;
    reading.directory = ::fdopendir(directoryFd);
    if (!reading.directory) {
        reading.problems.push_back({QByteArray(), errno});
        ::close(directoryFd);
        return reading;
    }
    for (;;) {
        errno = 0;
        const dirent *item = ::readdir(reading.directory);
        if (!item) {
            if (errno != 0)
                reading.problems.push_back({QByteArray(), errno});
            break;
        }
        const char *name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat status;
        if (::fstatat(directoryFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone since it was listed
            // Without search permission the names can be read but not the entries behind them.
            reading.problems.push_back({QByteArray(name), errno});
            continue;
        }
        const bool isDir = S_ISDIR(status.st_mode);
        if (!isDir && !S_ISREG(status.st_mode))
            continue;
        FolderEntry entry;
        entry.name = QByteArray(name);
        entry.decodedName = QFile::decodeName(entry.name);
        entry.isDir = isDir;
        entry.size = status.st_size;
        entry.mtimeMsecs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        reading.entries.push_back(std::move(entry));
    }
    reading.order = orderOf(reading.entries);
    return reading;
}

// Opens and reads the subfolder name of the open folder parentFd.
FolderReading readSubfolder(int parentFd, const QByteArray &name)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        FolderReading failed;
        failed.problems.push_back({QByteArray(), errno});
        return failed;
    }
    return readFolder(fd);
}

// The read of one subfolder, done ahead by a reader thread or, when none has started it yet, by the
// listing thread itself once it needs it.
struct PendingRead
{
    enum State { Queued, Running, Done };

    PendingRead(int parentFd, QByteArray name) : parentFd(parentFd), name(std::move(name)) {}

    const int parentFd;
    const QByteArray name;
    State state = Queued;
    FolderReading reading;
};

// Reader threads that read subfolders ahead of the listing, which stays on its own thread and keeps
// its order: most of a scan is the kernel looking up one entry after the other, which several threads
// can do at once. Reads queued from deeper folders are needed sooner and go first.
class FolderReadAhead
{
public:
    // At most this many reads are queued or read and not yet taken, each holding a folder open.
    static constexpr int kMaxPending = 64;
    // At most this many of one folder's subfolders are read ahead of the one being listed.
    static constexpr int kFolderWindow = 32;

    explicit FolderReadAhead(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~FolderReadAhead()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_queued.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    bool hasRoom() const { return m_pending < kMaxPending; }

    // Queues the read of the subfolder of the open folder parentFd; depth orders the reads.
    std::shared_ptr<PendingRead> queue(int parentFd, const QByteArray &name, int depth)
    {
        auto read = std::make_shared<PendingRead>(parentFd, name);
        ++m_pending;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (int(m_queues.size()) <= depth)
                m_queues.resize(size_t(depth) + 1);
            m_queues[size_t(depth)].push_back(read);
        }
        m_queued.notify_one();
        return read;
    }

    // The reading of a queued read: waits for the thread reading it, or reads it here when no thread
    // has started it.
    FolderReading take(PendingRead &read)
    {
        --m_pending;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (read.state == PendingRead::Queued) {
            // Left in its queue: a thread that comes to it skips it.
            read.state = PendingRead::Running;
            lock.unlock();
            return readSubfolder(read.parentFd, read.name);
        }
        m_done.wait(lock, [&read] { return read.state == PendingRead::Done; });
        return std::move(read.reading);
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            std::shared_ptr<PendingRead> read = nextQueued();
            if (!read) {
                if (m_stopping)
                    return;
                m_queued.wait(lock);
                continue;
            }
            read->state = PendingRead::Running;
            lock.unlock();
            FolderReading reading = readSubfolder(read->parentFd, read->name);
            lock.lock();
            read->reading = std::move(reading);
            read->state = PendingRead::Done;
            m_done.notify_all();
        }
    }

    // The queued read of the deepest folder, or null; called with the mutex held.
    std::shared_ptr<PendingRead> nextQueued()
    {
        for (auto queue = m_queues.rbegin(); queue != m_queues.rend(); ++queue) {
            while (!queue->empty()) {
                std::shared_ptr<PendingRead> read = std::move(queue->front());
                queue->pop_front();
                if (read->state == PendingRead::Queued)
                    return read;
            }
        }
        return nullptr;
    }

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_done;
    // Under m_mutex: the queues by depth, and the states of the reads in them.
    std::vector<std::deque<std::shared_ptr<PendingRead>>> m_queues;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
    // Touched by the listing thread only.
    int m_pending = 0;
};

// Reader threads beside the listing thread: the machine's cores less the listing's own, at most four,
// since beyond that the kernel's side of the reads no longer gets faster.
int readerThreads()
{
    return std::clamp(QThread::idealThreadCount() - 1, 1, 4);
}

// Lists the folder read into reading and everything below it; false when any of it could not be read.
bool listFolder(FolderReading reading, const QString &relativeFolder, int components,
                const std::function<void(const LocalTreeEntry &)> &visit, ScanLog &log, FolderReadAhead &readAhead)
{
    const QString prefix = relativeFolder.isEmpty() ? QString() : relativeFolder + QLatin1Char('/');
    for (const ReadProblem &problem : reading.problems)
        logUnlistable(log, problem.name.isEmpty() ? relativeFolder : prefix + QFile::decodeName(problem.name),
                      problem.error);
    bool complete = reading.problems.empty();
    if (!reading.directory)
        return false;
    const int directoryFd = ::dirfd(reading.directory);

    // The subfolders in the order they are listed, each read ahead while the ones before it are listed.
    std::vector<int> subfolders;
    for (const OrderItem &item : reading.order) {
        if (item.below)
            subfolders.push_back(item.entry);
    }
    std::vector<std::shared_ptr<PendingRead>> reads(subfolders.size());
    size_t nextToQueue = 0;
    size_t nextToList = 0;

    for (const OrderItem &item : reading.order) {
        const FolderEntry &listed = reading.entries[size_t(item.entry)];
        const QString relativePath = prefix + listed.decodedName;
        if (!item.below) {
            LocalTreeEntry entry;
            entry.relativePath = relativePath;
            entry.components = components + 1;
            entry.isDir = listed.isDir;
            entry.size = listed.size;
            entry.mtimeMsecs = listed.mtimeMsecs;
            visit(entry);
            continue;
        }
        const size_t index = nextToList++;
        nextToQueue = std::max(nextToQueue, index + 1);
        while (nextToQueue < subfolders.size() && nextToQueue <= index + FolderReadAhead::kFolderWindow &&
               readAhead.hasRoom()) {
            reads[nextToQueue] =
                readAhead.queue(directoryFd, reading.entries[size_t(subfolders[nextToQueue])].name, components);
            ++nextToQueue;
        }
        FolderReading subfolder =
            reads[index] ? readAhead.take(*reads[index]) : readSubfolder(directoryFd, listed.name);
        reads[index].reset();
        complete = listFolder(std::move(subfolder), relativePath, components + 1, visit, log, readAhead) && complete;
    }
    return complete;
}

} // namespace

bool listLocalTree(const QString &folder, const std::function<void(const LocalTreeEntry &)> &visit, ScanLog &log)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        logUnlistable(log, QString(), errno);
        return false;
    }
    FolderReading top = readFolder(fd);
    const bool hasSubfolders =
        std::any_of(top.entries.cbegin(), top.entries.cend(), [](const FolderEntry &entry) { return entry.isDir; });
    // Without subfolders there is nothing to read ahead.
    FolderReadAhead readAhead(hasSubfolders ? readerThreads() : 0);
    return listFolder(std::move(top), QString(), 0, visit, log, readAhead);
}
