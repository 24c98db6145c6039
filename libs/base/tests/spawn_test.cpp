/*
 * Starts real system programs through spawn_child and judges the child by what it prints about
 * itself: its arguments, environment, descriptors, folder, process group and signals. Most tests
 * go through one helper that puts a stream of the child on a pipe, reads it to the end and then
 * reaps the child. Tests that alter this process's own descriptors, signals or environment do so
 * before the spawn and put them back afterwards, since the child takes its starting state from
 * here.
 */
#include "ortle/base/spawn.hpp"

#include "ortle/base/safe_file.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

namespace ortle::base {
namespace {

// A child's standard output read to its end, and its exit status once reaped.
struct Ran {
    std::string out;
    // The raw status from waitpid, where 0 means a normal exit with code 0; -1 remains when no
    // child was started.
    int status = -1;
};

// Starts the child a SpawnSpec describes with descriptor 1 (or the one `pipe_on` names) on a
// pipe; its other streams stay as given.
Ran run(SpawnSpec spec, int pipe_on = 1) {
    int fds[2];
    // Close-on-exec keeps this process's pipe ends out of the child. A stray write end held there
    // could delay the end of the output.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    spec.streams[static_cast<std::size_t>(pipe_on)] = ChildStream::of(fds[1]);
    // The write end is closed here right after the spawn, whether or not it worked: while this
    // process held it, the read loop below would never see the end of the output.
    auto pid = spawn_child(spec);
    ::close(fds[1]);
    Ran ran;
    if (!pid) {
        ADD_FAILURE() << pid.error();
        ::close(fds[0]);
        return ran;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ran.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Reaping comes after the reading. A child with more output than the pipe holds blocks until
    // someone reads, so waiting for it first could hang both sides.
    while (::waitpid(*pid, &ran.status, 0) < 0 && errno == EINTR) {
    }
    return ran;
}

// The value of a "Name:\tvalue" line of /proc/<pid>/status as printed by the child.
std::string status_field(const std::string& status, const std::string& name) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    return {};
}

bool has_signal(const std::string& hex_mask, int signal) {
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so it shows as 1000 in hex, which
    // shifted right by 12 leaves 1.
    return ((std::stoull(hex_mask, nullptr, 16) >> (signal - 1)) & 1u) != 0;
}

TEST(SpawnChild, PassesTheArgumentsAndTheEnvironmentAsGiven) {
    // With -c, the shell takes the first word after the command as $0, so "zero" lands there and
    // the next two become $1 and $2.
    const Ran own = run({.program = "/bin/sh", .args = {"-c", "printf '%s|%s|%s' \"$0\" \"$1\" \"$2\"", "zero", "a b", "*"}});
    EXPECT_EQ(own.out, "zero|a b|*");  // no shell between: the words arrive whole and unexpanded
    EXPECT_EQ(own.status, 0);

    const Ran exact = run({.program = "/usr/bin/env", .environment = std::vector<std::string>{"ONE=1", "TWO=two words"}});
    EXPECT_EQ(exact.out, "ONE=1\nTWO=two words\n");
    // An empty list is not the same as no list: it gives the child an empty environment, while
    // leaving the field out, as the next case does, passes on this process's own.
    const Ran none = run({.program = "/usr/bin/env", .environment = std::vector<std::string>{}});
    EXPECT_EQ(none.out, "");

    ASSERT_EQ(::setenv("ORTLE_SPAWN_TEST", "inherited", 1), 0);
    const Ran inherited = run({.program = "/bin/sh", .args = {"-c", "printf %s \"$ORTLE_SPAWN_TEST\""}});
    ::unsetenv("ORTLE_SPAWN_TEST");
    EXPECT_EQ(inherited.out, "inherited");
}

TEST(SpawnChild, SetsTheStreamsAndClosesEveryOtherDescriptor) {
    // A descriptor of this process left open to children (no O_CLOEXEC) at a number of its own.
    const int leaked = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 57);
    ASSERT_GE(leaked, 57);
    SpawnSpec spec{.program = "/bin/sh",
                   .args = {"-c", "readlink /proc/self/fd/0 /proc/self/fd/2; ls /proc/self/fd | tr '\\n' ' '"}};
    // The middle entry only holds the place, since run puts its pipe there.
    spec.streams = {ChildStream::null(), ChildStream::inherited(), ChildStream::null()};
    const Ran streams = run(spec);
    ::close(leaked);
    EXPECT_EQ(streams.status, 0);
    // The two readlink lines keep their newlines while tr turns those of ls into spaces, so the
    // last newline divides the two outputs.
    const auto lines_end = streams.out.rfind('\n');
    ASSERT_NE(lines_end, std::string::npos) << streams.out;
    EXPECT_EQ(streams.out.substr(0, lines_end + 1), "/dev/null\n/dev/null\n");
    // ls sees 0, 1, 2 and the folder it reads; never 57.
    const std::string open = " " + streams.out.substr(lines_end + 1);
    // The space added in front and the one tr leaves after each number let a search for " 57 "
    // match that whole number only.
    EXPECT_EQ(open.find(" 57 "), std::string::npos) << open;
    EXPECT_EQ(open.rfind(" 0 1 2 ", 0), 0u) << open;

    // Descriptor 2 inherited: this process's own (put on a pipe here for the while).
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Descriptor 2 is this process's own error stream, so a copy is kept. It is put back before
    // the spawn result is asserted, because a failed ASSERT leaves the test, and before the
    // reading, because descriptor 2 is itself a write end of the pipe.
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(fds[1], 2), 2);
    SpawnSpec to_error{.program = "/bin/sh", .args = {"-c", "echo to-error >&2"}};
    to_error.streams = {ChildStream::null(), ChildStream::null(), ChildStream::inherited()};
    auto pid = spawn_child(to_error);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fds[1]);
    ASSERT_TRUE(pid) << pid.error();
    std::string got;
    char buffer[64];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_EQ(got, "to-error\n");
}

TEST(SpawnChild, RunsInItsFolderAndAProcessGroupOfItsOwn) {
    testing::TempFolder dir("spawn");
    const Ran placed = run({.program = "/bin/pwd", .folder = dir.path});
    ASSERT_FALSE(placed.out.empty());
    // The last character cut off is pwd's newline. Both sides are made canonical so that symbolic
    // links in the temporary path do not matter.
    EXPECT_EQ(std::filesystem::canonical(placed.out.substr(0, placed.out.size() - 1)),
              std::filesystem::canonical(dir.path));
    const Ran here = run({.program = "/bin/pwd"});
    ASSERT_FALSE(here.out.empty());
    EXPECT_EQ(std::filesystem::canonical(here.out.substr(0, here.out.size() - 1)), std::filesystem::current_path());

    // /proc/self/stat: "pid (cat) state ppid pgrp …".
    const Ran stat = run({.program = "/bin/cat", .args = {"/proc/self/stat"}});
    // The name in parentheses may itself hold spaces or parentheses, so the fields are counted
    // from the last closing one. From "1234 (cat) R 1200 1234", head gives pid 1234 and tail gives
    // state R, parent 1200 and group 1234.
    const auto name_end = stat.out.rfind(')');
    ASSERT_NE(name_end, std::string::npos) << stat.out;
    std::istringstream head(stat.out.substr(0, name_end)), tail(stat.out.substr(name_end + 1));
    std::string pid, state, parent, group;
    head >> pid;
    tail >> state >> parent >> group;
    // A process whose group number equals its pid leads that group.
    EXPECT_EQ(group, pid);
    EXPECT_EQ(parent, std::to_string(::getpid()));
}

// The child starts with nothing blocked, whatever this thread blocks, and with the signals this
// process ignores set back to their default: all of them, or SIGPIPE alone.
TEST(SpawnChild, StartsWithTheSignalsAsAsked) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe {}, old_usr1 {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &old_usr1), 0);
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);

    // Ignored signals and the blocked mask both survive an exec, so without a reset by spawn_child
    // the child's status would show them.
    const Ran all = run({.program = "/bin/cat", .args = {"/proc/self/status"}});
    const Ran pipe_only = run({.program = "/bin/cat", .args = {"/proc/self/status"},
                               .signal_defaults = SignalDefaults::broken_pipe});
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::sigaction(SIGUSR1, &old_usr1, nullptr);

    for (const Ran* ran : {&all, &pipe_only}) {
        const std::string mask = status_field(ran->out, "SigBlk");
        ASSERT_FALSE(mask.empty()) << ran->out;
        EXPECT_FALSE(has_signal(mask, SIGUSR2));
    }
    const std::string all_ignored = status_field(all.out, "SigIgn");
    const std::string pipe_ignored = status_field(pipe_only.out, "SigIgn");
    ASSERT_FALSE(all_ignored.empty());
    ASSERT_FALSE(pipe_ignored.empty());
    EXPECT_FALSE(has_signal(all_ignored, SIGPIPE));
    EXPECT_FALSE(has_signal(all_ignored, SIGUSR1));
    EXPECT_FALSE(has_signal(pipe_ignored, SIGPIPE));
    // SIGUSR1 still being ignored shows that broken_pipe resets SIGPIPE alone, and that the
    // ignoring set up above does reach a child.
    EXPECT_TRUE(has_signal(pipe_ignored, SIGUSR1));
}

TEST(SpawnChild, AProgramOrFolderThatIsMissingIsTheSystemsSentence) {
    testing::TempFolder dir("spawn");
    const auto program = spawn_child({.program = dir.path / "none"});
    ASSERT_FALSE(program);
    EXPECT_EQ(program.error(), os_error_text(ENOENT));
    // The program exists here, so ENOENT can only come from the folder. Both failures come back
    // from spawn_child itself, not as a child's exit status.
    const auto folder = spawn_child({.program = "/bin/true", .folder = dir.path / "none"});
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), os_error_text(ENOENT));
}

}  // namespace
}  // namespace ortle::base
