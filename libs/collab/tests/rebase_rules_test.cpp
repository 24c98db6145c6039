/*
 * Pins down, with exact numbers, how one edit is rewritten so that it still hits its target after
 * another edit has been applied. The first tests are tables: a row runs one edit over another
 * through transform_edit, and check compares the printed results, so both content and order of the
 * resulting edits count. An empty result means that the edit is dropped. Cases that need a region
 * beside the edit call transform_anchored or pass the anchor in directly. The last tests cover the
 * steps around the rewriting: order lists, whole lists of edits, and the splitting and anchoring
 * of local edits against a song.
 */
#include <gtest/gtest.h>

#include "ortle/collab/rebase.hpp"
#include "session_changes.hpp"
#include "song_builder.hpp"

#include <string>
#include <vector>

using namespace ortle;
using namespace ortle::collab;
using core::Edit;
namespace ct = ortle::core::testing;

namespace {

// Leaves both anchors empty, the region and the bar line. A RemoveTimeRegion wrapped this way does
// not tell which stretch it changes, and one row below depends on that.
AnchoredEdit plain(Edit e) { return {std::move(e), std::nullopt, std::nullopt}; }

// An empty list gives an empty string, which is how the tests below recognise a dropped edit.
std::string texts(const std::vector<Edit>& edits) {
    std::string out;
    for (const Edit& e : edits) out += (out.empty() ? "" : "; ") + core::debug_text(e);
    return out;
}

using collab::testing::note;
// The new spaces go in before space `at`, so what stood at `at` moves up by `count`.
Edit insert(std::vector<std::uint64_t> tracks, std::uint64_t at, std::uint64_t count) {
    return Edit::InsertSpaces{std::move(tracks), at, count};
}
// Takes out the half-open stretch from `at` to `at` + `count`; del({0}, 3, 5) removes spaces 3 to
// 7, and the old space 8 becomes space 3.
Edit del(std::vector<std::uint64_t> tracks, std::uint64_t at, std::uint64_t count) {
    return Edit::DeleteSpaces{std::move(tracks), at, count};
}
// The new track gets index x + 1, directly behind track x.
Edit add_after(std::uint64_t x) { return Edit::AddTrack{core::InstrumentKind::Guitar{6}, x}; }
Edit append_track() { return Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt}; }

// `a` is the edit being rewritten and `b` the one already applied. `first` settles ties at one
// place: with true, `a` ends up behind what `b` inserted there, with false it keeps its place.
// `expected` lists the results in the order in which they are to be applied.
struct Row {
    std::string name;
    Edit a;
    Edit b;
    bool first;
    std::vector<Edit> expected;
};

// Uses EXPECT and not ASSERT, so one failing row does not hide the rows after it; the row's name
// tells them apart.
void check(const std::vector<Row>& rows) {
    for (const Row& r : rows)
        EXPECT_EQ(texts(transform_edit(r.a, plain(r.b), r.first)), texts(r.expected)) << r.name;
}

// With 2 spaces inserted at 5, a note at 5 goes to 7 when `first` is true and stays at 5 when it
// is false. A cell inside a deletion is gone, but an insertion point there survives and falls to
// the deletion's start. A place that would pass the 64-bit maximum is dropped.
TEST(RebaseRules, CellsAndInsertionPointsAtAnEqualPlaceFollowFirst) {
    check({
        {"note over insert, first", note(0, 5), insert({0}, 5, 2), true, {note(0, 7)}},
        {"note over insert, second", note(0, 5), insert({0}, 5, 2), false, {note(0, 5)}},
        {"note on another track", note(1, 5), insert({0}, 5, 2), true, {note(1, 5)}},
        {"insert over insert, first", insert({0}, 5, 1), insert({0}, 5, 2), true, {insert({0}, 7, 1)}},
        {"insert over insert, second", insert({0}, 5, 1), insert({0}, 5, 2), false, {insert({0}, 5, 1)}},
        {"insert point inside a deletion", insert({0}, 5, 1), del({0}, 3, 5), true, {insert({0}, 3, 1)}},
        {"note inside a deletion", note(0, 6), del({0}, 3, 5), true, {}},
        {"note after a deletion", note(0, 9), del({0}, 3, 5), true, {note(0, 4)}},
        {"note at a deletion's end", note(0, 8), del({0}, 3, 5), true, {note(0, 3)}},
        {"insert groups by landing place", insert({0, 1, 2}, 5, 1), insert({1}, 2, 3), false,
         {insert({0, 2}, 5, 1), insert({1}, 8, 1)}},
        {"note past every space", note(0, UINT64_MAX - 1), insert({0}, 0, 5), true, {}},
    });
}

// Pieces come highest start first because deletions shift what follows them. Spaces 2 to 9 with 3
// spaces inserted at 5 become 2 to 4 and 8 to 12; deleting the lower piece first would move the
// upper one down by 3 before its own turn.
TEST(RebaseRules, RangesSplitOverAnInnerInsertionHighestStartFirst) {
    // The ends of a range are no ties: even with `first` false, an insertion at the start pushes
    // the range along, and one at the end leaves it as it is. Only an insertion strictly inside
    // splits it.
    check({
        {"clear split on one of two tracks", Edit::Clear{{0, 1}, 2, 10, false}, insert({1}, 4, 3), true,
         {Edit::Clear{{1}, 7, 13, false}, Edit::Clear{{0}, 2, 10, false}, Edit::Clear{{1}, 2, 4, false}}},
        {"delete split by an inner insertion", del({0}, 2, 8), insert({0}, 5, 3), true,
         {del({0}, 8, 5), del({0}, 2, 3)}},
        {"insertion at the range start moves it", Edit::Clear{{0}, 4, 8, true}, insert({0}, 4, 2), false,
         {Edit::Clear{{0}, 6, 10, true}}},
        {"insertion at the range end spares it", Edit::Clear{{0}, 4, 8, true}, insert({0}, 8, 2), false,
         {Edit::Clear{{0}, 4, 8, true}}},
        {"deletion shrinks the range", Edit::Clear{{0}, 4, 10, false}, del({0}, 2, 4), true,
         {Edit::Clear{{0}, 2, 6, false}}},
        {"deletion swallows the range", Edit::Clear{{0}, 4, 6, false}, del({0}, 2, 8), true, {}},
        {"a deleted track leaves the list", Edit::Clear{{0, 1, 2}, 0, 4, false}, Edit::DeleteTrack{1}, true,
         {Edit::Clear{{0, 1}, 0, 4, false}}},
    });
}

// Unlike a clear, a time region is not cut into pieces: a change inside its stretch drops the
// whole edit. Setting 3 in the time of 2 turns 4 spaces into 6, so a region behind such a stretch
// moves up by 2.
TEST(RebaseRules, RegionsMoveWholeOrAreDropped) {
    const Edit region = Edit::SetTimeRegion{0, 4, 8, 3, 2};
    check({
        {"insertion inside the region", region, insert({0}, 6, 2), true, {}},
        {"insertion at the region start", region, insert({0}, 4, 2), true, {Edit::SetTimeRegion{0, 6, 10, 3, 2}}},
        {"deletion before the region", region, del({0}, 0, 3), true, {Edit::SetTimeRegion{0, 1, 5, 3, 2}}},
        {"a wider region over it", region, Edit::SetTimeRegion{0, 2, 10, 3, 2}, true, {}},
        {"a region before it", region, Edit::SetTimeRegion{0, 0, 4, 3, 2}, true, {Edit::SetTimeRegion{0, 6, 10, 3, 2}}},
        // A region in the time of 0 spaces is refused when applied: the track cannot be followed.
        {"in_time_of 0", note(0, 9), Edit::SetTimeRegion{0, 0, 4, 3, 0}, true, {}},
        {"in_time_of 0, other track", note(1, 9), Edit::SetTimeRegion{0, 0, 4, 3, 0}, true, {note(1, 9)}},
        {"removal without its stretch", note(0, 9), Edit::RemoveTimeRegion{0, 2, false}, true, {}},
    });
    // The anchored removal's stretch changes the space count by length_after - (end - start).
    const AnchoredEdit removal{Edit::RemoveTimeRegion{0, 2, false}, Region{0, 6, 4}, std::nullopt};
    // The stretch shrinks from 6 spaces to 4, so space 9 behind it becomes 9 + 4 - 6 = 7.
    EXPECT_EQ(texts(transform_edit(note(0, 9), removal, true)), texts({note(0, 7)}));
    // Space 3 lies inside the replaced stretch and has no single place afterwards, so the note is
    // dropped.
    EXPECT_EQ(texts(transform_edit(note(0, 3), removal, true)), "");
    // Deleting 2 spaces in front moves the anchor from 6..9 to 4..7 and leaves its new length of 2
    // alone. The rewritten edit names the start of the stretch, 4, and not 7 - 2 = 5.
    const auto moved = transform_anchored(AnchoredEdit{Edit::RemoveTimeRegion{0, 7, true}, Region{6, 9, 2}, std::nullopt},
                                          plain(del({0}, 0, 2)), true);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], (AnchoredEdit{Edit::RemoveTimeRegion{0, 4, true}, Region{4, 7, 2}, std::nullopt}));
    // An insertion at 7 falls strictly inside 6..9, so the anchored stretch no longer exists in
    // one piece and the removal is dropped.
    EXPECT_TRUE(transform_anchored(AnchoredEdit{Edit::RemoveTimeRegion{0, 7, true}, Region{6, 9, 2}, std::nullopt},
                                   plain(insert({0}, 7, 1)), true)
                    .empty());
}

// A shift moves the lines strictly after its point, so with a shift at 16 the line at 16 stays and
// 17 goes to 19. A shift of -5 at 1 drops the line at 3, while the one at 6, the end of the closed
// stretch, comes to 1.
TEST(RebaseRules, BarLinesMoveOnlyWithShiftsAndStayWithin32Bits) {
    const Edit shift = Edit::ShiftBarLines{16, 2};
    check({
        {"line at the shift point stays", Edit::AddBarLine{16}, shift, true, {Edit::AddBarLine{16}}},
        {"line after it moves", Edit::RemoveBarLine{17}, shift, true, {Edit::RemoveBarLine{19}}},
        {"insertions leave lines alone", Edit::AddBarLine{16}, insert({0}, 0, 4), true, {Edit::AddBarLine{16}}},
        {"line inside a closed stretch", Edit::AddBarLine{3}, Edit::ShiftBarLines{1, -5}, true, {}},
        {"line at a closed stretch's end comes to its start", Edit::SetBarLine{6, true, false, std::nullopt},
         Edit::ShiftBarLines{1, -5}, true, {Edit::SetBarLine{1, true, false, std::nullopt}}},
        {"above 2^32 - 1", Edit::SetBarLine{4294967295u, true, false, std::nullopt}, Edit::ShiftBarLines{0, 1}, true, {}},
        {"a line removed twice", Edit::RemoveBarLine{32}, Edit::RemoveBarLine{32}, false, {}},
        {"song-wide edits stay", Edit::AddBars{2, 16}, Edit::DeleteTrack{0}, true, {Edit::AddBars{2, 16}}},
    });
}

// A shift opens boundaries right after `at` or closes (at, at + n]; shifts follow each other as
// insertions and deletions of spaces do, with the same tie at one place, so that the bar lines
// of two bar edits land where the spaces of their tracks do.
TEST(RebaseRules, ShiftsFollowEachOtherAsTheSpacesOfTheirTracks) {
    using S = Edit::ShiftBarLines;
    // Closing 16 spaces at 16 covers (16, 32]. If the other side opened 4 at 24, what remains to
    // close is (16, 24] and (28, 36]; the later piece comes first so that the earlier one does not
    // move it. If the other side closed (24, 40], only 8 are left to close at 16.
    check({
        {"opening at one place, first: after the other's", S{16, 16}, S{16, 16}, true, {S{32, 16}}},
        {"opening at one place, second: before it", S{16, 16}, S{16, 16}, false, {S{16, 16}}},
        {"opening before another", S{8, 4}, S{16, 16}, true, {S{8, 4}}},
        {"opening after another", S{40, 4}, S{16, 16}, true, {S{56, 4}}},
        {"opening inside a closed stretch lands at its start", S{20, 4}, S{16, -16}, true, {S{16, 4}}},
        {"opening at a closed stretch's end", S{32, 16}, S{16, -16}, true, {S{16, 16}}},
        {"closing over an opening at its start moves past it", S{16, -16}, S{16, 16}, true, {S{32, -16}}},
        {"closing over an opening at its end", S{16, -16}, S{32, 16}, true, {S{16, -16}}},
        {"closing over an opening inside: two pieces, the later first", S{16, -16}, S{24, 4}, true,
         {S{28, -8}, S{16, -8}}},
        {"the same stretch closed twice", S{16, -16}, S{16, -16}, true, {}},
        {"overlapping closings", S{16, -16}, S{24, -16}, false, {S{16, -8}}},
        {"no count", S{16, 0}, S{0, 5}, true, {S{16, 0}}},
        {"past 2^32 - 1", S{4294967295u, 1}, S{0, 1}, true, {}},
    });
}

// Gives each space its own content: the bytes of space s all hold `mark` + s and its velocity is
// 60 + s. A piece taken from the wrong place therefore shows up in the comparison.
core::Clip clip_of(std::uint8_t spaces, std::uint8_t mark) {
    core::Clip c;
    c.strings = 6;
    for (std::uint8_t s = 0; s < spaces; ++s)
        for (std::size_t i = 0; i < core::kSpaceBytes; ++i) c.slots.push_back(static_cast<std::uint8_t>(mark + s));
    for (std::uint8_t s = 0; s < spaces; ++s) c.velocities[core::NotePlace{s, 1}] = static_cast<std::uint8_t>(60 + s);
    return c;
}

// Cuts out the half-open stretch from `from` to `to`. Slots are counted at 20 bytes a space, which
// has to agree with the core::kSpaceBytes that clip_of fills.
core::Clip part_of(const core::Clip& c, std::uint32_t from, std::uint32_t to) {
    core::Clip out;
    out.strings = c.strings;
    out.slots.assign(c.slots.begin() + from * 20, c.slots.begin() + to * 20);
    // Velocity places count from the clip's own start, so they are renumbered: for part_of(c, 2,
    // 4), spaces 2 and 3 become 0 and 1.
    for (const auto& [place, v] : c.velocities)
        if (place.space >= from && place.space < to) out.velocities[core::NotePlace{place.space - from, place.string}] = v;
    return out;
}

// Clip number k of a paste goes to track + k, so the paste stays in one edit only while its target
// tracks remain neighbours. A new track after 2 sends the clips to tracks 2 and 4, and two pastes
// result.
TEST(RebaseRules, PastesSplitIntoPiecesUnlessTheyStayWhole) {
    const core::Clip a = clip_of(4, 10), b = clip_of(4, 50);
    const Edit two = Edit::Paste{2, 8, {a, b}};
    // Pieces of a cut paste come lowest place first, and they are not joined again even when they
    // end up side by side: deleting 9 and 10 under a paste on 8 to 11 leaves one space at 8 and
    // one at 9. A replaced stretch under any part of the paste drops all of it.
    check({
        {"whole paste moved", two, insert({2, 3}, 0, 2), true, {Edit::Paste{2, 10, {a, b}}}},
        {"paste at the insertion point, first", Edit::Paste{0, 5, {a}}, insert({0}, 5, 2), true, {Edit::Paste{0, 7, {a}}}},
        {"paste at the insertion point, second", Edit::Paste{0, 5, {a}}, insert({0}, 5, 2), false, {Edit::Paste{0, 5, {a}}}},
        {"tracks no longer consecutive", two, add_after(2), true,
         {Edit::Paste{2, 8, {a}}, Edit::Paste{4, 8, {b}}}},
        {"second target deleted", two, Edit::DeleteTrack{3}, true, {Edit::Paste{2, 8, {a}}}},
        {"split by an inner insertion", Edit::Paste{0, 8, {a}}, insert({0}, 10, 3), true,
         {Edit::Paste{0, 8, {part_of(a, 0, 2)}}, Edit::Paste{0, 13, {part_of(a, 2, 4)}}}},
        {"cut by a deletion over its start", Edit::Paste{0, 8, {a}}, del({0}, 6, 4), true,
         {Edit::Paste{0, 6, {part_of(a, 2, 4)}}}},
        {"cut by a deletion inside", Edit::Paste{0, 8, {a}}, del({0}, 9, 2), true,
         {Edit::Paste{0, 8, {part_of(a, 0, 1)}}, Edit::Paste{0, 9, {part_of(a, 3, 4)}}}},
        {"over a replaced stretch", Edit::Paste{0, 8, {a}}, Edit::SetTimeRegion{0, 9, 11, 3, 2}, true, {}},
        {"after a replaced stretch", Edit::Paste{0, 8, {a}}, Edit::SetTimeRegion{0, 0, 4, 3, 2}, true, {Edit::Paste{0, 10, {a}}}},
        {"empty clip list", Edit::Paste{0, 8, {}}, Edit::DeleteTrack{0}, true, {Edit::Paste{0, 8, {}}}},
    });
}

// No index means "before the first track", so adding after a deleted track 0 takes two edits. From
// tracks 1, 2 the add gives 1, new, 2 and the move from 1 to 0 gives new, 1, 2, the same order as
// adding first and deleting afterwards. An append names no track and is never rewritten here.
TEST(RebaseRules, TrackEditsSettleOneOrder) {
    check({
        {"delete over the same delete, first", Edit::DeleteTrack{2}, Edit::DeleteTrack{2}, true, {}},
        {"delete over the same delete, second", Edit::DeleteTrack{2}, Edit::DeleteTrack{2}, false, {}},
        {"delete over an earlier delete", Edit::DeleteTrack{2}, Edit::DeleteTrack{0}, true, {Edit::DeleteTrack{1}}},
        {"add after over add after, first", add_after(1), add_after(1), true, {add_after(2)}},
        {"add after over add after, second", add_after(1), add_after(1), false, {add_after(1)}},
        {"add after 0 over delete 0, second", add_after(0), Edit::DeleteTrack{0}, false,
         {add_after(0), Edit::MoveTrack{1, 0}}},
        {"add after 0 over delete 0, first", add_after(0), Edit::DeleteTrack{0}, true,
         {add_after(0), Edit::MoveTrack{1, 0}}},
        {"the same move, first", Edit::MoveTrack{0, 2}, Edit::MoveTrack{0, 2}, true, {Edit::MoveTrack{2, 2}}},
        {"move over a delete of its track", Edit::MoveTrack{1, 3}, Edit::DeleteTrack{1}, false, {}},
        {"move over an earlier insertion", Edit::MoveTrack{1, 3}, add_after(0), false, {Edit::MoveTrack{2, 4}}},
        {"an append stays an append, first", append_track(), Edit::MoveTrack{0, 2}, true, {append_track()}},
        {"an append stays an append, second", append_track(), Edit::DeleteTrack{0}, false, {append_track()}},
        {"track props follow their track", Edit::SetTrackProps{2, {}}, Edit::MoveTrack{2, 0}, true,
         {Edit::SetTrackProps{0, {}}}},
        {"a move over a note edit", Edit::MoveTrack{0, 1000}, note(0, 0), true, {Edit::MoveTrack{0, 1000}}},
    });
}

// The last argument is the identity that an added track gets in the list; deletes and moves do not
// use it.
TEST(RebaseRules, OrderListsIgnoreIndicesPastTheirEnd) {
    OrderList list{0, 1, 2};
    // Adding after an index past the end appends, whereas deleting or moving from such an index
    // changes nothing.
    apply_track_edit_to_order(list, add_after(7), -1);
    apply_track_edit_to_order(list, Edit::DeleteTrack{9}, -1);
    apply_track_edit_to_order(list, Edit::MoveTrack{8, 0}, -1);
    EXPECT_EQ(list, (OrderList{0, 1, 2, -1}));
    // A move target past the end means the last place, giving 1, 2, -1, 0; the next add then puts
    // -2 behind the entry at index 0.
    apply_track_edit_to_order(list, Edit::MoveTrack{0, 99}, -1);
    apply_track_edit_to_order(list, add_after(0), -2);
    EXPECT_EQ(list, (OrderList{1, -2, 2, -1, 0}));
}

// An edit can appear in both results. The clear keeps track 0, so it stays in `edits`, but it lost
// track 1 and is reported in `lost` too. The note at space 30 is reported because its space was
// deleted, though its track still exists.
TEST(RebaseRules, TransformListReportsEditsThatLostATrack) {
    const AnchoredList inverse = {plain(Edit::Clear{{0, 1}, 0, 4, false}), plain(note(2, 1)), plain(note(0, 30))};
    const AnchoredList later = {plain(Edit::DeleteTrack{1}), plain(del({0}, 28, 4))};
    const TransformedList t = transform_list(inverse, later);
    ASSERT_EQ(t.edits.size(), 2u);
    EXPECT_EQ(t.edits[0].edit, Edit(Edit::Clear{{0}, 0, 4, false}));
    // This note only follows its track from index 2 to 1, so it does not count as lost.
    EXPECT_EQ(t.edits[1].edit, note(1, 1));
    ASSERT_EQ(t.lost.size(), 2u);
    // `lost` holds the edits as they were passed in, not their rewritten forms.
    EXPECT_EQ(t.lost[0], inverse[0]);
    EXPECT_EQ(t.lost[1], inverse[2]);
}

// Splitting fits an edit to the length of each track it names, so that every resulting piece lies
// within its tracks.
TEST(RebaseRules, PreparingLocalEdits) {
    core::Song song = ct::SongBuilder().bars(2, 16).guitar().guitar().build();
    // The tracks must differ in length for the split to show: track 0 keeps 32 spaces and track 1
    // gets 20. The notes are resized along with the count because they take kSpaceBytes for each
    // space.
    song.tracks[1].space_count = 20;
    song.tracks[1].notes.resize(20 * core::kSpaceBytes);
    // The range is cut at each track's end, 32 and 20. Track 5 does not exist and has nothing to
    // clear, so it drops out.
    EXPECT_EQ(texts(split_edit_by_track_ranges(Edit::Clear{{0, 1, 5}, 10, 40, true}, song)),
              texts({Edit::Clear{{0}, 10, 32, true}, Edit::Clear{{1}, 10, 20, true}}));
    EXPECT_EQ(texts(split_edit_by_track_ranges(Edit::Clear{{1}, 20, 40, true}, song)), "");
    // An insertion point past the end is pulled back to the end, here from 25 to 20. The missing
    // track 5 is treated as having length 0 and stays in with point 0, unlike in a clear or a
    // deletion.
    EXPECT_EQ(texts(split_edit_by_track_ranges(insert({0, 1, 5}, 25, 2), song)),
              texts({insert({0}, 25, 2), insert({1}, 20, 2), insert({5}, 0, 2)}));
    // From space 18, track 0 has 32 - 18 = 14 spaces left to delete and track 1 only 2.
    EXPECT_EQ(texts(split_edit_by_track_ranges(del({0, 1, 5}, 18, 20), song)),
              texts({del({0}, 18, 14), del({1}, 18, 2)}));
    // Edits of a single cell pass through unchanged, even for a track that the song lacks.
    EXPECT_EQ(texts(split_edit_by_track_ranges(note(9, 9), song)), texts({note(9, 9)}));

    // A run of 6 spaces with the cell (in the time of 2, 3 spaces) from space 4.
    core::Song regions = ct::SongBuilder().bars(1, 16).guitar().time_pairs(0, 4, 10, 2, 3).build();
    // The run splits into cells 4..7 and 7..10, and space 8 is in the second. With true only that
    // cell is returned, its 3 spaces becoming 2; with false it is the whole run, 6 spaces becoming
    // 4.
    EXPECT_EQ(shared_cell_at(regions, 0, 8, true), (Region{7, 10, 2}));
    EXPECT_EQ(shared_cell_at(regions, 0, 8, false), (Region{4, 10, 4}));
    EXPECT_EQ(shared_cell_at(regions, 0, 3, false), std::nullopt);
    EXPECT_EQ(shared_cell_at(regions, 0, 16, false), std::nullopt);
    EXPECT_EQ(shared_cell_at(regions, 1, 5, false), std::nullopt);
    // A run of 5 spaces holds one full cell, 4..7, and a rest of 2. Space 8 lies in the rest and
    // gets no region, and neither does the whole run, since 5 is not a multiple of 3.
    core::Song uneven = ct::SongBuilder().bars(1, 16).guitar().time_pairs(0, 4, 9, 2, 3).build();
    EXPECT_EQ(shared_cell_at(uneven, 0, 8, true), std::nullopt);
    EXPECT_EQ(shared_cell_at(uneven, 0, 5, true), (Region{4, 7, 2}));
    EXPECT_EQ(shared_cell_at(uneven, 0, 5, false), std::nullopt);

    // The anchor of a shift is the first bar line strictly after its point. This song has one bar
    // of 16, so nothing follows 16 and the anchor stays empty.
    const AnchoredEdit shift = anchor_edit(Edit::ShiftBarLines{16, 1}, regions);
    EXPECT_EQ(shift.line, std::nullopt);
    const core::Song two_bars = ct::guitar_song(1, 2);
    // With two bars, a shift at 15 finds the line at 16, while one at 16 skips that line and finds
    // 32.
    EXPECT_EQ(anchor_edit(Edit::ShiftBarLines{15, 1}, two_bars).line, 16u);
    EXPECT_EQ(anchor_edit(Edit::ShiftBarLines{16, 1}, two_bars).line, 32u);
    EXPECT_EQ(anchor_edit(Edit::RemoveTimeRegion{0, 8, false}, regions).region, (Region{4, 10, 4}));
    EXPECT_EQ(anchor_edit(note(0, 1), regions), plain(note(0, 1)));

    // Each edit becomes one op carrying its anchor, here the cell 4..7 around space 5. Reading the
    // op back must return the same region, as it cannot be worked out from the edit alone.
    const auto ops = make_tab_ops({note(0, 1), Edit::RemoveTimeRegion{0, 5, true}}, regions, {"t-1"});
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[1], (core::shared::Tab{Edit::RemoveTimeRegion{0, 5, true}, {"t-1"}, Region{4, 7, 2}, std::nullopt}));
    EXPECT_EQ(anchored_from_tab(ops[1]).region, (Region{4, 7, 2}));
}

}  // namespace
