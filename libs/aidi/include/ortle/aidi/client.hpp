#pragma once
// The blocking client of the AI DI render server. Every request carries "Authorization:
// Bearer <token>" (the empty token included; a non-empty token only over https:// or to this
// computer), is sent again after 1, 3 and 10 s while the server answers 503, and its failure is
// one of five kinds. Redirects are followed up to five times; the token never goes along to
// another origin, nor from https:// to http://.
//
//   auto client = aidi::make_aidi_client(url, token);
//   auto health = aidi::aidi_health(client);
//   if (!health) show(aidi::aidi_error_text(health.error()));

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/net/agent.hpp"

namespace ortle::aidi {

enum class AidiErrorKind : std::uint8_t { Unreachable, Busy, Unauthorized, Reported, Unexpected };

// One failed call to the server. `text` is the detail (Unreachable, Unexpected) or the message
// (Reported); `status` and `retryable` belong to Reported.
struct AidiError {
    AidiErrorKind kind = AidiErrorKind::Unreachable;
    std::string text;
    std::uint16_t status = 0;
    bool retryable = false;
    friend bool operator==(const AidiError&, const AidiError&) = default;
};

// The display text: starts with a small letter, no full stop ("the AI DI server is busy").
std::string aidi_error_text(const AidiError& error);
// The display text as a sentence's start: its first character upper-cased by Unicode's full
// mapping, the rest unchanged ("The AI DI server is busy").
std::string aidi_error_sentence(const AidiError& error);

// Waits the pause before a busy request is sent again.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

struct AidiClient {
    std::string base;   // no trailing "/"
    std::string token;  // may be empty
    std::vector<std::chrono::milliseconds> busy_retry_pauses{std::chrono::seconds(1), std::chrono::seconds(3),
                                                             std::chrono::seconds(10)};
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    Sleeper sleep;  // empty: the calling thread sleeps
    std::shared_ptr<const net::Agent> agent;

    // Sends `path` (appended to base) under the request rule; an answer below 400, or the error.
    // At most `body_limit` bytes of a body are read (a longer one is marked cut).
    base::Expected<net::Response, AidiError> send(std::string method, std::string_view path,
                                                   std::optional<net::Body> body, std::size_t body_limit) const;
};

// A client for `url` (every trailing "/" removed) with the token, the standard pauses, the 120 s
// limit and an agent of its own (30 s to connect, at most 5 redirects). `tls` is for tests.
AidiClient make_aidi_client(std::string_view url, std::string token, net::TlsSetup tls = {});

}  // namespace ortle::aidi
