/*
 * Checks that edit changes, sequenced lists and snapshots survive the trip between JSON and their
 * typed records. Changes go through two readers, one taking a parsed JSON value and one taking raw
 * text, and a table of inputs holds both to the same verdict and wording, with a position added on
 * the text side. Accepted changes are then written out and compared byte for byte with their
 * source. Small helpers build the inputs, and each test works on its own data apart from the
 * shared fragment and table.
 */
#include <gtest/gtest.h>

#include "ortle/collab/messages.hpp"
#include "ortle/json/read/text_reader.hpp"

#include <string>
#include <vector>

using namespace ortle;
using namespace ortle::collab;
namespace shared = ortle::core::shared;

namespace {

// Turns text into a value for the readers that don't take text. EXPECT_TRUE records a failure but
// does not stop, so on a syntax error the caller goes on with a default value, and a second
// failure from the reader may follow the one that prints the text here.
json::Value parsed(std::string_view text) {
    auto v = json::parse_text(text);
    EXPECT_TRUE(v) << text;
    // The default value compares equal to a parsed null, which the snapshot test below relies on.
    return v ? *v : json::Value();
}

// Only the content of an "edit" key, not a whole operation; the tests splice it into a surrounding
// tab operation. Being constexpr, it is ready before the table below is built during static
// initialization.
constexpr std::string_view kSetNote = R"({"SetNote":{"track":0,"space":12,"string":2,"value":{"Fret":5}}})";

// Wraps one operation in an otherwise valid change. The fixed prefix is 43 characters long, so the
// operation starts at column 44 and the expected columns below count from there: in
// {"kind":"lyrics" the closing quote of the value lands on column 59. Changing the prefix by one
// character shifts those columns.
std::string change_with_op(std::string_view op) {
    // Raw literals keep the JSON quotes unescaped. The view is copied into a std::string because +
    // does not join a string and a string_view in C++17 or C++20.
    return std::string(R"({"id":{"author":"a","n":1},"base":0,"ops":[)") + std::string(op) + "]}";
}

struct ReadCase {
    std::string input;   // a whole change
    std::string reason;  // read from its parsed value; "" when it reads
    std::string text;    // read from the text, with the position
};

// Every problem of a change. The reasons are the reference texts of serde_json for the same
// records (adjacently tagged Op, internally tagged ProjectOp, externally tagged Step, [u64; 3]),
// with floats in this system's layout; one row follows this system's own rule instead: a tab
// operation's content given as an array is refused as a sequence (the reference reads arrays).
const std::vector<ReadCase> kReadCases = {
    {change_with_op(std::string(R"({"kind":"tab","op":{"edit":)") + std::string(kSetNote) + R"(,"tracks":["t-1"]}})"), "", ""},
    {change_with_op(std::string(R"({"op":{"edit":)") + std::string(kSetNote) + R"(,"tracks":["t-1"]},"kind":"tab"})"), "", ""},
    {change_with_op(R"({"kind":"lyrics","op":{}})"), "unknown variant `lyrics`, expected `tab` or `project`", "unknown variant `lyrics`, expected `tab` or `project` at line 1 column 59"},
    {change_with_op(R"({"kind":"tab"})"), "missing field `op`", "missing field `op` at line 1 column 57"},
    {change_with_op(R"({"op":{}})"), "missing field `kind`", "missing field `kind` at line 1 column 52"},
    {change_with_op(R"({"kind":"tab","op":[]})"), "invalid type: sequence, expected struct variant Op::Tab", "invalid type: sequence, expected struct variant Op::Tab at line 1 column 64"},
    {change_with_op(R"({"kind":"tab","op":{"edit":"RemoveUnusedBars","tracks":[],"region":[1,2]}})"),
     "invalid length 2, expected an array of length 3", "invalid length 2, expected an array of length 3 at line 1 column 115"},
    {change_with_op(R"({"kind":"tab","op":{"edit":"RemoveUnusedBars","tracks":[],"region":[1,2,-3]}})"),
     "invalid value: integer `-3`, expected u64", "invalid value: integer `-3`, expected u64 at line 1 column 117"},
    {change_with_op(R"({"kind":"tab","op":{"edit":"RemoveUnusedBars","tracks":[],"region":null,"line":null}})"), "", ""},
    {change_with_op(R"({"kind":"tab","op":{"edit":"RemoveUnusedBars","tracks":[],"line":4294967296}})"),
     "invalid value: integer `4294967296`, expected u32", "invalid value: integer `4294967296`, expected u32 at line 1 column 118"},
    {change_with_op(R"({"kind":"tab","op":{"edit":"RemoveUnusedBars","tracks":[],"line":-1}})"),
     "invalid value: integer `-1`, expected u32", "invalid value: integer `-1`, expected u32 at line 1 column 110"},
    {change_with_op(R"({"kind":"tab","op":{"tracks":[]}})"), "missing field `edit`", "missing field `edit` at line 1 column 75"},
    {change_with_op(R"({"kind":"project","op":{"op":"set","path":[{"field":"arrangement"}]}})"), "missing field `value`", "missing field `value` at line 1 column 112"},
    {change_with_op(R"({"kind":"project","op":{"op":"set","path":[{"field":"arrangement"}],"value":null}})"), "", ""},
    {change_with_op(R"({"kind":"project","op":{"op":"lyrics","path":[]}})"),
     "unknown variant `lyrics`, expected one of `set`, `insert`, `remove`, `move`", "unknown variant `lyrics`, expected one of `set`, `insert`, `remove`, `move` at line 1 column 80"},
    {change_with_op(R"({"kind":"project","op":{"path":[]}})"), "missing field `op`", "missing field `op` at line 1 column 77"},
    {change_with_op(R"({"kind":"project","op":{"op":"remove","id":"t-2","path":[]}})"), "", ""},
    {change_with_op(R"({"kind":"project","op":{"op":"insert","path":[]}})"), "missing field `item`", "missing field `item` at line 1 column 92"},
    {change_with_op(R"({"kind":"project","op":{"op":"remove","path":[{"field":"tracks","id":"x"}],"id":"a"}})"),
     "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key at line 1 column 128"},
    {change_with_op(R"({"kind":"project","op":{"op":"remove","path":["tracks"],"id":"a"}})"),
     "unknown variant `tracks`, expected `field` or `id`", "unknown variant `tracks`, expected `field` or `id` at line 1 column 109"},
    {change_with_op(R"({"kind":"project","op":{"op":"remove","path":[{"name":"x"}],"id":"a"}})"),
     "unknown variant `name`, expected `field` or `id`", "unknown variant `name`, expected `field` or `id` at line 1 column 113"},
    {change_with_op(R"({"kind":"project","op":{"op":"remove","path":[{"id":5}],"id":"a"}})"),
     "invalid type: integer `5`, expected a string", "invalid type: integer `5`, expected a string at line 1 column 109"},
    {R"({"id":{"author":"a","n":1.0},"base":0,"ops":[]})", "invalid type: floating point `1.0`, expected u64", "invalid type: floating point `1.0`, expected u64 at line 1 column 27"},
    {R"({"id":{"author":"a","n":1e3},"base":0,"ops":[]})", "invalid type: floating point `1000.0`, expected u64", "invalid type: floating point `1000.0`, expected u64 at line 1 column 27"},
    {R"({"id":{"author":"a","n":"1"},"base":0,"ops":[]})", "invalid type: string \"1\", expected u64", "invalid type: string \"1\", expected u64 at line 1 column 27"},
    {R"({"id":{"author":"a","n":18446744073709551615},"base":0,"ops":[]})", "", ""},
    {R"({"id":{"author":"a","n":18446744073709551616},"base":0,"ops":[]})", "invalid type: floating point `1.8446744073709552e+19`, expected u64", "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 44"},
    {R"({"id":{"author":"a","n":1},"base":0})", "missing field `ops`", "missing field `ops` at line 1 column 36"},
    {R"({"id":{"n":1},"base":0,"ops":[]})", "missing field `author`", "missing field `author` at line 1 column 13"},
    {R"({"base":0,"ops":[],"id":{"author":"a","n":1},"extra":[1,{"x":2}]})", "", ""},
    {R"({"id":{"author":"a","n":1},"base":-1,"ops":[]})", "invalid value: integer `-1`, expected u64", "invalid value: integer `-1`, expected u64 at line 1 column 36"},
    {R"({"id":{"author":"a","n":1},"base":0,"ops":{}})", "invalid type: map, expected a sequence", "invalid type: map, expected a sequence at line 1 column 42"},
    {R"(5)", "invalid type: integer `5`, expected struct Change", "invalid type: integer `5`, expected struct Change at line 1 column 1"},
};

// Feeds every row to both readers, so a rule changed in just one of them shows up as a mismatch.
TEST(Messages, ReadsAChangeOrNamesTheFirstProblem) {
    for (const ReadCase& c : kReadCases) {
        const auto read = read_change_json(parsed(c.input));
        const auto from_text = read_change_text(c.input);
        if (c.reason.empty()) {
            EXPECT_TRUE(read) << c.input << ": " << (read ? "" : read.error());
            EXPECT_TRUE(from_text) << c.input << ": " << (from_text ? "" : from_text.error());
        } else {
            // ASSERT leaves the test before error() is read from a result that succeeded. It also
            // means that the rows after a wrongly accepted input are not run.
            ASSERT_FALSE(read) << c.input;
            EXPECT_EQ(read.error(), c.reason) << c.input;
            ASSERT_FALSE(from_text) << c.input;
            // The column is that of the last character read when the problem is known. For "n":1.0
            // the number fills columns 25 to 27, so 27 is expected; for a missing field it is the
            // closing brace of the record.
            EXPECT_EQ(from_text.error(), c.text) << c.input;
        }
    }
}

// Covers a repeat in the id, in the change, beside the tag and inside a project operation. A
// repeat is refused even when both values agree, as with "kind":"tab" twice. The position is the
// closing quote of the second key: in "n":1,"n":2 that key spans columns 27 to 29. An "op" nested
// in an outer "op" is no repeat, since each object counts its own keys.
TEST(Messages, TheTextPathRefusesARepeatedKeyWithItsPosition) {
    const struct {
        std::string input;
        std::string reason;
    } cases[] = {
        {R"({"id":{"author":"a","n":1,"n":2},"base":0,"ops":[]})", "duplicate field `n` at line 1 column 29"},
        {R"({"id":{"author":"a","n":1},"base":0,"base":1,"ops":[]})", "duplicate field `base` at line 1 column 42"},
        {change_with_op(R"({"kind":"tab","kind":"tab","op":{}})"), "duplicate field `kind` at line 1 column 63"},
        {change_with_op(R"({"kind":"project","op":{"op":"remove","op":"set","path":[],"id":"a"}})"),
         "duplicate field `op` at line 1 column 85"},
    };
    for (const auto& c : cases) {
        const auto read = read_change_text(c.input);
        ASSERT_FALSE(read) << c.input;
        EXPECT_EQ(read.error(), c.reason) << c.input;
    }
}

TEST(Messages, TheKindMayFollowTheContentAndOtherKeysAreSkipped) {
    // Both inputs share this content, so only the place of the tag and the extra keys differ.
    const std::string tab = std::string(R"({"edit":)") + std::string(kSetNote) + R"(,"tracks":["t-1","t-2"]})";
    const auto front = read_change_json(parsed(change_with_op(R"({"kind":"tab","op":)" + tab + "}")));
    // Here the tag comes last and the keys x and y are unknown to the record. The second row of
    // the table above gives the text reader a late tag too.
    const auto back = read_change_json(parsed(change_with_op(R"({"x":[1],"op":)" + tab + R"(,"kind":"tab","y":2})")));
    // Both results must hold a value before they are dereferenced below.
    ASSERT_TRUE(front && back);
    EXPECT_EQ(*front, *back);
    // get_if yields a null pointer when the variant holds another kind of operation, hence the
    // check before its fields are used.
    const auto* read = std::get_if<shared::Tab>(&front->ops.at(0).value);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->tracks, (std::vector<std::string>{"t-1", "t-2"}));
    // Absent anchors leave region and line empty.
    EXPECT_FALSE(read->region);
    EXPECT_FALSE(read->line);
}

// Written forms: compact, declared key order, "after" always written, anchors only when held.
TEST(Messages, WritesInTheDeclaredOrderAndReadsBackTheSameBytes) {
    // Each text must already be in the exact form the writer produces, because it is compared with
    // the output; a space or a swapped key would fail. The rows include the largest u64 and u32
    // values, a negative count, and a string whose control character, newline, quote and backslash
    // stay escaped while é stays as it is.
    const std::vector<std::string> texts = {
        change_with_op(std::string(R"({"kind":"tab","op":{"edit":)") + std::string(kSetNote) + R"(,"tracks":["t-1"]}})"),
        change_with_op(R"({"kind":"tab","op":{"edit":"RemoveUnusedBars","tracks":[]}})"),
        change_with_op(R"({"kind":"tab","op":{"edit":{"RemoveTimeRegion":{"track":0,"space":3,"portion":true}},)"
                       R"("tracks":["a"],"region":[3,9,18446744073709551615]}})"),
        change_with_op(R"({"kind":"tab","op":{"edit":{"ShiftBarLines":{"at":7,"count":-4}},"tracks":[],"line":4294967295}})"),
        change_with_op(R"({"kind":"project","op":{"op":"set","path":[{"field":"tracks"},{"id":"t-1"},{"field":"setup"}],"value":null}})"),
        change_with_op(R"({"kind":"project","op":{"op":"insert","path":[{"field":"tracks"}],"after":null,"item":{"id":"t-2"}}})"),
        change_with_op(R"({"kind":"project","op":{"op":"insert","path":[],"after":"t-1","item":[1,"x\u0001\n\"\\é"]}})"),
        change_with_op(R"({"kind":"project","op":{"op":"remove","path":[{"field":"tracks"}],"id":"t-2"}})"),
        change_with_op(R"({"kind":"project","op":{"op":"move","path":[{"field":"tracks"}],"id":"t-2","after":null}})"),
        R"({"id":{"author":"a\"b","n":18446744073709551615},"base":18446744073709551615,"ops":[]})",
    };
    for (const std::string& text : texts) {
        const auto read = read_change_text(text);
        ASSERT_TRUE(read) << text << ": " << read.error();
        EXPECT_EQ(write_change_json(*read), text);
        // The same text through the value reader must give an equal change, which ties the two
        // paths together beyond their error texts.
        const auto again = read_change_json(parsed(text));
        ASSERT_TRUE(again) << text;
        EXPECT_EQ(*again, *read);
    }
    // An insert read without "after" is written with "after": null between "path" and "item".
    const auto insert = read_change_json(
        parsed(change_with_op(R"({"kind":"project","op":{"op":"insert","path":[{"field":"tracks"}],"item":{"id":"t-2"}}})")));
    ASSERT_TRUE(insert);
    // The output is longer than the input by "after":null, so this case can't sit in the list
    // above, where both must be identical.
    EXPECT_EQ(write_change_json(*insert),
              change_with_op(R"({"kind":"project","op":{"op":"insert","path":[{"field":"tracks"}],"after":null,"item":{"id":"t-2"}}})"));
}

// Covers the records around a change: lists with sequence numbers, snapshots in both directions,
// and the status reply.
TEST(Messages, SequencedListsSnapshotsAndReplies) {
    // The second entry puts "change" before "seq", so key order must not matter here either.
    const auto list = read_sequenced_list(parsed(
        R"([{"seq":4,"change":{"id":{"author":"a","n":1},"base":3,"ops":[]}},{"change":{"id":{"author":"b","n":9},"base":4,"ops":[]},"seq":5}])"));
    ASSERT_TRUE(list) << list.error();
    // Stops the test on a wrong size, since the next lines index element 1.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].seq, 5u);
    EXPECT_EQ((*list)[1].change.id, (ChangeId{"b", 9}));
    // One incomplete entry fails the whole list instead of being dropped from it.
    const auto bad = read_sequenced_list(parsed(R"([{"seq":4}])"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "missing field `change`");
    // A single entry outside an array is refused too; only the failure is checked, not its
    // wording.
    EXPECT_FALSE(read_sequenced_list(parsed(R"({"seq":4})")));

    const auto snapshot = deserialize_snapshot_data(parsed(R"({"project":null,"song":"AAE="})"));
    ASSERT_TRUE(snapshot);
    // The initializer is positional, song first and then project, although the JSON has them the
    // other way round. A project that is null counts as present.
    EXPECT_EQ(*snapshot, (SnapshotData{"AAE=", json::Value()}));
    // Leaving the key out is an error, unlike the optional region and line of a tab operation,
    // where null and absent both read.
    const auto no_project = deserialize_snapshot_data(parsed(R"({"song":"AAE="})"));
    ASSERT_FALSE(no_project);
    EXPECT_EQ(no_project.error(), "missing field `project`");

    // The checksum is held as a string and so is written in quotes, while seq, pending and dropped
    // are bare numbers.
    EXPECT_EQ(write_shared_status({7, 2, "18446744073709551615", 1}),
              R"({"seq":7,"pending":2,"checksum":"18446744073709551615","dropped":1})");
    // Keys inside the project come out as b, then tracks, though the input had tracks first. A
    // free-form object with several keys therefore need not return the bytes it was read from,
    // which matters when adding rows to the byte comparison above.
    EXPECT_EQ(write_shared_snapshot({7, "12", "AAE=", parsed(R"({"tracks":[],"b":1})")}),
              R"({"seq":7,"checksum":"12","song":"AAE=","project":{"b":1,"tracks":[]}})");
}

}  // namespace
