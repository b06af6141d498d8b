/*
 * Turns a fatal signal into a dump, then lets the signal end the process. A signal handler gets no
 * object, so install() and attachServer() leave what it needs in statics: the folder, the server's
 * socket, the alternate stack and the earlier actions. The handler asks the server first and
 * writes its own file when no confirmation comes. The destructor closes the socket and, after a
 * successful install(), puts the earlier actions back.
 */
#include "FatalSignalDumpWriter.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the handler needs is prepared before a crash: it may only use async-signal-safe calls.
char dumpFolder[4096];
// The registered connection to the crash server, or -1.
volatile sig_atomic_t serverSocket = -1;
// How long a crashing process waits for the server to confirm its dump.
constexpr int serverAnswerTimeoutMs = 10000;
// Set on the first entry: a further fatal signal raised during the dump goes straight to the
// default action instead of starting another dump.
volatile sig_atomic_t handling = 0;
struct sigaction previousActions[sizeof(fatalSignals) / sizeof(int)];
char alternateStack[64 * 1024];

// Appends at length and moves it on. Text that does not fit is cut, with one byte kept for the
// terminator: a capacity of 32 holds 31 characters. On entry length must be below capacity.
void appendText(char *buffer, size_t &length, size_t capacity, const char *text)
{
    while (*text && length + 1 < capacity)
        buffer[length++] = *text++;
    buffer[length] = '\0';
}

// Stands in for snprintf, which is not async-signal-safe. Digits come out lowest first and are
// copied backwards: 139 is stored as 9, 3, 1 and appended as "139".
void appendNumber(char *buffer, size_t &length, size_t capacity, long long value)
{
    char digits[24];
    int count = 0;
    // Negated as unsigned, because the lowest long long has no positive counterpart and would
    // overflow.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude && count < int(sizeof(digits)));
    if (value < 0 && length + 1 < capacity)
        buffer[length++] = '-';
    while (count > 0 && length + 1 < capacity)
        buffer[length++] = digits[--count];
    buffer[length] = '\0';
}

// A single write may take only part of the text, so the rest is sent again. EINTR repeats the
// call; another error gives up quietly, as a crashing process has nobody to tell.
void writeAll(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= size_t(written);
    }
}

void writeDump(int signalNumber)
{
    // 64 bytes are enough for the name: "/crash-" 7, two numbers of at most 20 characters, "-" 1
    // and ".dmp" 4 make 52.
    char path[sizeof(dumpFolder) + 64];
    size_t length = 0;
    appendText(path, length, sizeof(path), dumpFolder);
    appendText(path, length, sizeof(path), "/crash-");
    appendNumber(path, length, sizeof(path), static_cast<long long>(::getpid()));
    appendText(path, length, sizeof(path), "-");
    appendNumber(path, length, sizeof(path), static_cast<long long>(::time(nullptr)));
    appendText(path, length, sizeof(path), ".dmp");
    // O_EXCL leaves an existing file of this name untouched; then no dump is written here.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char header[128];
    size_t headerLength = 0;
    appendText(header, headerLength, sizeof(header), "Kelvara crash dump\nsignal: ");
    appendNumber(header, headerLength, sizeof(header), signalNumber);
    appendText(header, headerLength, sizeof(header), "\npid: ");
    appendNumber(header, headerLength, sizeof(header), static_cast<long long>(::getpid()));
    appendText(header, headerLength, sizeof(header), "\nbacktrace:\n");
    // Written before the backtrace is taken, so the signal and the pid are on file even if the
    // unwinding itself faults.
    writeAll(fd, header, headerLength);
    void *frames[64];
    const int frameCount = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, frameCount, fd);
    ::close(fd);
}

bool containsText(const char *buffer, size_t length, const char *text)
{
    const size_t textLength = std::strlen(text);
    // Adding instead of subtracting keeps the unsigned sizes from wrapping: with 3 bytes received
    // and the 8 of "written\n", the loop does not run at all.
    for (size_t start = 0; start + textLength <= length; ++start) {
        if (std::memcmp(buffer + start, text, textLength) == 0)
            return true;
    }
    return false;
}

// Asks the crash server to write the dump while this process still exists; true once it confirms.
bool requestServerDump(int signalNumber)
{
    const int fd = serverSocket;
    if (fd < 0)
        return false;
    char request[32];
    size_t length = 0;
    appendText(request, length, sizeof(request), "dump ");
    appendNumber(request, length, sizeof(request), signalNumber);
    appendText(request, length, sizeof(request), "\n");
    // MSG_NOSIGNAL: a server that has gone must not end the process with SIGPIPE before its own dump.
    if (::send(fd, request, length, MSG_NOSIGNAL) != ssize_t(length))
        return false;
    char answer[64];
    size_t received = 0;
    while (received < sizeof(answer)) {
        struct pollfd wait = {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, serverAnswerTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t count = ::read(fd, answer + received, sizeof(answer) - received);
        if (count <= 0)
            return false;
        received += size_t(count);
        // The whole buffer is searched after each read, because the answer can arrive in pieces or
        // behind a "registered" line not read yet.
        if (containsText(answer, received, "written\n"))
            return true;
        if (containsText(answer, received, "failed\n"))
            return false;
    }
    return false;
}

// The signal stays blocked while its own handler runs, so the one raised at the end is delivered
// on return, when the default action is already in place.
void onFatalSignal(int signalNumber)
{
    if (!handling) {
        handling = 1;
        if (!requestServerDump(signalNumber))
            writeDump(signalNumber);
    }
    // End the process the way the signal would have, so its exit status stays the same.
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof(defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);
}
} // namespace

FatalSignalDumpWriter::~FatalSignalDumpWriter()
{
    attachServer(-1);
    if (!m_installed)
        return;
    for (size_t i = 0; i < sizeof(fatalSignals) / sizeof(int); ++i)
        ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
}

void FatalSignalDumpWriter::attachServer(int socketDescriptor)
{
    // The static changes before the old descriptor is closed, so a signal arriving in between no
    // longer picks up the old one.
    const int previous = serverSocket;
    serverSocket = socketDescriptor;
    if (previous >= 0)
        ::close(previous);
}

bool FatalSignalDumpWriter::install(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    // The terminator needs a byte too, so the longest folder accepted is 4095 bytes in its encoded
    // form.
    if (native.isEmpty() || size_t(native.size()) >= sizeof(dumpFolder))
        return false;
    std::memcpy(dumpFolder, native.constData(), size_t(native.size()));
    dumpFolder[native.size()] = '\0';
    // The first backtrace loads the unwinder; doing it now keeps the allocation out of the handler.
    void *frames[2];
    ::backtrace(frames, 2);
    // A stack overflow leaves no stack for the handler; give it its own.
    stack_t stack;
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_ONSTACK the handler would run on the overflowed stack and the alternate one would
    // go unused.
    action.sa_flags = SA_ONSTACK;
    for (size_t i = 0; i < sizeof(fatalSignals) / sizeof(int); ++i) {
        // The earlier action goes into the slot of the same index, from which the destructor
        // restores it.
        if (::sigaction(fatalSignals[i], &action, &previousActions[i]) != 0)
            return false;
    }
    m_installed = true;
    return true;
}
