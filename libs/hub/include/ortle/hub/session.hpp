#pragma once
// The signed-in session of a client: reading the Hub's session answers, handing out an access
// token that is refreshed when it runs out within a minute, refreshing after the Hub reports
// "session_expired", keeping the refresh token in the client's store between runs, and signing
// out.
//
// A client is signed out (no session, nothing stored), kept (nothing in memory, a token in the
// store: after a restart) or signed in (a session in memory, its token stored). A refused refresh
// (400, 401, 403) signs out; a refresh that could not be completed leaves the sign-in as it was.
// Refreshes of one client run one at a time under its refresh lock; two callers that both need one
// make two, the second with the token the first stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::hub {

// An access token due within this many seconds is refreshed before it is used.
inline constexpr std::int64_t refresh_margin_seconds = 60;

// What signing in, refreshing and asking for the session give back.
struct SessionView {
    json::Value account;
    std::string access_expires_at;
    friend bool operator==(const SessionView&, const SessionView&) = default;
};

// Reads a session answer ("account", "accessToken", "accessExpiresAt", "refreshToken"), stores
// its refresh token and replaces the client's session. Without both tokens as strings: "The Hub
// sent an incomplete session." and nothing changes.
HubResult<SessionView> parse_session(HubClient& client, const json::Value& answer);

// The access token to send now: refreshed first when none is in memory (restoring a kept
// sign-in) or when it expires within the margin; a token without a readable expiry is never
// refreshed ahead. The signed-out error when a sign-out came in during the refresh.
HubResult<std::string> current_session(HubClient& client);

// Trades the refresh token (the session's, else the stored one) for a new session. The
// signed-out error when there is none or the Hub refuses it (the sign-in is then forgotten);
// other failures come back as they are and keep the sign-in.
HubResult<SessionView> refresh_session(HubClient& client);

// One JSON request, with the session's bearer token when `with_session`; after a 401 with the
// code "session_expired" the session is refreshed and the request sent once more.
HubResult<json::Value> send_authorized(HubClient& client, std::string_view method, std::string_view path,
                                       const std::vector<QueryPair>& query,
                                       const std::optional<std::string>& idempotency_key,
                                       const std::optional<json::Value>& body, bool with_session);

// A GET, with the session exactly while signed in.
HubResult<json::Value> get_json(HubClient& client, std::string_view path, const std::vector<QueryPair>& query);

// Signs in, once the Hub lists the capability "accounts".
HubResult<SessionView> login(HubClient& client, const std::string& email, const std::string& password);

// Tells the Hub (when signed in; its answer does not matter) and forgets the session. Never fails.
void logout(HubClient& client);

// Drops the session and clears the stored refresh token.
void forget_session(HubClient& client);

// Whether a session is held in memory (a token kept only in the store does not count).
bool is_signed_in(HubClient& client);

// The signed-in state, restoring a kept sign-in with one refresh when nothing is in memory; none
// when signed out or when the restore failed.
std::optional<SessionView> session_view(HubClient& client);

// Seconds since the Unix epoch of an RFC 3339 UTC date and time ("2030-01-31T12:00:00.000Z",
// "…T12:00Z", "…T14:00:00+02:00"): the offset is applied, fractions are dropped, no field is
// range-checked. None without "T", without hour and minute, with an unreadable date part or an
// offset other than ±hh:mm.
std::optional<std::int64_t> read_timestamp(std::string_view text);

}  // namespace ortle::hub
