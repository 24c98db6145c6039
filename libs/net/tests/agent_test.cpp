/*
 * Runs the HTTP agent against a loopback server on this computer and compares what it returns, and
 * what it puts on the wire, with what was asked. An answer with a status, even 404 or 503, comes
 * back as a value; a failed exchange comes back as an error with a kind and a text. Where the
 * exact request head or the number of connections matters, a recording relay stands between agent
 * and server. Request bodies come from memory, a file descriptor or a callback, and answers go
 * into the response or to a sink. The TLS test is skipped when no test certificate can be had.
 */
#include "ortle/net/agent.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// Builds the plain request that the tests start from; they then set the method, body, headers or
// sink on the returned copy. The default limit of 1 MiB is larger than the bodies of the tests
// that rely on it, so nothing is cut there by accident.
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
    // The last path has no route on the server, so its 404 with an empty body is the server's own
    // reply. An empty body must not be taken for a cut one.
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
    // The server sent the name as "X-Extra"; finding it as "x-extra" and "X-EXTRA" shows that the
    // lookup ignores case. The null check comes first because the result is dereferenced on the
    // next line.
    ASSERT_NE(ok->header("x-extra"), nullptr);
    EXPECT_EQ(*ok->header("X-EXTRA"), "yes");
    // The reply for /ok names no content type, so this value is the one the loopback server uses
    // by default.
    EXPECT_EQ(*ok->header("content-type"), "application/json");
}

// HTTP gives a 204 answer no body, so the bytes sent after its head stay in the connection. If the
// agent kept that connection and read on, "{"stray":true}" would be taken for the start of the
// next answer.
TEST(Agent, BytesAfterANoContentAnswerDoNotSpoilTheNextAnswer) {
    LoopbackServer server;
    server.answer("DELETE", "/item", {.status = 204, .body = "{\"stray\":true}"});
    server.answer("GET", "/item", {.status = 200, .body = "[]"});
    Agent agent;
    // One agent does all the rounds, so a connection spoiled by one DELETE would show in the GET
    // after it or in a later round.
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

    // With default settings a redirect is an ordinary answer: status, body and Location come back
    // as sent, and the count of 0 for /b proves that the target was not asked.
    Agent hub_agent;  // the Hub's: nothing followed
    auto kept = hub_agent.send(get(server.url("/a")));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 302);
    EXPECT_EQ(kept->body, "moved");
    EXPECT_EQ(*kept->header("Location"), "/b");
    EXPECT_EQ(server.count("GET", "/b"), 0u);

    // The chain /a to /b to /c has two redirects, so a count of 2 is just enough to reach the 200.
    Agent two({.max_redirects = 2});
    auto followed = two.send(get(server.url("/a")));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "here");
    EXPECT_EQ(followed->header("Location"), nullptr) << "only the final answer's headers";

    // The first redirect uses up the count, and the one from /b is then too many. Unlike the agent
    // that follows nothing, this one fails instead of returning the 302 it stopped at.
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
    // The limit is inclusive: 300000 bytes under a limit of 300000 are whole, while a limit of
    // 299999 keeps 299999 bytes and sets the cut flag. A limit of 0 keeps nothing but still yields
    // the status, and an error status is cut in the same way as a successful one.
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
    // The delay of 3 s is well past the agent's 1 s timeout, so the time-out comes first even on a
    // slow machine.
    server.answer("GET", "/slow", {.status = 200, .body = "late", .delay = 3s});
    Agent agent({.timeout = 1s});
    auto slow = agent.send(get(server.url("/slow")));
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().kind, FailureKind::TimedOut);
    EXPECT_NE(slow.error().text.find("timed out"), std::string::npos) << slow.error().text;

    // Holds a port number on which nothing listens, so connecting fails at once and not by running
    // out of time. That must give the general kind with a text, not TimedOut.
    const testing::ClosedLoopbackPort closed;
    auto refused = agent.send(get("http://127.0.0.1:" + std::to_string(closed.port()) + "/health"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::Other);
    EXPECT_FALSE(refused.error().text.empty());

    // Addresses that are not http or https must fail as an error, the file address included: the
    // agent must not hand out local files.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not a url"}) {
        auto refused_scheme = agent.send(get(url));
        ASSERT_FALSE(refused_scheme) << url;
        EXPECT_EQ(refused_scheme.error().kind, FailureKind::Other) << url;
    }
    Request odd = get(server.url("/slow"));
    odd.method = "TRACE";
    // An answer with an error status would still count as a value, so this passes only if the
    // exchange itself is refused because of the method.
    EXPECT_FALSE(agent.send(odd));
}

// The head lines of the one request the relay saw, without the request line.
std::vector<std::string> header_lines(const testing::RecordingRelay& relay, std::string* request_line = nullptr) {
    const auto heads = relay.request_heads();
    EXPECT_EQ(heads.size(), 1u);
    // The EXPECT above records a wrong count but does not leave the function, so an empty list has
    // to be caught here before back() is called on it.
    if (heads.empty()) return {};
    if (request_line) *request_line = heads.back().front();
    // Skips the first line, which is the request line handed out separately above.
    return {heads.back().begin() + 1, heads.back().end()};
}

TEST(Agent, SendsTheGivenHeadersInOrderAndNoneOfItsOwn) {
    LoopbackServer server;
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) server.answer(method, "/x", {.body = "{}"});
    server.answer("HEAD", "/x", {.body = "{}"});
    const std::string port = "127.0.0.1:";
    struct Case {
        std::string method;
        // No body and an empty body are different requests: nullopt sends no Content-Length, while
        // an empty string sends "Content-Length: 0".
        std::optional<Body> body;
        std::vector<Header> headers;
        std::vector<std::string> lines;  // after Host
    };
    // Mixes lower-case and capitalised names on purpose, since the lines are compared exactly and
    // the spelling must survive as given.
    const std::vector<Header> hub = {{"x-hub-client", "app"}, {"Accept", "application/json"},
                                     {"Authorization", "Bearer t"}, {"Idempotency-Key", "k"}};
    // The expected lines are complete, so a User-Agent, Accept or Content-Type added by the agent
    // would fail the comparison. Content-Length is the one line it adds, after the given headers,
    // and only where there is a body: "{"a":1}" has 7 bytes.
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
        // A new relay for each case, because header_lines expects to find exactly one recorded
        // request.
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
        // The Host line holds the relay's port, which is known only at run time, so it is checked
        // here and removed before the rest is compared with the table.
        EXPECT_EQ(lines.front(), "Host: 127.0.0.1:" + std::to_string(relay.port()));
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.lines) << c.method;
    }
}

// The relay counts connections as well as requests, which tells five requests over one connection
// from five connections with one request each.
TEST(Agent, ConnectionsAreKeptBetweenRequests) {
    LoopbackServer server;
    server.answer("GET", "/x", {.body = "{}"});
    testing::RecordingRelay relay(server.port());
    const std::string url = "http://127.0.0.1:" + std::to_string(relay.port()) + "/x";
    Agent agent;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(agent.send(get(url)));
    EXPECT_EQ(relay.request_heads().size(), 5u);
    EXPECT_EQ(relay.connections(), 1u);
    // Connections belong to the agent that opened them, so the count goes from 1 to 2 although the
    // address is the same.
    Agent fresh;
    ASSERT_TRUE(fresh.send(get(url)));
    EXPECT_EQ(relay.connections(), 2u) << "another agent opens its own connection";
}

// An HTTP client may announce a large body with an Expect header and wait for the server's
// go-ahead before sending it. The agent must leave that header out, so the bodies here are about 2
// MB, large enough for such a header to be likely.
TEST(Agent, BodiesGoFromMemoryOrFromAnOpenFileWithoutExpect) {
    LoopbackServer server;
    server.route("PUT", "/take", [](const testing::RecordedRequest& r) {
        // Answers 417 if an Expect header did come, so the status check alone would already reveal
        // it.
        return Reply{.status = r.header("Expect") ? 417 : 201, .body = std::to_string(r.body.size())};
    });
    server.route("POST", "/take", [](const testing::RecordedRequest& r) {
        return Reply{.status = 200, .body = std::to_string(r.body.size())};
    });
    std::string bytes(2 * 1000 * 1000, '\0');
    // The term i * 7 alone would repeat after 256 bytes; adding i / 1000 breaks that pattern, so a
    // block that is sent twice, left out or shifted does not pass for the right one.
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
    // The same descriptor serves both uploads and the failing one below. The second upload
    // succeeds only if the first neither closed it nor changed where the next one starts, and
    // closing it stays the test's job.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const char* method : {"PUT", "POST"}) {
        Request streamed = get(server.url("/take"));
        streamed.method = method;
        // Sends a part of the file: it starts at byte 1000 and has 1999000 bytes, which must match
        // bytes.substr(1000).
        streamed.body = Body(FileBody{fd, 1000, bytes.size() - 1000});
        auto from_file = agent.send(streamed);
        ASSERT_TRUE(from_file) << method << ": " << from_file.error().text;
        EXPECT_EQ(from_file->status, std::string(method) == "PUT" ? 201 : 200);
        EXPECT_EQ(server.requests().back().method, method);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of this size.
        EXPECT_TRUE(server.requests().back().body == bytes.substr(1000)) << method;
        EXPECT_EQ(server.requests().back().header("Expect"), nullptr);
    }
    // A file shorter than the length it was said to have fails the exchange.
    Request past_end = get(server.url("/take"));
    past_end.method = "PUT";
    // Promises 2000010 bytes from a file of 2000000. The length was already announced to the
    // server, so the agent cannot simply end early and has to fail the exchange.
    past_end.body = Body(FileBody{fd, 0, bytes.size() + 10});
    auto short_file = agent.send(past_end);
    ASSERT_FALSE(short_file);
    EXPECT_EQ(short_file.error().kind, FailureKind::Other);
    ::close(fd);
}

TEST(Agent, StreamsABodyMadeWhileItIsSent) {
    LoopbackServer server;
    server.answer("PUT", "/take", {.status = 201, .body = "{}"});
    Agent agent;
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7));
    // The position in bytes, kept outside the callback and changed by it through the reference. It
    // must outlive the send, and it is not set back, so this source can be read once only.
    std::size_t at = 0;
    Request put = get(server.url("/take"));
    put.method = "PUT";
    put.body = Body(SourceBody{bytes.size(), [&](char* buffer, std::size_t room) -> base::Expected<std::size_t, std::string> {
                                   // Fills the buffer as far as the room and the remaining bytes
                                   // allow. With a room of 16384 the first call copies bytes 0 to
                                   // 16383 and leaves at = 16384; the last one copies what
                                   // remains.
                                   const std::size_t n = std::min(room, bytes.size() - at);
                                   std::copy_n(bytes.data() + at, n, buffer);
                                   at += n;
                                   return n;
                               }});
    auto sent = agent.send(put);
    ASSERT_TRUE(sent) << sent.error().text;
    EXPECT_EQ(sent->status, 201);
    EXPECT_TRUE(server.requests().back().body == bytes);
    EXPECT_EQ(*server.requests().back().header("Content-Length"), std::to_string(bytes.size()));

    // A source that refuses, or ends before its length, fails the exchange with its text.
    struct Case {
        std::string name;
        std::function<base::Expected<std::size_t, std::string>(char*, std::size_t)> read;
        std::string text;
    };
    // The first source returns an error, whose text must reach the caller unchanged. The second
    // returns 0 bytes when 10 were promised, which counts as an early end and gets the agent's own
    // sentence.
    const Case cases[] = {
        {"refused", [](char*, std::size_t) -> base::Expected<std::size_t, std::string> { return base::fail("changed"); },
         "changed"},
        {"short", [](char*, std::size_t) -> base::Expected<std::size_t, std::string> { return std::size_t{0}; },
         "the body to send ended before its length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces only the body; the method and address of the earlier request stay in use.
        put.body = Body(SourceBody{10, c.read});
        auto failed = agent.send(put);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind, FailureKind::Other);
        EXPECT_EQ(failed.error().text, c.text);
    }
}

TEST(Agent, HandsASuccessfulBodyToItsSinkUpToTheLimit) {
    LoopbackServer server;
    std::string big;
    for (int i = 0; i < 500000; ++i) big.push_back(static_cast<char>(i * 13));
    server.answer("GET", "/package", {.status = 200, .body = big, .content_type = "application/octet-stream"});
    server.answer("GET", "/empty", {.status = 200, .body = "", .content_type = ""});
    server.answer("GET", "/error", {.status = 503, .body = "busy"});
    Agent agent;
    struct Case {
        std::string path;
        std::size_t limit;
        std::uint16_t status;
        std::string streamed;
        std::string kept;
        bool cut;
    };
    // With a sink, a 200 body goes to the sink and the answer's own body stays empty. The 503 body
    // goes the other way: it is kept in the answer, so the text of an error does not end up in
    // what the sink collects.
    const Case cases[] = {
        {"/package", big.size(), 200, big, "", false},
        {"/package", 1000, 200, big.substr(0, 1000), "", true},
        {"/empty", 100, 200, "", "", false},
        {"/error", 100, 503, "", "busy", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.limit));
        std::string streamed;
        int begun = 0;
        std::size_t largest = 0;
        // The sink has three parts: a callback that gets the head, a callback that gets the pieces
        // of the body, and its own limit. Either callback returns true to go on.
        const BodySink sink{[&](const Response& head) {
                                ++begun;
                                EXPECT_EQ(head.status, c.status);
                                return true;
                            },
                            [&](std::string_view piece) {
                                largest = std::max(largest, piece.size());
                                streamed.append(piece);
                                return true;
                            },
                            c.limit};
        // The request's own limit of 100 applies to a body kept in the answer. The first case
        // streams 500000 bytes past it, so the sink's limit alone decides there.
        Request r = get(server.url(c.path), 100);
        // The request holds only a pointer, so the sink must live until send has returned.
        r.sink = &sink;
        auto answer = agent.send(r);
        ASSERT_TRUE(answer) << answer.error().text;
        EXPECT_EQ(answer->status, c.status);
        // The head callback runs once for the 200 answers, even for the empty body, and not at all
        // for the 503.
        EXPECT_EQ(begun, c.status < 300 ? 1 : 0);
        EXPECT_TRUE(streamed == c.streamed);
        EXPECT_EQ(answer->body, c.kept);
        EXPECT_EQ(answer->cut, c.cut);
        // Pieces are at most 64 KiB, so a sink can count on that bound for its buffers.
        EXPECT_LE(largest, std::size_t{65536});
    }

    // A sink that stops ends the exchange, telling whether the head had come.
    for (const bool at_begin : {true, false}) {
        SCOPED_TRACE(at_begin);
        // With at_begin true the head callback refuses; otherwise it accepts and the first piece
        // is refused. Both end as Stopped and not as a cut answer, and both report that the head
        // had arrived.
        const BodySink stop{[&](const Response&) { return !at_begin; }, [](std::string_view) { return false; },
                            big.size()};
        Request r = get(server.url("/package"));
        r.sink = &stop;
        auto stopped = agent.send(r);
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().kind, FailureKind::Stopped);
        EXPECT_TRUE(stopped.error().answered);
    }
}

TEST(Agent, ABodyThatStallsTimesOutAfterItsHead) {
    LoopbackServer server;
    // The server sends the head and 1000 bytes of the 100000, then pauses for 3 s, six times the
    // agent's timeout of 500 ms.
    server.answer("GET", "/stalls",
                  {.status = 200, .body = std::string(100000, 'x'), .content_type = "application/octet-stream",
                   .stall = 3s, .stall_after = 1000});
    Agent agent({.timeout = 500ms});
    std::size_t got = 0;
    const BodySink sink{[](const Response&) { return true; },
                        [&](std::string_view piece) {
                            got += piece.size();
                            return true;
                        },
                        1 << 20};
    Request r = get(server.url("/stalls"), 1 << 20);
    r.sink = &sink;
    auto stalled = agent.send(r);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().kind, FailureKind::TimedOut);
    // The kind says that time ran out, and this flag adds that the server had begun to answer
    // before that.
    EXPECT_TRUE(stalled.error().answered);
    // What arrived before the pause has already been given to the sink, so a caller that writes to
    // a file is left with a partial one after this failure.
    EXPECT_EQ(got, 1000u);
}

TEST(Agent, HeadReadsNoBody) {
    LoopbackServer server;
    server.answer("HEAD", "/audio", {.status = 200, .body = "0123456789"});
    Agent agent;
    // A limit of 0 would mark a GET of this content as cut. A HEAD answer has no body to cut, so
    // the flag must stay false.
    Request head = get(server.url("/audio"), 0);
    head.method = "HEAD";
    auto answer = agent.send(head);
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "");
    EXPECT_FALSE(answer->cut);
    // The length describes the body a GET would return, so the 10 must come through although no
    // byte of it is read.
    EXPECT_EQ(*answer->header("Content-Length"), "10");
    EXPECT_EQ(server.requests().back().method, "HEAD");
    head.body = Body(std::string("x"));
    EXPECT_FALSE(agent.send(head)) << "a HEAD request carries no body";
}

TEST(Agent, TlsChecksThePeerAndTheHostName) {
    const auto& certificate = testing::test_certificate();
    // Making the certificate needs the openssl program; without it the test is skipped instead of
    // failing.
    if (!certificate) GTEST_SKIP() << "no test certificate (openssl missing)";
    LoopbackServer server(certificate->server);
    server.answer("GET", "/health", {.body = "{\"ok\":true}"});

    Agent trusting({.tls = {certificate->ca_file}});
    // The second argument is the host name put into the address. It has to be "localhost" here,
    // because the certificate is checked against the name in the address, not just against the
    // trust store.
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
    // Still the one request from the first exchange: the two refused ones ended in the handshake,
    // before a request was sent.
    EXPECT_EQ(server.count("GET", "/health"), 1u);

    // A trust store that cannot be read: TLS is not set up on this side at all.
    Agent unreadable({.tls = {certificate->ca_file.parent_path() / "no such store.pem"}});
    auto not_set_up = unreadable.send(get(server.url("/health", "localhost")));
    ASSERT_FALSE(not_set_up);
    // A kind of its own lets a caller tell a fault in its own TLS set-up from a peer whose
    // certificate was refused, which is Other.
    EXPECT_EQ(not_set_up.error().kind, FailureKind::TlsSetup) << not_set_up.error().text;
    EXPECT_FALSE(not_set_up.error().text.empty());
    EXPECT_EQ(server.count("GET", "/health"), 1u);
}

}  // namespace
}  // namespace ortle::net
