/*
 * Worker threads take jobs from a shared queue, copy each file without holding the lock and
 * collect the results until the owner fetches them. One mutex guards the jobs, the results, the
 * pending count and the ending flag.
 */
#include "FileCopyQueue.h"

FileCopyQueue::FileCopyQueue(int threads)
{
    m_threads.reserve(std::size_t(threads));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { serve(); });
}

FileCopyQueue::~FileCopyQueue()
{
    {
        // Clearing the jobs and setting the flag under one lock leaves a woken worker nothing to
        // start, so join waits only for copies in flight.
        std::unique_lock<std::mutex> lock(m_mutex);
        // The copies not started yet are not made: the owner gave up on the tree.
        m_pending -= int(m_jobs.size());
        m_jobs.clear();
        m_ending = true;
    }
    m_jobAdded.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void FileCopyQueue::add(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_pending;
    }
    m_jobAdded.notify_one();
}

std::vector<FileCopyQueue::Done> FileCopyQueue::takeDone(bool wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_pending falls when results are taken, not when a copy ends: with three added and one
    // finished it is still 3, and taking that one leaves 2. With nothing pending the wait returns
    // at once, empty.
    if (wait)
        m_jobDone.wait(lock, [this] { return !m_done.empty() || m_pending == int(m_done.size()); });
    std::vector<Done> done;
    done.swap(m_done);
    m_pending -= int(done.size());
    return done;
}

int FileCopyQueue::pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

void FileCopyQueue::serve()
{
    FileCopy::Buffer buffer;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_jobAdded.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        // An empty queue after the wait means that m_ending is set.
        if (m_jobs.empty())
            return;
        Done done;
        {
            const Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            done.result = FileCopy::copyNewAt(job.sourceFolder->get(), job.name, job.targetFolder->get(), job.name,
                                              &job.times, buffer);
            done.size = job.size;
            // The job's hold on its folders ends here, outside the lock.
        }
        lock.lock();
        m_done.push_back(done);
        m_jobDone.notify_all();
    }
}
