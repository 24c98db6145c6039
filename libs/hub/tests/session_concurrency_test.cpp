/*
 * Runs several threads against one Hub client to show that its session holds up when shared. The
 * first test starts two threads with a token that is due, and the server's refresh handler
 * measures whether the refreshes overlap. The second mixes requests, capability checks and session
 * reads under a token that stays valid. Worker threads make no assertions: they write to a slot of
 * their own or to an atomic counter, and the main thread judges the results after joining them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "hub_double.hpp"
#include "ortle/hub/capabilities.hpp"
#include "ortle/hub/session.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::hub {
namespace {

using namespace std::chrono_literals;
using net::testing::RecordedRequest;
using net::testing::Reply;
using testing::HubDouble;
using testing::session_answer;

// Two threads that both find the token due make two refreshes, one after the other, the second
// with the refresh token the first one stored.
TEST(SessionConcurrency, TwoThreadsThatNeedARefreshMakeTwoInTurn) {
    HubDouble hub;
    std::atomic<int> in_flight{0};
    std::atomic<int> most_in_flight{0};
    std::atomic<int> refreshes{0};
    hub.server.route("POST", "/v1/auth/refresh", [&](const RecordedRequest&) {
        const int now = ++in_flight;
        // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop ends
        // once the stored value is at least `now`: with now = 2 and seen = 1 it writes 2, unless
        // another handler got there first.
        int seen = most_in_flight.load();
        while (now > seen && !most_in_flight.compare_exchange_weak(seen, now)) {
        }
        // Long enough for the other thread to come to the refresh lock meanwhile.
        std::this_thread::sleep_for(300ms);
        // The session set up below is "a1" and "r1", so the first refresh hands out "a2" and "r2",
        // the second "a3" and "r3".
        const std::string n = std::to_string(++refreshes + 1);
        // Counted down before the reply leaves. The next refresh may start as soon as the client
        // has its answer, and would otherwise look like an overlap.
        --in_flight;
        // Every session handed out is due already, so each caller refreshes once.
        return Reply{.body = session_answer("a" + n, "r" + n, hub.utc_in(0))};
    });
    // Puts a session in place without a login request. With 10 seconds left the token is already
    // due.
    ASSERT_TRUE(parse_session(*hub.client, *json::parse_text(session_answer("a1", "r1", hub.utc_in(10)))));

    std::latch start(2);
    // Each thread assigns to its own element, so the vector needs no lock. The starting error
    // stays visible if a thread stores nothing.
    std::vector<HubResult<std::string>> tokens(2, base::unexpected(signed_out_error()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            tokens[t] = current_session(*hub.client);
        });
    }
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(refreshes.load(), 2);
    EXPECT_EQ(most_in_flight.load(), 1) << "refreshes of one client never overlap";
    std::vector<std::string> bodies;
    // The bodies of all requests are collected, so a request other than the two refreshes would
    // also fail the comparison.
    for (const RecordedRequest& r : hub.server.requests()) bodies.push_back(r.body);
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"refreshToken":"r1"})", R"({"refreshToken":"r2"})"}));
    for (const auto& token : tokens) {
        ASSERT_TRUE(token) << token.error().message;
        // Which thread refreshes first is open, so either token is right for either thread.
        EXPECT_TRUE(*token == "a2" || *token == "a3") << *token;
    }
    EXPECT_EQ(hub.store->token(hub.origin()), "r3");
}

// Any number of threads use one client: requests, capability checks and the session.
TEST(SessionConcurrency, ThreadsShareOneClient) {
    HubDouble hub;
    hub.server.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts","downloads"]})"});
    hub.server.answer("POST", "/v1/auth/refresh", {.body = session_answer("a2", "r2", "")});
    hub.server.route("GET", "/v1/songs", [](const RecordedRequest& r) {
        const std::string* auth = r.header("Authorization");
        // Echoes the query value and the bearer token, so an answer delivered to the wrong caller
        // shows: "/v1/songs?q=34" is answered with q "34".
        return Reply{.body = "{\"q\":\"" + r.target.substr(r.target.find('=') + 1) + "\",\"auth\":\"" +
                             (auth ? *auth : std::string()) + "\"}"};
    });
    ASSERT_TRUE(parse_session(*hub.client, *json::parse_text(session_answer("a1", "r1", hub.utc_in(3600)))));
    constexpr int threads = 8;
    constexpr int each = 10;
    std::atomic<int> wrong{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                // Unique across threads: t = 3 and i = 4 give 34, and the values run from 0 to 79.
                const std::string q = std::to_string(t * each + i);
                auto answer = get_json(*hub.client, "/songs", {{"q", q}});
                if (!answer || *answer->get("q") != json::Value(q) || *answer->get("auth") != json::Value("Bearer a1")) {
                    ++wrong;
                }
                if (!require_capability(*hub.client, "downloads")) ++wrong;
                if (!is_signed_in(*hub.client) || !session_view(*hub.client)) ++wrong;
            }
        });
    }
    for (std::thread& t : running) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(hub.server.count("GET", "/v1/songs"), static_cast<std::size_t>(threads * each));
    // How many threads ask for the capabilities is left open; at least one has to.
    EXPECT_GE(hub.server.count("GET", "/v1/health"), 1u);
    // The token has an hour left and the clock stands still, so no thread may refresh.
    EXPECT_EQ(hub.server.count("POST", "/v1/auth/refresh"), 0u);
}

}  // namespace
}  // namespace ortle::hub
