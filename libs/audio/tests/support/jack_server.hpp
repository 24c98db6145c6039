#pragma once
// A JACK server of a test's own: jackd on the dummy backend (no sound card, no real-time
// scheduling, synchronous: a cycle waits for every client, so a busy machine delays cycles
// instead of skipping clients) under a unique server name, which this process then addresses through
// JACK_DEFAULT_SERVER. Destroying it stops the server (SIGTERM, then SIGKILL after five seconds),
// waits for it and puts JACK_DEFAULT_SERVER back as it was.
//
//   const auto server = jack_server_for_test();   // 48 kHz, 256-frame periods, 2 in, 2 out
//   if (!server) return;                          // skipped, or already run in a private /dev/shm
//   ... engine on driver 2 ...
//   server->kill();                               // the server dies at once, as in a crash
//
// JACK keeps its servers in a registry of eight entries in /dev/shm, and a server that dies
// without stopping leaves its entry there for good (only a later server of the same name takes it
// back). So that neither such entries nor the machine's own servers decide whether a test runs,
// jack_server_for_test runs each JACK test in a private mount namespace with a /dev/shm of its own
// wherever the machine allows one.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ortle::audio::testing {

struct JackServerOptions {
    std::uint32_t sample_rate = 48000;
    std::uint32_t period = 256;           // frames per cycle
    std::uint16_t capture_ports = 2;      // the dummy backend's physical capture ports
    std::uint16_t playback_ports = 2;     // and playback ports
};

class JackServer {
public:
    explicit JackServer(JackServerOptions options = {});
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Whether the server started and answered; if not, why (also when jackd is not installed).
    bool running() const { return pid_ > 0 && problem_.empty(); }
    const std::string& problem() const { return problem_; }

    const std::string& name() const { return name_; }
    const JackServerOptions& options() const { return options_; }
    // What jackd printed (its log file).
    std::string log() const;

    // Ends the server with SIGKILL and waits for it; clients see it vanish.
    void kill();

    // jackd from PATH (or /usr/bin/jackd); none when it is not installed.
    static std::optional<std::filesystem::path> program();

private:
    void stop(int signal_number);

    JackServerOptions options_;
    std::string name_;
    std::string problem_;
    pid_t pid_ = -1;
    std::filesystem::path folder_;
    std::optional<std::string> previous_server_;
    // Held while the server lives: test programs that run side by side start their servers one
    // after another, since dummy servers started together refuse each other's clients.
    int lock_fd_ = -1;
};

// A running server for the current test. Where the machine allows a private user and mount
// namespace, the test is first run again in a child process inside one, with a /dev/shm of its own:
// the child's result becomes this test's, and none is returned here. Inside that child, or where no
// such namespace is allowed, a server is started here; when it cannot start, the test is skipped
// with the reason and none is returned.
std::unique_ptr<JackServer> jack_server_for_test(JackServerOptions options = {});

}  // namespace ortle::audio::testing
