/*
 * Tests the download, existence check and upload of a project's audio against a scripted server.
 * Each test builds its own signed-in AudioHub, sets what the server answers for a method and path,
 * calls the function, then checks the result and usually the server's request log. The log matters
 * as much as the result: it shows the encoded path, the token used, whether a refresh took place
 * and whether anything was sent at all.
 */
#include "ortle/hub/take_transfer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub_double.hpp"
#include "hub_fakes.hpp"
#include "ortle/hub/session.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::hub {
namespace {

using net::testing::RecordedRequest;
using net::testing::Reply;
using testing::HubDouble;
using testing::session_answer;

// A signed-in client (token "a1", refresh "r1", no expiry) whose refresh gives "a2".
struct AudioHub : HubDouble {
    AudioHub() {
        // The base is built first, so client and server are ready here. EXPECT is used because a
        // fatal ASSERT cannot return from a constructor.
        EXPECT_TRUE(parse_session(*client, *json::parse_text(session_answer("a1", "r1", ""))));
        server.answer("POST", "/v1/auth/refresh", {.body = session_answer("a2", "r2", "")});
    }
};

// The encoded form of project "p 1" and key "k/ey": the space becomes %20 and the slash %2F, so
// the key stays one path segment. Calls must use exactly those two ids to reach the answers set
// for this path.
const std::string path = "/v1/projects/p%201/audio/k%2Fey";

TEST(ProjectAudio, GetHeadAndPutTheTakeWithTheSession) {
    AudioHub hub;
    const std::string take = "RIFF....WAVE";
    hub.server.answer("GET", path, {.body = take, .content_type = "audio/wav"});
    hub.server.answer("HEAD", path, {.status = 200, .body = take});
    hub.server.answer("PUT", path, {.status = 201, .body = ""});

    EXPECT_EQ(get_project_audio(*hub.client, "p 1", "k/ey").value(), take);
    EXPECT_EQ(head_project_audio(*hub.client, "p 1", "k/ey").value(), true);
    ASSERT_TRUE(put_project_audio(*hub.client, "p 1", "k/ey", take));
    const auto requests = hub.server.requests();
    // Fatal on a mismatch, because the checks below index requests 0 to 2 in call order: GET,
    // HEAD, PUT.
    ASSERT_EQ(requests.size(), 3u);
    for (const RecordedRequest& r : requests) {
        EXPECT_EQ(r.target, path) << "the slash of the key is encoded";
        EXPECT_EQ(*r.header("Authorization"), "Bearer a1");
        EXPECT_EQ(*r.header("x-hub-client"), "app");
        // header() gives a null pointer for a header that was not sent, so this asserts its
        // absence; the dereferences above need theirs to be present.
        EXPECT_EQ(r.header("Accept"), nullptr);
    }
    EXPECT_EQ(requests[2].body, take);
    EXPECT_EQ(*requests[2].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(requests[0].header("Content-Type"), nullptr);

    // A take of 0 bytes is sent as an empty body of that type.
    ASSERT_TRUE(put_project_audio(*hub.client, "p 1", "k/ey", ""));
    EXPECT_EQ(hub.server.requests().back().body, "");
    EXPECT_EQ(*hub.server.requests().back().header("Content-Length"), "0");
    EXPECT_EQ(*hub.server.requests().back().header("Content-Type"), "application/octet-stream");
}

TEST(ProjectAudio, HeadStatuses) {
    AudioHub hub;
    struct Case {
        int status;
        HubResult<bool> expected;
    };
    // Error bodies are empty here, so the code falls back to "error" and the message is built from
    // the status. 404 is the exception: it is an ordinary false, not a failure.
    const std::vector<Case> cases = {
        {204, true},
        {404, false},
        {410, base::unexpected(HubError{"http", 410, "error", "The Hub answered with an error (410).", {}, {}})},
        {403, base::unexpected(HubError{"http", 403, "error", "The Hub answered with an error (403).", {}, {}})},
    };
    for (const Case& c : cases) {
        hub.server.answer("HEAD", path, {.status = c.status, .body = ""});
        auto got = head_project_audio(*hub.client, "p 1", "k/ey");
        // Must be fatal: the branches below read the value or the error of both results, which is
        // valid only when both hold the same side.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.status;
        if (got) EXPECT_EQ(*got, *c.expected);
        else EXPECT_EQ(got.error(), c.expected.error());
    }
}

TEST(ProjectAudio, IdsAreCheckedBeforeAnythingIsSent) {
    AudioHub hub;
    const std::string long_id(201, 'p');
    // Each pair has one bad half, 201 characters or empty, beside a good one, so each check is
    // shown to work by itself.
    for (const auto& [project, key] : std::vector<std::pair<std::string, std::string>>{
             {long_id, "k"}, {"", "k"}, {"p", std::string(201, 'k')}, {"p", ""}}) {
        EXPECT_EQ(get_project_audio(*hub.client, project, key).error(), no_such_item_error());
        EXPECT_EQ(head_project_audio(*hub.client, project, key).error(), no_such_item_error());
        EXPECT_EQ(put_project_audio(*hub.client, project, key, "x").error(), no_such_item_error());
    }
    // The project is checked first: a bad project with an oversized take is still "No such item.".
    EXPECT_EQ(put_project_audio(*hub.client, long_id, "k", std::string(project_audio_limit + 1, 'a')).error(),
              no_such_item_error());
    // The log covers all the calls above, so not even a token refresh went out for them.
    EXPECT_TRUE(hub.server.requests().empty());

    // These ids are valid, so the only thing left to stop the call is the missing session, and it
    // too is caught before sending.
    forget_session(*hub.client);
    EXPECT_EQ(get_project_audio(*hub.client, "p", "k").error(), signed_out_error());
    EXPECT_TRUE(hub.server.requests().empty());
}

TEST(ProjectAudio, OneRetryAfterAnExpiredSession) {
    AudioHub hub;
    // The answer depends on the token: "a1" is told the session expired, and the "a2" that the
    // refresh brings gets the take.
    hub.server.route("GET", path, [](const RecordedRequest& r) {
        if (*r.header("Authorization") == "Bearer a1") {
            return Reply{.status = 401, .body = R"({"error":{"code":"session_expired","message":"Expired."}})"};
        }
        return Reply{.body = "take", .content_type = "audio/wav"};
    });
    EXPECT_EQ(get_project_audio(*hub.client, "p 1", "k/ey").value(), "take");
    // Two GETs, the refused one and its repeat, around a single refresh.
    EXPECT_EQ(hub.server.count("GET", path), 2u);
    EXPECT_EQ(hub.server.count("POST", "/v1/auth/refresh"), 1u);

    // Another 401 code is the caller's error, without a refresh.
    hub.server.answer("GET", path, {.status = 401, .body = R"({"error":{"code":"not_member","message":"Not yours."}})"});
    EXPECT_EQ(get_project_audio(*hub.client, "p 1", "k/ey").error(),
              (HubError{"http", 401, "not_member", "Not yours.", {}, {}}));
    // Still 1, the refresh from the first half of the test: the code in the body decides, not the
    // 401 alone.
    EXPECT_EQ(hub.server.count("POST", "/v1/auth/refresh"), 1u);

    // A PUT repeated after the refresh sends the same bytes again.
    const std::string take(300000, 't');
    hub.server.route("PUT", path, [](const RecordedRequest& r) {
        // The client holds "a2" by now, so its first PUT is refused and only the token from the
        // next refresh, "a3", is accepted.
        if (*r.header("Authorization") != "Bearer a3") {
            return Reply{.status = 401, .body = R"({"error":{"code":"session_expired"}})"};
        }
        return Reply{.status = 204, .body = ""};
    });
    hub.server.answer("POST", "/v1/auth/refresh", {.body = session_answer("a3", "r3", "")});
    ASSERT_TRUE(put_project_audio(*hub.client, "p 1", "k/ey", take));
    const auto requests = hub.server.requests();
    EXPECT_EQ(requests.back().body, take);
    // The log ends with PUT, refresh, PUT, so the third entry from the end is the first attempt.
    EXPECT_EQ(requests[requests.size() - 3].body, take);
}

TEST(ProjectAudio, TakesPastTheLimitAreRefusedBothWays) {
    AudioHub hub;
    const std::string limit(project_audio_limit, 'a');
    hub.server.answer("PUT", path, {.status = 204, .body = ""});
    // One byte over the limit; the accepted upload below has exactly the limit, which fixes the
    // boundary from both sides.
    auto too_big = put_project_audio(*hub.client, "p 1", "k/ey", limit + "b");
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error(),
              hub_error("invalid", "invalid_request", "This take is larger than the 96 MB the Hub keeps for shared audio."));
    EXPECT_EQ(hub.server.count("PUT", path), 0u) << "refused before sending";
    ASSERT_TRUE(put_project_audio(*hub.client, "p 1", "k/ey", limit)) << "exactly 96 MiB is kept";
    EXPECT_EQ(hub.server.count("PUT", path), 1u);

    hub.server.answer("GET", path, {.body = limit, .content_type = "audio/wav"});
    auto whole = get_project_audio(*hub.client, "p 1", "k/ey");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), project_audio_limit);
    // Four bytes over. The download has to fail as a whole, since a result shortened to the limit
    // would look like a complete take.
    hub.server.answer("GET", path, {.body = limit + "more", .content_type = "audio/wav"});
    EXPECT_EQ(get_project_audio(*hub.client, "p 1", "k/ey").error(), take_too_large_error())
        << "never the cut bytes";
}

TEST(ProjectAudio, ErrorAnswersAndTheirRetryTime) {
    AudioHub hub;
    // With no body to name a code, 429 still becomes "rate_limited" instead of the plain "error",
    // and the Retry-After value arrives as the number 12.
    hub.server.answer("GET", path, {.status = 429, .body = "", .headers = {{"Retry-After", "12"}}});
    EXPECT_EQ(get_project_audio(*hub.client, "p 1", "k/ey").error(),
              (HubError{"http", 429, "rate_limited", "The Hub answered with an error (429).", {}, 12}));
    // Here the body supplies code and message, which replace the generic ones; without a
    // Retry-After header the last field stays empty.
    hub.server.answer("PUT", path, {.status = 413, .body = R"({"error":{"code":"too_large","message":"Too big."}})"});
    EXPECT_EQ(put_project_audio(*hub.client, "p 1", "k/ey", "x").error(),
              (HubError{"http", 413, "too_large", "Too big.", {}, {}}));
    // An answer to a PUT is read up to 16 MiB.
    EXPECT_EQ(project_audio_put_answer_limit, std::size_t{16} << 20);
}

}  // namespace
}  // namespace ortle::hub
