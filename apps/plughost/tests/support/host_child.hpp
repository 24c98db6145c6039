#pragma once
// The real ortle-plughost as a child process, as the desktop program runs it: standard input,
// output and error on pipes, argv given as it is (no shell).
//
//   HostChild host({"--shm", exchange_path});
//   const json::Value reply = host.request(R"({"op":"hello"})");
//   host.close_input();
//   const auto ended = host.wait(std::chrono::seconds(5));  // exit code or signal
//
// Replies are found in standard output by their prefix, as the desktop reader finds them.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/value/value.hpp"

namespace ortle::plughost::testing {

// How the child ended.
struct ChildEnd {
    bool exited = false;  // ended with an exit code (else by a signal)
    int code = 0;         // the exit code or the signal number
};

class HostChild {
public:
    // Starts TUNVALE_PLUGHOST with the arguments (after argv[0]); extra "NAME=value" environment.
    explicit HostChild(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});
    ~HostChild();
    HostChild(const HostChild&) = delete;
    HostChild& operator=(const HostChild&) = delete;

    // Writes the bytes to the child's standard input as they are.
    void write(std::string_view bytes);
    // Writes one request line and returns the next reply (null when none came within `limit`).
    json::Value request(std::string_view line, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The next reply on standard output, or null after `limit`.
    json::Value next_reply(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Closes the child's standard input (the end of input it reads).
    void close_input();
    // Closes this side of the child's standard output (its next reply fails to write).
    void close_output();
    // Waits for the child to end; none when it still runs after `limit` (it is then killed).
    std::optional<ChildEnd> wait(std::chrono::milliseconds limit);
    // Everything the child wrote on standard error (and standard output past the replies), once it ended.
    const std::string& error_text() const { return error_; }
    const std::string& output_text() const { return output_; }

private:
    void drain(int timeout_ms);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string output_;       // what standard output brought so far
    std::size_t consumed_ = 0;  // bytes of output_ already looked at for replies
    std::string error_;
    std::optional<ChildEnd> ended_;
};

}  // namespace ortle::plughost::testing
