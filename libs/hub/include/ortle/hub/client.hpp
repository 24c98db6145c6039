#pragma once
// The one shared value every Hub request goes through. It knows the API base address, owns the
// transport that performs the HTTP exchanges, keeps the signed-in session (session.hpp) and a
// short-lived copy of the Hub's capability list (capabilities.hpp). A client is shared by
// reference counting and used by any number of threads at once; it is never reconfigured (a new
// address means a new client).
//
// Locks: the refresh lock (held for a whole session refresh, request included) is taken before
// the session lock (short copies and replacements only); the capability lock is never held with
// either; no other lock is held across a request, and the session store is never called back.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/base/clock.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::hub {

// One query pair of a request address; a pair whose value is empty is left out.
struct QueryPair {
    std::string key;
    std::string value;
};

// What the transport sends.
struct HubRequest {
    std::string url;                                          // absolute
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::optional<std::string> body;                          // absent: none; empty: a body of length 0
    std::chrono::nanoseconds timeout{0};                      // bounds the whole exchange
    std::string method;                                       // GET, HEAD, POST, PUT, PATCH or DELETE
    std::size_t body_limit = 0;                               // at most this much of the answer is read
};

// An HTTP answer of any status.
struct RawResponse {
    std::optional<std::uint64_t> retry_after;  // from "Retry-After"
    std::string body;                          // at most the request's body limit
    std::uint16_t status = 0;
    bool cut = false;                          // the body went on past the limit
};

// The exchange gave no answer; the text is for developers, never shown to the user.
struct TransportFailure {
    bool timed_out = false;
    std::string text;
};

// Performs HTTP exchanges; blocking, and safe to call from several threads at once.
class HubTransport {
public:
    virtual ~HubTransport() = default;
    virtual base::Expected<RawResponse, TransportFailure> send(const HubRequest& request) = 0;
};

// The signed-in state, as the Hub's session answer gave it. Neither token is logged or shown.
struct HubSession {
    json::Value account;           // null when the answer had none
    std::string access_token;
    std::string access_expires_at;  // UTC date and time, empty when the Hub sent none
    std::string refresh_token;
};

// Keeps the refresh token between runs, one entry per Hub origin (`hub_origin`). The client
// never looks at whether saving worked; a store that cannot keep a token says so itself. A store
// must not call back into the client.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual std::optional<std::string> load(const std::string& key) = 0;
    virtual void save(const std::string& key, const std::string& refresh_token) = 0;
    virtual void clear(const std::string& key) = 0;
};

// The clocks a client reads: the monotonic one for the capability list's age, the system's wall
// clock (seconds since the Unix epoch, 0 before it) for the access token's expiry.
struct HubClocks {
    const base::Clock* monotonic = &base::real_clock();
    std::function<std::int64_t()> unix_seconds;  // empty: the system's clock
};

namespace detail {
struct ClientAccess;
}

class HubClient {
public:
    HubClient(std::string base, std::shared_ptr<HubTransport> transport, std::shared_ptr<SessionStore> store,
              HubClocks clocks);
    HubClient(const HubClient&) = delete;
    HubClient& operator=(const HubClient&) = delete;

    // The API base address, without trailing "/".
    const std::string& base_address() const { return base_; }
    HubTransport& transport() const { return *transport_; }
    SessionStore& session_store() const { return *store_; }
    // "The Hub isn't reachable right now. Studio keeps working offline."
    const std::string& offline_message() const { return offline_message_; }

private:
    friend struct detail::ClientAccess;

    struct CapabilityCache {
        std::int64_t fetched_ns = 0;
        std::vector<std::string> names;
    };

    std::string base_;
    std::shared_ptr<HubTransport> transport_;
    std::shared_ptr<SessionStore> store_;
    std::string offline_message_;
    HubClocks clocks_;
    std::mutex session_lock_;
    std::optional<HubSession> session_;
    std::mutex capability_lock_;
    std::optional<CapabilityCache> capabilities_;
    std::mutex refresh_lock_;
};

// A client for the address over the HTTP transport (http_transport.hpp).
std::shared_ptr<HubClient> new_hub_client(std::string base, std::shared_ptr<SessionStore> store);
// A client over the given transport: trailing "/" taken off the base, no session, no capabilities.
std::shared_ptr<HubClient> new_hub_client_with(std::string base, std::shared_ptr<HubTransport> transport,
                                               std::shared_ptr<SessionStore> store, HubClocks clocks = {});

}  // namespace ortle::hub
