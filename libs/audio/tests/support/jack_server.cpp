/*
 * Starts jackd as a child process, waits until it answers, and stops and reaps it again. The
 * constructor reports a failed start through `problem_`, so callers check `running()` before use.
 * `jack_server_for_test` decides first whether to run the current test again in a child process
 * with a private /dev/shm; there the environment marker makes it start the server directly.
 * Without that marker, servers take turns through a file lock held until the destructor ends.
 */
#include "jack_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ortle/audio/device/jack_host.hpp"
#include "programs.hpp"

extern char** environ;

namespace ortle::audio::testing {

namespace fs = std::filesystem;

namespace {

// Set in the child that runs a test again in its own /dev/shm, so that it does not do so again.
constexpr const char* kPrivateShm = "TUNVALE_JACK_PRIVATE_SHM";

// How long a test waits for the servers of tests running beside it before it skips: well inside
// a test's time limit, so that a crowded machine skips a test with the reason instead of failing it.
constexpr std::chrono::seconds kLockWait{120};

// Takes the exclusive lock on fd, waiting at most `wait` for whoever holds it.
bool lock_within(int fd, std::chrono::seconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The non-blocking attempt is repeated every 50 ms because a blocking flock has no time limit.
    // A lock held elsewhere or an interrupting signal means another try; another error gives up at
    // once.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

std::optional<fs::path> JackServer::program() {
    if (auto found = base::testing::find_program("jackd")) return found;
    std::error_code ec;
    if (fs::is_regular_file("/usr/bin/jackd", ec)) return fs::path("/usr/bin/jackd");
    return std::nullopt;
}

JackServer::JackServer(JackServerOptions options) : options_(options) {
    // In a /dev/shm of its own a server sees no other server (their registry and sockets live
    // there), so only servers that share the machine's /dev/shm start one at a time.
    if (std::getenv(kPrivateShm) == nullptr) {
        const fs::path lock_file = fs::temp_directory_path() / "tunvale-jack-tests.lock";
        // O_CLOEXEC keeps jackd from inheriting the descriptor; a flock belongs to the open file,
        // so an inherited copy would hold the lock for as long as jackd lived.
        lock_fd_ = ::open(lock_file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (lock_fd_ >= 0 && !lock_within(lock_fd_, kLockWait)) {
            ::close(lock_fd_);
            lock_fd_ = -1;
            problem_ = "another test's JACK server was still running after " +
                       std::to_string(kLockWait.count()) + " s";
            return;
        }
    }
    static std::atomic<unsigned> counter{0};
    name_ = "tunvale-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const auto jackd = program();
    if (!jackd) {
        problem_ = "jackd is not installed (Debian package jackd2)";
        return;
    }
    folder_ = fs::temp_directory_path() / name_;
    std::error_code ec;
    fs::create_directories(folder_, ec);

    std::vector<std::string> args = {jackd->string(),
                                     "--name", name_,
                                     "--no-realtime",
                                     "--sync",
                                     "-d", "dummy",
                                     "-r", std::to_string(options_.sample_rate),
                                     "-p", std::to_string(options_.period),
                                     "-C", std::to_string(options_.capture_ports),
                                     "-P", std::to_string(options_.playback_ports)};
    std::vector<char*> argv;
    // These pointers reach into the strings of `args`, which must stay unchanged until posix_spawn
    // returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log_path = (folder_ / "jackd.log").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Runs after stdout has been opened on the log, so stderr lands in the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        problem_ = "jackd could not be started";
        return;
    }
    pid_ = pid;

    if (const char* previous = std::getenv("JACK_DEFAULT_SERVER")) previous_server_ = previous;
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A server that exits early is noticed here instead of after the full 15 s. This waitpid
        // has reaped it, so pid_ is cleared to keep `stop` from signalling a number the system may
        // have given to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            problem_ = "jackd ended at start-up: " + log();
            return;
        }
        if (jack_server_answers()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pid_ stays set here: `running()` is false because of the problem text, and the destructor
    // still stops the process.
    problem_ = "jackd did not answer within 15 s: " + log();
}

JackServer::~JackServer() {
    // The server is gone before its folder is removed and before closing the descriptor lets the
    // next waiting test start one.
    stop(SIGTERM);
    if (previous_server_) {
        ::setenv("JACK_DEFAULT_SERVER", previous_server_->c_str(), 1);
    } else {
        ::unsetenv("JACK_DEFAULT_SERVER");
    }
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::string JackServer::log() const {
    std::ifstream in(folder_ / "jackd.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void JackServer::kill() { stop(SIGKILL); }

void JackServer::stop(int signal_number) {
    // Makes a second call harmless, and keeps -1 from reaching kill, where it would address every
    // process this one may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, signal_number);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

namespace {

// Runs a command line, returning its exit status (-1 when it could not run) and what it printed.
std::pair<int, std::string> run_with_output(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, {}};
    std::string output;
    char chunk[4096];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Whether this process may make a user and mount namespace of its own (asked once).
bool private_namespace_allowed(const std::optional<fs::path>& unshare) {
    static const bool allowed = unshare && run_with_output(quoted(unshare->string()) + " -Urm true").first == 0;
    return allowed;
}

}  // namespace

std::unique_ptr<JackServer> jack_server_for_test(JackServerOptions options) {
    // GTEST_SKIP returns from the function it stands in, which must return void, so it is wrapped
    // in a lambda; the caller returns by itself afterwards.
    const auto skip = [](const std::string& why) { GTEST_SKIP() << why; };
    if (!JackServer::program()) {
        skip("jackd is not installed (Debian package jackd2)");
        return nullptr;
    }
    const auto unshare = base::testing::find_program("unshare");
    if (std::getenv(kPrivateShm) == nullptr && private_namespace_allowed(unshare)) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
        std::error_code ec;
        // Resolved here because inside the shell /proc/self/exe would name the shell.
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        // The words after the script become $0, the test binary, and $1, the filter. The tmpfs is
        // mounted only in the new mount namespace, and exec makes the test's exit status the one
        // read below.
        const std::string script = std::string("mount -t tmpfs tmpfs /dev/shm && ") + kPrivateShm +
                                   "=1 exec \"$0\" \"--gtest_filter=$1\"";
        const auto [status, output] = run_with_output(quoted(unshare->string()) + " -Urm sh -c " + quoted(script) +
                                                      " " + quoted(self.string()) + " " + quoted(filter));
        // A skipped test exits with 0 as well, so a skip in the child is recognised from the
        // printed text.
        if (status != 0) {
            ADD_FAILURE() << "in a /dev/shm of its own:\n" << output;
        } else if (output.find("[  SKIPPED ]") != std::string::npos) {
            skip("skipped in a /dev/shm of its own:\n" + output);
        }
        return nullptr;
    }
    auto server = std::make_unique<JackServer>(options);
    if (server->running()) return server;
    skip(server->problem());
    return nullptr;
}

}  // namespace ortle::audio::testing
