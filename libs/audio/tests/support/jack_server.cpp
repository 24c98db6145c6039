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

#include "ortle/audio/device/jack_host.hpp"
#include "programs.hpp"

extern char** environ;

namespace ortle::audio::testing {

namespace fs = std::filesystem;

std::optional<fs::path> JackServer::program() {
    if (auto found = base::testing::find_program("jackd")) return found;
    std::error_code ec;
    if (fs::is_regular_file("/usr/bin/jackd", ec)) return fs::path("/usr/bin/jackd");
    return std::nullopt;
}

JackServer::JackServer(JackServerOptions options) : options_(options) {
    const fs::path lock_file = fs::temp_directory_path() / "tunvale-jack-tests.lock";
    lock_fd_ = ::open(lock_file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock_fd_ >= 0) {
        while (::flock(lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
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
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log_path = (folder_ / "jackd.log").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            problem_ = "jackd ended at start-up: " + log();
            return;
        }
        if (jack_server_answers()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    problem_ = "jackd did not answer within 15 s: " + log();
}

JackServer::~JackServer() {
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

}  // namespace ortle::audio::testing
