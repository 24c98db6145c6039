/*
 * Runs the host program with its three standard streams on pipes and collects what it writes.
 * drain() is the one place that reads: next_reply() and wait() both call it, so output is gathered
 * whichever of them is waiting. A stream's descriptor becomes -1 once it is closed, and the other
 * methods test for that. The end of the child is recorded once in ended_, which later calls and
 * the destructor rely on.
 */
#include "host_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "ortle/plughost/protocol/lines.hpp"

extern char** environ;

namespace ortle::plughost::testing {

namespace {

// Close-on-exec keeps the test's own pipe ends out of the child. If the child inherited the
// writing end of its input, it would never see that input end. The copies made by dup2 on 0, 1 and
// 2 do not carry the flag.
void make_pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

HostChild::HostChild(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    make_pipe(err);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv_texts{TUNVALE_PLUGHOST};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only after the list of texts is complete, because growing the vector
    // would move the strings. The texts must also outlive the spawn call.
    for (auto& a : argv_texts) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_texts;
    for (char** e = environ; *e != nullptr; ++e) env_texts.emplace_back(*e);
    env_texts.insert(env_texts.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int started = ::posix_spawn(&pid_, TUNVALE_PLUGHOST, &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends are closed here by now, so when the child exits, out_ and err_ read as
    // ended.
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (started != 0) throw std::runtime_error("could not start " TUNVALE_PLUGHOST);
    // A child that ended never makes a write here raise SIGPIPE in the test.
    ::signal(SIGPIPE, SIG_IGN);
}

HostChild::~HostChild() {
    if (!ended_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    for (int fd : {in_, out_, err_}) {
        if (fd >= 0) ::close(fd);
    }
}

void HostChild::write(std::string_view bytes) {
    while (!bytes.empty() && in_ >= 0) {
        // A pipe may take only part of the bytes, so the loop goes on with the rest. If the child
        // has gone, the write fails and the remainder is dropped without an error.
        const ssize_t n = ::write(in_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void HostChild::drain(int timeout_ms) {
    // poll ignores negative descriptors, so a closed stream needs no special case.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) return;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        // A reference to the member, so that the -1 set at end of file is seen by the callers'
        // loops.
        int& fd = i == 0 ? out_ : err_;
        if (n <= 0) {
            ::close(fd);
            fd = -1;
            continue;
        }
        (i == 0 ? output_ : error_).append(buffer, static_cast<std::size_t>(n));
    }
}

json::Value HostChild::next_reply(std::chrono::milliseconds limit) {
    const std::int64_t deadline = now_ms() + limit.count();
    for (;;) {
        // Whole lines only: a reply is complete once its line ends.
        for (;;) {
            // Text is never removed from output_; only consumed_ moves on. Lines already read are
            // looked at before the deadline, so a waiting reply is returned even with a limit of
            // 0.
            const auto end = output_.find('\n', consumed_);
            if (end == std::string::npos) break;
            const std::string_view line(output_.data() + consumed_, end - consumed_);
            consumed_ = end + 1;
            if (auto reply = find_reply(line)) return std::move(*reply);
        }
        const std::int64_t left = deadline - now_ms();
        if (left <= 0 || (out_ < 0 && err_ < 0)) return json::Value();
        if (out_ < 0) {
            drain(static_cast<int>(std::min<std::int64_t>(left, 50)));
            if (out_ < 0) return json::Value();
        }
        drain(static_cast<int>(std::min<std::int64_t>(left, 50)));
    }
}

json::Value HostChild::request(std::string_view line, std::chrono::milliseconds limit) {
    write(line);
    write("\n");
    return next_reply(limit);
}

void HostChild::close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void HostChild::close_output() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

std::optional<ChildEnd> HostChild::wait(std::chrono::milliseconds limit) {
    if (ended_) return ended_;
    const std::int64_t deadline = now_ms() + limit.count();
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        // The child is now reaped and its pid may be reused, so ended_ must be set to keep the
        // destructor from killing that pid.
        if (got == pid_) {
            // What the pipes still hold.
            while (out_ >= 0 || err_ >= 0) drain(100);
            ended_ = WIFEXITED(status) ? ChildEnd{true, WEXITSTATUS(status)} : ChildEnd{false, WTERMSIG(status)};
            return ended_;
        }
        if (now_ms() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            // This call returns none, but a later one returns the recorded SIGKILL.
            ended_ = ChildEnd{false, SIGKILL};
            return std::nullopt;
        }
        if (out_ >= 0 || err_ >= 0) {
            // Reading while waiting matters: a child that fills a pipe would block in its write
            // and never end.
            drain(10);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

}  // namespace ortle::plughost::testing
