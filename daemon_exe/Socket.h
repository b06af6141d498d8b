#pragma once

#include <functional>
#include <string>

namespace halvorn::daemon {

// Takes one received line: its first and past-the-end character, the line feed excluded.
using LineHandler = std::function<void(const char *first, const char *last)>;

// The daemon's end of the pipe to the client: lines of text in both directions.
class Socket
{
public:
    virtual ~Socket() = default;
    // Reads until a read brings at least one whole line and hands over what it brought, or until a read
    // brings nothing: the caller looks at what the lines asked for before it reads on. The result carries
    // no meaning.
    virtual bool readLine(const LineHandler &handler) = 0;
    // Sends one message followed by a line feed; throws "Unable to write data" when that fails.
    virtual void write(const std::string &message) = 0;
    virtual bool isConnected() const = 0;
};

} // namespace halvorn::daemon
