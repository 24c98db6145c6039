#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ortle/hub/op/hub_op.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::hub {
namespace {

// The text an operation reads to: its compact JSON (tag first, fields in declared order, an
// absent optional as null) or the reader's message.
std::string outcome(const json::Value& argument) {
    auto read = read_hubop(argument);
    if (!read) return "ERR\t" + read.error();
    return "OK\t" + json::write_compact(*read);
}

std::string outcome(std::string_view text) {
    auto parsed = json::parse_text(text);
    if (!parsed) return "PARSE\t" + parsed.error();
    return outcome(*parsed);
}

// tests/data/hubop_reference.tsv: one operation's JSON text a line, then what the widely used
// Rust serde/serde_json pair (serde 1.0.152, serde_json 1.0.87 as Debian ships them) makes of it
// read from a parsed value into `HubOp` as a `#[serde(tag = "op")]` enum: "OK" and the value
// written back, or "ERR" and its message. For every operation: the object form whole, without
// each field, with each field in another letter case, with every kind of wrong value in each
// field, with every field wrong, with a wrong value and missing fields; the array form short,
// exact and long; and the shapes of the whole argument. Floats are described in this system's
// layout ("5.0", as newer versions of the reference write it, where this one writes "5").
TEST(HubOpReader, MatchesTheReferenceLibraryForEveryOperation) {
    std::ifstream in(std::string(TUNVALE_TEST_DATA) + "/hubop_reference.tsv");
    ASSERT_TRUE(in) << "the reference table is missing";
    std::string line;
    std::size_t rows = 0;
    std::size_t mismatches = 0;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string input = line.substr(0, tab);
        const std::string expected = line.substr(tab + 1);
        ++rows;
        const std::string got = outcome(std::string_view(input));
        if (got != expected && ++mismatches <= 20) ADD_FAILURE() << input << "\n  expected " << expected << "\n  got      " << got;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(rows, 2000u) << "the table is cut short";
}

struct Case {
    const char* input;
    const char* expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(outcome(std::string_view(c.input)), c.expected) << c.input;
}

TEST(HubOpReader, NullIsDescribedAsNullEverywhere) {
    // One reader family, one word for null: the JSON library's "null" (never "unit value").
    expect_cases({
        {"null", "ERR\tinvalid type: null, expected internally tagged enum HubOp"},
        {R"({"op":null})", "ERR\tinvalid type: null, expected variant identifier"},
        {R"({"op":"profile","id":null})", "ERR\tinvalid type: null, expected a string"},
        {R"({"op":"voteThread","threadId":"t","value":null})", "ERR\tinvalid type: null, expected i8"},
        {R"({"op":"editPost","postId":"p","body":"b","revision":null})", "ERR\tinvalid type: null, expected u64"},
        {R"({"op":"updateSong","id":"s","description":"","tags":null,"revision":1})",
         "ERR\tinvalid type: null, expected a sequence"},
        {R"({"op":"register","email":"e","password":"p","displayName":"d","ageConfirmed":null,"termsAccepted":true})",
         "ERR\tinvalid type: null, expected a boolean"},
    });
}

TEST(HubOpReader, TheWholeArgumentAndItsTag) {
    expect_cases({
        {R"({"op":"me","a":[1,{"b":null}],"zz":1.5})", "OK\t{\"op\":\"me\"}"},
        {R"(["me"])", "OK\t{\"op\":\"me\"}"},
        {R"(["me",1])", "ERR\tinvalid length 1, expected 0 elements in sequence"},
        {R"(["privacy",null,2])", "ERR\tinvalid length 2, expected 0 elements in sequence"},
        {R"({"op":5})", "ERR\tinvalid type: integer `5`, expected variant identifier"},
        {R"([5])", "ERR\tinvalid type: integer `5`, expected variant identifier"},
        {R"({})", "ERR\tmissing field `op`"},
        {R"([])", "ERR\tmissing field `op`"},
        {R"({"Op":"me"})", "ERR\tmissing field `op`"},
        {R"("x\"y")", "ERR\tinvalid type: string \"x\\\"y\", expected internally tagged enum HubOp"},
        {R"(true)", "ERR\tinvalid type: boolean `true`, expected internally tagged enum HubOp"},
        {R"(-3)", "ERR\tinvalid type: integer `-3`, expected internally tagged enum HubOp"},
        // Keys are read from the parsed value, where a repeated key kept its last value.
        {R"({"op":"helpful","reviewId":"r1","reviewId":"r2"})", "OK\t{\"op\":\"helpful\",\"reviewId\":\"r2\"}"},
        {R"({"op":"block","userId":"u1","userId":"u2"})", "OK\t{\"op\":\"block\",\"userId\":\"u2\"}"},
    });
    const std::string unknown = outcome(std::string_view(R"({"op":"Me"})"));
    EXPECT_TRUE(unknown.starts_with("ERR\tunknown variant `Me`, expected one of `register`, `verify`, "));
    EXPECT_TRUE(unknown.ends_with("`moderationReports`, `moderationAction`, `takedown`"));
    EXPECT_EQ(std::count(unknown.begin(), unknown.end(), '`'), 2 * 56);
}

TEST(HubOpReader, ObjectFormVisitsKeysInByteOrder) {
    expect_cases({
        // limit sorts before threadId: its value is reported, also before a missing field
        {R"({"op":"threadPosts","threadId":5,"limit":-1})", "ERR\tinvalid value: integer `-1`, expected u32"},
        {R"({"op":"threadPosts","limit":-1})", "ERR\tinvalid value: integer `-1`, expected u32"},
        {R"({"op":"setPrivacy","revision":"1","allowMessages":"yes"})",
         "ERR\tinvalid type: string \"yes\", expected a boolean"},
        {R"({"op":"register","email":5})", "ERR\tinvalid type: integer `5`, expected a string"},
        // then the first missing required field in declared order
        {R"({"op":"newThread"})", "ERR\tmissing field `forumId`"},
        {R"({"op":"saveReview","songId":"s"})", "ERR\tmissing field `accuracy`"},
        {R"({"op":"subscribe","ThreadId":"t"})", "ERR\tmissing field `threadId`"},
        {R"({"op":"subscribe","threadId":"t","x":{"deep":[1,2,{}]}})",
         "OK\t{\"op\":\"subscribe\",\"threadId\":\"t\"}"},
        {R"({"op":"following","limit":null,"offset":40})", "OK\t{\"op\":\"following\",\"offset\":40,\"limit\":null}"},
        {R"({"op":"moderationReports"})",
         "OK\t{\"op\":\"moderationReports\",\"state\":null,\"offset\":null,\"limit\":null}"},
    });
}

TEST(HubOpReader, KindsAndTheirRanges) {
    expect_cases({
        {R"({"op":"threadPosts","threadId":"t","limit":4294967295})",
         "OK\t{\"op\":\"threadPosts\",\"threadId\":\"t\",\"offset\":null,\"limit\":4294967295}"},
        {R"({"op":"threadPosts","threadId":"t","limit":4294967296})",
         "ERR\tinvalid value: integer `4294967296`, expected u32"},
        {R"({"op":"threadPosts","threadId":"t","limit":10.0})", "ERR\tinvalid type: floating point `10.0`, expected u32"},
        {R"({"op":"following","limit":1e3})", "ERR\tinvalid type: floating point `1000.0`, expected u32"},
        {R"({"op":"following","limit":"20"})", "ERR\tinvalid type: string \"20\", expected u32"},
        {R"({"op":"voteThread","threadId":"t","value":-128})",
         "OK\t{\"op\":\"voteThread\",\"threadId\":\"t\",\"value\":-128}"},
        {R"({"op":"voteThread","threadId":"t","value":128})", "ERR\tinvalid value: integer `128`, expected i8"},
        {R"({"op":"voteThread","threadId":"t","value":-129})", "ERR\tinvalid value: integer `-129`, expected i8"},
        {R"({"op":"saveReview","songId":"s","accuracy":256,"playability":1,"overall":1,"body":""})",
         "ERR\tinvalid value: integer `256`, expected u8"},
        {R"({"op":"saveReview","songId":"s","accuracy":0,"playability":6,"overall":1,"body":""})",
         "OK\t{\"op\":\"saveReview\",\"songId\":\"s\",\"accuracy\":0,\"playability\":6,\"overall\":1,\"body\":\"\","
         "\"revision\":null}"},
        {R"({"op":"editPost","postId":"p","body":"b","revision":18446744073709551615})",
         "OK\t{\"op\":\"editPost\",\"postId\":\"p\",\"body\":\"b\",\"revision\":18446744073709551615}"},
        {R"({"op":"projectHistory","projectId":"p","before":-1})", "ERR\tinvalid value: integer `-1`, expected u64"},
        {R"({"op":"inviteToProject","projectId":"p","role":"editor","days":7.5})",
         "ERR\tinvalid type: floating point `7.5`, expected u32"},
        {R"({"op":"register","email":"e","password":"p","displayName":"d","ageConfirmed":1,"termsAccepted":true})",
         "ERR\tinvalid type: integer `1`, expected a boolean"},
        {R"({"op":"updateSong","id":"s","description":"","tags":"rock","revision":1})",
         "ERR\tinvalid type: string \"rock\", expected a sequence"},
        {R"({"op":"updateProfile","displayName":"","bio":"","instruments":["bass",1,true],"links":[],"revision":1})",
         "ERR\tinvalid type: integer `1`, expected a string"},
        {R"({"op":"updateProfile","displayName":"","bio":"","instruments":[],"links":[{"u":1},7,null,"x",[]],"revision":1})",
         "OK\t{\"op\":\"updateProfile\",\"displayName\":\"\",\"bio\":\"\",\"instruments\":[],"
         "\"links\":[{\"u\":1},7,null,\"x\",[]],\"revision\":1}"},
        {R"({"op":"reactPost","postId":"p","kind":5})", "ERR\tinvalid type: integer `5`, expected a string"},
    });
}

TEST(HubOpReader, ArrayFormIsPositional) {
    expect_cases({
        {R"(["following",null,20])", "OK\t{\"op\":\"following\",\"offset\":null,\"limit\":20}"},
        {R"(["following"])", "ERR\tinvalid length 0, expected struct variant HubOp::Following with 2 elements"},
        {R"(["following",null])", "ERR\tinvalid length 1, expected struct variant HubOp::Following with 2 elements"},
        {R"(["uploadStatus"])", "ERR\tinvalid length 0, expected struct variant HubOp::UploadStatus with 1 element"},
        {R"(["block","u1","u2"])", "ERR\tinvalid length 2, expected 1 element in sequence"},
        {R"(["markConversationRead","c","m",0])", "ERR\tinvalid length 3, expected 2 elements in sequence"},
        {R"(["publish","u",1,"k","x"])", "ERR\tinvalid length 4, expected 3 elements in sequence"},
        {R"(["reviews","s"])", "ERR\tinvalid length 1, expected struct variant HubOp::Reviews with 3 elements"},
        {R"(["reviews","s",null,null])",
         "OK\t{\"op\":\"reviews\",\"songId\":\"s\",\"offset\":null,\"limit\":null}"},
        // an element of the wrong kind fails before the length is judged
        {R"(["register",5])", "ERR\tinvalid type: integer `5`, expected a string"},
        {R"(["voteThread","t",1])", "OK\t{\"op\":\"voteThread\",\"threadId\":\"t\",\"value\":1}"},
    });
}

}  // namespace
}  // namespace ortle::hub
