/*
 * Follows a sign-in through its whole life: login, refresh, restoring from the store, and logout.
 * SessionHub scripts the server's side and numbers the tokens it hands out, so a value such as
 * "a2" tells how many refreshes came before it. A test usually calls a session function and then
 * looks at three places: the result, the refresh token kept in the store, and the requests the
 * server recorded. Time passes only when a test advances the fake clock, which makes the expiry
 * checks exact to the second.
 */
#include "ortle/hub/session.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "hub_double.hpp"
#include "ortle/hub/http_transport.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::hub {
namespace {

using namespace std::chrono_literals;
using net::testing::RecordedRequest;
using net::testing::Reply;
using testing::HubDouble;
using testing::session_answer;

// A Hub double that offers accounts, signs "ann@example.com" with the password "pw" in (access
// token "a1", refresh token "r1"), and on each refresh hands out "a<n>" and "r<n>" (n = 2, 3, …);
// the expiries are what `login_expiry` and `refresh_expiry` give ("" for none). A refresh is
// answered with `refresh_status` and an empty body when that is not 200. "/v1/songs" answers with
// the Authorization header it got (null without one); "/v1/private" answers 401 "session_expired"
// to the tokens listed in `expired`.
struct SessionHub : HubDouble {
    // Called anew for each login answer, so the hour counts from the clock at that moment. A test
    // that wants another expiry has to replace the function before it signs in.
    std::function<std::string()> login_expiry = [this] { return utc_in(3600); };
    std::function<std::string()> refresh_expiry = [this] { return utc_in(3600); };
    std::atomic<int> refresh_status{200};
    std::atomic<int> refreshes{0};
    // Compared with the whole Authorization value, so entries need the "Bearer " prefix.
    std::vector<std::string> expired = {"Bearer a1"};
    std::string expired_code = "session_expired";

    SessionHub() {
        server.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts","uploads"]})"});
        server.route("POST", "/v1/auth/login", [this](const RecordedRequest& r) {
            // The body is compared as text, so login has to send compact JSON with "email" before
            // "password"; anything else counts as a wrong password.
            if (r.body != R"({"email":"ann@example.com","password":"pw"})") {
                return Reply{.status = 401, .body = R"({"error":{"code":"bad_login","message":"Wrong password."}})"};
            }
            return Reply{.body = session_answer("a1", "r1", login_expiry())};
        });
        server.route("POST", "/v1/auth/refresh", [this](const RecordedRequest&) {
            // A refused refresh returns before the counter moves, so it uses up no number: after a
            // 500, the next successful refresh still hands out "a2".
            if (refresh_status != 200) return Reply{.status = refresh_status, .body = ""};
            const std::string n = std::to_string(++refreshes + 1);
            return Reply{.body = session_answer("a" + n, "r" + n, refresh_expiry())};
        });
        server.answer("POST", "/v1/auth/logout", {.status = 204, .body = ""});
        server.route("GET", "/v1/songs", [](const RecordedRequest& r) {
            const std::string* auth = r.header("Authorization");
            // Both outcomes are valid JSON, a string or null, so get_json can read the answer and
            // a test can compare it directly.
            return Reply{.body = auth ? "\"" + *auth + "\"" : "null"};
        });
        server.route("GET", "/v1/private", [this](const RecordedRequest& r) {
            const std::string* auth = r.header("Authorization");
            for (const std::string& token : expired) {
                // A request without the header skips this check and ends in the null answer below.
                if (auth && *auth == token) {
                    return Reply{.status = 401, .body = R"({"error":{"code":")" + expired_code + R"(","message":"Expired."}})"};
                }
            }
            return Reply{.body = auth ? "\"" + *auth + "\"" : "null"};
        });
    }

    std::optional<std::string> stored() const { return store->token(origin()); }
    std::size_t refresh_requests() const { return server.count("POST", "/v1/auth/refresh"); }
    // The bodies of the refresh requests, in order.
    std::vector<std::string> refresh_bodies() const {
        std::vector<std::string> bodies;
        for (const RecordedRequest& r : server.requests()) {
            if (r.target == "/v1/auth/refresh") bodies.push_back(r.body);
        }
        return bodies;
    }
    HubResult<SessionView> sign_in() { return login(*client, "ann@example.com", "pw"); }
    // What "/v1/songs" saw as Authorization through get_json.
    json::Value songs_bearer() { return get_json(*client, "/songs", {}).value(); }
};

TEST(Session, LoginChecksTheCapabilityThenKeepsTheSession) {
    SessionHub hub;
    auto view = hub.sign_in();
    ASSERT_TRUE(view) << view.error().message;
    EXPECT_EQ(view->account, json::Value(json::Object{{"id", "u-1"}}));
    // The clock has not moved since the login, so this gives the same text the server sent.
    EXPECT_EQ(view->access_expires_at, hub.utc_in(3600));
    EXPECT_TRUE(is_signed_in(*hub.client));
    EXPECT_EQ(hub.stored(), "r1");
    const auto requests = hub.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/v1/health") << "the capability comes first";
    EXPECT_EQ(requests[1].target, "/v1/auth/login");
    EXPECT_EQ(*requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].header("Authorization"), nullptr);
    EXPECT_EQ(hub.songs_bearer(), json::Value("Bearer a1"));
    EXPECT_EQ(session_view(*hub.client), view.value()) << "a held session is reported without a request";
    // Health, login and one songs request make three; session_view added none.
    EXPECT_EQ(hub.server.requests().size(), 3u);

    // A wrong password is the Hub's own error, and the sign-in stays as it was.
    auto wrong = login(*hub.client, "ann@example.com", "nope");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), (HubError{"http", 401, "bad_login", "Wrong password.", {}, {}}));
    EXPECT_EQ(hub.songs_bearer(), json::Value("Bearer a1"));
}

TEST(Session, LoginRefusedWhereTheHubHasNoAccounts) {
    SessionHub hub;
    // Replaces the answer set up by the constructor. The capital letter matters: "Accounts" does
    // not count as "accounts".
    hub.server.answer("GET", "/v1/health", {.body = R"({"capabilities":["Accounts"]})"});
    auto refused = hub.sign_in();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), hub_error("unavailable", "not_available", "This isn't available on this Hub yet."));
    // The refusal comes before the password is sent anywhere.
    EXPECT_EQ(hub.server.count("POST", "/v1/auth/login"), 0u);
    EXPECT_FALSE(is_signed_in(*hub.client));
}

TEST(Session, AnIncompleteSessionAnswerChangesNothing) {
    SessionHub hub;
    ASSERT_TRUE(hub.sign_in());
    const HubError incomplete = hub_error("malformed", "malformed", "The Hub sent an incomplete session.");
    // In turn: no refresh token, an access token that is a number, no access token, and two
    // answers that are not objects. All have to give the same error and leave the earlier session
    // in use.
    for (const char* answer : {R"({"accessToken":"x","accessExpiresAt":"2030-01-01T00:00:00Z"})",
                               R"({"accessToken":5,"refreshToken":"y"})", R"({"refreshToken":"y"})", "[]", "null"}) {
        auto read = parse_session(*hub.client, *json::parse_text(answer));
        ASSERT_FALSE(read) << answer;
        EXPECT_EQ(read.error(), incomplete);
    }
    EXPECT_EQ(hub.stored(), "r1");
    EXPECT_EQ(hub.songs_bearer(), json::Value("Bearer a1"));

    // Without an expiry or an account the answer is accepted.
    auto bare = parse_session(*hub.client, *json::parse_text(R"({"accessToken":"b","refreshToken":"rb","accessExpiresAt":7})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (SessionView{json::Value(), ""}));
    EXPECT_EQ(hub.stored(), "rb");
}

TEST(Session, RefreshesWhenSixtySecondsOrLessAreLeft) {
    SessionHub hub;
    // Starting from 120 seconds, the two steps below land on either side of the limit: 120 - 59 =
    // 61 keeps "a1", and one second more leaves 60, which already counts as due.
    hub.login_expiry = [&] { return hub.utc_in(120); };
    ASSERT_TRUE(hub.sign_in());
    hub.advance(59s);  // 61 s left
    EXPECT_EQ(current_session(*hub.client).value(), "a1");
    EXPECT_EQ(hub.refresh_requests(), 0u);
    hub.advance(1s);  // 60 s left
    EXPECT_EQ(current_session(*hub.client).value(), "a2");
    EXPECT_EQ(hub.refresh_bodies(), std::vector<std::string>{R"({"refreshToken":"r1"})"});
    EXPECT_EQ(hub.stored(), "r2");
    // The refresh answer took its expiry from the advanced clock, so this call finds 3600 seconds
    // left and sends nothing.
    EXPECT_EQ(current_session(*hub.client).value(), "a2") << "the new token runs for an hour";
    EXPECT_EQ(hub.refresh_requests(), 1u);
    // A refresh request carries no bearer token.
    for (const RecordedRequest& r : hub.server.requests()) {
        if (r.target == "/v1/auth/refresh") {
            EXPECT_EQ(r.header("Authorization"), nullptr);
        }
    }
}

TEST(Session, WithoutAnExpiryATokenIsRefreshedOnlyWhenTheHubSaysSo) {
    SessionHub hub;
    // With an empty text session_answer leaves "accessExpiresAt" out, so the client has no time to
    // compare with.
    hub.login_expiry = [] { return std::string(); };
    ASSERT_TRUE(hub.sign_in());
    hub.advance(std::chrono::hours(24 * 365));
    EXPECT_EQ(current_session(*hub.client).value(), "a1");
    EXPECT_EQ(hub.refresh_requests(), 0u);

    // "/v1/private" turns "a1" away as expired: one refresh, one repeat with "a2".
    auto repeated = send_authorized(*hub.client, "GET", "/private", {}, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(repeated) << repeated.error().message;
    EXPECT_EQ(*repeated, json::Value("Bearer a2"));
    EXPECT_EQ(hub.refresh_requests(), 1u);
    EXPECT_EQ(hub.server.count("GET", "/v1/private"), 2u);
}

TEST(Session, OnlyOneRepeatAndOnlyForSessionExpired) {
    SessionHub hub;
    ASSERT_TRUE(hub.sign_in());
    // The token from the refresh is turned away too. The path is "a1" refused, refresh, "a2"
    // refused, and then the second 401 goes to the caller instead of starting another round.
    hub.expired = {"Bearer a1", "Bearer a2"};
    auto twice = send_authorized(*hub.client, "GET", "/private", {}, std::nullopt, std::nullopt, true);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), (HubError{"http", 401, "session_expired", "Expired.", {}, {}}));
    EXPECT_EQ(hub.server.count("GET", "/v1/private"), 2u);
    EXPECT_EQ(hub.refresh_requests(), 1u);

    // The client holds "a2" by now, so this request is refused with status 401 as before, but
    // under a different code.
    hub.expired = {"Bearer a2"};
    hub.expired_code = "session_required";
    auto other_code = send_authorized(*hub.client, "GET", "/private", {}, std::nullopt, std::nullopt, true);
    ASSERT_FALSE(other_code);
    EXPECT_EQ(other_code.error().code, "session_required");
    EXPECT_EQ(hub.refresh_requests(), 1u) << "no refresh for another code";

    // "a2" is still on the refused list. The request succeeds because it carries no token at all.
    auto plain = send_authorized(*hub.client, "GET", "/private", {}, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->is_null()) << "without session no bearer token is sent";
}

TEST(Session, ARefusedRefreshSignsOutAndOtherFailuresKeepTheSignIn) {
    struct Case {
        int status;
        bool signs_out;
    };
    // 402 is in the list to show that the status has to be one of 400, 401 and 403; being a client
    // error is not enough to end the sign-in.
    for (const Case& c : std::vector<Case>{{400, true}, {401, true}, {403, true}, {402, false}, {500, false}}) {
        // Every case needs its own hub, since a sign-out would carry over into the next one.
        SessionHub hub;
        ASSERT_TRUE(hub.sign_in());
        hub.refresh_status = c.status;
        auto refreshed = refresh_session(*hub.client);
        ASSERT_FALSE(refreshed) << c.status;
        if (c.signs_out) {
            EXPECT_EQ(refreshed.error(), signed_out_error()) << c.status;
            EXPECT_FALSE(is_signed_in(*hub.client));
            EXPECT_EQ(hub.stored(), std::nullopt);
            EXPECT_EQ(current_session(*hub.client).error(), signed_out_error()) << "nothing left to refresh with";
            // Still the one request from refresh_session: current_session failed without asking
            // the server again.
            EXPECT_EQ(hub.refresh_requests(), 1u);
        } else {
            EXPECT_EQ(refreshed.error().status, c.status);
            EXPECT_TRUE(is_signed_in(*hub.client)) << c.status;
            EXPECT_EQ(hub.stored(), "r1");
        }
    }
    // An unreadable answer: the sign-in stays for the next attempt.
    SessionHub hub;
    ASSERT_TRUE(hub.sign_in());
    // Takes the place of the constructor's handler. The status is 200 but a lone "{" is no
    // complete JSON, so the refresh fails while reading the answer.
    hub.server.route("POST", "/v1/auth/refresh", [](const RecordedRequest&) { return Reply{.status = 200, .body = "{"}; });
    EXPECT_EQ(refresh_session(*hub.client).error(), malformed_error());
    EXPECT_TRUE(is_signed_in(*hub.client));
}

TEST(Session, AKeptSignInIsRestoredWithOneRefresh) {
    SessionHub hub;
    // Writing to the store directly gives the state after a restart: a refresh token is kept, but
    // the client holds no access token.
    hub.store->save(hub.origin(), "r1");
    EXPECT_FALSE(is_signed_in(*hub.client)) << "a token kept only in the store does not count";
    // The null answer also shows that get_json does not restore the sign-in by itself;
    // session_view does that below.
    EXPECT_EQ(hub.songs_bearer(), json::Value()) << "get_json sends no bearer token while not signed in";
    auto view = session_view(*hub.client);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->account, json::Value(json::Object{{"id", "u-1"}}));
    EXPECT_EQ(hub.refresh_bodies(), std::vector<std::string>{R"({"refreshToken":"r1"})"});
    EXPECT_TRUE(is_signed_in(*hub.client));
    EXPECT_EQ(hub.stored(), "r2");
    EXPECT_EQ(hub.songs_bearer(), json::Value("Bearer a2"));

    // current_session restores a kept sign-in too.
    HubDouble again;
    again.server.answer("POST", "/v1/auth/refresh", {.body = session_answer("k", "rk", "")});
    again.store->save(again.origin(), "r9");
    EXPECT_EQ(current_session(*again.client).value(), "k");
}

TEST(Session, NothingKeptMeansNoViewAndNoRequest) {
    SessionHub hub;
    EXPECT_EQ(session_view(*hub.client), std::nullopt);
    EXPECT_EQ(current_session(*hub.client).error(), signed_out_error());
    // A request that needs a session fails before it is sent when there is none to use.
    EXPECT_EQ(send_authorized(*hub.client, "GET", "/songs", {}, std::nullopt, std::nullopt, true).error(),
              signed_out_error());
    EXPECT_TRUE(hub.server.requests().empty());

    // A kept token that the Hub refuses: no view, and the token is gone.
    hub.store->save(hub.origin(), "old");
    // The same kept token meets two outcomes: a 401 removes it, while a 503 leaves it for a later
    // attempt. The caller sees no view in both cases, so the store is what tells them apart.
    hub.refresh_status = 401;
    EXPECT_EQ(session_view(*hub.client), std::nullopt);
    EXPECT_EQ(hub.stored(), std::nullopt);
    // A kept token while the Hub is down: no view, and the token stays.
    hub.store->save(hub.origin(), "old");
    hub.refresh_status = 503;
    EXPECT_EQ(session_view(*hub.client), std::nullopt);
    EXPECT_EQ(hub.stored(), "old");
}

TEST(Session, LogoutTellsTheHubAndNeverFails) {
    SessionHub hub;
    ASSERT_TRUE(hub.sign_in());
    logout(*hub.client);
    EXPECT_FALSE(is_signed_in(*hub.client));
    EXPECT_EQ(hub.stored(), std::nullopt);
    const auto requests = hub.server.requests();
    ASSERT_EQ(requests.back().target, "/v1/auth/logout");
    // The logout request still carries the access token, so it has to be sent before the client
    // forgets the session.
    EXPECT_EQ(*requests.back().header("Authorization"), "Bearer a1");
    EXPECT_EQ(hub.songs_bearer(), json::Value());

    // Signed out already: nothing is sent.
    const std::size_t before = hub.server.requests().size();
    logout(*hub.client);
    EXPECT_EQ(hub.server.requests().size(), before);

    // A Hub that cannot be reached: the local sign-out happens all the same.
    auto store = std::make_shared<testing::MemorySessionStore>();
    const net::testing::ClosedLoopbackPort closed;
    const std::uint16_t port = closed.port();
    auto unreachable = new_hub_client_with("http://127.0.0.1:" + std::to_string(port) + "/v1", new_http_transport(), store);
    // Sets the session directly, since a login could not succeed at this port. With no expiry the
    // token is not due, so logout needs no refresh first.
    ASSERT_TRUE(parse_session(*unreachable, *json::parse_text(session_answer("a", "r", ""))));
    // The store's key is the origin, without the "/v1" path of the base address.
    EXPECT_EQ(store->token("http://127.0.0.1:" + std::to_string(port)), "r");
    logout(*unreachable);
    EXPECT_FALSE(is_signed_in(*unreachable));
    EXPECT_EQ(store->token("http://127.0.0.1:" + std::to_string(port)), std::nullopt);
}

TEST(Session, ADueTokenIsRefreshedBeforeLogout) {
    SessionHub hub;
    // 30 seconds are within the limit of 60, so logout first trades "r1" for a new session and
    // then signs off with "a2".
    hub.login_expiry = [&] { return hub.utc_in(30); };
    ASSERT_TRUE(hub.sign_in());
    logout(*hub.client);
    EXPECT_EQ(hub.refresh_requests(), 1u);
    // Logout is the last request, so back() is its header and not the refresh's, which carries
    // none.
    EXPECT_EQ(*hub.server.requests().back().header("Authorization"), "Bearer a2");
}

}  // namespace
}  // namespace ortle::hub
