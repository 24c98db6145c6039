/*
 * Checks how a Hub request is put together, from its address down to the bytes sent. The URL and
 * percent-encoding helpers are compared with fixed texts first. Then build_hub_request and
 * send_raw run over a scripted transport that records what it is handed, so a test calls the
 * function and reads the newest entry of sent(). The last test uses the real HTTP transport with a
 * relay in front of a loopback server, because header order can be seen for certain only in what
 * was really transmitted.
 */
#include "ortle/hub/request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub_double.hpp"
#include "hub_fakes.hpp"
#include "ortle/hub/http_transport.hpp"
#include "programs.hpp"
#include "recording_relay.hpp"

namespace ortle::hub {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(BuildUrl, DropsTrailingSlashesAndEmptyQueryValues) {
    struct Case {
        std::string base;
        std::string path;
        std::vector<QueryPair> query;
        std::string url;
    };
    // A pair with an empty value vanishes whole, and when no pair is left the "?" goes too: q=""
    // with tag="" gives plain ".../songs". The remaining pairs keep their order, and names are
    // encoded like values, so "x y" becomes "x%20y".
    const std::vector<Case> cases = {
        {"http://localhost:8787/v1//", "/songs", {{"q", ""}, {"limit", "20"}}, "http://localhost:8787/v1/songs?limit=20"},
        {"http://localhost:8787/v1", "/songs", {{"q", ""}, {"tag", ""}}, "http://localhost:8787/v1/songs"},
        {"http://h/v1", "/songs", {}, "http://h/v1/songs"},
        {"http://h/v1", "/songs", {{"q", "a b/c"}, {"sort", "new"}, {"x y", "1"}},
         "http://h/v1/songs?q=a%20b%2Fc&sort=new&x%20y=1"},
        {"http://h/v1", "/songs", {{"q", "é"}}, "http://h/v1/songs?q=%C3%A9"},
    };
    for (const Case& c : cases) EXPECT_EQ(build_url(c.base, c.path, c.query), c.url) << c.base << c.path;
}

TEST(PercentEncode, KeepsUnreservedBytesAndWritesUpperCaseHex) {
    EXPECT_EQ(percent_encode(" "), "%20");
    EXPECT_EQ(percent_encode("/"), "%2F");
    EXPECT_EQ(percent_encode("ü"), "%C3%BC");
    EXPECT_EQ(percent_encode("-._~"), "-._~");
    EXPECT_EQ(percent_encode("AZaz09"), "AZaz09");
    // The length is given because a string built from the bare literal would end at the NUL byte
    // and come out empty.
    EXPECT_EQ(percent_encode(std::string("\0\xff", 2)), "%00%FF");

    // Python's urllib.parse.quote with nothing kept safe encodes the same way.
    const auto python = base::testing::python_with_modules("urllib.parse");
    // The skip leaves the test here, after the fixed expectations above have already been checked.
    if (!python) GTEST_SKIP() << "no python3 to compare with";
    const std::vector<std::string> texts = {"hello world", "a/b?c=d&e#f", "ü€😀", "~-._!*'()", "%41+", "tab\there"};
    // With "-c", sys.argv[0] is "-c" itself, so the texts start at index 1. Each is printed on a
    // line of its own, which is why the expected text below ends each encoded piece with a
    // newline.
    std::string script = "import sys, urllib.parse\nfor t in sys.argv[1:]: print(urllib.parse.quote(t, safe=''))";
    std::vector<std::filesystem::path> args = {"-c", script};
    for (const std::string& t : texts) args.emplace_back(t);
    const auto output = base::testing::program_output(*python, args);
    ASSERT_TRUE(output);
    std::string expected;
    for (const std::string& t : texts) expected += percent_encode(t) + "\n";
    EXPECT_EQ(*output, expected);
}

// One row holds the arguments that vary between calls, followed by the headers and body the
// transport must receive for them.
struct Shape {
    std::string method;
    std::optional<std::string> key;
    std::optional<json::Value> body;
    std::optional<std::string> token;
    Headers headers;
    // No value means the request has no body at all, which differs from "", a body of zero bytes.
    // Without JSON to send, GET and DELETE expect the former, POST and PATCH the latter.
    std::optional<std::string> sent_body;
};

TEST(BuildHubRequest, HeadersInTheirOrderACompactBodyAndTheJsonLimits) {
    auto transport = std::make_shared<testing::ScriptedTransport>();
    // The base address ends in a slash on purpose: the URL expected below still has a single slash
    // before "songs".
    auto client = new_hub_client_with("http://hub.test/v1/", transport, std::make_shared<testing::MemorySessionStore>());
    const std::string key = "123e4567-e89b-12d3-a456-426614174000";
    // "b" is listed before "a" here, yet the text expected on the wire has "a" first and no spaces
    // between tokens.
    const json::Value body = json::Object{{"b", json::Array{1, 2}}, {"a", "x y"}};
    const std::vector<Shape> shapes = {
        {"GET", std::nullopt, std::nullopt, std::nullopt, {{"x-hub-client", "app"}, {"Accept", "application/json"}}, std::nullopt},
        {"DELETE", std::nullopt, std::nullopt, "tok",
         {{"x-hub-client", "app"}, {"Accept", "application/json"}, {"Authorization", "Bearer tok"}}, std::nullopt},
        {"POST", std::nullopt, std::nullopt, std::nullopt, {{"x-hub-client", "app"}, {"Accept", "application/json"}}, ""},
        {"PUT", key, body, "tok",
         {{"x-hub-client", "app"},
          {"Accept", "application/json"},
          {"Authorization", "Bearer tok"},
          {"Idempotency-Key", key},
          {"Content-Type", "application/json"}},
         R"({"a":"x y","b":[1,2]})"},
        {"PATCH", key, std::nullopt, std::nullopt,
         {{"x-hub-client", "app"}, {"Accept", "application/json"}, {"Idempotency-Key", key}}, ""},
    };
    for (const Shape& s : shapes) {
        auto answer = build_hub_request(*client, s.method, "/songs", {{"limit", "5"}}, s.key, s.body, s.token);
        ASSERT_TRUE(answer) << s.method;
        EXPECT_TRUE(answer->is_null()) << "an empty 200 answer is null";
        // The transport is shared by all rows, so the request just made is the last one recorded.
        const HubRequest sent = transport->sent().back();
        EXPECT_EQ(sent.method, s.method);
        EXPECT_EQ(sent.url, "http://hub.test/v1/songs?limit=5");
        EXPECT_EQ(sent.headers, s.headers) << s.method;
        EXPECT_EQ(sent.body, s.sent_body) << s.method;
        // These two limits belong to JSON requests: 8 seconds and 16777216 bytes (16 MiB).
        // send_raw, tested below, waits 600 seconds and takes its body limit from the caller.
        EXPECT_EQ(sent.timeout, std::chrono::seconds(8));
        EXPECT_EQ(sent.body_limit, std::size_t{16777216});
    }
}

TEST(SendRaw, BearerAndOctetStreamWithTheLongTimeOut) {
    // The end of the URL picks the outcome: "/slow" fails with the flag set to true, "/down" fails
    // with it false, and other addresses get a 403 with the body "nope".
    auto transport = std::make_shared<testing::ScriptedTransport>([](const HubRequest& r) -> testing::TransportAnswer {
        if (r.url.ends_with("/slow")) return base::unexpected(TransportFailure{true, "timed out"});
        if (r.url.ends_with("/down")) return base::unexpected(TransportFailure{false, "Connection refused"});
        return RawResponse{std::nullopt, "nope", 403, false};
    });
    auto client = new_hub_client_with("http://hub.test/v1", transport, std::make_shared<testing::MemorySessionStore>());

    // The final argument, 77, has to arrive unchanged as the body limit of the request.
    auto put = send_raw(*client, "PUT", "/projects/p/audio/k", "tok", std::string("abc"), 77);
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 403) << "any status is an answer";
    EXPECT_EQ(put->body, "nope");
    HubRequest sent = transport->sent().back();
    EXPECT_EQ(sent.url, "http://hub.test/v1/projects/p/audio/k");
    // Unlike a JSON request, a raw one carries no Accept header.
    EXPECT_EQ(sent.headers, (Headers{{"x-hub-client", "app"},
                                     {"Authorization", "Bearer tok"},
                                     {"Content-Type", "application/octet-stream"}}));
    EXPECT_EQ(sent.body, "abc");
    EXPECT_EQ(sent.timeout, std::chrono::seconds(600));
    EXPECT_EQ(sent.body_limit, 77u);

    // Without a body there is no Content-Type either. The next call passes an empty string instead
    // of no value, and there the header is back.
    ASSERT_TRUE(send_raw(*client, "GET", "/x", "tok", std::nullopt, 5));
    sent = transport->sent().back();
    EXPECT_EQ(sent.headers, (Headers{{"x-hub-client", "app"}, {"Authorization", "Bearer tok"}}));
    EXPECT_FALSE(sent.body);
    ASSERT_TRUE(send_raw(*client, "PUT", "/x", "tok", std::string(), 5));
    EXPECT_EQ(transport->sent().back().body, "") << "a PUT of 0 bytes sends an empty body";
    EXPECT_EQ(transport->sent().back().headers.back().second, "application/octet-stream");

    auto slow = send_raw(*client, "GET", "/slow", "tok", std::nullopt, 5);
    ASSERT_FALSE(slow);
    // A transport failure becomes one of two Hub errors: the one flagged true is the time-out, the
    // other counts as offline.
    EXPECT_EQ(slow.error(), timeout_error());
    auto down = send_raw(*client, "GET", "/down", "tok", std::nullopt, 5);
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error(), offline_error());
}

// The headers as they went over the wire, in the order the request gave them.
TEST(BuildHubRequest, OnTheWireTheHeadersKeepTheirOrder) {
    net::testing::LoopbackServer server;
    server.answer("POST", "/v1/items", {.status = 201, .body = R"({"id":"i-1"})"});
    // The client is given the relay's port and the relay the server's, so the request passes
    // through the recorder on its way. The server has to exist first, since its port is needed
    // here.
    net::testing::RecordingRelay relay(server.port());
    auto client = new_hub_client_with("http://127.0.0.1:" + std::to_string(relay.port()) + "/v1", new_http_transport(),
                                      std::make_shared<testing::MemorySessionStore>());
    // Upper-case hex digits show that the key is sent as given, without a change of case.
    const std::string key = "123E4567-E89B-12D3-A456-426614174000";
    auto answer = build_hub_request(*client, "POST", "/items", {{"draft", "yes"}}, key,
                                    json::Value(json::Object{{"name", "Riff"}}), "tok");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, json::Value(json::Object{{"id", "i-1"}}));
    const auto heads = relay.request_heads();
    ASSERT_EQ(heads.size(), 1u);
    // The request line comes first, then the headers. Host names the relay's port, the one the
    // client connected to. The length is 15 because {"name":"Riff"} has 15 bytes.
    const std::vector<std::string> expected = {
        "POST /v1/items?draft=yes HTTP/1.1",
        "Host: 127.0.0.1:" + std::to_string(relay.port()),
        "x-hub-client: app",
        "Accept: application/json",
        "Authorization: Bearer tok",
        "Idempotency-Key: " + key,
        "Content-Type: application/json",
        "Content-Length: 15",
    };
    EXPECT_EQ(heads[0], expected);
    EXPECT_EQ(server.requests().back().body, R"({"name":"Riff"})");
}

}  // namespace
}  // namespace ortle::hub
