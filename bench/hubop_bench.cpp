// The Hub operation argument: reading each of the 55 operations from its parsed JSON and
// building its request, beside parsing the same texts. Goal: reading and building together take
// at most twice as long as the parse. read_forms and build_forms time the two halves apart.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ortle/hub/op/op_request.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

namespace json = ortle::json;
namespace hub = ortle::hub;

// Four benchmarks walk the same list of operation texts, one pass per iteration, and count each
// text as one item, so their item rates compare directly. parse_forms goes from text to JSON
// value; read_and_build_forms starts from values parsed beforehand and takes each through
// read_hubop and build_op_request; read_forms and build_forms each begin with the input of their
// own half prepared. Only read_and_build_forms checks the list against the operation table, and it
// does so before its timed loop. KEY is a string literal that the compiler joins to the raw
// strings on either side, giving several forms the same idempotency field.
#define KEY "\"idempotencyKey\":\"0b6f2c1e-3d4a-4f5b-8c7d-9e0f1a2b3c4d\""

// One operation of each kind, in the object form the front end sends.
const std::vector<std::string> forms = {
    R"({"op":"register","email":"ann@example.com","password":"correct horse","displayName":"Ann","ageConfirmed":true,"termsAccepted":true})",
    R"({"op":"verify","token":"7f3a9c2e41"})",
    R"({"op":"resendVerification","email":"ann@example.com"})",
    R"({"op":"forgotPassword","email":"ann@example.com"})",
    R"({"op":"resetPassword","token":"7f3a9c2e41","password":"battery staple"})",
    R"({"op":"me"})",
    R"({"op":"profile","id":"u-1042"})",
    R"({"op":"updateProfile","displayName":"Ann","bio":"Bass, mostly.","instruments":["bass","guitar"],"links":[{"label":"Site","url":"https://ann.example"}],"revision":12})",
    R"({"op":"follow","artistId":"ar-77"})",
    R"({"op":"unfollow","artistId":"ar-77"})",
    R"({"op":"following","offset":24,"limit":24})",
    R"({"op":"updateArtist","id":"ar-77","name":"The Fens","genre":"folk","bio":"","instruments":["fiddle"],"links":[],"revision":3})",
    R"({"op":"block","userId":"u-9"})",
    R"({"op":"unblock","userId":"u-9"})",
    R"({"op":"blocks"})",
    R"({"op":"uploadStatus","id":"up-5512"})",
    R"({"op":"cancelUpload","id":"up-5512"})",
    R"({"op":"publish","id":"up-5512","revision":2,)" KEY "}",
    R"({"op":"versions","songId":"s-310"})",
    R"({"op":"updateSong","id":"s-310","description":"Drop D, capo 2","tags":["rock","riff"],"difficulty":3,"revision":8})",
    R"({"op":"reviews","songId":"s-310","offset":0,"limit":20})",
    R"({"op":"saveReview","songId":"s-310","accuracy":5,"playability":4,"overall":5,"body":"Spot on.","revision":null})",
    R"({"op":"deleteReview","songId":"s-310"})",
    R"({"op":"helpful","reviewId":"rv-18"})",
    R"({"op":"unhelpful","reviewId":"rv-18"})",
    R"({"op":"newThread","forumId":"f-gear","title":"Flatwounds?","body":"Which gauge do you use?",)" KEY "}",
    R"({"op":"newPost","threadId":"th-4","body":"45-105 here.",)" KEY "}",
    R"({"op":"editPost","postId":"po-81","body":"45-100 here.","revision":1})",
    R"({"op":"deletePost","postId":"po-81"})",
    R"({"op":"threadPosts","threadId":"th-4","offset":40,"limit":20})",
    R"({"op":"subscribe","threadId":"th-4"})",
    R"({"op":"unsubscribe","threadId":"th-4"})",
    R"({"op":"markThreadRead","threadId":"th-4","postId":"po-90"})",
    R"({"op":"subscriptions","offset":null,"limit":50})",
    R"({"op":"voteThread","threadId":"th-4","value":1})",
    R"({"op":"reactPost","postId":"po-90","kind":"thanks"})",
    R"({"op":"startConversation","recipientId":"u-77",)" KEY "}",
    R"({"op":"conversations","limit":30})",
    R"({"op":"messages","conversationId":"c-3","offset":0,"limit":50})",
    R"({"op":"sendMessage","conversationId":"c-3","body":"See you Thursday.",)" KEY "}",
    R"({"op":"markConversationRead","conversationId":"c-3","messageId":"m-200"})",
    R"({"op":"privacy"})",
    R"({"op":"setPrivacy","allowMessages":false,"revision":4})",
    R"({"op":"sharedProjects"})",
    R"({"op":"newSharedProject","name":"Thursday set"})",
    R"({"op":"sharedProject","id":"pr-12"})",
    R"({"op":"inviteToProject","projectId":"pr-12","role":"editor","days":7})",
    R"({"op":"projectHistory","projectId":"pr-12","before":1200})",
    R"({"op":"acceptInvite","token":"inv-8c1d"})",
    R"({"op":"removeProjectMember","projectId":"pr-12","accountId":"u-9"})",
    R"({"op":"deleteSharedProject","id":"pr-12"})",
    R"({"op":"report","targetType":"post","targetId":"po-666","reason":"spam","details":"Link farm.",)" KEY "}",
    R"({"op":"moderationReports","state":"open","offset":0,"limit":24})",
    R"({"op":"moderationAction","reportId":"rp-3","action":"hide","note":"Spam.","revision":1,)" KEY "}",
    R"({"op":"takedown","songId":"s-999","claimantName":"Fen Music Ltd","contactEmail":"legal@fen.example","workDescription":"Fen Song","statement":"I believe in good faith…","signature":"J. Fen",)" KEY "}",
};

// The baseline for the goal above: each pass parses every text afresh, and the time includes
// destroying each parsed value at the end of its turn.
void parse_forms(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : forms) {
            auto value = json::parse_text(text);
            // Nothing else uses the value, so without this the compiler could drop work whose
            // result is never seen.
            benchmark::DoNotOptimize(value);
        }
    }
    // Items are forms, not passes: 1,000 iterations over 55 forms count as 55,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * forms.size()));
}
BENCHMARK(parse_forms);

// Times both halves in one loop, as a request is really made: the operation read from a value is
// handed straight to the builder, and both are destroyed before the next form.
void read_and_build_forms(benchmark::State& state) {
    std::vector<json::Value> values;
    // Parsing happens here, outside the timed loop, so that the result can be set against
    // parse_forms without counting the parse twice.
    for (const std::string& text : forms) values.push_back(json::parse_text(text).value());
    // An untimed pass over the list. Each form must read as the alternative whose index equals its
    // position: "register" is 0, "me" is 5 and "takedown" is 54. A form added, removed or moved
    // without the same change in the table ends the benchmark with an error instead of a
    // misleading time.
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto op = hub::read_hubop(values[i]);
        // The order of the tests matters: op is checked before its index is read and before it is
        // dereferenced for the builder.
        if (values.size() != hub::hub_op_count || !op || op->index() != i || !hub::build_op_request(*op)) {
            state.SkipWithError("the forms are not the 55 operations in table order, each reading and building");
            return;
        }
    }
    for (auto _ : state) {
        for (const json::Value& v : values) {
            auto op = hub::read_hubop(v);
            // op is dereferenced without a test because the pass above has shown that each of
            // these same values reads successfully.
            auto request = hub::build_op_request(*op);
            benchmark::DoNotOptimize(request);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(read_and_build_forms);

// The two halves apart, to see which one a change moves.
void read_forms(benchmark::State& state) {
    std::vector<json::Value> values;
    // As in the combined benchmark, the values exist before timing starts, so only read_hubop and
    // the destruction of its result are measured.
    for (const std::string& text : forms) values.push_back(json::parse_text(text).value());
    for (auto _ : state) {
        for (const json::Value& v : values) {
            auto op = hub::read_hubop(v);
            benchmark::DoNotOptimize(op);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(read_forms);

// Times the building half alone, from operations read once in advance. The loop takes them by
// const reference, so each pass builds from the same unchanged operations.
void build_forms(benchmark::State& state) {
    std::vector<hub::HubOp> ops;
    // The parsed value is a temporary that is gone when this statement ends, so an operation kept
    // in ops must not refer back into it.
    for (const std::string& text : forms) ops.push_back(hub::read_hubop(json::parse_text(text).value()).value());
    for (auto _ : state) {
        for (const hub::HubOp& op : ops) {
            auto request = hub::build_op_request(op);
            benchmark::DoNotOptimize(request);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ops.size()));
}
BENCHMARK(build_forms);

}  // namespace
