// Children that end with the program (process.hpp): fork and execve from one long-lived thread,
// with only async-signal-safe calls between the two.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/process.hpp"
#include "ortle/base/safe_file.hpp"

extern char** environ;

namespace ortle::desktop {

namespace {

// Between fork and execve: only async-signal-safe calls. A failure is reported as its errno
// through the pipe, which execve closes on success.
[[noreturn]] void become_child(const char* path, char* const* argv, char* const* envp, const char* folder,
                               pid_t parent, int report_fd) {
    auto fail = [report_fd](int error) {
        (void)!::write(report_fd, &error, sizeof error);
        ::_exit(127);
    };
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    // The parent may have ended before the signal was asked for.
    if (::getppid() != parent) ::_exit(127);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        ::sigaction(sig, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null_in = ::open("/dev/null", O_RDONLY);
    const int null_out = ::open("/dev/null", O_WRONLY);
    if (null_in < 0 || null_out < 0) fail(errno);
    if (::dup2(null_in, 0) < 0 || ::dup2(null_out, 1) < 0 || ::dup2(null_out, 2) < 0) fail(errno);
    // Every other descriptor closes, apart from the report pipe (closed by execve).
    if (report_fd > 3) ::syscall(SYS_close_range, 3U, static_cast<unsigned>(report_fd) - 1, 0U);
    ::syscall(SYS_close_range, static_cast<unsigned>(report_fd) + 1, ~0U, 0U);
    if (folder[0] != '\0' && ::chdir(folder) != 0) fail(errno);
    ::execve(path, argv, envp);
    fail(errno);
    ::_exit(127);
}

// The child's pid, or the errno that kept it from starting.
struct Started {
    pid_t pid = -1;
    int error = 0;
};

Started fork_and_exec(const ChildSpec& spec) {
    std::vector<std::string> argv_texts;
    argv_texts.push_back(spec.program);
    argv_texts.insert(argv_texts.end(), spec.arguments.begin(), spec.arguments.end());
    auto argv = c_string_pointers(argv_texts);
    std::vector<std::string> env_texts = spec.environment;
    auto envp = c_string_pointers(env_texts);
    const char* const folder = spec.working_folder.c_str();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return {-1, error};
    }
    if (pid == 0) become_child(argv_texts.front().c_str(), argv.data(), envp.data(), folder, parent, report[1]);
    ::close(report[1]);
    ::setpgid(pid, pid);  // also here, so that the group exists before either side goes on
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return {-1, error};
    }
    return {pid, 0};
}

// The one thread every child is started from. It is never stopped: the death signal of a child
// comes when the thread that forked it ends, and this one ends only with the program.
class Spawner {
public:
    Spawner() {
        try {
            std::thread([this] { serve(); }).detach();
            running_ = true;
        } catch (const std::system_error&) {
            // Without the thread, children are started from the caller's thread.
        }
    }

    Started start(const ChildSpec& spec) {
        if (!running_) return fork_and_exec(spec);
        Job job{&spec};
        std::unique_lock lock(mutex_);
        jobs_.push_back(&job);
        wake_.notify_all();
        finished_.wait(lock, [&job] { return job.done; });
        return job.result;
    }

private:
    struct Job {
        const ChildSpec* spec;
        Started result{};
        bool done = false;
    };

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            Job* job = jobs_.front();
            jobs_.pop_front();
            lock.unlock();
            const Started result = fork_and_exec(*job->spec);
            lock.lock();
            job->result = result;
            job->done = true;
            finished_.notify_all();
        }
    }

    bool running_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job*> jobs_;
};

Spawner& spawner() {
    // Never destroyed: its thread waits on it until the program ends. A process forked from this
    // one has no copy of the thread, so it makes its own.
    static std::mutex guard;
    static Spawner* one = nullptr;
    static pid_t owner = 0;
    std::lock_guard lock(guard);
    if (one == nullptr || owner != ::getpid()) {
        one = new Spawner();
        owner = ::getpid();
    }
    return *one;
}

}  // namespace

ChildProcess::~ChildProcess() { terminate_and_reap(); }

base::Result<std::optional<int>> ChildProcess::try_wait() {
    if (reaped_) return base::fail(std::string("the child was reaped already"));
    int status = 0;
    pid_t got = 0;
    do {
        got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return base::fail(base::os_error_text(errno));
    if (got == 0) return std::optional<int>();
    reaped_ = true;
    return std::optional<int>(status);
}

void ChildProcess::terminate_and_reap() {
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

base::Result<std::unique_ptr<ChildProcess>> start_child(const ChildSpec& spec) {
    const Started started = spawner().start(spec);
    if (started.pid < 0) return base::fail(base::os_error_text(started.error));
    return std::make_unique<ChildProcess>(started.pid);
}

std::vector<std::string> environment_with(std::string_view name, std::string_view value) {
    std::vector<std::string> out;
    const std::string prefix = std::string(name) + "=";
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (entry.substr(0, prefix.size()) == prefix) continue;
        out.emplace_back(entry);
    }
    out.push_back(prefix + std::string(value));
    return out;
}

}  // namespace ortle::desktop
