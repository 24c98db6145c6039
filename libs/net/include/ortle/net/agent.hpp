#pragma once
// The program's one HTTP agent, over libcurl. Every exchange is bounded by one overall time-out
// (connection, sending and receiving together) and by a connect limit of its own; redirects are
// not followed unless the agent is made to follow a bounded number; TLS goes through OpenSSL
// against the system's CA store with the peer's certificate and host name checked. An answer of
// any status is an answer, not a failure. The agent sends the headers it is given, in their order,
// and none of its own beyond Host and Content-Length, and it never writes a trace of an exchange,
// so no token reaches a log.
//
// One agent serves any number of threads at once; connections are kept between requests and
// reused, so a caller that sends many requests to one host keeps its agent.
//
//   net::Agent agent({.timeout = 8s});
//   auto answer = agent.send({.method = "GET", .url = url, .body_limit = 16 << 20});
//   if (!answer) ...answer.error().kind == net::FailureKind::TimedOut...

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::net {

// Whom TLS trusts: the system's CA store, unless a test names a CA file of its own (a certificate
// it made); the program itself never sets one.
struct TlsSetup {
    std::filesystem::path test_ca_file;
    friend bool operator==(const TlsSetup&, const TlsSetup&) = default;
};

struct AgentSettings {
    std::chrono::milliseconds timeout{8000};           // the whole exchange (at least 1 ms; 0: no limit)
    std::chrono::milliseconds connect_timeout{30000};  // setting up the connection alone
    std::chrono::seconds stall_timeout{0};             // no byte for this long ends it (0: no limit)
    unsigned max_redirects = 0;                        // 0: a 3xx answer is returned as it is
    bool redirects_https_only = false;                 // a redirect to a plain http address fails
    TlsSetup tls;
    friend bool operator==(const AgentSettings&, const AgentSettings&) = default;
};

struct Header {
    std::string name;
    std::string value;
    friend bool operator==(const Header&, const Header&) = default;
};

// The value of the first header of that name (compared without case), or nullptr.
const std::string* find_header(const std::vector<Header>& headers, std::string_view name);

// A request body read from an open file descriptor: `length` bytes from `offset` on (the
// descriptor's own position is not used or moved). Sent with that Content-Length.
struct FileBody {
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A request body the caller keeps alive until send() returns (no copy is made).
struct BorrowedBody {
    std::string_view bytes;
};

// A request body made while it is sent: `length` bytes (its Content-Length), asked for in pieces.
// `read` fills up to `room` bytes of `buffer` and gives how many it wrote (at least 1 while any
// of the length is left), or a text that ends the exchange as a failure with that text.
struct SourceBody {
    std::uint64_t length = 0;
    std::function<base::Expected<std::size_t, std::string>(char* buffer, std::size_t room)> read;
};

using Body = std::variant<std::string, BorrowedBody, FileBody, SourceBody>;

struct Response;

// Where the body of an answer below 300 goes, piece by piece, in place of Response::body (an
// answer of 300 or more is kept in Response::body up to the request's body limit, as usual). At
// most `limit` bytes are handed over: past it the rest is not read and the answer is marked cut.
struct BodySink {
    // Once the answer's head is complete, before any of its body (also when it has none): the
    // status and headers so far. False ends the exchange (FailureKind::Stopped).
    std::function<bool(const Response& head)> begin;
    // Each piece of the body in order, at most 64 KiB each; false ends the exchange
    // (FailureKind::Stopped).
    std::function<bool(std::string_view piece)> take;
    std::uint64_t limit = 0;
};

struct Request {
    std::string method = "GET";   // "GET", "HEAD", "POST", "PUT", "PATCH" or "DELETE"
    std::string url;              // absolute, http:// or https://
    std::vector<Header> headers;  // sent in this order
    std::optional<Body> body;     // absent: no body; an empty string: a body of length 0
    std::size_t body_limit = 0;   // at most this many bytes of the answer's body are kept
    const BodySink* sink = nullptr;  // none: the body is kept in Response::body
};

struct Response {
    std::uint16_t status = 0;
    std::vector<Header> headers;  // of the final answer, in the order they came
    std::string body;             // at most the request's body limit
    bool cut = false;             // the body went on past the limit; the rest was not read

    // The value of the first header of that name (compared without case), or nullptr.
    const std::string* header(std::string_view name) const;
};

// Stopped: the request's body sink ended the exchange. TlsSetup: TLS could not be set up on this
// side (its trust store or TLS library unusable), so nothing was asked of the peer over it; a peer
// whose certificate fails the checks is Other.
enum class FailureKind : std::uint8_t { TimedOut, Other, Stopped, TlsSetup };

// No answer came, or not all of it. The text says why (for a developer; it is not a user's
// sentence); a time-out's text always holds "timed out". `answered` tells whether the answer's
// head had come (a body sink had begun) when the exchange failed.
struct Failure {
    FailureKind kind = FailureKind::Other;
    std::string text;
    bool answered = false;
};

class Agent {
public:
    explicit Agent(AgentSettings settings = {});
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    const AgentSettings& settings() const { return settings_; }

    // Performs one exchange and blocks until the answer has been read (up to the body limit) or
    // the time-out has passed. A HEAD request carries no body; a method outside the six is refused.
    base::Expected<Response, Failure> send(const Request& request) const;

private:
    struct Pool;
    AgentSettings settings_;
    std::unique_ptr<Pool> pool_;
};

}  // namespace ortle::net
