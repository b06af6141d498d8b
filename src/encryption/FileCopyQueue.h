#pragma once

#include "FileCopy.h"
#include "platform/FolderEntries.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Copies files on a few threads of its own while its owner walks the tree on the main thread. The drive
// answers one request at a time: with a few copies in flight it finds the next request waiting when it has
// answered one, where a single copy leaves it idle while the copier turns its answer into the next call.
// The jobs carry only descriptors, names and times; nothing of Qt's object world crosses to the threads.
class FileCopyQueue
{
public:
    // A folder that the jobs of its files hold open until the last of them is done.
    using Folder = std::shared_ptr<const FolderEntries::Descriptor>;

    struct Job
    {
        Folder sourceFolder;
        Folder targetFolder;
        QByteArray name;
        FileCopy::Times times;
        qint64 size = 0;
    };

    struct Done
    {
        FileCopy::Result result;
        qint64 size = 0;
    };

    explicit FileCopyQueue(int threads);
    // Lets the jobs in flight finish, then ends the threads; what was done and not taken is dropped.
    ~FileCopyQueue();
    FileCopyQueue(const FileCopyQueue &) = delete;
    FileCopyQueue &operator=(const FileCopyQueue &) = delete;

    // Queues the copy; its outcome comes back through takeDone.
    void add(Job job);
    // The copies that are done and not yet taken, in the order they ended; with wait, first waits for one
    // when there is none yet and some are still to do.
    std::vector<Done> takeDone(bool wait);
    // Queued or being copied, not yet done.
    int pending() const;
    // A bound on the copies queued at once that keeps each thread busy without a long backlog.
    int pendingLimit() const { return 2 * int(m_threads.size()); }

private:
    void serve();

    mutable std::mutex m_mutex;
    std::condition_variable m_jobAdded;
    std::condition_variable m_jobDone;
    std::deque<Job> m_jobs;
    std::vector<Done> m_done;
    int m_pending = 0;
    bool m_ending = false;
    std::vector<std::thread> m_threads;
};
