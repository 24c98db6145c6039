// Inverse edits: the cases the undo of shared editing meets, and the property that applying an
// edit and then its inverse gives back the song wherever an inverse exists.
#include "ortle/core/edit/inverse.hpp"

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/queries.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace ortle::core {
namespace {

using testing::SongBuilder;

// Keeps two answers apart that are easy to mix up: "none" means that the edit has no inverse, an
// empty string that there is nothing to undo. Several edits are joined in the order in which they
// are applied.
std::string inverse_texts(const std::optional<std::vector<Edit>>& edits) {
    if (!edits) return "none";
    std::string s;
    // The parentheses are needed: + binds tighter than ?:, so without them the first edit would
    // add only the empty string, s would stay empty and no text would ever appear.
    for (const Edit& e : *edits) s += (s.empty() ? "" : "; ") + debug_text(e);
    return s;
}

// Applies the edit and then its inverse; true when the song came back.
::testing::AssertionResult undoes(const Edit& edit, const Song& song) {
    // The inverse is worked out from the song before the edit, since it carries the old values
    // that the edit overwrites.
    const auto inverse = inverse_edits(edit, song);
    if (!inverse) return ::testing::AssertionFailure() << "no inverse for " << debug_text(edit);
    Song work = song;
    if (auto r = apply_edit_to_song(work, edit); !r) return ::testing::AssertionFailure() << "edit refused: " << r.error();
    for (const Edit& e : *inverse)
        if (auto r = apply_edit_to_song(work, e); !r)
            return ::testing::AssertionFailure() << debug_text(e) << " refused: " << r.error();
    // Compares the whole song, so side effects count as well: a text line left switched on or a
    // track left longer than before fails here.
    if (!(work == song)) return ::testing::AssertionFailure() << "not restored by " << inverse_texts(inverse);
    return ::testing::AssertionSuccess();
}

// Clearing a fret also takes the letter and the velocity of that cell, so one edit needs three to
// undo it. The note is put back first because a velocity change passes over places without a note.
// 104 is the letter 'h'.
TEST(InverseEdits, NoteCellsComeBackWithLetterAndVelocity) {
    const Song song = SongBuilder().bars(2, 16).guitar().fret(0, 3, 1, 5).letter(0, 3, 1, 'h').velocity(0, 3, 1, 90).build();
    const Edit clear_note = Edit::SetNote{0, 3, 1, NoteValue::Empty{}};
    EXPECT_EQ(inverse_texts(inverse_edits(clear_note, song)),
              "SetNote { track: 0, space: 3, string: 1, value: Fret(5) }; "
              "SetTechnique { track: 0, space: 3, string: 1, technique: Some(104) }; "
              "SetVelocity { track: 0, notes: [(3, 1)], change: Set(90) }");
    EXPECT_TRUE(undoes(clear_note, song));
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::SetNote{0, 4, 1, NoteValue::Fret{7}}, song)),
              "SetNote { track: 0, space: 4, string: 1, value: Empty }");
    // Two bars of 16 give spaces 0 to 31, so 32 is the first one past the end; the next check
    // names track 1 where only track 0 exists.
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::SetNote{0, 32, 1, NoteValue::Fret{7}}, song)), "none");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::SetNote{1, 3, 1, NoteValue::Fret{7}}, song)), "none");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::SetTechnique{0, 3, 1, std::nullopt}, song)),
              "SetTechnique { track: 0, space: 3, string: 1, technique: Some(104) }");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::SetTechnique{0, 3, 2, std::uint8_t{'p'}}, song)),
              "SetTechnique { track: 0, space: 3, string: 2, technique: None }");
    EXPECT_TRUE(undoes(Edit::MoveNoteString{0, 3, 1, true}, song));
}

TEST(InverseEdits, TextUndoesTheLineFlagAndTheGrowth) {
    const Song song = SongBuilder().bars(1, 8).guitar().build();
    ASSERT_FALSE(song.tracks[0].bottom_text);
    // Inside the track: the space comes back and the line is turned off again.
    const Edit inside = Edit::SetText{0, 2, TextLine::Bottom, std::uint8_t{'x'}};
    EXPECT_TRUE(undoes(inside, song));
    // Past the end: the added spaces go again.
    const Edit past = Edit::SetText{0, 11, TextLine::Top, std::uint8_t{'x'}};
    // Text at space 11 of a track with 8 spaces adds spaces 8 to 11, hence the count of 4. The
    // props carry a value for top_text alone, so the undo touches no other setting.
    EXPECT_EQ(inverse_texts(inverse_edits(past, song)),
              "DeleteSpaces { tracks: [0], at: 8, count: 4 }; SetTrackProps { track: 0, props: TrackProps { "
              "instrument_kind: None, tuning: None, program: None, lets_ring: None, bank: None, volume: None, pan: None, "
              "reverb: None, chorus: None, modulation: None, pitch_bend: None, transpose: None, midi_channel: None, "
              "highest_fret: None, display_midi_numbers: None, top_text: Some(false), bottom_text: None } }");
    EXPECT_TRUE(undoes(past, song));
}

TEST(InverseEdits, SpacesInsertedAndDeleted) {
    Song song = SongBuilder().bars(2, 16).guitar().guitar().guitar().fret(0, 9, 0, 3).velocity(0, 9, 0, 50)
                    .effect(0, 10, EffectKind::Volume, 100).effect(2, 4, EffectKind::Pan, 3).build();
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::InsertSpaces{{0, 2}, 8, 4}, song)),
              "DeleteSpaces { tracks: [0, 2], at: 8, count: 4 }");
    EXPECT_TRUE(undoes(Edit::InsertSpaces{{0, 2}, 8, 4}, song));
    // Spaces added past a track's end are taken out where they went in.
    EXPECT_TRUE(undoes(Edit::InsertSpaces{{1, 0}, 40, 3}, song));
    EXPECT_TRUE(undoes(Edit::InsertSpaces{{1, 1}, 40, 3}, song));

    // In track 0 the range 8 to 11 holds a note at 9 and a volume change at 10, so room is made
    // first and then filled by the paste and the effect. The pan change of track 2 is at space 4,
    // before the range.
    const Edit del = Edit::DeleteSpaces{{0, 2}, 8, 4};
    const auto inverse = inverse_edits(del, song);
    ASSERT_TRUE(inverse);
    ASSERT_EQ(inverse->size(), 5u);
    EXPECT_EQ(debug_text((*inverse)[0]), "InsertSpaces { tracks: [0], at: 8, count: 4 }");
    EXPECT_TRUE(std::holds_alternative<Edit::Paste>((*inverse)[1].op));
    EXPECT_EQ(debug_text((*inverse)[2]), "SetTrackEffect { track: 0, space: 10, kind: Volume, value: 100 }");
    EXPECT_EQ(debug_text((*inverse)[3]), "InsertSpaces { tracks: [2], at: 8, count: 4 }");
    EXPECT_TRUE(undoes(del, song));
    // A count past the end, a start past the end and a track listed twice.
    EXPECT_TRUE(undoes(Edit::DeleteSpaces{{1}, 30, 10}, song));
    EXPECT_TRUE(undoes(Edit::DeleteSpaces{{1}, 40, 10}, song));
    EXPECT_TRUE(undoes(Edit::DeleteSpaces{{0, 0}, 6, 4}, song));

    // A space takes two bytes, at 2 * space and 2 * space + 1. Space 9 gets a pair unlike the
    // others, inside the range deleted below. That one track is enough to leave the whole edit
    // without an inverse, although track 0 alone could be restored.
    song.tracks[1].time_regions = std::vector<std::uint8_t>(std::size_t{song.tracks[1].space_count} * 2, 1);
    (*song.tracks[1].time_regions)[2 * 9] = 2;
    (*song.tracks[1].time_regions)[2 * 9 + 1] = 3;
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::DeleteSpaces{{0, 1}, 8, 4}, song)), "none");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::DeleteSpaces{{5}, 8, 4}, song)), "none");
}

TEST(InverseEdits, Pastes) {
    // With 62 spaces, four from 60 would end at 64 and do not fit. Clips go to successive tracks,
    // so two of them from track 1 would need a track 2. The paste that can be undone covers 56 to
    // 59 on both tracks and stops just before the note at 60.
    const Song song = SongBuilder().bars(1, 62).guitar().guitar().fret(1, 60, 2, 3).build();
    Clip four;
    four.strings = 6;
    four.slots.assign(4 * kSpaceBytes, 0x81);
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::Paste{0, 60, {four}}, song)), "none");
    // No clips at all leaves nothing to undo, while a clip without spaces gets no inverse.
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::Paste{0, 4, {}}, song)), "");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::Paste{0, 4, {Clip{}}}, song)), "none");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::Paste{1, 4, {four, four}}, song)), "none");
    EXPECT_TRUE(undoes(Edit::Paste{0, 56, {four, four}}, song));
}

TEST(InverseEdits, BarLines) {
    Song song = SongBuilder().bars(2, 16).guitar().build();
    // The repeat is set on bar 0 but shows on the line that ends it, at space 16, so removing that
    // line has to bring the count 3 back. Adding a line at 16, where one exists, or removing one
    // at 5, where none does, leaves nothing to undo.
    song = SongBuilder().bars(2, 16).bar_marks(0, kBarCloseRepeat, 3).guitar().build();
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::AddBarLine{16}, song)), "");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::AddBarLine{8}, song)), "RemoveBarLine { space: 8 }");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::RemoveBarLine{16}, song)),
              "AddBarLine { space: 16 }; SetBarLine { space: 16, double: false, open_repeat: false, close_repeat: Some(3) }");
    EXPECT_TRUE(undoes(Edit::RemoveBarLine{16}, song));
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::RemoveBarLine{5}, song)), "");
    EXPECT_TRUE(undoes(Edit::SetBarLine{16, true, true, std::nullopt}, song));
    // Lines after the given space move, not one on it, so a shift at 32 moves nothing. The undo
    // starts one space before the first moved line: 16 - 4 - 1 = 11 here, 32 + 4 - 1 = 35 below. A
    // shift of -16 would bring the line at 16 down to 0 and has no inverse.
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::ShiftBarLines{8, -4}, song)), "ShiftBarLines { at: 11, count: 4 }");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::ShiftBarLines{32, 4}, song)), "");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::ShiftBarLines{8, -16}, song)), "none");
    // Moving the end out lengthens the track; the undo shortens it again.
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::ShiftBarLines{20, 4}, song)),
              "ShiftBarLines { at: 35, count: -4 }; DeleteSpaces { tracks: [0], at: 32, count: 4 }");
    EXPECT_TRUE(undoes(Edit::ShiftBarLines{20, 4}, song));
}

TEST(InverseEdits, TracksAndEffects) {
    const Song song = SongBuilder().bars(1, 16).guitar().guitar().guitar().effect(0, 4, EffectKind::Volume, 100)
                          .effect(0, 4, EffectKind::Pan, 10).effect(0, 6, EffectKind::StrokeUp, 0).build();
    // The number names the track that the new one follows: 0 gives track 1, and 7, past the last
    // of three tracks, puts it at the end as track 3. MoveTrack limits its target too, so 9
    // becomes 2.
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::AddTrack{InstrumentKind::Banjo{}, std::uint64_t{7}}, song)),
              "DeleteTrack { track: 3 }");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::AddTrack{InstrumentKind::Banjo{}, std::uint64_t{0}}, song)),
              "DeleteTrack { track: 1 }");
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::MoveTrack{0, 9}, song)), "MoveTrack { from: 2, to: 0 }");
    EXPECT_TRUE(undoes(Edit::MoveTrack{0, 9}, song));
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::SetTrackEffect{0, 5, EffectKind::Volume, 3}, song)),
              "RemoveTrackEffect { track: 0, space: 5, kind: Volume }");
    // The old value comes back, and so does the place of a later change at the same space.
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::SetTrackEffect{0, 4, EffectKind::Volume, 3}, song)),
              "SetTrackEffect { track: 0, space: 4, kind: Volume, value: 100 }; "
              "SetTrackEffect { track: 0, space: 4, kind: Pan, value: 10 }");
    EXPECT_TRUE(undoes(Edit::SetTrackEffect{0, 4, EffectKind::Volume, 3}, song));
    EXPECT_TRUE(undoes(Edit::RemoveTrackEffect{0, 4, EffectKind::Volume}, song));
    // A stroke set over the other stroke brings that one back.
    EXPECT_TRUE(undoes(Edit::SetTrackEffect{0, 6, EffectKind::StrokeDown, 0}, song));
    // Space 20 lies past the 16 spaces of the track; the effect is accepted there all the same and
    // has to be undone.
    EXPECT_TRUE(undoes(Edit::SetTrackEffect{1, 20, EffectKind::Tempo, 90}, song));
    // None of these eight has an inverse. SetTrackProps is among them even though the undo of a
    // text edit uses it as a step.
    for (const Edit& e : {Edit(Edit::SetTempo{90}), Edit(Edit::SetTrackProps{0, {}}), Edit(Edit::SetSongInfo{}),
                          Edit(Edit::DeleteTrack{0}), Edit(Edit::AddBars{1, 16}), Edit(Edit::RemoveUnusedBars{}),
                          Edit(Edit::RemoveBarsAfter{16}), Edit(Edit::RecreateBarLines{4})})
        EXPECT_EQ(inverse_texts(inverse_edits(e, song)), "none") << debug_text(e);
}

TEST(InverseEdits, VelocitiesGroupedByOldValue) {
    const Song song = SongBuilder().bars(1, 16).guitar().fret(0, 1, 0, 1).fret(0, 2, 0, 1).fret(0, 3, 0, 1)
                          .velocity(0, 1, 0, 80).velocity(0, 3, 0, 80).build();
    // Spaces 1 and 3 had velocity 80 and share one edit; the note at 2 had none, so Clear brings
    // back that state and not a number.
    const Edit edit = Edit::SetVelocity{0, {{1, 0}, {2, 0}, {3, 0}}, VelocityChange::Set{20}};
    EXPECT_EQ(inverse_texts(inverse_edits(edit, song)),
              "SetVelocity { track: 0, notes: [(1, 0), (3, 0)], change: Set(80) }; "
              "SetVelocity { track: 0, notes: [(2, 0)], change: Clear }");
    EXPECT_TRUE(undoes(edit, song));
    // Places the edit passes over (no note, no such string or space) are left out of the undo.
    const Edit with_gaps = Edit::SetVelocity{0, {{5, 0}, {1, 0}, {1, 9}, {40, 0}}, VelocityChange::Scale{2.0f}};
    // The undo sets the old value 80 and does not halve the result, so it holds however the
    // doubled 160 is rounded or limited.
    EXPECT_EQ(inverse_texts(inverse_edits(with_gaps, song)), "SetVelocity { track: 0, notes: [(1, 0)], change: Set(80) }");
    EXPECT_TRUE(undoes(with_gaps, song));
}

TEST(InverseEdits, TimeRegions) {
    const Song song = SongBuilder().bars(1, 16).guitar().fret(0, 4, 0, 2).fret(0, 5, 0, 3).build();
    const Edit set = Edit::SetTimeRegion{0, 4, 6, 3, 2};
    EXPECT_TRUE(undoes(set, song));
    Song with_region = song;
    ASSERT_TRUE(apply_edit_to_song(with_region, set));
    // A region with the same 3 in 2 that starts at 7, right after the end of 6 used above, gets no
    // inverse.
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::SetTimeRegion{0, 7, 9, 3, 2}, with_region)), "none");
    // Space 5 is only a place inside the region; the undo names all of it, from 4 to 6.
    const auto inverse = inverse_edits(Edit::RemoveTimeRegion{0, 5, true}, with_region);
    ASSERT_TRUE(inverse);
    ASSERT_EQ(inverse->size(), 2u);
    EXPECT_EQ(debug_text((*inverse)[0]), "SetTimeRegion { track: 0, from: 4, to: 6, spaces: 3, in_time_of: 2 }");
    EXPECT_TRUE(undoes(Edit::RemoveTimeRegion{0, 5, true}, with_region));
    EXPECT_TRUE(undoes(Edit::RemoveTimeRegion{0, 4, false}, with_region));
    // The same region is undone above over two notes; here the pan change at space 5, inside it,
    // leaves it without an inverse.
    EXPECT_EQ(inverse_texts(inverse_edits(Edit::SetTimeRegion{0, 4, 6, 3, 2},
                                  SongBuilder().bars(1, 16).guitar().effect(0, 5, EffectKind::Pan, 1).build())),
              "none");
}

// Songs as the editor makes them: content written through edits.
class EditGenerator {
public:
    // A fixed seed repeats the draws, so a failing round comes back on the next run. The standard
    // lays down only the engine's numbers; the distribution and the order in which call arguments
    // are evaluated may differ between compilers, and the songs with them.
    explicit EditGenerator(std::uint32_t seed) : rng_(seed) {}

    // n must be at least 1: for 0 the bound n - 1 wraps, and the result could be any 64-bit
    // number.
    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
    // 16 is the number of letters in the string, the escaped backslash counting as one. It has to
    // follow any change there, or added letters are never drawn.
    std::uint8_t letter() { return static_cast<std::uint8_t>("hp/\\^brv~tsx(<{w"[below(16)]); }
    // Each code from 1 to 10 has to name a kind, since the optional is dereferenced directly.
    EffectKind kind() { return *effect_kind_from_code(static_cast<unsigned>(1 + below(10))); }
    std::uint16_t effect_value(EffectKind k) {
        if (k == EffectKind::Tempo) return static_cast<std::uint16_t>(30 + below(400));
        if (k == EffectKind::StrokeDown || k == EffectKind::StrokeUp) return 0;
        return static_cast<std::uint16_t>(below(128));
    }

    Song song() {
        SongBuilder builder;
        builder.bars(static_cast<std::uint32_t>(1 + below(3)), static_cast<std::uint32_t>(4 + below(8)));
        const auto tracks = 1 + below(3);
        for (std::uint64_t t = 0; t < tracks; ++t) {
            if (chance(60)) builder.guitar();
            else if (chance(50)) builder.bass();
            else builder.track(InstrumentKind::Drums{});
        }
        Song song = builder.build();
        // Each edit is drawn for the song as the earlier ones left it. A refused edit is simply
        // dropped, so at most 60 take effect.
        for (int i = 0; i < 60; ++i) (void)apply_edit_to_song(song, content_edit(song));
        return song;
    }

    // An edit that puts content into a song.
    Edit content_edit(const Song& song) {
        // These draws stay inside the song, which needs a track and a space to exist; song()
        // starts with at least one track of four spaces, and no edit below removes any.
        const std::uint64_t t = below(song.tracks.size());
        const std::uint64_t n = song.tracks[t].space_count;
        const std::uint64_t s = below(n);
        const std::uint64_t string = below(song.tracks[t].strings);
        switch (below(9)) {
            case 0:
            case 1: return Edit::SetNote{t, s, string, NoteValue::Fret{static_cast<std::uint8_t>(below(20))}};
            case 2: return Edit::SetNote{t, s, string, chance(50) ? NoteValue(NoteValue::Muted{}) : NoteValue::Stop{}};
            case 3: return Edit::SetTechnique{t, s, string, letter()};
            case 4: return Edit::SetText{t, s, chance(50) ? TextLine::Top : TextLine::Bottom,
                                         static_cast<std::uint8_t>(32 + below(95))};
            case 5: {
                const EffectKind k = kind();
                return Edit::SetTrackEffect{t, s, k, effect_value(k)};
            }
            case 6: return Edit::SetVelocity{t, {{s, string}}, VelocityChange::Set{static_cast<std::uint8_t>(1 + below(127))}};
            case 7: return Edit::SetTimeRegion{t, s, s + 2 * (1 + below(2)), 3, 2};
            // The + 1 lets the draw reach the line at the very end of the song.
            default: return Edit::SetBarLine{static_cast<std::uint32_t>(below(song_space_count(song) + 1)),
                                             chance(30), chance(30),
                                             chance(30) ? std::optional<std::uint8_t>(below(4)) : std::nullopt};
        }
    }

    // Any edit, with values around the song's size.
    Edit any_edit(const Song& song) {
        // The limits overshoot: with two tracks t can be 2, s runs up to n + 5, and string 6 is
        // past the last one of a six-string guitar. When such an edit is refused, the test skips
        // the round.
        const std::uint64_t tracks = song.tracks.size();
        const std::uint64_t t = below(tracks + 1);
        const std::uint64_t n = song.tracks.empty() ? 8 : song.tracks[0].space_count;
        const std::uint64_t s = below(n + 6);
        const std::uint64_t string = below(7);
        const auto u32 = [&](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
        // One to three tracks, and the same one may come twice. The song must have a track, or
        // below(tracks) gets 0.
        auto list = [&] {
            std::vector<std::uint64_t> l;
            for (std::uint64_t i = 0, k = 1 + below(3); i < k; ++i) l.push_back(below(tracks));
            return l;
        };
        switch (below(27)) {
            case 0: return Edit::SetNote{t, s, string,
                                         chance(30) ? NoteValue(NoteValue::Empty{}) : NoteValue::Fret{static_cast<std::uint8_t>(below(20))}};
            case 1: return Edit::SetTechnique{t, s, string, chance(30) ? std::nullopt : std::optional<std::uint8_t>(letter())};
            case 2: return Edit::SetText{t, s, chance(50) ? TextLine::Top : TextLine::Bottom,
                                         chance(30) ? std::nullopt : std::optional<std::uint8_t>('a')};
            case 3: return Edit::Clear{list(), below(n), below(n + 4), chance(50)};
            case 4: return Edit::InsertSpaces{list(), below(n + 4), below(5)};
            case 5: return Edit::DeleteSpaces{list(), below(n + 2), below(6)};
            case 6: return Edit::MoveNoteString{t, s, string, chance(50)};
            case 7: {
                std::vector<Clip> clips;
                // Clip i lands on track t + i, so the second condition stops at the last track;
                // with t past the end the paste has no clips.
                for (std::uint64_t i = 0, k = below(3); i < k && t + i < tracks; ++i) {
                    const std::uint64_t from = below(n);
                    auto clip = copy_track_clip(song, below(tracks), from, from + 1 + below(4));
                    // The copied range can run past the end of the track, so a copy that gives
                    // nothing is left out.
                    if (clip) clips.push_back(*clip);
                }
                return Edit::Paste{t, below(n), clips};
            }
            case 8: return Edit::AddBarLine{u32(below(n + 1))};
            case 9: return Edit::RemoveBarLine{u32(below(n + 1))};
            case 10: return Edit::SetBarLine{u32(below(n + 1)), chance(30), chance(30),
                                             chance(30) ? std::optional<std::uint8_t>(below(4)) : std::nullopt};
            case 11: return Edit::AddBars{1, 4};
            case 12: return Edit::RemoveUnusedBars{};
            case 13: return Edit::RemoveBarsAfter{u32(below(n))};
            case 14: {
                const EffectKind k = kind();
                return Edit::SetTrackEffect{t, s, k, effect_value(k)};
            }
            case 15: return Edit::RemoveTrackEffect{t, s, kind()};
            case 16: return Edit::AddTrack{InstrumentKind::Guitar{6}, chance(50) ? std::optional<std::uint64_t>(below(5)) : std::nullopt};
            case 17: return Edit::DeleteTrack{t};
            case 18: return Edit::MoveTrack{below(tracks + 1), below(tracks + 2)};
            case 19: return Edit::SetTrackProps{t, {}};
            case 20: return Edit::SetSongInfo{};
            case 21: return Edit::SetTempo{100};
            case 22: return Edit::SetTimeRegion{t, s, s + 2 * (1 + below(3)), static_cast<std::uint8_t>(2 + below(3)),
                                                static_cast<std::uint8_t>(2)};
            case 23: return Edit::RemoveTimeRegion{t, s, chance(50)};
            // The cast to a signed type comes before the subtraction, because 0 - 4 would wrap in
            // unsigned arithmetic. The shifts run from -4 to 4.
            case 24: return Edit::ShiftBarLines{u32(below(n)), static_cast<std::int32_t>(below(9)) - 4};
            case 25: return Edit::RecreateBarLines{4};
            default: {
                std::vector<std::pair<std::uint64_t, std::uint64_t>> notes;
                for (std::uint64_t i = 0, k = 1 + below(4); i < k; ++i) notes.emplace_back(below(n), below(6));
                // Stays Clear when the draw below is 3, so each kind of change has one chance in
                // four.
                VelocityChange change = VelocityChange::Clear{};
                switch (below(4)) {
                    case 0: change = VelocityChange::Set{static_cast<std::uint8_t>(below(128))}; break;
                    case 1: change = VelocityChange::Add{static_cast<std::int16_t>(static_cast<int>(below(41)) - 20)}; break;
                    case 2: change = VelocityChange::Scale{0.5f + static_cast<float>(below(10)) / 10.0f}; break;
                    default: break;
                }
                return Edit::SetVelocity{t, notes, change};
            }
        }
    }

private:
    std::mt19937 rng_;
};

TEST(InverseEdits, ApplyingTheInverseRestoresTheSong) {
    EditGenerator gen(17122026);
    // Rounds are skipped when the edit is refused or has no inverse, so without this count a kind
    // that never gets an inverse would pass unnoticed. A kind with no entry reads as 0 at the end
    // and fails there.
    std::map<std::size_t, int> undone;  // per variant
    for (int round = 0; round < 3000; ++round) {
        const Song song = gen.song();
        const Edit edit = gen.any_edit(song);
        Song after = song;
        if (!apply_edit_to_song(after, edit)) continue;
        const auto inverse = inverse_edits(edit, song);
        if (!inverse) continue;
        for (const Edit& e : *inverse) {
            const auto r = apply_edit_to_song(after, e);
            ASSERT_TRUE(r) << debug_text(edit) << " undone by " << inverse_texts(inverse) << ": " << debug_text(e) << " refused: "
                           << r.error();
        }
        ASSERT_TRUE(after == song) << debug_text(edit) << " undone by " << inverse_texts(inverse);
        ++undone[edit.op.index()];
    }
    // Every variant that has an inverse was undone in some round.
    for (std::size_t v : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 18, 22, 23, 24, 26})
        EXPECT_GT(undone[v], 0) << "variant " << v;
}

}  // namespace
}  // namespace ortle::core
