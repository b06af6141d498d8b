#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "DigestCalculator.h"

// Takes the SHA-256 of blocks, in the order given, on a thread of its own, so that whoever reads
// and encrypts the same bytes keeps its pace. A few blocks may wait; add() waits for room beyond
// that, which keeps memory flat when the digest falls behind. The thread starts with the second
// block: most files are a single block, and their digest costs less than a thread.
class DigestThread
{
public:
    DigestThread();
    // Stops the thread; what still waits is dropped.
    ~DigestThread();
    DigestThread(const DigestThread &) = delete;
    DigestThread &operator=(const DigestThread &) = delete;

    // The block is shared, not copied: the caller must not write to it afterwards.
    void add(const QByteArray &block);
    // Waits until every block given is digested and returns the digest (32 bytes). Once only:
    // later calls return an empty array.
    QByteArray finish();

private:
    void run();
    // Digests what still waits and makes the result final; under m_lock.
    void finishDigest();

    DigestCalculator m_digest;
    // Shared with the thread, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_waiting;
    bool m_noMoreBlocks = false;
    bool m_stopping = false;
    bool m_finished = false;
    QByteArray m_result;
    // Started by the second add(); touched only by the caller's thread.
    std::thread m_thread;
};
