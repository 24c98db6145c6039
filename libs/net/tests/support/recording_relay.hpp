#pragma once
// A TCP relay on 127.0.0.1 that passes bytes both ways between its clients and a server on
// another loopback port and keeps what the clients sent, so that a test sees a request's head
// exactly as it went over the wire (the order of its header lines included), which the HTTP
// server library does not keep.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ortle::net::testing {

class RecordingRelay {
public:
    explicit RecordingRelay(std::uint16_t server_port);
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    std::uint16_t port() const;

    // The head of every request the clients sent (request line and header lines, each without
    // its line break), in the order the requests went out on each connection.
    std::vector<std::vector<std::string>> request_heads() const;
    // How many connections the clients opened.
    std::size_t connections() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ortle::net::testing
