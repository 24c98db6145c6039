#include "support/installer_start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ortle/base/safe_file.hpp"

extern char** environ;

namespace ortle::desktop {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

base::Result<void> os_failure(int error) { return base::fail(base::os_error_text(error)); }

// Writes the whole buffer, retrying after signals; false with errno set otherwise.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The grandchild: its own session, default signal handling, then the sealed file itself. The
// memory file is opened without close-on-exec here, so that an installer that is a script can
// be read by its interpreter through /dev/fd. Only async-signal-safe calls after fork.
[[noreturn]] void run_installer(int memory, int report, char* const* argv) {
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    const int open_for_exec = ::fcntl(memory, F_DUPFD, 3);
    if (open_for_exec >= 0) ::fexecve(open_for_exec, argv, environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t put = ::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

base::Result<void> start_installer(std::span<const std::uint8_t> bytes, const std::string& name,
                                   const std::vector<std::string>& arguments) {
    Fd memory{::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    if (memory.fd < 0) return os_failure(errno);
    if (!write_all(memory.fd, bytes.data(), bytes.size())) return os_failure(errno);
    if (::fcntl(memory.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return os_failure(errno);

    // Everything the children use is made before fork: they must not allocate.
    std::vector<std::string> texts{name};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return os_failure(errno);
    Fd reading{pipe_fds[0]};
    Fd writing{pipe_fds[1]};

    // Two forks: the middle child ends at once, so the installer is nobody's child here and
    // nothing of this program waits for it or ends it.
    const pid_t middle = ::fork();
    if (middle < 0) return os_failure(errno);
    if (middle == 0) {
        const pid_t installer = ::fork();
        if (installer == 0) run_installer(memory.fd, writing.fd, argv.data());
        if (installer < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t put = ::write(writing.fd, &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(writing.fd);
    writing.fd = -1;
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on the installer's exec without a word; a failure sends its errno.
    int error = 0;
    std::size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n = ::read(reading.fd, reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == sizeof error) return os_failure(error);
    return {};
}

}  // namespace ortle::desktop
