#include "ortle/net/agent.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "recording_relay.hpp"
#include "temp_folder.hpp"
#include "test_certificate.hpp"

namespace ortle::net {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::Reply;

Request get(std::string url, std::size_t limit = 1 << 20) {
    Request r;
    r.url = std::move(url);
    r.body_limit = limit;
    return r;
}

TEST(Agent, ReturnsAnswersOfEveryStatusWithTheirHeadersAndBodies) {
    LoopbackServer server;
    server.answer("GET", "/ok", {.status = 200, .body = "{\"a\":1}", .headers = {{"X-Extra", "yes"}}});
    server.answer("GET", "/gone", {.status = 410, .body = "gone"});
    server.answer("GET", "/broken", {.status = 503, .body = "", .content_type = ""});
    Agent agent;
    struct Case {
        std::string path;
        std::uint16_t status;
        std::string body;
    };
    for (const Case& c : std::vector<Case>{{"/ok", 200, "{\"a\":1}"}, {"/gone", 410, "gone"}, {"/broken", 503, ""},
                                           {"/nothing-here", 404, ""}}) {
        auto answer = agent.send(get(server.url(c.path)));
        ASSERT_TRUE(answer) << c.path << ": " << answer.error().text;
        EXPECT_EQ(answer->status, c.status) << c.path;
        EXPECT_EQ(answer->body, c.body) << c.path;
        EXPECT_FALSE(answer->cut) << c.path;
    }
    auto ok = agent.send(get(server.url("/ok")));
    ASSERT_TRUE(ok);
    ASSERT_NE(ok->header("x-extra"), nullptr);
    EXPECT_EQ(*ok->header("X-EXTRA"), "yes");
    EXPECT_EQ(*ok->header("content-type"), "application/json");
}

TEST(Agent, BytesAfterANoContentAnswerDoNotSpoilTheNextAnswer) {
    LoopbackServer server;
    server.answer("DELETE", "/item", {.status = 204, .body = "{\"stray\":true}"});
    server.answer("GET", "/item", {.status = 200, .body = "[]"});
    Agent agent;
    for (int i = 0; i < 20; ++i) {
        Request remove = get(server.url("/item"));
        remove.method = "DELETE";
        auto removed = agent.send(remove);
        ASSERT_TRUE(removed) << i << ": " << removed.error().text;
        EXPECT_EQ(removed->status, 204);
        EXPECT_EQ(removed->body, "");
        auto next = agent.send(get(server.url("/item")));
        ASSERT_TRUE(next) << i << ": " << next.error().text;
        EXPECT_EQ(next->body, "[]");
    }
}

TEST(Agent, RedirectsAreReturnedOrFollowedUpToTheCount) {
    LoopbackServer server;
    server.answer("GET", "/a", {.status = 302, .body = "moved", .headers = {{"Location", "/b"}}});
    server.answer("GET", "/b", {.status = 302, .headers = {{"Location", "/c"}}});
    server.answer("GET", "/c", {.status = 200, .body = "here"});

    Agent hub_agent;  // the Hub's: nothing followed
    auto kept = hub_agent.send(get(server.url("/a")));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 302);
    EXPECT_EQ(kept->body, "moved");
    EXPECT_EQ(*kept->header("Location"), "/b");
    EXPECT_EQ(server.count("GET", "/b"), 0u);

    Agent two({.max_redirects = 2});
    auto followed = two.send(get(server.url("/a")));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "here");
    EXPECT_EQ(followed->header("Location"), nullptr) << "only the final answer's headers";

    Agent one({.max_redirects = 1});
    auto too_many = one.send(get(server.url("/a")));
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error().kind, FailureKind::Other);
}

TEST(Agent, CutsABodyAtItsLimitAndStillReportsTheAnswer) {
    LoopbackServer server;
    const std::string big(300000, 'x');
    server.answer("GET", "/big", {.status = 200, .body = big, .content_type = "application/octet-stream"});
    server.answer("GET", "/error", {.status = 500, .body = big});
    Agent agent;
    struct Case {
        std::string path;
        std::size_t limit;
        std::uint16_t status;
        std::size_t kept;
        bool cut;
    };
    for (const Case& c : std::vector<Case>{{"/big", 1000, 200, 1000, true},
                                           {"/big", big.size(), 200, big.size(), false},
                                           {"/big", big.size() - 1, 200, big.size() - 1, true},
                                           {"/big", 0, 200, 0, true},
                                           {"/error", 10, 500, 10, true}}) {
        auto answer = agent.send(get(server.url(c.path), c.limit));
        ASSERT_TRUE(answer) << c.limit << ": " << answer.error().text;
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body.size(), c.kept) << c.limit;
        EXPECT_EQ(answer->cut, c.cut) << c.limit;
    }
    // The agent goes on working after a cut transfer.
    auto after = agent.send(get(server.url("/big"), big.size()));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, big);
}

TEST(Agent, ATimeOutIsToldApartFromOtherFailures) {
    LoopbackServer server;
    server.answer("GET", "/slow", {.status = 200, .body = "late", .delay = 3s});
    Agent agent({.timeout = 1s});
    auto slow = agent.send(get(server.url("/slow")));
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().kind, FailureKind::TimedOut);
    EXPECT_NE(slow.error().text.find("timed out"), std::string::npos) << slow.error().text;

    const testing::ClosedLoopbackPort closed;
    auto refused = agent.send(get("http://127.0.0.1:" + std::to_string(closed.port()) + "/health"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::Other);
    EXPECT_FALSE(refused.error().text.empty());

    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not a url"}) {
        auto refused_scheme = agent.send(get(url));
        ASSERT_FALSE(refused_scheme) << url;
        EXPECT_EQ(refused_scheme.error().kind, FailureKind::Other) << url;
    }
    Request odd = get(server.url("/slow"));
    odd.method = "TRACE";
    EXPECT_FALSE(agent.send(odd));
}

// The head lines of the one request the relay saw, without the request line.
std::vector<std::string> header_lines(const testing::RecordingRelay& relay, std::string* request_line = nullptr) {
    const auto heads = relay.request_heads();
    EXPECT_EQ(heads.size(), 1u);
    if (heads.empty()) return {};
    if (request_line) *request_line = heads.back().front();
    return {heads.back().begin() + 1, heads.back().end()};
}

TEST(Agent, SendsTheGivenHeadersInOrderAndNoneOfItsOwn) {
    LoopbackServer server;
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) server.answer(method, "/x", {.body = "{}"});
    server.answer("HEAD", "/x", {.body = "{}"});
    const std::string port = "127.0.0.1:";
    struct Case {
        std::string method;
        std::optional<Body> body;
        std::vector<Header> headers;
        std::vector<std::string> lines;  // after Host
    };
    const std::vector<Header> hub = {{"x-hub-client", "app"}, {"Accept", "application/json"},
                                     {"Authorization", "Bearer t"}, {"Idempotency-Key", "k"}};
    const std::vector<Case> cases = {
        {"GET", std::nullopt, hub,
         {"x-hub-client: app", "Accept: application/json", "Authorization: Bearer t", "Idempotency-Key: k"}},
        {"POST", Body(std::string()), {{"x-hub-client", "app"}}, {"x-hub-client: app", "Content-Length: 0"}},
        {"POST", Body(std::string("{\"a\":1}")), {{"Content-Type", "application/json"}, {"x-hub-client", "app"}},
         {"Content-Type: application/json", "x-hub-client: app", "Content-Length: 7"}},
        {"PUT", Body(std::string("abc")), {}, {"Content-Length: 3"}},
        {"PATCH", Body(std::string("{}")), {}, {"Content-Length: 2"}},
        {"DELETE", std::nullopt, {{"x-hub-client", "app"}}, {"x-hub-client: app"}},
        {"HEAD", std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        testing::RecordingRelay relay(server.port());
        Agent agent;
        Request r = get("http://127.0.0.1:" + std::to_string(relay.port()) + "/x?q=1");
        r.method = c.method;
        r.body = c.body;
        r.headers = c.headers;
        auto answer = agent.send(r);
        ASSERT_TRUE(answer) << c.method << ": " << answer.error().text;
        EXPECT_EQ(answer->status, 200) << c.method;
        std::string request_line;
        std::vector<std::string> lines = header_lines(relay, &request_line);
        EXPECT_EQ(request_line, c.method + " /x?q=1 HTTP/1.1");
        ASSERT_FALSE(lines.empty()) << c.method;
        EXPECT_EQ(lines.front(), "Host: 127.0.0.1:" + std::to_string(relay.port()));
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.lines) << c.method;
    }
}

TEST(Agent, ConnectionsAreKeptBetweenRequests) {
    LoopbackServer server;
    server.answer("GET", "/x", {.body = "{}"});
    testing::RecordingRelay relay(server.port());
    const std::string url = "http://127.0.0.1:" + std::to_string(relay.port()) + "/x";
    Agent agent;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(agent.send(get(url)));
    EXPECT_EQ(relay.request_heads().size(), 5u);
    EXPECT_EQ(relay.connections(), 1u);
    Agent fresh;
    ASSERT_TRUE(fresh.send(get(url)));
    EXPECT_EQ(relay.connections(), 2u) << "another agent opens its own connection";
}

TEST(Agent, BodiesGoFromMemoryOrFromAnOpenFileWithoutExpect) {
    LoopbackServer server;
    server.route("PUT", "/take", [](const testing::RecordedRequest& r) {
        return Reply{.status = r.header("Expect") ? 417 : 201, .body = std::to_string(r.body.size())};
    });
    server.route("POST", "/take", [](const testing::RecordedRequest& r) {
        return Reply{.status = 200, .body = std::to_string(r.body.size())};
    });
    std::string bytes(2 * 1000 * 1000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 1000);
    Agent agent;

    Request put = get(server.url("/take"));
    put.method = "PUT";
    put.body = Body(bytes);
    auto from_memory = agent.send(put);
    ASSERT_TRUE(from_memory) << from_memory.error().text;
    EXPECT_EQ(from_memory->status, 201);
    ASSERT_EQ(server.requests().back().body, bytes);
    EXPECT_EQ(server.requests().back().header("Expect"), nullptr);
    EXPECT_EQ(*server.requests().back().header("Content-Length"), "2000000");

    base::testing::TempFolder folder("net_body");
    const auto path = folder.path / "take.bin";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const char* method : {"PUT", "POST"}) {
        Request streamed = get(server.url("/take"));
        streamed.method = method;
        streamed.body = Body(FileBody{fd, 1000, bytes.size() - 1000});
        auto from_file = agent.send(streamed);
        ASSERT_TRUE(from_file) << method << ": " << from_file.error().text;
        EXPECT_EQ(from_file->status, std::string(method) == "PUT" ? 201 : 200);
        EXPECT_EQ(server.requests().back().method, method);
        EXPECT_TRUE(server.requests().back().body == bytes.substr(1000)) << method;
        EXPECT_EQ(server.requests().back().header("Expect"), nullptr);
    }
    // A file shorter than the length it was said to have fails the exchange.
    Request past_end = get(server.url("/take"));
    past_end.method = "PUT";
    past_end.body = Body(FileBody{fd, 0, bytes.size() + 10});
    auto short_file = agent.send(past_end);
    ASSERT_FALSE(short_file);
    EXPECT_EQ(short_file.error().kind, FailureKind::Other);
    ::close(fd);
}

TEST(Agent, HeadReadsNoBody) {
    LoopbackServer server;
    server.answer("HEAD", "/audio", {.status = 200, .body = "0123456789"});
    Agent agent;
    Request head = get(server.url("/audio"), 0);
    head.method = "HEAD";
    auto answer = agent.send(head);
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "");
    EXPECT_FALSE(answer->cut);
    EXPECT_EQ(*answer->header("Content-Length"), "10");
    EXPECT_EQ(server.requests().back().method, "HEAD");
    head.body = Body(std::string("x"));
    EXPECT_FALSE(agent.send(head)) << "a HEAD request carries no body";
}

TEST(Agent, TlsChecksThePeerAndTheHostName) {
    const auto& certificate = testing::test_certificate();
    if (!certificate) GTEST_SKIP() << "no test certificate (openssl missing)";
    LoopbackServer server(certificate->server);
    server.answer("GET", "/health", {.body = "{\"ok\":true}"});

    Agent trusting({.tls = {certificate->ca_file}});
    auto trusted = trusting.send(get(server.url("/health", "localhost")));
    ASSERT_TRUE(trusted) << trusted.error().text;
    EXPECT_EQ(trusted->status, 200);
    EXPECT_EQ(trusted->body, "{\"ok\":true}");

    // The system's store does not hold the test certificate.
    Agent system_store;
    auto untrusted = system_store.send(get(server.url("/health", "localhost")));
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, FailureKind::Other);
    EXPECT_NE(untrusted.error().text.find("certificate"), std::string::npos) << untrusted.error().text;

    // Trusted, but made out for "localhost", not for 127.0.0.1.
    auto other_name = trusting.send(get(server.url("/health", "127.0.0.1")));
    ASSERT_FALSE(other_name);
    EXPECT_EQ(other_name.error().kind, FailureKind::Other);
    EXPECT_NE(other_name.error().text.find("certificate"), std::string::npos) << other_name.error().text;
    EXPECT_EQ(server.count("GET", "/health"), 1u);
}

}  // namespace
}  // namespace ortle::net
