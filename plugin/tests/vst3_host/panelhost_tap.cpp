// fernhollow_panelhost_tap: a test stand-in for the panel helper that runs the real helper behind
// itself and lets a test join the conversation. It takes the helper's place in a copy of the
// bundle (the real one beside it as "fernhollow-panelhost.real"), passes every line between the
// editor and the helper unchanged, copies the helper's lines to the test, and hands the test's
// lines (scripts to evaluate) to the helper between the editor's lines.
//
// The test listens on the Unix socket that FERNHOLLOW_TAP names; without it the tap only relays.
// The tap ends when the editor closes its side or the helper ends, and with its parent.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads what is there; false at the end of the stream.
bool read_some(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

// Moves the whole lines at the front of `from` to `to`.
std::string whole_lines(std::string& from) {
    const auto end = from.rfind('\n');
    if (end == std::string::npos) return {};
    std::string lines = from.substr(0, end + 1);
    from.erase(0, end + 1);
    return lines;
}

int connect_tap() {
    const char* path = std::getenv("FERNHOLLOW_TAP");
    if (path == nullptr || *path == '\0' || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::signal(SIGPIPE, SIG_IGN);
    const std::string real = std::string(argv[0]) + ".real";
    std::string dataDir;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--data-dir") dataDir = argv[i + 1];

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    const std::string me = std::to_string(::getpid());
    std::vector<char*> args{const_cast<char*>(real.c_str()), const_cast<char*>("--data-dir"), dataDir.data(),
                            const_cast<char*>("--parent"), const_cast<char*>(me.c_str()), nullptr};
    pid_t helper = -1;
    const int rc = ::posix_spawn(&helper, real.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (rc != 0) return 1;
    const int child = pair[0];
    int tap = connect_tap();

    std::string fromEditor;
    std::string fromTest;
    std::string fromHelper;
    for (;;) {
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {child, POLLIN, 0}, {tap, POLLIN, 0}};
        const int ready = ::poll(fds, tap >= 0 ? 3 : 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (fds[0].revents != 0) {
            if (!read_some(STDIN_FILENO, fromEditor)) break;
            if (!write_all(child, whole_lines(fromEditor))) break;
        }
        if (fds[1].revents != 0) {
            if (!read_some(child, fromHelper)) break;
            const std::string lines = whole_lines(fromHelper);
            if (!write_all(STDOUT_FILENO, lines)) break;
            if (tap >= 0 && !write_all(tap, lines)) {
                ::close(tap);
                tap = -1;
            }
        }
        if (tap >= 0 && fds[2].revents != 0) {
            if (!read_some(tap, fromTest)) {
                ::close(tap);
                tap = -1;
            } else if (!write_all(child, whole_lines(fromTest))) {
                break;
            }
        }
    }
    ::close(child);
    if (tap >= 0) ::close(tap);
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(helper, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(helper, &status, WNOHANG) == 0) {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, &status, 0);
    }
    return 0;
}
