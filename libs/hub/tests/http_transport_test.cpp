/*
 * Runs the real HTTP transport against a loopback server, so time-outs, redirects, cut bodies,
 * headers and TLS are met as they come over a socket. Some tests send through the transport and
 * look at the raw answer; others go through a client, where the answer has already become JSON or
 * a HubError. The server records what reaches it, which lets a test prove that a request did not
 * arrive. The last test opens no connection and compares agents and their settings.
 */
#include "ortle/hub/http_transport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub_fakes.hpp"
#include "loopback_server.hpp"
#include "ortle/hub/answer.hpp"
#include "ortle/hub/capabilities.hpp"
#include "ortle/hub/request.hpp"
#include "test_certificate.hpp"

namespace ortle::hub {
namespace {

using namespace std::chrono_literals;
using net::testing::LoopbackServer;
using net::testing::Reply;

// Sessions are held in memory and start out empty, so requests made through this client's JSON
// calls have no signed-in user behind them.
std::shared_ptr<HubClient> client_for(const std::string& base, net::TlsSetup tls = {}) {
    return new_hub_client_with(base, new_http_transport(std::move(tls)), std::make_shared<testing::MemorySessionStore>());
}

// Sets the four fields these tests care about; the others keep the defaults of HubRequest. `limit`
// bounds the bytes read from the answer, not those sent.
HubRequest request(std::string method, std::string url, std::chrono::nanoseconds timeout, std::size_t limit) {
    HubRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.timeout = timeout;
    r.body_limit = limit;
    return r;
}

TEST(HttpTransport, ASlowHubTimesOutAndAClosedPortIsOffline) {
    LoopbackServer server;
    // The answer is held back for 3 s and the request below waits 1 s, so the time-out is reached
    // well before the answer.
    server.answer("GET", "/v1/slow", {.body = "{}", .delay = 3s});
    auto transport = new_http_transport();
    const auto slow = transport->send(request("GET", server.url("/v1/slow"), 1s, 100));
    ASSERT_FALSE(slow);
    EXPECT_TRUE(slow.error().timed_out) << slow.error().text;
    EXPECT_EQ(read_json_answer(slow, offline_message).error(), timeout_error());

    const net::testing::ClosedLoopbackPort closed;
    auto nobody = client_for("http://127.0.0.1:" + std::to_string(closed.port()) + "/v1");
    // Goes through the client and not the bare transport, because the step under test is the one
    // that turns a refused connection into the offline error.
    auto refused = build_hub_request(*nobody, "GET", "/health", {}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), offline_error()) << "the failure's own text does not reach the user";
}

TEST(HttpTransport, RedirectsComeBackAsErrorsAndBodiesAreCutAtTheLimit) {
    LoopbackServer server;
    server.answer("GET", "/v1/moved", {.status = 302, .body = "", .content_type = "", .headers = {{"Location", "/v1/there"}}});
    // The redirect's target works, so following it would give a 200 and the checks below would
    // fail. The count of 0 shows that it was not even asked for.
    server.answer("GET", "/v1/there", {.body = "{}"});
    server.answer("GET", "/v1/long", {.body = std::string(5000, 'z'), .content_type = "text/plain"});
    auto client = client_for(server.url("/v1"));
    auto moved = build_hub_request(*client, "GET", "/moved", {}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), (HubError{"http", 302, "error", "The Hub answered with an error (302).", {}, {}}));
    EXPECT_EQ(server.count("GET", "/v1/there"), 0u);

    // Of 5000 bytes the first 1000 are kept. A cut body is still a successful answer with its own
    // status, so callers have to look at `cut` to notice it.
    auto cut = client->transport().send(request("GET", server.url("/v1/long"), 8s, 1000));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->status, 200);
    EXPECT_EQ(cut->body, std::string(1000, 'z'));
    EXPECT_TRUE(cut->cut);
}

TEST(HttpTransport, AnswersAreReadLikeTheHubMeansThem) {
    LoopbackServer server;
    server.answer("GET", "/v1/none", {.status = 204, .body = "{\"x\":1}"});
    // E9 is "é" in Latin-1 but not valid UTF-8 by itself. It is replaced by U+FFFD and not
    // converted, so the letter is lost while the rest of the text can still be read.
    server.answer("GET", "/v1/latin1", {.body = "\"caf\xe9\"", .content_type = "application/json"});
    server.answer("GET", "/v1/after", {.body = "[1]"});
    auto client = client_for(server.url("/v1"));
    const auto get = [&](const std::string& path) {
        return build_hub_request(*client, "GET", path, {}, std::nullopt, std::nullopt, std::nullopt);
    };
    auto none = get("/none");
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_TRUE(none->is_null());
    // The bytes that came after the 204 answer do not spoil the next one.
    auto after = get("/after");
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ(*after, json::Value(json::Array{1}));
    auto latin1 = get("/latin1");
    ASSERT_TRUE(latin1) << latin1.error().message;
    EXPECT_EQ(*latin1, json::Value("caf\xEF\xBF\xBD"));
}

TEST(HttpTransport, RetryAfterHeaders) {
    LoopbackServer server;
    struct Case {
        std::string header;
        std::optional<std::uint64_t> seconds;
    };
    const std::vector<Case> cases = {
        {"30", 30}, {"+5", 5}, {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt}, {"18446744073709551616", std::nullopt}};
    auto client = client_for(server.url("/v1"));
    for (const Case& c : cases) {
        // The server answers afresh in each round, with just the header changed. A value that
        // can't be read as whole seconds leaves the retry time out, and the 429 is reported as
        // usual.
        server.answer("GET", "/v1/busy", {.status = 429, .body = "", .headers = {{"Retry-After", c.header}}});
        auto busy = build_hub_request(*client, "GET", "/busy", {}, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error(),
                  (HubError{"http", 429, "rate_limited", "The Hub answered with an error (429).", {}, c.seconds}))
            << c.header;
    }
}

TEST(HttpTransport, HeadAndALargePutWithoutExpect) {
    LoopbackServer server;
    // An answer to HEAD carries no body, whatever is scripted for it. With a limit of 0 the 100
    // bytes must not show up as a cut answer.
    server.answer("HEAD", "/v1/projects/p/audio/k", {.status = 200, .body = std::string(100, 'a')});
    server.route("PUT", "/v1/projects/p/audio/k", [](const net::testing::RecordedRequest& r) {
        // Some HTTP clients add "Expect: 100-continue" to large uploads. The route answers 417 in
        // that case, so the header would show in the status as well as in the record.
        return Reply{.status = r.header("Expect") ? 417 : 204, .body = ""};
    });
    auto client = client_for(server.url("/v1"));
    auto head = send_raw(*client, "HEAD", "/projects/p/audio/k", "tok", std::nullopt, 0);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    EXPECT_FALSE(head->cut);

    const std::string take(2 * 1024 * 1024, 'w');
    // The limit of 100 applies to the answer. The 2097152 bytes of the take must arrive whole,
    // which the size check at the end confirms.
    auto put = send_raw(*client, "PUT", "/projects/p/audio/k", "tok", take, 100);
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 204);
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.header("Expect"), nullptr);
    EXPECT_EQ(*sent.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(*sent.header("Authorization"), "Bearer tok");
    EXPECT_EQ(sent.body.size(), take.size());
}

TEST(HttpTransport, TlsTrustedThroughTheTestCaFileOnly) {
    const auto& certificate = net::testing::test_certificate();
    // Skipped and not failed, since the certificate can't be made on a machine without openssl.
    if (!certificate) GTEST_SKIP() << "no test certificate (openssl missing)";
    LoopbackServer server(certificate->server);
    server.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts"]})"});

    // The client is given the test CA and uses the name "localhost", so the connection is
    // accepted. The two clients below each change one of these conditions.
    auto trusted = client_for(server.url("/v1", "localhost"), {certificate->ca_file});
    auto capabilities = cached_capabilities(*trusted);
    ASSERT_TRUE(capabilities) << capabilities.error().message;
    EXPECT_EQ(*capabilities, std::vector<std::string>{"accounts"});

    // The same address without the test CA: the certificate's issuer is unknown and the handshake
    // fails.
    auto untrusted = client_for(server.url("/v1", "localhost"));
    auto refused = health_request(*untrusted);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), offline_error());

    // The CA is right this time but the address is an IP number that the certificate doesn't
    // cover, which shows that the host name is checked too.
    auto other_host = client_for(server.url("/v1", "127.0.0.1"), {certificate->ca_file});
    auto wrong_name = health_request(*other_host);
    ASSERT_FALSE(wrong_name);
    EXPECT_EQ(wrong_name.error(), offline_error());
    // Just the first client's request was counted. The other two stopped during the handshake,
    // before any HTTP was sent.
    EXPECT_EQ(server.count("GET", "/v1/health"), 1u);
}

TEST(HttpTransport, TheJsonTimeOutSharesTheTransportsAgent) {
    auto transport = new_http_transport({"/tmp/ca.pem"});
    // 8 s is the transport's own time-out, so its agent is shared. The time is compared as a
    // duration, which is why 8000ms finds the same agent.
    EXPECT_EQ(http_agent_for(*transport, 8s), transport->own_agent());
    EXPECT_EQ(http_agent_for(*transport, 8s), http_agent_for(*transport, 8000ms));
    // A different time-out can't use the shared agent, whose settings are fixed at 8 s. The new
    // one takes over the CA file and must also keep max_redirects at 0, or a redirect would be
    // followed instead of coming back as an answer.
    const auto long_one = http_agent_for(*transport, 600s);
    EXPECT_NE(long_one, transport->own_agent());
    EXPECT_NE(long_one, http_agent_for(*transport, 600s)) << "a new agent each time";
    EXPECT_EQ(long_one->settings().timeout, 600s);
    EXPECT_EQ(long_one->settings().connect_timeout, 30s);
    EXPECT_EQ(long_one->settings().max_redirects, 0u);
    EXPECT_EQ(long_one->settings().tls.test_ca_file, "/tmp/ca.pem");
    EXPECT_EQ(transport->own_agent()->settings().timeout, 8s);
}

}  // namespace
}  // namespace ortle::hub
