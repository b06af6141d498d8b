#pragma once

#include "Socket.h"

#include <cstddef>
#include <vector>

namespace halvorn::daemon {

// Cuts the received bytes into lines in one fixed buffer. A line that does not fit the buffer is
// dropped whole.
class MessageSocket : public Socket
{
public:
    static constexpr std::size_t capacity = 65536;

    MessageSocket();

    bool readLine(const LineHandler &handler) override;
    void write(const std::string &message) override;

protected:
    // Reads up to size bytes; false when nothing could be read.
    virtual bool readData(char *destination, std::size_t size, std::size_t &count) = 0;
    // Writes every byte; false when that fails.
    virtual bool writeData(const char *data, std::size_t size) = 0;

private:
    // True when it handed over at least one line.
    bool handOverLines(const LineHandler &handler);
    void makeRoom();

    std::size_t m_begin = 0; // first byte not yet handed over
    std::size_t m_end = 0;   // just past the last byte received
    // Where the search for the next line feed goes on: the bytes from m_begin up to here hold none, so a
    // long line arriving in small pieces is not searched again and again.
    std::size_t m_scanned = 0;
    std::vector<char> m_buffer;
    bool m_skipping = false; // drop bytes up to the next line feed
};

} // namespace halvorn::daemon
