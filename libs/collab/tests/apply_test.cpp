/*
 * Pins down how shared changes are built, applied, compared and hashed, mostly with tables of rows
 * that each hold an input and the exact JSON text or message expected. Project operations are
 * applied to a small JSON document and compared through its compact text, so member order and
 * number form count too. Track edits are then turned into operations on the project's track list,
 * first one by one and then as the full set of operations a local edit produces. The last tests
 * cover which differences make two operations unequal and which parts of song and project enter
 * the state hash. Each test builds its own values, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "convergence.hpp"
#include "ortle/collab/apply.hpp"
#include "ortle/core/kve/body.hpp"
#include "ortle/core/kve/metadata.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "song_builder.hpp"

#include <string>
#include <vector>

using namespace ortle;
using namespace ortle::collab;
using core::Edit;
namespace ct = ortle::core::testing;

namespace {

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so work only
// in void functions. Text that does not parse marks the test as failed and yields a default value,
// so the caller runs on.
json::Value parse(const std::string& text) {
    auto v = json::parse_text(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
}

Step field(std::string name) { return {Step::Kind::Field, std::move(name)}; }
Step id(std::string text) { return {Step::Kind::Id, std::move(text)}; }

// These four builders keep a table row to one line. An `after` of nullopt means the front of the
// list, not an unknown place.
ProjectOp set(Path path, json::Value value) { return {ProjectOp::Set{std::move(path), std::move(value)}}; }
ProjectOp insert(Path path, std::optional<std::string> after, json::Value item) {
    return {ProjectOp::Insert{std::move(path), std::move(after), std::move(item)}};
}
ProjectOp remove(Path path, std::string which) { return {ProjectOp::Remove{std::move(path), std::move(which)}}; }
ProjectOp move(Path path, std::string which, std::optional<std::string> after) {
    return {ProjectOp::Move{std::move(path), std::move(which), std::move(after)}};
}

// Must stay exactly as write_compact prints it, without spaces and in this member order, because
// the rows for failed and no-effect operations compare the printed value with this text.
const char* kDoc = R"({"a":{"b":1},"list":[{"id":"x"},{"id":"y"},{"id":"z"}],"tracks":[{"id":"t-2","setup":{}}],"view":{"zoom":1}})";

// A row expects either a document or a failure. An empty `failure` selects the success branch, so
// a failing row must fill it in; its `after` is then not looked at.
struct OpRow {
    std::string name;
    ProjectOp op;
    std::string after;  // the document afterwards, or empty when it fails
    std::string failure;  // "invalid: …" or "missing: …"
};

// Puts the kind in front of the text so that one string comparison checks both.
std::string failure_text(const OpFailure& f) {
    return (f.kind == OpFailure::Kind::Invalid ? "invalid: " : "missing: ") + f.text;
}

}  // namespace

// The rows cover set, insert, remove and move, each with its accepted uses and its refusals. Where
// one operation breaks two rules, the message shows which is checked first: inserting 5 at the
// unknown path "nope" reports the missing id, not the missing path.
TEST(ProjectOps, EachKindFollowsItsRules) {
    const std::string doc = kDoc;
    // The document is cut around its list: list_after + the list + `rest` gives kDoc again when
    // the list is unchanged. Rows that touch only the list therefore spell out just its new
    // content.
    const std::string list_after = R"({"a":{"b":1},"list":)";
    const std::string rest = R"(,"tracks":[{"id":"t-2","setup":{}}],"view":{"zoom":1}})";
    // Only a path that starts with "view" is private; "a.view" is set like any other member. An
    // unknown `after` puts the element last instead of failing. A move takes the element out
    // before placing it, so moving x after y in x, y, z gives y, x, z. The messages name places in
    // two ways: an id missing along the path reads "tracks.[t-9]", while a missing element to
    // remove or move reads "list[q]", without the dot.
    const std::vector<OpRow> rows = {
        {"set on view", set({field("view")}, 2), "", "invalid: view is private to each person"},
        {"set inside view", set({field("view"), field("x")}, 2), "", "invalid: view is private to each person"},
        {"insert into view", insert({field("view")}, std::nullopt, parse(R"({"id":"q"})")), "",
         "invalid: view is private to each person"},
        {"view deeper down is shared", set({field("a"), field("view")}, 3),
         R"({"a":{"b":1,"view":3},"list":[{"id":"x"},{"id":"y"},{"id":"z"}])" + rest, ""},
        {"set with no path", set({}, 1), "", "invalid: Set needs a field as its last step"},
        {"set with an id last", set({field("list"), id("x")}, 1), "", "invalid: Set needs a field as its last step"},
        {"set adds a member", set({field("a"), field("c")}, 2.0),
         R"({"a":{"b":1,"c":2.0},"list":[{"id":"x"},{"id":"y"},{"id":"z"}])" + rest, ""},
        {"set under a missing member", set({field("q"), field("b")}, 1), "", "missing: q"},
        {"set under a non-object", set({field("a"), field("b"), field("c")}, 1), "", "invalid: a.b is not an object"},
        {"set whose parent is a list", set({field("list"), field("c")}, 1), "", "invalid: list is not an object"},
        {"missing id along the path", set({field("tracks"), id("t-9"), field("setup")}, 1), "", "missing: tracks.[t-9]"},
        {"id step on an object", set({field("a"), id("x"), field("c")}, 1), "", "invalid: a is not a list"},
        {"insert first", insert({field("list")}, std::nullopt, parse(R"({"id":"w"})")),
         list_after + R"([{"id":"w"},{"id":"x"},{"id":"y"},{"id":"z"}])" + rest, ""},
        {"insert after an element", insert({field("list")}, "x", parse(R"({"id":"w"})")),
         list_after + R"([{"id":"x"},{"id":"w"},{"id":"y"},{"id":"z"}])" + rest, ""},
        {"insert after an unknown id goes last", insert({field("list")}, "nope", parse(R"({"id":"w"})")),
         list_after + R"([{"id":"x"},{"id":"y"},{"id":"z"},{"id":"w"}])" + rest, ""},
        {"insert after the last", insert({field("list")}, "z", parse(R"({"id":"w"})")),
         list_after + R"([{"id":"x"},{"id":"y"},{"id":"z"},{"id":"w"}])" + rest, ""},
        {"insert without an id", insert({field("list")}, std::nullopt, parse(R"({"id":3})")), "",
         "invalid: inserted item has no id"},
        {"insert without an id before the path", insert({field("nope")}, std::nullopt, 5), "",
         "invalid: inserted item has no id"},
        {"insert a duplicate", insert({field("tracks")}, std::nullopt, parse(R"({"id":"t-2"})")), "",
         "invalid: tracks already has an item t-2"},
        {"insert into a non-list", insert({field("a")}, std::nullopt, parse(R"({"id":"w"})")), "",
         "invalid: a is not a list"},
        {"remove", remove({field("list")}, "y"), list_after + R"([{"id":"x"},{"id":"z"}])" + rest, ""},
        {"remove a missing id", remove({field("tracks")}, "t-7"), "", "missing: tracks[t-7]"},
        {"move first", move({field("list")}, "z", std::nullopt),
         list_after + R"([{"id":"z"},{"id":"x"},{"id":"y"}])" + rest, ""},
        {"move after itself stays", move({field("list")}, "y", "y"), doc, ""},
        {"move after another", move({field("list")}, "x", "y"),
         list_after + R"([{"id":"y"},{"id":"x"},{"id":"z"}])" + rest, ""},
        {"move after an unknown id goes last", move({field("list")}, "x", "nope"),
         list_after + R"([{"id":"y"},{"id":"z"},{"id":"x"}])" + rest, ""},
        {"move the only element", move({field("tracks")}, "t-2", std::nullopt), doc, ""},
        {"move a missing id", move({field("list")}, "q", std::nullopt), "", "missing: list[q]"},
    };
    for (const OpRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Parsed anew for each row, so no row sees the changes of an earlier one.
        json::Value value = parse(doc);
        const auto outcome = apply_project_op(row.op, value);
        if (row.failure.empty()) {
            // ASSERT leaves the whole test, so a row with the wrong outcome also keeps the rows
            // after it from running. It has to come first here, because error() in the other
            // branch is only meaningful on a failure.
            ASSERT_TRUE(outcome) << failure_text(outcome.error());
            EXPECT_EQ(json::write_compact(value), row.after);
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(failure_text(outcome.error()), row.failure);
            // An operation applies completely or not at all: a refusal found halfway along the
            // path must not leave a partial change behind.
            EXPECT_EQ(json::write_compact(value), doc) << "a failed op changed the value";
        }
    }
}

TEST(ProjectOps, RootAndElementsWithoutIds) {
    // The root is a list here, so the very first field step already fails. The path up to that
    // point is empty and prints as "", which is why the expected message starts with a space.
    json::Value root = json::Value(json::Array{});
    const auto outcome = apply_project_op(set({field("a"), field("b")}, 1), root);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, " is not an object");

    // Elements without a text "id" are never matched and never count as duplicates.
    json::Value list = parse(R"({"l":[{"id":1},{"name":"x"},{"id":"x"}]})");
    // The text "1" does not clash with the number 1, so the insertion succeeds and goes to the
    // front. Removing "x" then passes over the element whose name is "x" and takes the one whose
    // id is "x", which leaves three of the four elements.
    ASSERT_TRUE(apply_project_op(insert({field("l")}, std::nullopt, parse(R"({"id":"1"})")), list));
    ASSERT_TRUE(apply_project_op(remove({field("l")}, "x"), list));
    EXPECT_EQ(json::write_compact(list), R"({"l":[{"id":"1"},{"id":1},{"name":"x"}]})");

    // The sentences shown to a person differ from the short labels of failure_text above; both
    // carry the path text unchanged.
    EXPECT_EQ(op_failure_sentence({OpFailure::Kind::Missing, "tracks.[t-9]"}), "no longer there: tracks.[t-9]");
    EXPECT_EQ(op_failure_sentence({OpFailure::Kind::Invalid, "x"}), "invalid change: x");
    EXPECT_EQ(path_text(std::vector<Step>{field("tracks"), id("t-2"), field("setup")}), "tracks.[t-2].setup");
    // The empty path is a valid input and gives an empty text, not a failure.
    EXPECT_EQ(path_text({}), "");
}

// Track edits name tracks by index, while the track list operations name them by id, so each row
// also supplies the ids as they stood before the edit.
TEST(TrackOps, TrackEditsBecomeTrackListOps) {
    struct Row {
        std::string name;
        Edit edit;
        std::vector<std::string> ids;
        std::optional<std::string> new_id;
        std::string result;  // the op as JSON, "none", or the message
    };
    // An index past the end is clamped for an insertion or a move target: adding after 7 in a, b
    // becomes after "b", and moving 0 to 5 in a, b, c becomes after "c". The track being deleted
    // or moved must exist, and messages count from one, so index 3 gives "no track 4". Adding
    // after index 0 with no tracks fails, whereas appending to none inserts with a null `after`.
    const std::vector<Row> rows = {
        {"add after an index", Edit::AddTrack{core::InstrumentKind::Guitar{6}, 0}, {"a", "b"}, "n",
         R"({"op":"insert","path":[{"field":"tracks"}],"after":"a","item":{"id":"n"}})"},
        {"add past the end", Edit::AddTrack{core::InstrumentKind::Guitar{6}, 7}, {"a", "b"}, "n",
         R"({"op":"insert","path":[{"field":"tracks"}],"after":"b","item":{"id":"n"}})"},
        {"append", Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt}, {"a", "b"}, "n",
         R"({"op":"insert","path":[{"field":"tracks"}],"after":"b","item":{"id":"n"}})"},
        {"append to no tracks", Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt}, {}, "n",
         R"({"op":"insert","path":[{"field":"tracks"}],"after":null,"item":{"id":"n"}})"},
        {"add after into no tracks", Edit::AddTrack{core::InstrumentKind::Guitar{6}, 0}, {}, "n", "no tracks"},
        {"add without an id", Edit::AddTrack{core::InstrumentKind::Guitar{6}, 0}, {"a"}, std::nullopt,
         "an added track needs an id"},
        {"delete", Edit::DeleteTrack{1}, {"a", "b", "c"}, std::nullopt,
         R"({"op":"remove","path":[{"field":"tracks"}],"id":"b"})"},
        {"delete past the list", Edit::DeleteTrack{3}, {"a", "b", "c"}, std::nullopt, "no track 4"},
        {"move to the end", Edit::MoveTrack{0, 5}, {"a", "b", "c"}, std::nullopt,
         R"({"op":"move","path":[{"field":"tracks"}],"id":"a","after":"c"})"},
        {"move to the front", Edit::MoveTrack{2, 0}, {"a", "b", "c"}, std::nullopt,
         R"({"op":"move","path":[{"field":"tracks"}],"id":"c","after":null})"},
        {"move from past the list", Edit::MoveTrack{3, 0}, {"a", "b", "c"}, std::nullopt, "no track 4"},
        {"other edits", Edit::SetTempo{90}, {"a"}, std::nullopt, "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto op = track_op_for_edit(row.edit, row.ids, row.new_id);
        // Three outcomes, tested from the outside in: a message, success without a track list
        // operation, and an operation. Reading *op needs a success, and **op needs a value inside
        // it.
        if (!op) EXPECT_EQ(op.error(), row.result);
        else if (!*op) EXPECT_EQ("none", row.result);
        else EXPECT_EQ(json::write_compact(**op), row.result);
    }
}

// A local track edit yields two operations: the edit itself, with its open or oversized index made
// definite, and the matching change to the project's track list.
TEST(TrackOps, LocalEditsAreClampedAndCarryTheirTrackListOp) {
    const core::Song song = ct::guitar_song(2, 2);
    const json::Value project = parse(R"({"tracks":[{"id":"t-1"},{"id":"t-2"}]})");
    std::uint64_t added = 0;
    // `added` is both read and advanced. The new id is put together from the change id and the
    // counter's value before the call, ann, 7 and 0, giving "t-ann.7.0"; the counter then stands
    // at 1, so another track added in the same change would get a different id.
    const auto ops = ops_for_local_edit(Edit::AddTrack{core::InstrumentKind::Bass{4}, std::nullopt}, song, project,
                                        ChangeId{"ann", 7}, added);
    ASSERT_TRUE(ops) << ops.error();
    ASSERT_EQ(ops->size(), 2u);
    const auto& tab = std::get<Tab>((*ops)[0].value);
    // The append without an index is pinned to 1, the last of the two existing tracks, so it no
    // longer depends on how many tracks there are when it is applied.
    EXPECT_EQ(tab.edit, Edit(Edit::AddTrack{core::InstrumentKind::Bass{4}, 1}));
    // The ids are those from before the edit, so the added track is not among them.
    EXPECT_EQ(tab.tracks, (std::vector<std::string>{"t-1", "t-2"}));
    EXPECT_EQ(json::write_compact(std::get<ProjectOp>((*ops)[1].value)),
              R"({"op":"insert","path":[{"field":"tracks"}],"after":"t-2","item":{"id":"t-ann.7.0"}})");
    EXPECT_EQ(added, 1u);

    // Making operations does not apply them, so the song still has two tracks and target 9 is
    // clamped to index 1.
    const auto moved = ops_for_local_edit(Edit::MoveTrack{0, 9}, song, project, ChangeId{"ann", 8}, added);
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::get<Tab>((*moved)[0].value).edit, Edit(Edit::MoveTrack{0, 1}));

    // Every edit needs the shared track list.
    const Edit note = Edit::SetNote{0, 1, 0, core::NoteValue::Fret{3}};
    struct Bad {
        std::string project;
        std::string message;
    };
    // A note edit changes no track list, yet it is refused as well when the list is absent, is not
    // an array, or holds an element without an id. One such element is enough, even after a good
    // one.
    for (const Bad& bad : std::vector<Bad>{{R"({"view":{}})", "project has no tracks list"},
                                           {R"({"tracks":{}})", "project has no tracks list"},
                                           {R"({"tracks":[{"id":"a"},{"name":"b"}]})", "a track has no id"}}) {
        const auto failed = ops_for_local_edit(note, song, parse(bad.project), ChangeId{"ann", 9}, added);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), bad.message);
    }
}

// Equality is strict: 1 and 1.0 differ although they are the same number, since they print
// differently and would also change the state hash.
TEST(OpEquality, KindsOfNumbersAndFieldsCount) {
    const Path p{field("a")};
    const Op one{set(p, 1)};
    EXPECT_TRUE(ops_equal(std::vector<Op>{one}, std::vector<Op>{Op{set(p, 1)}}));
    EXPECT_FALSE(ops_equal(std::vector<Op>{one}, std::vector<Op>{Op{set(p, 1.0)}}));
    EXPECT_FALSE(ops_equal(std::vector<Op>{one}, std::vector<Op>{Op{set(p, -1)}}));
    EXPECT_FALSE(ops_equal(std::vector<Op>{one}, std::vector<Op>{one, one}));
    // The two insertions differ only in `after`; "at the front" and "after x" must not count as
    // the same operation.
    EXPECT_FALSE(ops_equal(std::vector<Op>{Op{insert(p, std::nullopt, 1)}}, std::vector<Op>{Op{insert(p, "x", 1)}}));
    const Op tab{Tab{Edit::SetTempo{90}, {"t-1"}, std::nullopt, std::nullopt}};
    // The edit stays the same and only the track ids change, so this fails if the comparison looks
    // at the edit alone.
    Op other_tracks = tab;
    std::get<Tab>(other_tracks.value).tracks = {"t-2"};
    EXPECT_FALSE(ops_equal(std::vector<Op>{tab}, std::vector<Op>{other_tracks}));
    EXPECT_FALSE(ops_equal(std::vector<Op>{tab}, std::vector<Op>{one}));
    EXPECT_TRUE(paths_equal({field("a"), id("b")}, {field("a"), id("b")}));
    // Both last steps carry the text "b", but one is a field and the other an id, so the kind of
    // step has to be compared too.
    EXPECT_FALSE(paths_equal({field("a"), id("b")}, {field("a"), field("b")}));
}

TEST(Checksum, FnvVectorsAndWhatItCovers) {
    const auto bytes = [](std::string_view s) {
        // Only views the characters and copies nothing; that is enough here because string
        // literals live as long as the program.
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    // With no bytes to mix in, the hash is its own starting value, which checks that constant
    // separately from the mixing step.
    EXPECT_EQ(fnv1a_64(bytes("")), 14695981039346656037ull);
    EXPECT_EQ(fnv1a_64(bytes("a")), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a_64(bytes("foobar")), 0x85944171f73967e8ull);

    const core::Song song = ct::guitar_song(2, 2);
    const json::Value project = parse(R"({"tracks":[{"id":"t-1"},{"id":"t-2"}],"view":{"zoom":1}})");
    // The metadata, the body and the project's compact text without "view", in that order.
    std::vector<std::uint8_t> all = core::write_kve_metadata(song);
    const std::vector<std::uint8_t> body = core::write_kve_body(song);
    all.insert(all.end(), body.begin(), body.end());
    const std::string shared = R"({"tracks":[{"id":"t-1"},{"id":"t-2"}]})";
    all.insert(all.end(), shared.begin(), shared.end());
    // The bytes are joined with nothing between them, so changing the order of the three parts, or
    // adding a separator, changes the hash of every song.
    EXPECT_EQ(collab_state_hash(song, project), fnv1a_64(all));

    // The documents differ only in the private view, zoom 1 against 9. People with different views
    // of the same song must get the same hash.
    EXPECT_EQ(collab_state_hash(song, project),
              collab_state_hash(song, parse(R"({"tracks":[{"id":"t-1"},{"id":"t-2"}],"view":{"zoom":9}})")));
    // Number form reaches the hash through the printed text, "1" against "1.0". These projects
    // have no track list, so hashing does not need one.
    EXPECT_NE(collab_state_hash(song, parse(R"({"n":1})")), collab_state_hash(song, parse(R"({"n":1.0})")));
    core::Song other = song;
    // With the project unchanged, a new title alone must change the hash, which shows that the
    // song's own data is covered.
    other.title = "x";
    EXPECT_NE(collab_state_hash(song, project), collab_state_hash(other, project));
    // The value itself keeps its view.
    EXPECT_TRUE(project.get("view"));
}
