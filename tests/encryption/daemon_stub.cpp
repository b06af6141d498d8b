// Stands in for the drive daemon "encrypted" in tests of the client's drive control. It does what the
// variables of its environment say:
//   STUB_RECORD  file to append what happens to: "start <pid>", "fd <target>" for each descriptor it
//                was started with beyond the standard streams, its KELVARA_* variables, the lines the
//                client sends, "term" on SIGTERM
//   STUB_MODE    "exit" (default): end at once with STUB_EXIT
//                "crash": die by SIGKILL
//                "ignore": ignore SIGTERM and wait to be killed
//                "connect": connect to the client's pipe, send STUB_LINES (lines separated by "|",
//                "%PID%" replaced by the own pid), write down every reply, poll again after every event
//                as the daemon does, and end with STUB_EXIT when an "exit" or "exit_clean" event arrives
//                or the client closes the pipe
//   STUB_EXIT    the exit code (default 4)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern char **environ;

namespace {
std::string variable(const char *name, const char *fallback = "")
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

void record(const std::string &line)
{
    const std::string path = variable("STUB_RECORD");
    if (path.empty())
        return;
    if (FILE *file = std::fopen(path.c_str(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// Before the stub opens anything itself (the record's file is closed again after each line).
void recordInheritedDescriptors()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return;
    while (const dirent *entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == ::dirfd(folder))
            continue;
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0)
            record(std::string("fd ") + target);
    }
    ::closedir(folder);
}

volatile std::sig_atomic_t termReceived = 0;

void onTerm(int)
{
    termReceived = 1;
}

int exitCode()
{
    return std::atoi(variable("STUB_EXIT", "4").c_str());
}

std::string withPid(std::string text)
{
    const std::string pid = std::to_string(::getpid());
    for (std::size_t at = text.find("%PID%"); at != std::string::npos; at = text.find("%PID%"))
        text.replace(at, 5, pid);
    return text;
}

int connectToClient()
{
    const std::string path = variable("XDG_RUNTIME_DIR") + "/" + variable("KELVARA_NAME_INT");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        record("connect failed");
        return -1;
    }
    return fd;
}

int talkToClient()
{
    const int fd = connectToClient();
    if (fd < 0)
        return exitCode();
    std::string lines = withPid(variable("STUB_LINES"));
    for (char &character : lines) {
        if (character == '|')
            character = '\n';
    }
    if (!lines.empty() && ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) < 0)
        record("send failed");
    std::string received;
    char buffer[4096];
    int nextPollId = 100;
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            record("closed");
            break;
        }
        received.append(buffer, std::size_t(count));
        bool ending = false;
        for (std::size_t end = received.find('\n'); end != std::string::npos; end = received.find('\n')) {
            const std::string line = received.substr(0, end);
            received.erase(0, end + 1);
            record("reply " + line);
            ending = ending || line.find("\"event\":\"exit") != std::string::npos;
            if (!ending && line.find("\"event\"") != std::string::npos) {
                const std::string poll = "{\"id\":" + std::to_string(nextPollId++) + ",\"request\":\"poll\"}\n";
                ::send(fd, poll.data(), poll.size(), MSG_NOSIGNAL);
            }
        }
        if (ending)
            break;
    }
    ::close(fd);
    return exitCode();
}
} // namespace

int main()
{
    record("start " + std::to_string(::getpid()));
    recordInheritedDescriptors();
    for (char **entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "KELVARA_", 8) == 0 || std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) == 0)
            record(std::string("env ") + *entry);
    }
    const std::string mode = variable("STUB_MODE", "exit");
    if (mode == "crash")
        ::raise(SIGKILL);
    if (mode == "ignore") {
        struct sigaction action{};
        action.sa_handler = onTerm;
        ::sigaction(SIGTERM, &action, nullptr);
        for (;;) {
            ::pause();
            if (termReceived) {
                termReceived = 0;
                record("term");
            }
        }
    }
    if (mode == "connect")
        return talkToClient();
    return exitCode();
}
