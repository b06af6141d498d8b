#include "DigestThread.h"

#include <openssl/evp.h>

namespace {
// Blocks that may wait for the digest: enough to ride out a slow moment, few enough to stay small.
constexpr std::size_t blocksWaiting = 2;
static_assert(blocksWaiting >= 2, "the thread starts with the second waiting block, so add() never waits for none");
} // namespace

DigestThread::DigestThread() : m_digest(EVP_sha256()) {}

DigestThread::~DigestThread()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DigestThread::add(const QByteArray &block)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this]() { return m_stopping || m_waiting.size() < blocksWaiting; });
    if (m_stopping || m_noMoreBlocks)
        return;
    m_waiting.push_back(block);
    m_changed.notify_all();
    if (!m_thread.joinable() && m_waiting.size() > 1) {
        lock.unlock();
        m_thread = std::thread([this]() { run(); });
    }
}

QByteArray DigestThread::finish()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_noMoreBlocks)
        return {};
    m_noMoreBlocks = true;
    if (!m_thread.joinable()) {
        // No thread was needed: the block or none that waits is digested here.
        finishDigest();
        return m_result;
    }
    m_changed.notify_all();
    m_changed.wait(lock, [this]() { return m_finished; });
    return m_result;
}

void DigestThread::finishDigest()
{
    for (const QByteArray &block : m_waiting)
        m_digest.addBytes(block);
    m_waiting.clear();
    m_result = m_digest.result();
    m_finished = true;
}

void DigestThread::run()
{
    for (;;) {
        QByteArray block;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this]() { return m_stopping || m_noMoreBlocks || !m_waiting.empty(); });
            if (m_stopping)
                return;
            if (m_waiting.empty()) {
                // Only now, with every block taken in: the digest is final.
                finishDigest();
                m_changed.notify_all();
                return;
            }
            block = m_waiting.front();
            m_waiting.pop_front();
            m_changed.notify_all();
        }
        m_digest.addBytes(block);
    }
}
