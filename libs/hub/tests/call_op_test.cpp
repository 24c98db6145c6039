/*
 * Runs whole operations, from their JSON text to the request that reaches a Hub double and the
 * answer that comes back. OpHub scripts the server, op_from reads the operation and call_op
 * carries it out; the tests then study the recorded requests. Much of what they prove is order: an
 * operation's own values are checked first, then the capability, then the idempotency key, and a
 * refusal at one step keeps the later ones from running.
 */
#include <gtest/gtest.h>

#include <string>

#include "hub_double.hpp"
#include "ortle/hub/op/op_request.hpp"
#include "ortle/hub/session.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::hub {
namespace {

using net::testing::RecordedRequest;
using net::testing::Reply;
using testing::HubDouble;
using testing::session_answer;

// Upper and lower case are mixed, so a change of case on the way to the header would be noticed.
constexpr std::string_view front_end_key = "123E4567-e89b-12d3-a456-426614174000";

// A Hub double that lists `capabilities`, signs anyone in as "a1" / "r1", and answers every
// operation path used here with its own JSON.
struct OpHub : HubDouble {
    // `capabilities` is pasted into the answer as it stands, so it must be the text of a whole
    // JSON array. A test that passes a shorter list gets a Hub on which some operations are
    // unavailable.
    explicit OpHub(const std::string& capabilities = R"(["accounts","profiles","forum_writes","moderation"])") {
        server.answer("GET", "/v1/health", {.body = R"({"capabilities":)" + capabilities + "}"});
        // No answer for renewing a session is scripted here, so the one given at sign-in has to
        // outlast the test.
        server.answer("POST", "/v1/auth/login", {.body = session_answer("a1", "r1", utc_in(3600))});
        server.answer("GET", "/v1/profiles/a%2Fb%20c", {.body = R"({"id":"a/b c","displayName":"Ann"})"});
        server.answer("GET", "/v1/me", {.body = R"({"id":"u-1"})"});
        server.answer("POST", "/v1/threads/th1/posts", {.status = 201, .body = R"({"id":"post-9","n":[1,2.5,null]})"});
    }
    // A failed ASSERT leaves just this function. The test is marked as failed but runs on without
    // a session, so look at this failure first when several are reported.
    void sign_in() { ASSERT_TRUE(login(*client, "ann@example.com", "pw")); }
    // The requests after sign-in and the capability fetch, as "METHOD target".
    std::vector<std::string> operations() const {
        std::vector<std::string> seen;
        for (const RecordedRequest& r : server.requests())
            if (r.target != "/v1/health" && r.target != "/v1/auth/login") seen.push_back(r.method + " " + r.target);
        return seen;
    }
};

HubOp op_from(std::string_view text) {
    auto read = read_hubop(json::parse_text(text).value());
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failure the test goes on with an empty HubOp.
    EXPECT_TRUE(read) << text;
    return read ? std::move(*read) : HubOp{};
}

TEST(CallOp, SendsTheRequestAndGivesTheAnswerAsItCame) {
    OpHub hub;
    hub.sign_in();
    auto answer = call_op(*hub.client, op_from(R"({"op":"newPost","threadId":"th1","body":"Hi",)"
                                                 R"("idempotencyKey":"123E4567-e89b-12d3-a456-426614174000"})"));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(json::write_compact(*answer), R"({"id":"post-9","n":[1,2.5,null]})");
    // `sent` below refers into this local, so it must live as long as the checks that use it.
    const auto requests = hub.server.requests();
    ASSERT_EQ(hub.operations(), std::vector<std::string>{"POST /v1/threads/th1/posts"});
    const RecordedRequest& sent = requests.back();
    // The thread id has gone into the path and the key into a header, which leaves the post's text
    // as the one member of the body.
    EXPECT_EQ(sent.body, R"({"body":"Hi"})");
    ASSERT_TRUE(sent.header("Idempotency-Key"));
    EXPECT_EQ(*sent.header("Idempotency-Key"), front_end_key) << "the key goes as the front end made it";
    ASSERT_TRUE(sent.header("Authorization"));
    EXPECT_EQ(*sent.header("Authorization"), "Bearer a1");
}

TEST(CallOp, ARefusedOperationSendsNothing) {
    // Nobody signs in here, so there is no login request either and the record must be completely
    // empty at the end.
    OpHub hub;
    auto refused = call_op(*hub.client, op_from(R"({"op":"profile","id":""})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), no_such_item_error());
    // The song id is empty as well, yet the accuracy of 9 is what gets reported: scores are
    // checked before the id.
    auto scores = call_op(*hub.client,
                          op_from(R"({"op":"saveReview","songId":"","accuracy":9,"playability":1,"overall":1,"body":""})"));
    ASSERT_FALSE(scores);
    EXPECT_EQ(scores.error().message, "Scores are 1 to 5.");
    // A dot segment would be removed on the way and the request would reach the project itself.
    auto member = call_op(*hub.client, op_from(R"({"op":"removeProjectMember","projectId":"p1","accountId":".."})"));
    ASSERT_FALSE(member);
    EXPECT_EQ(member.error(), no_such_item_error());
    EXPECT_TRUE(hub.server.requests().empty()) << "not even the capabilities are asked for";
}

TEST(CallOp, TheCapabilityIsCheckedBeforeTheKey) {
    // "k-1" is not a UUID. Both blocks below send this same operation, so the difference between
    // their errors comes from the capability list alone.
    const std::string bad_key =
        R"({"op":"report","targetType":"song","targetId":"s1","reason":"spam","details":"","idempotencyKey":"k-1"})";
    {
        OpHub hub;
        hub.sign_in();
        auto refused = call_op(*hub.client, op_from(bad_key));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  hub_error("invalid", "invalid_request",
                            "An idempotency key is a UUID (crypto.randomUUID()); reuse it when retrying the same request."));
        EXPECT_EQ(hub.server.count("GET", "/v1/health"), 1u) << "found after the capability check";
        EXPECT_TRUE(hub.operations().empty());
    }
    {
        OpHub hub(R"(["accounts"])");
        hub.sign_in();
        auto refused = call_op(*hub.client, op_from(bad_key));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), hub_error("unavailable", "not_available", "This isn't available on this Hub yet."))
            << "the missing capability is reported, not the bad key";
        EXPECT_TRUE(hub.operations().empty());
    }
}

TEST(CallOp, TheSessionGoesExactlyWhereTheTableSays) {
    OpHub hub;
    hub.sign_in();
    auto profile = call_op(*hub.client, op_from(R"({"op":"profile","id":"a/b c"})"));
    ASSERT_TRUE(profile) << profile.error().message;
    // The server sent "id" first. The members come out in key order, so the comparison is with the
    // sorted text and not with the bytes that were scripted.
    EXPECT_EQ(json::write_compact(*profile), R"({"displayName":"Ann","id":"a/b c"})");
    const RecordedRequest sent = hub.server.requests().back();
    EXPECT_EQ(sent.target, "/v1/profiles/a%2Fb%20c") << "the id goes over the wire as one path segment";
    EXPECT_FALSE(sent.header("Authorization")) << "profile goes without the session even while signed in";
    ASSERT_TRUE(call_op(*hub.client, op_from(R"({"op":"me"})")));
    ASSERT_TRUE(hub.server.requests().back().header("Authorization"));

    forget_session(*hub.client);
    // Clears the signed-in requests from the record. Otherwise operations() would still list them
    // and the last check would fail.
    hub.server.clear_requests();
    // An operation can also come as an array with its name first; this reads as the same operation
    // as {"op":"me"} above.
    auto me = call_op(*hub.client, op_from(R"(["me"])"));
    ASSERT_FALSE(me);
    EXPECT_EQ(me.error(), signed_out_error());
    EXPECT_TRUE(hub.operations().empty()) << "me is refused when signed out";
}

}  // namespace
}  // namespace ortle::hub
