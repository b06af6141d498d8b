/*
 * Registers the process with a crash server over a local socket and, on a fatal signal, writes a
 * small text dump with a backtrace and sends the server its path. startCrashHandler connects,
 * completes the handshake, stores the connection and folder in globals, and only then installs the
 * handlers. From there onFatalSignal works from those globals and fixed buffers, and ends the
 * process with the same signal.
 */
#include "Platform.h"

#include "LocalConnection.h"
#include "Log.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvorn::daemon::Platform {
namespace {
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Covers the whole reply, however many pieces it comes in.
constexpr auto registrationTimeout = std::chrono::seconds(2);

// Everything the handler uses is prepared at registration: it may only make async-signal-safe calls.
char dumpFolder[4096];
int serverFd = -1;
// Set by the first fatal signal and never cleared, so one process writes at most one dump.
volatile sig_atomic_t handling = 0;
char alternateStack[64 * 1024];

// Appends at length and moves it on, so calls can be chained. Text that does not fit is cut, and
// the buffer stays terminated; length never counts the terminator.
void append(char *buffer, std::size_t &length, std::size_t capacity, const char *text)
{
    while (*text && length + 1 < capacity)
        buffer[length++] = *text++;
    buffer[length] = '\0';
}

void appendNumber(char *buffer, std::size_t &length, std::size_t capacity, unsigned long long value)
{
    // The largest 64-bit value has 20 digits.
    char digits[24];
    int count = 0;
    // Digits come out lowest first, 307 as 7, 0, 3, and are copied back in reverse. The do-while
    // makes zero come out as "0".
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value && count < int(sizeof(digits)));
    while (count > 0 && length + 1 < capacity)
        buffer[length++] = digits[--count];
    buffer[length] = '\0';
}

// Carries on after short writes and EINTR, and gives up silently on any other failure. Sockets
// need send for MSG_NOSIGNAL: a server that has gone then causes an error, not a SIGPIPE, which
// main does not yet ignore during registration.
void writeAll(int fd, const char *text, std::size_t length, bool toSocket)
{
    while (length > 0) {
        const ssize_t written = toSocket ? ::send(fd, text, length, MSG_NOSIGNAL) : ::write(fd, text, length);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= std::size_t(written);
    }
}

// Writes "<folder>/encrypted-<pid>-<time>.dmp" and tells the server its path.
void writeDump(int signalNumber)
{
    // The 64 extra bytes hold the rest of the name: 11 for "/encrypted-", up to 20 for each
    // number, 1 for the dash, 4 for ".dmp" and the terminator, 57 in all.
    char path[sizeof(dumpFolder) + 64];
    std::size_t length = 0;
    append(path, length, sizeof(path), dumpFolder);
    append(path, length, sizeof(path), "/encrypted-");
    appendNumber(path, length, sizeof(path), static_cast<unsigned long long>(::getpid()));
    append(path, length, sizeof(path), "-");
    appendNumber(path, length, sizeof(path), static_cast<unsigned long long>(::time(nullptr)));
    append(path, length, sizeof(path), ".dmp");
    // O_EXCL refuses a name that already exists, and mode 0600 keeps the dump to its owner. If the
    // open fails, the server is told nothing.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char header[128];
    std::size_t headerLength = 0;
    append(header, headerLength, sizeof(header), "encrypted crash dump\nsignal: ");
    appendNumber(header, headerLength, sizeof(header), static_cast<unsigned long long>(signalNumber));
    append(header, headerLength, sizeof(header), "\npid: ");
    appendNumber(header, headerLength, sizeof(header), static_cast<unsigned long long>(::getpid()));
    append(header, headerLength, sizeof(header), "\nbacktrace:\n");
    writeAll(fd, header, headerLength, false);
    void *frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), fd);
    ::close(fd);

    // "dump ", the newline and the terminator take 7 of the 8 extra bytes, so the path is never
    // cut.
    char line[sizeof(path) + 8];
    std::size_t lineLength = 0;
    append(line, lineLength, sizeof(line), "dump ");
    append(line, lineLength, sizeof(line), path);
    append(line, lineLength, sizeof(line), "\n");
    // Sent only after the dump is closed, so the file is complete when the server learns of it.
    writeAll(serverFd, line, lineLength, true);
}

void onFatalSignal(int signalNumber)
{
    // A different fatal signal raised while the dump is being written enters here again; it skips
    // the dump and goes straight to the default action.
    if (!handling) {
        handling = 1;
        writeDump(signalNumber);
    }
    // End the way the signal would have, so the client sees the same crash.
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof(defaultAction));
    // The signal is blocked while its own handler runs, so the one raised below stays pending and
    // ends the process when this handler returns.
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);
}

// The server writes dumps only for registered clients and takes only their disconnect as an exit.
bool registerWithServer(int fd)
{
    static const char request[] = "register\n";
    static const char expected[] = "registered\n";
    writeAll(fd, request, sizeof(request) - 1, true);
    char reply[sizeof(expected)] = {};
    std::size_t received = 0;
    // A fixed end time, so neither interruptions nor a reply that trickles in can extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + registrationTimeout;
    while (received < sizeof(expected) - 1) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Asks for no more than is still missing, so reply cannot overflow and anything the server
        // sends later stays in the socket.
        const ssize_t count = ::recv(fd, reply + received, sizeof(expected) - 1 - received, 0);
        if (count < 0 && errno == EINTR)
            continue;
        // Zero means that the server closed the connection before its reply was complete.
        if (count <= 0)
            return false;
        received += std::size_t(count);
    }
    return std::memcmp(reply, expected, sizeof(expected) - 1) == 0;
}

bool installHandlers()
{
    // The first backtrace loads the unwinder; doing it now keeps that allocation out of the handler.
    void *frames[2];
    ::backtrace(frames, 2);
    stack_t stack;
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // Runs the handler on the alternate stack, without which a stack overflow would leave it no
    // room to run.
    action.sa_flags = SA_ONSTACK;
    for (const int signalNumber : fatalSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    }
    return true;
}
} // namespace

// True only when the server has confirmed the registration and every handler is installed. After a
// failed registration no handler is in place and the connection is closed.
bool startCrashHandler(const std::string &pipeName, const std::string &folder)
{
    const LocalConnection connection = connectLocal(socketPathForPipe(pipeName));
    // The checks run in this order: a folder too long for dumpFolder with its terminator, 4096
    // bytes or more, is refused before the server is asked to register anything.
    if (connection.outcome != LocalConnection::Outcome::Connected || folder.size() >= sizeof(dumpFolder) ||
        !registerWithServer(connection.fd)) {
        if (connection.fd >= 0)
            ::close(connection.fd);
        LOG_ERROR("Could not start out-of-process exception handler.");
        return false;
    }
    // The connection stays open for the process life: the server takes its end as the client's exit.
    serverFd = connection.fd;
    // Filled before installHandlers, as a signal may arrive as soon as the first handler is in
    // place.
    std::memcpy(dumpFolder, folder.data(), folder.size());
    dumpFolder[folder.size()] = '\0';
    LOG_INFO("Started out-of-process exception handler.");
    return installHandlers();
}

} // namespace halvorn::daemon::Platform
