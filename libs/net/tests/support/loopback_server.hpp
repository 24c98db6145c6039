#pragma once
// A real HTTP server in the test process (cpp-httplib) on 127.0.0.1 with a port of the system's
// choice, plain or over TLS, scripted per route and recording every request it gets. Tests of the
// HTTP agent and of the clients over it talk to it through the real network stack.
//
//   net::testing::LoopbackServer hub;
//   hub.answer("GET", "/health", {.body = R"({"capabilities":["accounts"]})"});
//   hub.route("POST", "/auth/refresh", [](const RecordedRequest& r) { return Reply{...}; });
//   ... send to hub.url("/health") ...
//   EXPECT_EQ(hub.requests().at(0).target, "/health");
//
// A request without a route gets 404 with an empty body. The server stops when destroyed; a
// delayed answer stops waiting then.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/net/agent.hpp"

namespace ortle::net::testing {

struct RecordedRequest {
    std::string method;
    std::string target;            // the path and query as they were sent, encoding kept
    std::vector<Header> headers;   // by name (the server library does not keep their order)
    std::string body;

    // The value of the first header of that name (compared without case), or nullptr.
    const std::string* header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";  // empty: no Content-Type
    std::vector<Header> headers;
    std::chrono::milliseconds delay{0};               // waited before answering
    // With a stall: the head and the first `stall_after` bytes of the body go out, then the
    // server waits that long before the rest (a transfer that stops in the middle).
    std::chrono::milliseconds stall{0};
    std::size_t stall_after = 0;
};

using Route = std::function<Reply(const RecordedRequest&)>;

// The certificate and key of a TLS server.
struct ServerTls {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// A loopback port that refuses every connection for as long as this lives: a socket of ours is
// bound to it and never listens, so a connect to it is refused and no other process can take the
// port in the meantime (as it could take a port that was handed out and closed again).
//
//   net::testing::ClosedLoopbackPort closed;
//   ... send to "http://127.0.0.1:" + std::to_string(closed.port()) ... -> connection refused
class ClosedLoopbackPort {
public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

class LoopbackServer {
public:
    LoopbackServer();                             // plain HTTP
    explicit LoopbackServer(const ServerTls& tls);  // HTTPS with that certificate
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>" (or https://, and another host name when given) followed by the path.
    std::string url(std::string_view path = "", std::string_view host = "127.0.0.1") const;

    // Answers `method` `path` (the path without its query) by calling the route; a later route for
    // the same pair replaces the earlier one. HEAD requests look for a HEAD route.
    void route(const std::string& method, const std::string& path, Route route);
    // The same reply every time.
    void answer(const std::string& method, const std::string& path, Reply reply);

    // Every request so far, in the order they arrived.
    std::vector<RecordedRequest> requests() const;
    // How many requests came for that method and path (query aside).
    std::size_t count(std::string_view method, std::string_view path) const;
    void clear_requests();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ortle::net::testing
