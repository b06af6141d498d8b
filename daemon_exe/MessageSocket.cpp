/*
 * Turns a byte stream into lines and messages into bytes. readLine repeats three steps until a
 * line was handed over: readData appends at m_end, handOverLines passes on the complete lines, and
 * makeRoom frees space in a full buffer. The offsets keep the order m_begin <= m_scanned <= m_end.
 * An unfinished line stays buffered between calls.
 */
#include "MessageSocket.h"

#include "Log.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace halvorn::daemon {

MessageSocket::MessageSocket() : m_buffer(capacity) {}

bool MessageSocket::readLine(const LineHandler &handler)
{
    for (;;) {
        std::size_t count = 0;
        if (!readData(m_buffer.data() + m_end, capacity - m_end, count))
            return false;
        m_end += count;
        const bool handedOver = handOverLines(handler);
        makeRoom();
        // An "exit" is acted on at once, not after the next wait for more.
        if (handedOver)
            return true;
    }
}

bool MessageSocket::handOverLines(const LineHandler &handler)
{
    bool handedOver = false;
    for (;;) {
        const char *first = m_buffer.data() + m_begin;
        const char *last = m_buffer.data() + m_end;
        const char *from = m_buffer.data() + std::max(m_begin, m_scanned);
        const char *lineFeed = std::find(from, last, '\n');
        if (lineFeed == last) {
            m_scanned = m_end;
            return handedOver;
        }
        // Consumed before the handler runs, so an exception from it leaves the buffer consistent.
        m_begin = static_cast<std::size_t>(lineFeed - m_buffer.data()) + 1;
        m_scanned = m_begin;
        // This line feed ends an oversized line whose start was already dropped, so the rest goes
        // too and does not count as handed over.
        if (m_skipping) {
            m_skipping = false;
        } else {
            handedOver = true;
            handler(first, lineFeed);
        }
    }
}

void MessageSocket::makeRoom()
{
    if (m_end < capacity)
        return;
    LOG_INFO("Incomplete command read from pipe.");
    if (m_begin > 0) {
        LOG_VERBOSE("Buffer full, moving contents");
        // With m_begin at 65000, the 536 bytes left move to the front. Pointers the handler was
        // given no longer lead to its line after this.
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_scanned -= m_begin;
        m_begin = 0;
    } else {
        LOG_ERROR("Received message larger than {}, skipping.", capacity);
        // The buffer is full without a line feed: the longest line that fits has 65535 bytes plus
        // its line feed.
        m_skipping = true;
        m_begin = 0;
        m_end = 0;
        m_scanned = 0;
    }
}

void MessageSocket::write(const std::string &message)
{
    const std::string line = message + '\n';
    if (!writeData(line.data(), line.size()))
        throw std::runtime_error("Unable to write data");
}

} // namespace halvorn::daemon
