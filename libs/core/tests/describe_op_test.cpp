/*
 * Checks the one-line text that describe_op gives for a shared operation. A core edit is wrapped
 * in a shared::Tab and an Op, and its text names the kind of edit and, for many kinds, the track,
 * space or string counted from 1. Project operations share a single fixed text instead. The first
 * test also keeps a record of the edit kinds it has met, so its table has to cover the whole
 * variant.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "ortle/core/editjson/describe.hpp"

using namespace ortle::core;
using ortle::core::editjson::describe_op;
namespace shared = ortle::core::shared;

namespace {

struct DescribeCase {
    Edit edit;
    const char* text;
};

}  // namespace

TEST(DescribeOp, EveryKindOfEdit) {
    using E = Edit;
    TrackProps props;
    props.volume = 90;
    SongInfo info;
    info.title = "Song";
    info.artist = "Band";
    // Indices in the edits start at 0 and the text adds 1: track 0, space 15, string 2 reads as
    // track 1, space 16, string 3. Edits on a list of tracks, such as InsertSpaces, name no track.
    // The last row adds 1 to 2^64 - 1; the sum does not fit in 64 bits, and plain unsigned
    // addition would wrap to 0.
    const DescribeCase cases[] = {
        {E::SetNote{0, 15, 2, NoteValue{NoteValue::Fret{5}}}, "Set note, track 1, space 16, string 3"},
        {E::SetTechnique{1, 0, 5, std::uint8_t{'h'}}, "Set technique, track 2, space 1, string 6"},
        {E::SetText{2, 7, TextLine::Bottom, std::nullopt}, "Set text, track 3, space 8"},
        {E::Clear{{0, 1}, 4, 8, true}, "Clear"},
        {E::InsertSpaces{{0, 1}, 0, 4}, "Insert spaces, space 1"},
        {E::DeleteSpaces{{2}, 9, 1}, "Delete spaces, space 10"},
        {E::MoveNoteString{0, 3, 1, true}, "Move note string, track 1, space 4, string 2"},
        {E::Paste{2, 31, {}}, "Paste, track 3, space 32"},
        {E::AddBarLine{16}, "Add bar line, space 17"},
        {E::RemoveBarLine{0}, "Remove bar line, space 1"},
        {E::SetBarLine{32, true, false, 2}, "Set bar line, space 33"},
        {E::AddBars{2, 16}, "Add bars"},
        {E::RemoveUnusedBars{}, "Remove unused bars"},
        {E::RemoveBarsAfter{64}, "Remove bars after, space 65"},
        {E::SetTrackEffect{1, 4, EffectKind::Tempo, 140}, "Set track effect, track 2, space 5"},
        {E::RemoveTrackEffect{0, 0, EffectKind::Pan}, "Remove track effect, track 1, space 1"},
        {E::AddTrack{InstrumentKind{InstrumentKind::Guitar{7}}, 1}, "Add track"},
        {E::DeleteTrack{0}, "Delete track, track 1"},
        {E::MoveTrack{0, 2}, "Move track"},
        {E::SetTrackProps{3, props}, "Set track props, track 4"},
        {E::SetSongInfo{info}, "Set song info"},
        {E::SetTempo{120}, "Set tempo"},
        {E::SetTimeRegion{1, 0, 4, 3, 2}, "Set time region, track 2"},
        {E::RemoveTimeRegion{1, 2, false}, "Remove time region, track 2, space 3"},
        {E::ShiftBarLines{7, -4}, "Shift bar lines, space 8"},
        {E::RecreateBarLines{16}, "Recreate bar lines"},
        {E::SetVelocity{5, {{1, 2}}, VelocityChange{VelocityChange::Scale{0.5f}}}, "Set velocity, track 6"},
        // Numbers are shown from 1 even at the very top of the index range.
        {E::DeleteTrack{std::numeric_limits<std::uint64_t>::max()}, "Delete track, track 18446744073709551616"},
    };
    // One flag for each alternative of the variant, indexed as the variant indexes them. A new
    // kind of edit without a row above leaves its flag false and fails the closing loop.
    std::vector<bool> kinds(std::variant_size_v<Edit::Variant>);
    for (const DescribeCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The track ids "t-1" and "t-2" never show in the text, which takes its track number from
        // the edit's own index.
        EXPECT_EQ(describe_op(shared::Op{shared::Tab{c.edit, {"t-1", "t-2"}, std::nullopt, std::nullopt}}), c.text);
        kinds[c.edit.op.index()] = true;
    }
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_TRUE(kinds[i]) << "no case for edit kind " << i;
}

TEST(DescribeOp, AnchorsDoNotChangeTheText) {
    // The 12 carried beside the edit must not show: the space is the edit's own 7 + 1 = 8.
    const shared::Tab shift{Edit::ShiftBarLines{7, -4}, {"a"}, std::nullopt, 12u};
    EXPECT_EQ(describe_op(shared::Op{shift}), "Shift bar lines, space 8");
    const shared::Tab region{Edit::RemoveTimeRegion{0, 3, true}, {}, std::array<std::uint64_t, 3>{3, 9, 4}, std::nullopt};
    EXPECT_EQ(describe_op(shared::Op{region}), "Remove time region, track 1, space 4");
}

TEST(DescribeOp, EveryProjectOperationIsATrackSettingsChange) {
    using P = shared::ProjectOp;
    const shared::Path path{{shared::Step::Kind::Field, "tracks"}, {shared::Step::Kind::Id, "t-2"}};
    // The paths, ids and values differ, and one path is empty, yet none of that may reach the
    // text.
    const P ops[] = {
        P{P::Set{path, ortle::json::Value(nullptr)}},
        P{P::Insert{{{shared::Step::Kind::Field, "tracks"}}, std::nullopt, ortle::json::Value("x")}},
        P{P::Remove{{}, "t-2"}},
        P{P::Move{path, "t-1", std::string("t-3")}},
    };
    for (const P& op : ops) EXPECT_EQ(describe_op(shared::Op{op}), "A track settings change");
}
