// The AI DI client against a scripted server on 127.0.0.1: the request rule, the busy
// re-sends, the mapping of each answer to its failure kind, redirects and the health call.

#include "ortle/aidi/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "recording_relay.hpp"
#include "ortle/aidi/health.hpp"

namespace ortle::aidi {
namespace {

using namespace std::chrono_literals;
using net::testing::ClosedLoopbackPort;
using net::testing::LoopbackServer;
using net::testing::RecordedRequest;
using net::testing::RecordingRelay;
using net::testing::Reply;

// A scripted server together with the pauses its clients asked for. The clients' sleep writes into
// this object through `this`, so a Rig has to outlive them and stay where it is.
struct Rig {
    LoopbackServer server;
    std::vector<std::chrono::milliseconds> pauses;

    AidiClient client(std::string token = "tok", std::string_view base_path = "") {
        auto c = make_aidi_client(server.url(base_path), std::move(token));
        // Recording the pause instead of waiting lets the re-send tests finish at once and check
        // the exact delays.
        c.sleep = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
        return c;
    }
    // Answers /v1/health with `busy` 503s and then `last`.
    void busy_then(int busy, Reply last) {
        // The count is shared because the handler may be copied, and atomic because requests may
        // be answered on another thread. With busy = 3, calls 0, 1 and 2 get the 503 and call 3
        // and later ones get `last`.
        auto sent = std::make_shared<std::atomic<int>>(0);
        server.route("GET", "/v1/health", [sent, busy, last](const RecordedRequest&) {
            return (*sent)++ < busy ? Reply{.status = 503, .body = "busy"} : last;
        });
    }
};

// Both clients go through the relay, one with three trailing slashes on its address and one with
// an empty token. The slashes must not show up in the request path.
TEST(AidiClient, SendsTheBearerHeaderEmptyTokenIncludedAndDropsTrailingSlashes) {
    Rig rig;
    rig.server.answer("GET", "/v1/health", {.body = R"({"contract":1})"});
    // The relay keeps the header lines as they went out (the server trims a value's trailing space).
    RecordingRelay relay(rig.server.port());
    const std::string base = "http://127.0.0.1:" + std::to_string(relay.port());
    ASSERT_TRUE(aidi_health(make_aidi_client(base + "///", "s3cret")));
    ASSERT_TRUE(aidi_health(make_aidi_client(base, "")));
    const auto heads = relay.request_heads();
    std::vector<std::string> lines;
    for (const auto& head : heads)
        for (const auto& line : head)
            if (line.starts_with("GET ") || line.starts_with("Authorization")) lines.push_back(line);
    // The empty token still sends the header, with the space after Bearer. That space is the
    // reason the lines are read from the relay and not from the server.
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /v1/health HTTP/1.1", "Authorization: Bearer s3cret",
                                               "GET /v1/health HTTP/1.1", "Authorization: Bearer "}));
}

// Three re-sends make four requests in all. Three 503s are therefore survived, the fourth request
// bringing the good answer, while four use up every attempt and end as Busy. The good answer
// scripted after them is not reached.
TEST(AidiClient, ResendsABusyRequestAfterOneThreeAndTenSecondsThenGivesUp) {
    Rig ready;
    ready.busy_then(3, {.body = R"({"contract":1})"});
    EXPECT_TRUE(aidi_health(ready.client()));
    EXPECT_EQ(ready.pauses, (std::vector<std::chrono::milliseconds>{1s, 3s, 10s}));
    EXPECT_EQ(ready.server.count("GET", "/v1/health"), 4u);

    Rig busy;
    busy.busy_then(4, {.body = R"({"contract":1})"});
    const auto health = aidi_health(busy.client());
    ASSERT_FALSE(health);
    EXPECT_EQ(health.error(), AidiError{AidiErrorKind::Busy});
    EXPECT_EQ(aidi_error_sentence(health.error()), "The AI DI server is busy");
    EXPECT_EQ(busy.pauses.size(), 3u);
    EXPECT_EQ(busy.server.count("GET", "/v1/health"), 4u);
}

TEST(AidiClient, MapsEachFailingAnswerToItsKind) {
    // `error` leaves out the fields that should keep their defaults, and a null `sentence` means
    // that only the error itself is compared.
    struct Case {
        Reply reply;
        AidiError error;
        const char* sentence;
    };
    // There is no "error" key in this body, so the whole body is expected as the text. The 422
    // case expects the same when "error" is a number, and there "retryable" given as a string does
    // not count as true.
    const std::string not_found = R"({"detail":"no such route"})";
    const Case cases[] = {
        {{.status = 401, .body = R"({"error":"x"})"}, {AidiErrorKind::Unauthorized}, "The AI DI server refused the access token"},
        {{.status = 403, .body = "<html>"}, {AidiErrorKind::Unauthorized}, "The AI DI server refused the access token"},
        {{.status = 500, .body = R"({"error":"model crashed","retryable":true})"},
         {AidiErrorKind::Reported, "model crashed", 500, true},
         "The AI DI server reported: model crashed"},
        {{.status = 502, .body = "<html><body>Bad gateway</body></html>", .content_type = "text/html"},
         {AidiErrorKind::Reported, "HTTP 502", 502, false},
         "The AI DI server reported: HTTP 502"},
        {{.status = 404, .body = not_found}, {AidiErrorKind::Reported, not_found, 404, false}, nullptr},
        {{.status = 422, .body = R"({"error":7,"retryable":"true"})"},
         {AidiErrorKind::Reported, R"({"error":7,"retryable":"true"})", 422, false},
         nullptr},
        {{.status = 200, .body = ""}, {AidiErrorKind::Unexpected, "EOF while parsing a value at line 1 column 0"}, nullptr},
        {{.status = 200, .body = R"({"contract":2})"},
         {AidiErrorKind::Unexpected, "contract 2 (this app speaks 1)"},
         "The AI DI server answered unexpectedly (contract 2 (this app speaks 1))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.status);
        Rig rig;
        rig.server.answer("GET", "/v1/health", c.reply);
        const auto health = aidi_health(rig.client());
        ASSERT_FALSE(health);
        EXPECT_EQ(health.error(), c.error);
        if (c.sentence) {
            EXPECT_EQ(aidi_error_sentence(health.error()), c.sentence);
        }
        // None of these answers is sent again, not even the 500 that calls itself retryable.
        EXPECT_TRUE(rig.pauses.empty());
    }
}

TEST(AidiClient, CutsAHealthAnswerPastTenMebibytes) {
    Rig rig;
    std::string body = R"({"contract":1,"gpu":")";
    // The 2 leaves room for the closing quote and brace, so the body comes out at exactly the
    // limit.
    body.append(kHealthBodyLimit - body.size() - 2, 'g');
    body += "\"}";
    ASSERT_EQ(body.size(), kHealthBodyLimit);
    rig.server.answer("GET", "/v1/health", {.body = body});
    EXPECT_TRUE(aidi_health(rig.client()));
    // A trailing space is harmless in JSON, so the length alone makes this answer fail.
    rig.server.answer("GET", "/v1/health", {.body = body + " "});
    const auto health = aidi_health(rig.client());
    ASSERT_FALSE(health);
    EXPECT_EQ(health.error().kind, AidiErrorKind::Unexpected);
    EXPECT_EQ(aidi_error_text(health.error()),
              "the AI DI server answered unexpectedly (the answer is longer than 10485760 bytes)");
}

// Nothing listens on the port. The wording of the reason comes from below the client and can vary
// by system, so the test only asks that it is there and that it stands inside the sentence.
TEST(AidiClient, ATransportFailureIsUnreachableWithTheHttpClientsText) {
    ClosedLoopbackPort closed;
    auto client = make_aidi_client("http://127.0.0.1:" + std::to_string(closed.port()), "tok");
    const auto health = aidi_health(client);
    ASSERT_FALSE(health);
    EXPECT_EQ(health.error().kind, AidiErrorKind::Unreachable);
    EXPECT_FALSE(health.error().text.empty());
    EXPECT_TRUE(aidi_error_sentence(health.error()).starts_with("The AI DI server can't be reached (")) << health.error().text;
}

TEST(AidiClient, FollowsFiveRedirectsAndNoMore) {
    Rig rig;
    // Builds a chain in which /r0 leads to /r1 and so on up to /r6, the one path of the chain that
    // answers with a health record. Starting at /r1 takes five hops and starting at /r0 takes six.
    for (int i = 0; i < 6; ++i)
        rig.server.answer("GET", "/r" + std::to_string(i) + "/v1/health",
                          {.status = 302, .headers = {{"Location", "/r" + std::to_string(i + 1) + "/v1/health"}}});
    rig.server.answer("GET", "/r6/v1/health", {.body = R"({"contract":1})"});
    rig.server.answer("GET", "/r5b/v1/health", {.body = R"({"contract":1})"});
    EXPECT_TRUE(aidi_health(rig.client("tok", "/r1")));  // five redirects
    const auto six = aidi_health(rig.client("tok", "/r0"));
    ASSERT_FALSE(six);
    // Running out of redirects is reported like a failed connection, not as an answer from the
    // server.
    EXPECT_EQ(six.error().kind, AidiErrorKind::Unreachable);
}

// Both servers run on this computer at different ports, and a different port is already a
// different origin. The redirect must be followed, but the Authorization header must stay behind.
TEST(AidiClient, ARedirectToAnotherOriginArrivesWithoutTheToken) {
    LoopbackServer other;
    other.answer("GET", "/v1/health", {.body = R"({"contract":1})"});
    Rig rig;
    rig.server.answer("GET", "/v1/health", {.status = 307, .headers = {{"Location", other.url("/v1/health")}}});
    ASSERT_TRUE(aidi_health(rig.client("s3cret")));
    const auto first = rig.server.requests();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(*first[0].header("Authorization"), "Bearer s3cret");
    const auto arrived = other.requests();
    ASSERT_EQ(arrived.size(), 1u);
    // A null pointer means that the header is absent, which is stricter than an empty value.
    EXPECT_EQ(arrived[0].header("Authorization"), nullptr);
}

// aidi_error_text starts in lower case so that it can stand inside a longer message;
// aidi_error_sentence gives the same words with a capital.
TEST(AidiErrorText, SpellsEachKind) {
    EXPECT_EQ(aidi_error_text({AidiErrorKind::Unreachable, "Connection refused"}),
              "the AI DI server can't be reached (Connection refused)");
    EXPECT_EQ(aidi_error_text({AidiErrorKind::Reported, "out of memory", 500, true}),
              "the AI DI server reported: out of memory");
    EXPECT_EQ(aidi_error_sentence({AidiErrorKind::Unexpected, "contract 2 (this app speaks 1)"}),
              "The AI DI server answered unexpectedly (contract 2 (this app speaks 1))");
}

}  // namespace
}  // namespace ortle::aidi
