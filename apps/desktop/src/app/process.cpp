/*
 * Finds programs on a search path and runs them as child processes, either letting them go or
 * collecting their output. An ended child stays a zombie until someone waits for it, so both ways
 * of starting see to that: launch_detached leaves the wait to a detached thread, while
 * run_and_read waits itself before it returns.
 */
#include "app/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/spawn.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace {

bool is_executable_file(const std::string& path) {
    struct stat st {};
    // Folders can carry the execute permission too, hence the test for a regular file; stat
    // follows links, so a link to a program counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void reap_later(pid_t pid) {
    // The pid is captured by value because the thread goes on after this call has returned.
    auto reaper = base::start_thread("ortle-reap", [pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
    if (reaper) reaper->detach();
    // Without a thread the child is left to be collected when this process ends.
}

}  // namespace

// The pointers lead into the strings themselves, so changing or adding to `texts` afterwards can
// leave them dangling.
std::vector<char*> c_string_pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

std::optional<std::string> find_program(std::string_view program, std::string_view path_variable) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        std::string path(program);
        if (is_executable_file(path)) return path;
        return std::nullopt;
    }
    std::size_t start = 0;
    // With "/usr/bin:/bin" (13 characters) the entries start at 0 and 9, then start becomes 14 and
    // the loop ends. An empty value gives one empty entry and so no program.
    while (start <= path_variable.size()) {
        std::size_t end = path_variable.find(':', start);
        if (end == std::string_view::npos) end = path_variable.size();
        std::string folder(path_variable.substr(start, end - start));
        // An empty entry means the working folder; a program is never looked for there.
        if (!folder.empty() && folder.front() == '/') {
            // Both "/bin" and "/bin/" give "/bin/ls"; relative entries such as "bin" are passed
            // over like empty ones.
            std::string candidate = folder + (folder.back() == '/' ? "" : "/") + std::string(program);
            if (is_executable_file(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

base::Result<void> launch_detached(const std::string& path, const std::vector<std::string>& args) {
    base::SpawnSpec spec{.program = path, .args = args};
    spec.streams[0] = base::ChildStream::null();
    ORTLE_TAKE(pid, base::spawn_child(spec));
    reap_later(pid);
    return {};
}

base::Result<std::string> run_and_read(const std::string& path, const std::vector<std::string>& args,
                                       const std::vector<std::string>& environment, std::size_t max_bytes,
                                       std::chrono::milliseconds timeout) {
    int pipe_fds[2];
    // Close-on-exec keeps both ends out of other children started meanwhile; a stray write end
    // would hold back the end of the output.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return base::fail(base::os_error_text(errno));
    base::SpawnSpec spec{.program = path, .args = args, .environment = environment};
    spec.streams = {base::ChildStream::null(), base::ChildStream::of(pipe_fds[1]), base::ChildStream::null()};
    // The write end is closed here right after the start, because read reports the end only when
    // no write end is left open.
    auto spawned = base::spawn_child(spec);
    ::close(pipe_fds[1]);
    if (!spawned) {
        ::close(pipe_fds[0]);
        return base::fail(std::move(spawned).error());
    }
    const pid_t pid = *spawned;

    std::string out;
    bool too_long = false;
    bool timed_out = false;
    // One deadline covers the whole run: with 2000 ms allowed and 1500 gone, the next poll waits
    // at most 500.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{pipe_fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        // Tested before appending, so `out` never exceeds the limit: with 5000 allowed, 904 bytes
        // after 4096 still fit and 905 do not.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            too_long = true;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    // Killed before the wait below, which would otherwise last as long as the child keeps running.
    if (timed_out || too_long) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A killed child would also fail the status test, so the more telling reasons come first.
    if (timed_out) return base::fail(path + " did not finish in time");
    if (too_long) return base::fail(path + " wrote more than expected");
    // The exit status means something only after a normal exit; a child ended by a signal is a
    // failure too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return base::fail(path + " failed");
    return out;
}

}  // namespace ortle::desktop
