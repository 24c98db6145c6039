/*
 * Turns hub operations written as JSON into requests and checks the method, path, query, body,
 * capability, session flag and idempotency key that come out. Text goes through the JSON parser
 * and read_hubop to a HubOp, and build_op_request makes the request or a refusal from it. One
 * table holds an expected request for each operation, in the order of the HubOp alternatives. The
 * other tests cover what a single row cannot show: deletes chosen by a value, the order of
 * refusals, limits on ids, paging and the handling of keys.
 */
#include "ortle/hub/op/op_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/hub/request.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::hub {
namespace {

// Stands twice in each keyed row, inside the operation's JSON and as the expected idempotency key,
// so a row shows that the key travels unchanged.
constexpr std::string_view key = "123e4567-e89b-12d3-a456-426614174000";

// Failures are recorded with EXPECT because gtest's ASSERT macros return without a value and so
// cannot be used in a function that returns one. The test goes on with a default value instead.
HubOp operation(std::string_view text) {
    auto parsed = json::parse_text(text);
    EXPECT_TRUE(parsed) << text;
    // Text that fails to parse is replaced by a default Value, so the failed result is never
    // dereferenced.
    auto read = read_hubop(parsed ? *parsed : json::Value());
    EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error());
    return read ? std::move(*read) : HubOp{};
}

// The result is handed back unjudged, so a test can look at a refusal as well as a request. The
// text itself must still parse and read as an operation, since operation() records a failure
// otherwise.
HubResult<OpRequest> build(std::string_view text) { return build_op_request(operation(text)); }

// The request of an operation that must build.
OpRequest built(std::string_view text) {
    auto request = build(text);
    EXPECT_TRUE(request) << text << ": " << (request ? "" : request.error().message);
    // A default request lets the caller's later expectations run and fail on their own, without
    // dereferencing a refused result.
    return request ? std::move(*request) : OpRequest{};
}

// "offset=&limit=20": every pair, the empty ones included.
std::string pairs(const std::vector<QueryPair>& query) {
    // Values are joined as they stand, with no percent-encoding, so a state of "a b" keeps its
    // space here. This shows the pairs as the request holds them, before build_url turns them into
    // a query string.
    std::string s;
    // The separator depends on the text so far: the first pair meets an empty string and gets no
    // "&", the second gives "offset=" and then "&limit=7".
    for (const QueryPair& p : query) s += (s.empty() ? "" : "&") + p.key + "=" + p.value;
    return s;
}

struct TableRow {
    // Starts at the tag's value and leaves out the closing brace: "me" with its quotes becomes
    // {"op":"me"} once the test has wrapped it.
    std::string op;  // the operation's JSON, its tag filled in below
    std::string method;
    std::string path;
    // An empty string means no pairs at all, which differs from "offset=&limit=", where both pairs
    // are present with empty values.
    std::string query;  // every pair as pairs() writes them
    // The keys stand in sorted order, not in the order the operation declares them, because the
    // comparison is made on the written text.
    std::string body;   // compact JSON, "-" for none
    std::string capability;
    bool session;
    // Also decides the expected key_required flag, which must be true exactly where this is not
    // "-".
    std::string key;    // "-" for none
};

// One row per operation, in table order.
std::vector<TableRow> table_rows() {
    // A std::string is needed because the rows join the key to raw literals with +, which a
    // literal and a string_view do not offer.
    const std::string k(key);
    // A row's position is part of the expectation, as it must equal the index of its operation in
    // HubOp; a new row goes where its alternative stands. Fields that name an item in the path are
    // absent from the body, and so is the key. An optional body field that was left out is still
    // written, as null, as with difficulty in updateSong. The before mark of projectHistory
    // belongs to the path text, so that row's query is empty.
    return {
        {R"("register","email":"e@x","password":"pw","displayName":"Ann","ageConfirmed":true,"termsAccepted":false)",
         "POST", "/auth/register", "",
         R"({"ageConfirmed":true,"displayName":"Ann","email":"e@x","password":"pw","termsAccepted":false})", "accounts",
         false, "-"},
        {R"("verify","token":"t")", "POST", "/auth/verify", "", R"({"token":"t"})", "accounts", false, "-"},
        {R"("resendVerification","email":"e")", "POST", "/auth/resend-verification", "", R"({"email":"e"})",
         "accounts", false, "-"},
        {R"("forgotPassword","email":"e")", "POST", "/auth/forgot-password", "", R"({"email":"e"})", "accounts", false,
         "-"},
        {R"("resetPassword","token":"t","password":"p")", "POST", "/auth/reset-password", "",
         R"({"password":"p","token":"t"})", "accounts", false, "-"},
        {R"("me")", "GET", "/me", "", "-", "accounts", true, "-"},
        {R"("profile","id":"a/b c")", "GET", "/profiles/a%2Fb%20c", "", "-", "profiles", false, "-"},
        {R"("updateProfile","displayName":"D","bio":"B","instruments":["bass"],"links":[{"url":"u","label":"x"},7],"revision":3)",
         "PATCH", "/me/profile", "",
         R"({"bio":"B","displayName":"D","instruments":["bass"],"links":[{"label":"x","url":"u"},7],"revision":3})",
         "profiles", true, "-"},
        {R"("follow","artistId":"ar1")", "PUT", "/artists/ar1/follow", "", "-", "profiles", true, "-"},
        {R"("unfollow","artistId":"ar1")", "DELETE", "/artists/ar1/follow", "", "-", "profiles", true, "-"},
        {R"("following","offset":0)", "GET", "/me/following", "offset=0&limit=", "-", "profiles", true, "-"},
        {R"("updateArtist","id":"ar1","name":"N","genre":"G","bio":"B","instruments":[],"links":[],"revision":9)",
         "PATCH", "/artists/ar1", "", R"({"bio":"B","genre":"G","instruments":[],"links":[],"name":"N","revision":9})",
         "profiles", true, "-"},
        {R"("block","userId":"u1")", "PUT", "/me/blocks/u1", "", "-", "profiles", true, "-"},
        {R"("unblock","userId":"u1")", "DELETE", "/me/blocks/u1", "", "-", "profiles", true, "-"},
        {R"("blocks")", "GET", "/me/blocks", "", "-", "profiles", true, "-"},
        {R"("uploadStatus","id":"up1")", "GET", "/uploads/up1", "", "-", "uploads", true, "-"},
        {R"("cancelUpload","id":"up1")", "DELETE", "/uploads/up1", "", "-", "uploads", true, "-"},
        {R"("publish","id":"up1","revision":4,"idempotencyKey":")" + k + "\"", "POST", "/uploads/up1/publish", "",
         R"({"revision":4})", "uploads", true, k},
        {R"("versions","songId":"s1")", "GET", "/songs/s1/versions", "", "-", "uploads", false, "-"},
        {R"("updateSong","id":"s1","description":"d","tags":["rock"],"revision":2)", "PATCH", "/songs/s1", "",
         R"({"description":"d","difficulty":null,"revision":2,"tags":["rock"]})", "uploads", true, "-"},
        {R"("reviews","songId":"s1","limit":10)", "GET", "/songs/s1/reviews", "offset=&limit=10", "-", "reviews",
         false, "-"},
        {R"("saveReview","songId":"s1","accuracy":5,"playability":4,"overall":3,"body":"ok")", "PUT",
         "/songs/s1/reviews/me", "", R"({"accuracy":5,"body":"ok","overall":3,"playability":4,"revision":null})",
         "reviews", true, "-"},
        {R"("deleteReview","songId":"s1")", "DELETE", "/songs/s1/reviews/me", "", "-", "reviews", true, "-"},
        {R"("helpful","reviewId":"r1")", "PUT", "/reviews/r1/helpful", "", "-", "reviews", true, "-"},
        {R"("unhelpful","reviewId":"r1")", "DELETE", "/reviews/r1/helpful", "", "-", "reviews", true, "-"},
        {R"("newThread","forumId":"f1","title":"T","body":"B","idempotencyKey":")" + k + "\"", "POST",
         "/forums/f1/threads", "", R"({"body":"B","title":"T"})", "forum_writes", true, k},
        {R"("newPost","threadId":"th1","body":"B","idempotencyKey":")" + k + "\"", "POST", "/threads/th1/posts", "",
         R"({"body":"B"})", "forum_writes", true, k},
        {R"("editPost","postId":"p1","body":"B","revision":1)", "PATCH", "/posts/p1", "", R"({"body":"B","revision":1})",
         "forum_writes", true, "-"},
        {R"("deletePost","postId":"p1")", "DELETE", "/posts/p1", "", "-", "forum_writes", true, "-"},
        {R"("threadPosts","threadId":"th1","offset":20,"limit":10)", "GET", "/threads/th1/posts", "offset=20&limit=10",
         "-", "forum_writes", false, "-"},
        {R"("subscribe","threadId":"th1")", "PUT", "/threads/th1/subscription", "", "-", "forum_writes", true, "-"},
        {R"("unsubscribe","threadId":"th1")", "DELETE", "/threads/th1/subscription", "", "-", "forum_writes", true,
         "-"},
        {R"("markThreadRead","threadId":"th1","postId":"p9")", "PUT", "/threads/th1/read", "", R"({"postId":"p9"})",
         "forum_writes", true, "-"},
        {R"("subscriptions")", "GET", "/me/subscriptions", "offset=&limit=", "-", "forum_writes", true, "-"},
        {R"("voteThread","threadId":"th1","value":-1)", "PUT", "/threads/th1/vote", "", R"({"value":-1})",
         "forum_votes", true, "-"},
        {R"("reactPost","postId":"p1","kind":"love")", "PUT", "/posts/p1/reaction", "", R"({"kind":"love"})",
         "forum_reactions", true, "-"},
        {R"("startConversation","recipientId":"u2","idempotencyKey":")" + k + "\"", "POST", "/conversations", "",
         R"({"recipientId":"u2"})", "messages", true, k},
        {R"("conversations","limit":5)", "GET", "/me/conversations", "offset=&limit=5", "-", "messages", true, "-"},
        {R"("messages","conversationId":"c1")", "GET", "/conversations/c1/messages", "offset=&limit=", "-", "messages",
         true, "-"},
        {R"("sendMessage","conversationId":"c1","body":"hi","idempotencyKey":")" + k + "\"", "POST",
         "/conversations/c1/messages", "", R"({"body":"hi"})", "messages", true, k},
        {R"("markConversationRead","conversationId":"c1","messageId":"m1")", "PUT", "/conversations/c1/read", "",
         R"({"messageId":"m1"})", "messages", true, "-"},
        {R"("privacy")", "GET", "/me/privacy", "", "-", "messages", true, "-"},
        {R"("setPrivacy","allowMessages":false,"revision":7)", "PATCH", "/me/privacy", "",
         R"({"allowMessages":false,"revision":7})", "messages", true, "-"},
        {R"("sharedProjects")", "GET", "/projects", "", "-", "shared_projects", true, "-"},
        {R"("newSharedProject","name":"Band")", "POST", "/projects", "", R"({"name":"Band"})", "shared_projects", true,
         "-"},
        {R"("sharedProject","id":"pr1")", "GET", "/projects/pr1", "", "-", "shared_projects", true, "-"},
        {R"("inviteToProject","projectId":"pr1","role":"editor","days":7)", "POST", "/projects/pr1/invites", "",
         R"({"days":7,"role":"editor"})", "shared_projects", true, "-"},
        {R"("projectHistory","projectId":"pr1","before":12)", "GET", "/projects/pr1/history?before=12", "", "-",
         "shared_projects", true, "-"},
        {R"("acceptInvite","token":"tok")", "POST", "/invites/accept", "", R"({"token":"tok"})", "shared_projects",
         true, "-"},
        {R"("removeProjectMember","projectId":"pr1","accountId":"acc1")", "DELETE", "/projects/pr1/members/acc1", "",
         "-", "shared_projects", true, "-"},
        {R"("deleteSharedProject","id":"pr1")", "DELETE", "/projects/pr1", "", "-", "shared_projects", true, "-"},
        {R"("report","targetType":"song","targetId":"s1","reason":"spam","details":"","idempotencyKey":")" + k + "\"",
         "POST", "/reports", "", R"({"details":"","reason":"spam","targetId":"s1","targetType":"song"})", "moderation",
         true, k},
        {R"("moderationReports","state":"open","limit":24)", "GET", "/moderation/reports", "offset=&limit=24&state=open",
         "-", "moderation", true, "-"},
        {R"("moderationAction","reportId":"rp1","action":"hide","note":"n","revision":2,"idempotencyKey":")" + k + "\"",
         "POST", "/moderation/reports/rp1/actions", "", R"({"action":"hide","note":"n","revision":2})", "moderation",
         true, k},
        {R"("takedown","songId":"s1","claimantName":"C","contactEmail":"c@x","workDescription":"W","statement":"S","signature":"Sig","idempotencyKey":")" +
             k + "\"",
         "POST", "/takedowns", "",
         R"({"claimantName":"C","contactEmail":"c@x","signature":"Sig","songId":"s1","statement":"S","workDescription":"W"})",
         "moderation", true, k},
    };
}

TEST(OpRequest, EveryOperationBecomesItsRowOfTheTable) {
    const auto rows = table_rows();
    // An operation added without a row fails here, before rows and indexes are paired up.
    ASSERT_EQ(rows.size(), hub_op_count);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TableRow& row = rows[i];
        SCOPED_TRACE(row.op);
        const HubOp op = operation("{\"op\":" + row.op + "}");
        ASSERT_EQ(op.index(), i) << "the operations stand in table order";
        auto request = build_op_request(op);
        // Fatal, since the lines below dereference the request.
        ASSERT_TRUE(request) << request.error().message;
        EXPECT_EQ(request->method, row.method);
        EXPECT_EQ(request->path, row.path);
        EXPECT_EQ(pairs(request->query), row.query);
        // The body is optional, and "-" can stand for its absence because it is never the compact
        // JSON of a body.
        EXPECT_EQ(request->body ? json::write_compact(*request->body) : "-", row.body);
        EXPECT_EQ(request->capability, row.capability);
        EXPECT_EQ(request->needs_session, row.session);
        EXPECT_EQ(request->idempotency_key.value_or("-"), row.key);
        EXPECT_EQ(request->key_required, row.key != "-");
    }
}

// The method depends on the value, not only on the operation: a vote of 0 or a reaction without a
// kind becomes a DELETE on the same path that the PUT uses, and carries no body.
TEST(OpRequest, VotesAndReactionsThatTakeSomethingBack) {
    auto withdrawn_vote = build(R"({"op":"voteThread","threadId":"th1","value":0})");
    ASSERT_TRUE(withdrawn_vote);
    EXPECT_EQ(withdrawn_vote->method, "DELETE");
    EXPECT_EQ(withdrawn_vote->path, "/threads/th1/vote");
    EXPECT_FALSE(withdrawn_vote->body);
    auto up = build(R"({"op":"voteThread","threadId":"th1","value":1})");
    // Both are checked because the body is dereferenced below; a request without one would
    // otherwise be read through an empty optional.
    ASSERT_TRUE(up && up->body);
    EXPECT_EQ(up->method, "PUT");
    EXPECT_EQ(json::write_compact(*up->body), R"({"value":1})");

    // A kind left out and a kind of null must come to the same request. An empty string is
    // different: it counts as an unknown reaction and is refused.
    for (const char* text : {R"({"op":"reactPost","postId":"p1"})", R"({"op":"reactPost","postId":"p1","kind":null})"}) {
        auto taken_back = build(text);
        ASSERT_TRUE(taken_back) << text;
        EXPECT_EQ(taken_back->method, "DELETE");
        EXPECT_EQ(taken_back->path, "/posts/p1/reaction");
        EXPECT_FALSE(taken_back->body);
    }
}

// These values fit the field types, so the reader accepts them and the refusal comes from
// build_op_request: 2 is a valid i8 but no vote, and 255 is a valid u8 but no score. Several cases
// pair a bad word or number with an empty id, and the message shows which check ran first. Words
// are compared with their letter case, so "Love" and "Spam" are refused.
TEST(OpRequest, VocabularyRefusalsComeFirst) {
    const struct {
        // The whole JSON object here, unlike the op of a TableRow, which lacks its opening and
        // closing parts.
        const char* op;
        const char* message;
    } cases[] = {
        {R"({"op":"voteThread","threadId":"th1","value":2})", "Gain is +1, Mute is -1 (0 takes it back)."},
        {R"({"op":"voteThread","threadId":"","value":-2})", "Gain is +1, Mute is -1 (0 takes it back)."},
        {R"({"op":"reactPost","postId":"p1","kind":"Love"})", "Unknown reaction."},
        {R"({"op":"reactPost","postId":"","kind":""})", "Unknown reaction."},
        {R"({"op":"saveReview","songId":"","accuracy":0,"playability":3,"overall":3,"body":""})", "Scores are 1 to 5."},
        {R"({"op":"saveReview","songId":"s1","accuracy":3,"playability":6,"overall":3,"body":""})", "Scores are 1 to 5."},
        {R"({"op":"saveReview","songId":"s1","accuracy":3,"playability":3,"overall":255,"body":""})",
         "Scores are 1 to 5."},
        {R"({"op":"report","targetType":"user","targetId":"","reason":"spam","details":"","idempotencyKey":"k"})",
         "Unknown report target or reason."},
        {R"({"op":"report","targetType":"song","targetId":"s1","reason":"Spam","details":"","idempotencyKey":"k"})",
         "Unknown report target or reason."},
        {R"({"op":"moderationAction","reportId":"","action":"Hide","note":"","revision":1,"idempotencyKey":"k"})",
         "Unknown moderation action."},
        // then the ids, in path order; one refusal however many are bad
        {R"({"op":"removeProjectMember","projectId":"","accountId":""})", "No such item."},
        {R"({"op":"removeProjectMember","projectId":"pr1","accountId":""})", "No such item."},
        {R"({"op":"moderationAction","reportId":"","action":"hide","note":"","revision":1,"idempotencyKey":"k"})",
         "No such item."},
    };
    for (const auto& c : cases) {
        auto refused = build(c.op);
        ASSERT_FALSE(refused) << c.op;
        // The whole error is compared, so the two codes must match as well as the message.
        EXPECT_EQ(refused.error(), hub_error("invalid", "invalid_request", c.message)) << c.op;
    }
}

TEST(OpRequest, IdsStayOneSegmentOfAtMost200Characters) {
    // Builds the operation directly, so the ids under test do not pass through JSON.
    const auto profile = [](const std::string& id) {
        return build_op_request(HubOp{op::Profile{id}});
    };
    // A slash, question mark or hash left as it is would end the segment or the path. The last
    // letter is two bytes in UTF-8 and so becomes two escapes, %C3%A9.
    EXPECT_EQ(profile("a/b c?d#é").value().path, "/profiles/a%2Fb%20c%3Fd%23%C3%A9");
    EXPECT_TRUE(profile(std::string(200, 'x')));
    std::string wide;
    // Gives 200 characters in 400 bytes, which a limit counted in bytes would refuse.
    for (int i = 0; i < 200; ++i) wide += "é";
    EXPECT_TRUE(profile(wide)) << "characters are counted, not bytes";
    // One past the limit gets the same error as an empty id.
    EXPECT_EQ(profile(std::string(201, 'x')).error(), no_such_item_error());
    EXPECT_EQ(profile("").error(), no_such_item_error());
    // Ids that travel in the body are not judged.
    auto read = build_op_request(HubOp{op::MarkThreadRead{"th1", ""}});
    ASSERT_TRUE(read && read->body);
    EXPECT_EQ(json::write_compact(*read->body), R"({"postId":""})");
}

TEST(OpRequest, PagingAndTheBeforeMark) {
    const std::string base = "https://hub.test/v1";
    auto none = built(R"({"op":"following"})");
    // Both pairs exist in the request with empty values, and build_url drops them, along with the
    // question mark.
    EXPECT_EQ(build_url(base, none.path, none.query), base + "/me/following") << "no query string at all";
    auto first = built(R"(["following",0,null])");
    // Zero is a value and stays, while the null limit is dropped.
    EXPECT_EQ(build_url(base, first.path, first.query), base + "/me/following?offset=0");
    auto reports = built(R"({"op":"moderationReports","state":"open","limit":24})");
    EXPECT_EQ(build_url(base, reports.path, reports.query), base + "/moderation/reports?limit=24&state=open");
    auto all = built(R"({"op":"moderationReports","state":"a b","offset":4294967295,"limit":0})");
    // The largest u32 and a limit of 0 pass through unchanged; no clamping takes place while the
    // request is built.
    EXPECT_EQ(pairs(all.query), "offset=4294967295&limit=0&state=a b");

    // A mark of 0 is still written, so only an absent or null one leaves the path bare.
    EXPECT_EQ(built(R"({"op":"projectHistory","projectId":"pr1","before":0})").path, "/projects/pr1/history?before=0");
    EXPECT_EQ(built(R"({"op":"projectHistory","projectId":"pr1","before":18446744073709551615})").path,
              "/projects/pr1/history?before=18446744073709551615");
    auto latest = built(R"({"op":"projectHistory","projectId":"pr1","before":null})");
    EXPECT_EQ(latest.path, "/projects/pr1/history");
    EXPECT_TRUE(latest.query.empty());

    // A missing number becomes a pair with an empty value, which keeps the offset in its place
    // before the limit.
    EXPECT_EQ(pairs(paging_query(std::nullopt, 7)), "offset=&limit=7");
}

// Building accepts any text as the key and moves it from the operation's fields to the request's
// own field, leaving only the remaining fields in the body.
TEST(OpRequest, KeyedFormCarriesTheKeyUncheckedAndOutOfTheBody) {
    auto keyed = build(R"({"op":"newPost","threadId":"th1","body":"B","idempotencyKey":"not a uuid"})");
    ASSERT_TRUE(keyed && keyed->body) << "the key is judged when the operation is run";
    EXPECT_EQ(keyed->idempotency_key, "not a uuid");
    EXPECT_EQ(json::write_compact(*keyed->body), R"({"body":"B"})");
    EXPECT_TRUE(keyed->query.empty());

    // Called directly with no body, to show that the helper itself sets the method and both flags.
    const OpRequest form = keyed_post("/x", std::nullopt, "k");
    EXPECT_EQ(form.method, "POST");
    EXPECT_TRUE(form.needs_session && form.key_required);
    EXPECT_EQ(form.idempotency_key, "k");
}

// An operation can be built more than once. If the first build emptied its strings, the second
// would meet an empty id and be refused, and the written form would no longer match the copy kept
// beforehand.
TEST(OpRequest, BuildingLeavesTheOperationAsItWas) {
    const HubOp before = operation(R"({"op":"updateArtist","id":"ar1","name":"N","genre":"G","bio":"B",)"
                                   R"("instruments":["x"],"links":[{"a":1}],"revision":9})");
    const HubOp op = before;
    ASSERT_TRUE(build_op_request(op));
    ASSERT_TRUE(build_op_request(op));
    EXPECT_EQ(json::write_compact(op), json::write_compact(before));
}

}  // namespace
}  // namespace ortle::hub
