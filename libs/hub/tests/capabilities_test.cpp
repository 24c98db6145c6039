/*
 * Checks the list of capabilities that a client keeps: how long it is used, when it is fetched
 * again and what an unusual answer does to it. The tests script the health path on a Hub double
 * and count the requests to it, because the count is what tells a kept list from a fresh one.
 * Where age matters they move the double's clock by hand, so nothing waits. Scripting the path
 * again replaces its earlier answer.
 */
#include "ortle/hub/capabilities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub_double.hpp"

namespace ortle::hub {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;
using testing::HubDouble;

TEST(Capabilities, KeptForAMinuteOnTheMonotonicClock) {
    HubDouble hub;
    // The 7 and the null are no strings; they are passed over and the names around them still
    // count.
    hub.server.answer("GET", "/v1/health", {.body = R"({"ok":true,"capabilities":["accounts",7,"uploads",null]})"});
    EXPECT_EQ(cached_capabilities(*hub.client).value(), (Names{"accounts", "uploads"}));
    hub.advance(59900ms);
    EXPECT_TRUE(require_capability(*hub.client, "uploads"));
    EXPECT_EQ(hub.server.count("GET", "/v1/health"), 1u) << "59.9 s: still fresh";
    // Brings the age to exactly 60 s, which is already too old: a list is used while it is younger
    // than a minute.
    hub.advance(100ms);
    hub.server.answer("GET", "/v1/health", {.body = R"({"capabilities":["downloads"]})"});
    EXPECT_EQ(cached_capabilities(*hub.client).value(), Names{"downloads"}) << "replaced, not merged";
    EXPECT_EQ(hub.server.count("GET", "/v1/health"), 2u);
    auto gone = require_capability(*hub.client, "accounts");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), hub_error("unavailable", "not_available", "This isn't available on this Hub yet."));
    EXPECT_FALSE(require_capability(*hub.client, "Downloads")) << "names compare exactly";
}

TEST(Capabilities, AStaleListIsNotUsedAfterAFailedFetch) {
    HubDouble hub;
    hub.server.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts"]})"});
    ASSERT_TRUE(require_capability(*hub.client, "accounts"));
    hub.advance(61s);
    // The old list names "accounts", so falling back on it would let the check below pass. The 503
    // has to come through as the error instead.
    hub.server.answer("GET", "/v1/health", {.status = 503, .body = ""});
    auto down = require_capability(*hub.client, "accounts");
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error(), (HubError{"http", 503, "error", "The Hub answered with an error (503).", {}, {}}))
        << "the network's problem, not \"not available\"";
    EXPECT_EQ(hub.server.count("GET", "/v1/health"), 2u);
    // The clock has not moved since the failed fetch. A failure is not kept, so this check sends a
    // third request.
    EXPECT_FALSE(require_capability(*hub.client, "accounts"));
    EXPECT_EQ(hub.server.count("GET", "/v1/health"), 3u) << "each check asks again";
}

TEST(Capabilities, AnAnswerWithoutAListOffersNothing) {
    HubDouble hub;
    // A string where the array belongs, an object without the member, null, and an array at the
    // top. All four are valid answers, so the fetch succeeds and the list is simply empty.
    for (const char* body : {R"({"capabilities":"accounts"})", "{}", "null", "[1]"}) {
        hub.server.answer("GET", "/v1/health", {.body = body});
        auto fetched = fetch_capabilities(*hub.client);
        ASSERT_TRUE(fetched) << body;
        EXPECT_EQ(cached_capabilities(*hub.client).value(), Names{}) << body;
        EXPECT_EQ(require_capability(*hub.client, "accounts").error().kind, "unavailable");
    }
}

TEST(Capabilities, HealthRequestsLeaveTheListAlone) {
    HubDouble hub;
    hub.server.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts"]})"});
    auto answer = health_request(*hub.client);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, json::Value(json::Object{{"capabilities", json::Array{"accounts"}}}));
    EXPECT_EQ(hub.server.count("GET", "/v1/health"), 1u);
    // The list is still unknown at this point, so this call has to fetch it and raises the count
    // to 2.
    ASSERT_TRUE(cached_capabilities(*hub.client));
    EXPECT_EQ(hub.server.count("GET", "/v1/health"), 2u) << "the health request kept nothing";
    // fetch_capabilities always asks, and gives the whole answer.
    hub.server.answer("GET", "/v1/health", {.body = R"({"version":"1.2","capabilities":["uploads"]})"});
    auto fetched = fetch_capabilities(*hub.client);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(*fetched->get("version"), json::Value("1.2"));
    // fetch_capabilities did store its list, so this reads "uploads" without a request. The count
    // of 3 is made up of the health request, the first cached read and the fetch.
    EXPECT_EQ(cached_capabilities(*hub.client).value(), Names{"uploads"});
    EXPECT_EQ(hub.server.count("GET", "/v1/health"), 3u);
    // A request of the health answer carries no bearer token and no body.
    const auto sent = hub.server.requests().back();
    // header() gives a pointer that is null when the request has no such header.
    EXPECT_EQ(sent.header("Authorization"), nullptr);
    EXPECT_EQ(sent.body, "");
}

}  // namespace
}  // namespace ortle::hub
