// The edit session: new songs, all-or-nothing lists of edits, revisions, the capped history,
// the direct changes that are not edits, copying clips and preparing a save.

#include "ortle/core/edit/session.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"
#include "song_builder.hpp"
#include "song_header.hpp"

#include <gtest/gtest.h>

#include <random>

namespace ortle::core {
namespace {

using testing::guitar_song;
using testing::SongBuilder;

// Everything a session holds, for comparing a session before and after a call.
struct SessionState {
    // Whole songs are compared here, not only the fields an edit names, so a side effect elsewhere
    // in the song shows up too.
    Song song;
    std::vector<Song> undo_stack;
    std::vector<Song> redo_stack;
    std::uint64_t revision;
    std::uint64_t saved_revision;
    std::optional<std::uint8_t> upgraded_from;
    bool history_enabled;
    // The defaulted comparison takes in each member, so a field added here is compared at once,
    // but state_of must fill it as well.
    bool operator==(const SessionState&) const = default;
};

// Copies the session, so later calls cannot alter the snapshot. The values are matched to
// SessionState by position: the two stacks share a type and so do the two revisions, so swapping
// either pair would compile and compare the wrong things.
SessionState state_of(const EditSession& s) {
    return {s.song, s.undo_stack, s.redo_stack, s.revision, s.saved_revision, s.upgraded_from, s.history_enabled};
}

// Targets string 0 of track 0, so tests that need a real change must pick a space whose cell
// differs from the fret given.
Edit fret_edit(std::uint64_t space, std::uint8_t fret) { return Edit::SetNote{0, space, 0, NoteValue::Fret{fret}}; }

// A failed ASSERT leaves only this helper, not the test that called it, so the test carries on and
// its later checks may fail as a consequence.
void apply_ok(EditSession& session, std::vector<Edit> edits) {
    const auto result = session_apply_edits(session, edits);
    ASSERT_TRUE(result) << result.error();
}

TEST(EditSession, NewSongs) {
    // The length is counted in spaces over the whole song, so it is the resulting bar count times
    // the resulting bar width.
    struct Case {
        std::uint32_t bars, spaces;
        std::uint32_t expected_bars, expected_length;
    };
    // Zero becomes one for both counts, and a width above 64 is cut to 64: 4 bars of 100 give 4 *
    // 64 = 256 spaces. With 100000 bars of 1 space the bar count is the limit, 65535. With bars of
    // 64 the track length is reached first, at 13107 bars or 838848 spaces.
    const Case cases[] = {
        {0, 0, 1, 1},       {4, 100, 4, 256},        {2, 3, 2, 6},
        {1000, 16, 1000, 16000},
        // More than the song file can count, or than a track can hold, is cut to what fits.
        {100000, 1, 65535, 65535}, {100000, 64, 13107, 13107 * 64},
    };
    for (const auto& c : cases) {
        const EditSession session = new_song_session(c.bars, c.spaces);
        const Song& song = session.song;
        // std::get throws if the song holds its bars in another form, so this line also checks
        // that a new song has a bar list. The ASSERT stops the test, as the later checks build on
        // the count.
        ASSERT_EQ(std::get<BarList>(song.bars).bars.size(), c.expected_bars) << c.bars;
        EXPECT_EQ(song.bar_count, c.expected_bars);
        EXPECT_EQ(song_space_count(song), c.expected_length);
        // Must hold before tracks[0] is read below; indexing an empty vector is undefined.
        ASSERT_EQ(song.tracks.size(), 1u);
        // Comparing with a fresh track covers its notes, effects and settings in one check, for a
        // guitar of six strings.
        EXPECT_EQ(song.tracks[0], new_track(InstrumentKind::Guitar{6}, c.expected_length));
    }
    // The default width is 16 spaces, so 8 bars make a track of 8 * 16 = 128 spaces.
    const EditSession session = new_song_session_default(8);
    const Song& song = session.song;
    EXPECT_EQ(std::get<BarList>(song.bars).bars, std::vector<Bar>(8, Bar{16, 0, 0}));
    EXPECT_EQ(song.tracks[0].space_count, 128u);
    EXPECT_EQ(song.title, "");
    EXPECT_EQ(song.tempo, 120);
    EXPECT_EQ(testing::header_of(song), testing::reset_header(27, 120));
    // Six bytes are given and the other 26 become zero through aggregate initialisation, so stray
    // bytes further on in the header fail the comparison as well.
    std::array<std::uint8_t, 32> header{3, '2', '.', '0', 0, 27};
    EXPECT_EQ(song.header_bytes, header);
    EXPECT_EQ(session.revision, 0u);
    // The largest 64-bit value stands for a song that was never saved. Revisions start at 0 and go
    // up by one, so the two do not meet in practice and a new song counts as unsaved.
    EXPECT_EQ(session.saved_revision, 0xffffffffffffffffull);
    EXPECT_FALSE(session.upgraded_from);
    EXPECT_TRUE(session.history_enabled);
    EXPECT_TRUE(session.undo_stack.empty());
    EXPECT_TRUE(session.redo_stack.empty());
}

TEST(EditSession, SessionsFromSongsUpgradeOlderFormats) {
    Song old = guitar_song(1, 2);
    // The builder makes a song in the current format, so the older one is imitated by hand: a
    // lower format number, no time regions, and an effect stored inside the note bytes.
    old.format = 110;
    old.tracks[0].time_regions.reset();
    // Each space owns kSpaceBytes bytes, so 3 * kSpaceBytes is where space 3 starts, and the two
    // offsets pick the effect and its value within it.
    old.tracks[0].notes[3 * kSpaceBytes + kOldEffectByte] = 'T';
    old.tracks[0].notes[3 * kSpaceBytes + kOldEffectValueByte] = 100;
    const EditSession upgraded = edit_session_from_song(old);
    EXPECT_EQ(upgraded.upgraded_from, std::optional<std::uint8_t>(110));
    EXPECT_EQ(upgraded.song.format, 114);
    EXPECT_TRUE(upgraded.song.tracks[0].time_regions);
    // The byte pair planted in space 3 has to come back as a tempo change of 100 at space 3, and
    // as the sole change in the track.
    EXPECT_EQ(track_effect_changes_at(upgraded.song.tracks[0]),
              (std::vector<EffectChangeAt>{{3, effect_kind_code(EffectKind::Tempo), 100}}));
    // Upgrading is not an edit: both revisions are 0, so a song that was just converted does not
    // count as changed.
    EXPECT_EQ(upgraded.revision, 0u);
    EXPECT_EQ(upgraded.saved_revision, 0u);

    const Song current = guitar_song(2, 2);
    const EditSession same = edit_session_from_song(current);
    // An empty upgraded_from tells a caller that no conversion took place, and the song must then
    // be equal to the one passed in.
    EXPECT_FALSE(same.upgraded_from);
    EXPECT_EQ(same.song, current);
    EXPECT_EQ(same.revision, same.saved_revision);
}

TEST(EditSession, ARefusalAnywhereLeavesTheSessionAsItWas) {
    EditSession session = edit_session_from_song(guitar_song(2, 2));
    // One applied edit gives the session a revision of 1 and an undo entry, so that a refused call
    // has something to disturb.
    apply_ok(session, {fret_edit(0, 1)});
    // Pushed in directly, because a changing step empties the redo list. Without an entry, a
    // refused call that cleared the list would go unnoticed.
    session.redo_stack.push_back(guitar_song(1, 1));
    const SessionState before = state_of(session);

    // The title is acceptable and the artist is not, so writing the title before checking the
    // artist would leave "kept?" in the song.
    SongInfo later_bad;
    later_bad.title = "kept?";
    later_bad.artist = "\u20ac";
    // The new instrument kind is valid by itself, but three keys do not fit four strings. A kind
    // stored before the tuning is checked must not survive.
    TrackProps kind_then_bad_tuning;
    kind_then_bad_tuning.instrument_kind = InstrumentKind::Bass{4};
    kind_then_bad_tuning.tuning = std::vector<std::int16_t>{1, 2, 3};
    struct Case {
        std::vector<Edit> edits;
        std::string sentence;
    };
    // Track indexes count from 0 while the sentences count from 1, so DeleteTrack{7} is answered
    // with "No track 8." The first two lists hold good edits ahead of the bad one, which must be
    // taken back together with it.
    const Case cases[] = {
        {{fret_edit(2, 3), Edit::SetTempo{10}, fret_edit(3, 3)}, "Tempo must be 30–500 BPM."},
        {{Edit::AddBars{4, 16}, Edit::DeleteTrack{7}}, "No track 8."},
        // Edits that refuse after changing part of the song.
        {{Edit::Clear{{0, 1, 9}, 0, 32, true}}, "No track 10."},
        {{Edit::InsertSpaces{{1, 0, 5}, 0, 4}}, "No track 6."},
        {{Edit::DeleteSpaces{{0, 8}, 0, 4}}, "No track 9."},
        {{Edit::SetSongInfo{later_bad}}, "Kelvane files store Western European characters only."},
        {{fret_edit(5, 5), Edit::SetTrackProps{1, kind_then_bad_tuning}},
         "Give one MIDI key (0–127) per string, low string first."},
    };
    for (const auto& c : cases) {
        const auto result = session_apply_edits(session, c.edits);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.sentence);
        // The cases share one session, so a change leaking from one case makes the cases after it
        // fail too; look at the first failure.
        EXPECT_EQ(state_of(session), before) << c.sentence;
    }
}

TEST(EditSession, StepsThatChangeNothingCountNothing) {
    EditSession session = edit_session_from_song(guitar_song(1, 2));
    apply_ok(session, {fret_edit(4, 7)});
    session.redo_stack.push_back(guitar_song(1, 1));
    const SessionState before = state_of(session);
    // An empty list is accepted and is not a step.
    apply_ok(session, {});
    // Writing the fret that is already there succeeds, yet adds no undo entry, keeps the redo list
    // and moves no revision.
    apply_ok(session, {fret_edit(4, 7)});
    // Each edit changes the song by itself, but together they restore space 9. What counts is the
    // song before and after the whole list, not the single edits.
    apply_ok(session, {fret_edit(9, 2), Edit::SetNote{0, 9, 0, NoteValue::Empty{}}});
    // Adding a bar line that exists and removing an effect that is absent are accepted without
    // effect rather than refused.
    apply_ok(session, {Edit::AddBarLine{16}, Edit::RemoveTrackEffect{0, 3, EffectKind::Pan}});
    EXPECT_EQ(state_of(session), before);

    // With history off the comparison still decides.
    set_history_enabled(session, false);
    apply_ok(session, {fret_edit(4, 7)});
    // Only the revision can be compared here, since switching history off has emptied both lists
    // that the snapshot still holds.
    EXPECT_EQ(session.revision, before.revision);
}

TEST(EditSession, HistoryKeepsAtMostFiftySongs) {
    EditSession session = edit_session_from_song(guitar_song(1, 4));
    std::vector<Song> songs_before;
    // Runs 51 times, for i from 0 to 50, one step more than the history holds. The counter has 8
    // bits, so a MAX_UNDO of 255 would make this loop endless.
    for (std::uint8_t i = 0; i <= MAX_UNDO; ++i) {
        songs_before.push_back(session.song);
        // A new space each time makes every step a real change. Even fret 0 in space 0 counts,
        // because an open string differs from an empty cell.
        apply_ok(session, {fret_edit(i, static_cast<std::uint8_t>(i % 20))});
        EXPECT_EQ(session.revision, i + 1u);
        // The list grows with the revision up to the cap and then stays there: 50 entries after
        // step 50 and still 50 after step 51.
        EXPECT_EQ(session.undo_stack.size(), std::min<std::size_t>(i + 1u, MAX_UNDO));
    }
    ASSERT_EQ(session.undo_stack.size(), 50u);
    // The oldest entry sits at the front and is the one dropped: of the songs numbered 0 to 50,
    // number 0 is gone and number 1 now leads.
    EXPECT_EQ(session.undo_stack.front(), songs_before[1]);
    EXPECT_EQ(session.undo_stack.back(), songs_before[50]);

    // A changing step empties the redo list.
    session.redo_stack.push_back(guitar_song(1, 1));
    // The loop filled spaces 0 to 50, so space 60 is still empty and this step does change the
    // song.
    apply_ok(session, {fret_edit(60, 1)});
    EXPECT_TRUE(session.redo_stack.empty());
    EXPECT_EQ(session.undo_stack.size(), 50u);
}

TEST(EditSession, HistoryOffStillCountsRevisions) {
    EditSession session = new_song_session_default(4);
    apply_ok(session, {fret_edit(0, 1)});
    session.redo_stack.push_back(guitar_song(1, 1));
    // Switching history off throws away what was recorded in both lists, not just what would come
    // later.
    set_history_enabled(session, false);
    EXPECT_TRUE(session.undo_stack.empty());
    EXPECT_TRUE(session.redo_stack.empty());
    apply_ok(session, {fret_edit(1, 1)});
    // Two edits in one list are one step, so the revision goes from 2 to 3.
    apply_ok(session, {fret_edit(2, 1), fret_edit(3, 1)});
    EXPECT_EQ(session.revision, 3u);
    EXPECT_TRUE(session.undo_stack.empty());
    set_history_enabled(session, true);
    apply_ok(session, {fret_edit(4, 1)});
    // Recording starts afresh when history is switched on again; the steps made in between are not
    // recovered, though the revision did count them.
    EXPECT_EQ(session.undo_stack.size(), 1u);
    EXPECT_EQ(session.revision, 4u);
}

TEST(EditSession, CountedEditsAndReplacedSongs) {
    EditSession session = edit_session_from_song(guitar_song(2, 2));
    ASSERT_TRUE(apply_edit_counted(session, Edit::AddBarLine{16}));  // changes nothing, still counted
    // session_apply_edits would have left the revision at 0 here. The counted form does not
    // compare songs and records no undo entry.
    EXPECT_EQ(session.revision, 1u);
    EXPECT_TRUE(session.undo_stack.empty());
    ASSERT_TRUE(apply_edit_counted(session, fret_edit(0, 3)));
    EXPECT_EQ(session.revision, 2u);
    // A refused counted edit moves no revision and may leave its partial change.
    const auto refused = apply_edit_counted(session, Edit::Clear{{0, 5}, 0, 32, false});
    // Track 0 comes before the missing track 5 in the list, so it has been cleared by the time the
    // edit is refused. The fret 3 written above is gone although the revision still reads 2.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No track 6.");
    EXPECT_EQ(session.revision, 2u);
    EXPECT_EQ(testing::cell_at(session.song.tracks[0], 0, 0), NoteValue(NoteValue::Empty{}));

    ASSERT_TRUE(session_apply_edit(session, fret_edit(1, 1)));
    // Marks revision 3 as saved, so the checks below can tell a moved saved revision from one left
    // alone.
    session.saved_revision = session.revision;
    const auto undo = session.undo_stack;
    const Song other = guitar_song(1, 1);
    // Replacing the song raises the revision to 4 and leaves 3 as the saved one, so the session
    // counts as changed. The replaced song is not pushed on the undo list.
    replace_session_song(session, other);
    EXPECT_EQ(session.song, other);
    EXPECT_EQ(session.revision, 4u);
    EXPECT_EQ(session.saved_revision, 3u);
    EXPECT_EQ(session.undo_stack, undo);
}

TEST(EditSession, TrackVelocities) {
    SongBuilder builder;
    // Track 0 gets a fret in space 1, a muted note in space 2, a stop in space 3 and an open
    // string in space 4, to show which cells may carry a velocity.
    builder.bars(1, 8).guitar().guitar().fret(0, 1, 0, 3).cell(0, 2, 0, NoteValue::Muted{});
    builder.cell(0, 3, 0, NoteValue::Stop{}).fret(0, 4, 5, 0).velocity(0, 4, 5, 33);
    builder.track_at(0).notes[5 * kSpaceBytes] = 5;  // a byte that is no cell code
    EditSession session = edit_session_from_song(builder.build());
    // Keys are space and string. Space 0 is empty, space 3 a stop, space 5 no valid cell, string 6
    // is past the last string and space 9 past the 8 spaces, so those five are dropped.
    const std::map<NotePlace, std::uint8_t> given{{{0, 0}, 50}, {{1, 0}, 0},  {{2, 0}, 200}, {{3, 0}, 50},
                                                  {{5, 0}, 50}, {{1, 6}, 50}, {{9, 0}, 50}};
    set_track_velocities(session, 0, given);
    // Values are brought into 1 to 127: 0 becomes 1 and 200 becomes 127. The 33 set on space 4 is
    // gone because the given map replaces the old one instead of being merged into it.
    EXPECT_EQ(session.song.tracks[0].velocities, (std::map<NotePlace, std::uint8_t>{{{1, 0}, 1}, {{2, 0}, 127}}));
    const Song before = session.song;
    // Track 2 does not exist; the call then does nothing and reports nothing.
    set_track_velocities(session, 2, given);
    EXPECT_EQ(session.song, before);
    EXPECT_EQ(session.revision, 0u);
}

TEST(EditSession, TrackTempoChanges) {
    SongBuilder builder;
    builder.bars(1, 16).guitar().effect(0, 4, EffectKind::Volume, 90).effect(0, 4, EffectKind::Tempo, 100);
    builder.effect(0, 8, EffectKind::Tempo, 110);
    EditSession session = edit_session_from_song(builder.build());
    const SessionState before = state_of(session);
    struct Refusal {
        std::uint64_t track;
        std::vector<TempoAtSpace> changes;
        std::string sentence;
    };
    // The cases fix the order of the checks: the track first, then the tempo, then the position.
    // Space 16 + 5000 with tempo 20 is too far as well, but the tempo is what gets reported.
    const Refusal refusals[] = {
        {1, {}, "No track 2."},
        {1, {{0, 20}}, "No track 2."},
        {0, {{0, 120}, {1, 29}}, "Tempo must be 30–500 BPM, not 29."},
        {0, {{0, 501}}, "Tempo must be 30–500 BPM, not 501."},
        {0, {{16 + 4097, 120}}, "That position is far past the end of the track."},
        {0, {{16 + 5000, 20}}, "Tempo must be 30–500 BPM, not 20."},
    };
    for (const auto& r : refusals) {
        const auto result = set_track_tempo_changes(session, r.track, r.changes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), r.sentence);
        // In the third case the first change is valid, so it must not be written before the whole
        // list has been checked.
        EXPECT_EQ(state_of(session), before);
    }
    // An empty list on an existing track succeeds without moving the revision.
    ASSERT_TRUE(set_track_tempo_changes(session, 0, {}));
    EXPECT_EQ(state_of(session), before);

    // Unsorted on purpose, with space 4 given twice: the later 500 wins over 30. Both ends of the
    // tempo range are accepted, and 16 + 4096 is the farthest position allowed for a track of 16
    // spaces.
    const std::vector<TempoAtSpace> changes{{4, 30}, {2, 140}, {4, 500}, {16 + 4096, 90}};
    ASSERT_TRUE(set_track_tempo_changes(session, 0, changes));
    const SongTrack& track = session.song.tracks[0];
    // The track grows just enough to contain space 4112, which takes 4113 spaces.
    EXPECT_EQ(track.space_count, 16u + 4097);
    const auto code = [](EffectKind kind) { return effect_kind_code(kind); };
    // The given changes are merged with what the track has: the volume at space 4 and the tempo at
    // space 8 stay, and only the tempo of 100 at space 4 is overwritten.
    EXPECT_EQ(track_effect_changes_at(track),
              (std::vector<EffectChangeAt>{{2, code(EffectKind::Tempo), 140},
                                           {4, code(EffectKind::Volume), 90},
                                           {4, code(EffectKind::Tempo), 500},
                                           {8, code(EffectKind::Tempo), 110},
                                           {16 + 4096, code(EffectKind::Tempo), 90}}));
    // Four changes in one call count as one revision, and undo cannot take them back.
    EXPECT_EQ(session.revision, 1u);
    EXPECT_TRUE(session.undo_stack.empty());
}

TEST(EditSession, CopyClips) {
    SongBuilder builder;
    builder.bars(1, 8).guitar().guitar().fret(1, 2, 0, 5).velocity(1, 2, 0, 77);
    const EditSession session = edit_session_from_song(builder.build());
    const std::vector<std::uint64_t> missing{0, 5};
    // Track 0 exists, but one missing track refuses the whole copy.
    const auto refused = copy_clip(session, missing, 0, 8);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No track 6.");

    const std::vector<std::uint64_t> twice{1, 1};
    const auto clips = copy_clip(session, twice, 1, 4);
    ASSERT_TRUE(clips);
    ASSERT_EQ(clips->size(), 2u);
    // There is one clip per listed track, in step with the list, so naming a track twice gives two
    // equal clips.
    EXPECT_EQ((*clips)[0], (*clips)[1]);
    // The end is not included: from 1 to 4 covers spaces 1, 2 and 3.
    EXPECT_EQ((*clips)[0].slots.size(), 3u * kSpaceBytes);
    // Places in a clip count from its start, so the velocity at space 2 is found at 2 - 1 = 1.
    EXPECT_EQ((*clips)[0].velocities, (std::map<NotePlace, std::uint8_t>{{{1, 0}, 77}}));
    // A range that runs backwards gives empty clips, not an error.
    const auto backwards = copy_clip(session, twice, 6, 2);
    ASSERT_TRUE(backwards);
    EXPECT_TRUE((*backwards)[0].slots.empty());
}

TEST(EditSession, SavingResetsTheHeaderAndMarksTheRevisionSaved) {
    Song song = guitar_song(1, 3);
    // The odd values from here on separate what a save resets from what it keeps; 300 is also
    // above what the header's tempo can show.
    song.tempo = 300;
    song.tempo_byte = 7;
    song.flag_space_count = 12;
    song.spare_word = 9;
    song.bar_count = 1;
    song.header_bytes.fill(0xee);
    song.header_word = 4;
    song.version_text = "1.9";
    song.file_flags = 0x5b;
    EditSession session = edit_session_from_song(song);
    apply_ok(session, {fret_edit(0, 1)});
    const auto undo = session.undo_stack;
    const auto tracks = session.song.tracks;
    const auto bytes = save_session_song(session);
    ASSERT_TRUE(bytes) << bytes.error();
    const Song& saved = session.song;
    // The flags 0x5b are kept, while the tempo in the header stops at 250.
    EXPECT_EQ(testing::header_of(saved), testing::reset_header(0x5b, 250));
    // The stale count of 1 is replaced by the real number of bars.
    EXPECT_EQ(saved.bar_count, 3);
    EXPECT_EQ(saved.tracks, tracks);
    EXPECT_EQ(saved.tempo, 300);
    EXPECT_EQ(session.revision, 1u);
    EXPECT_EQ(session.saved_revision, 1u);
    EXPECT_EQ(session.undo_stack, undo);
    const auto read = read_kve_song(*bytes);
    ASSERT_TRUE(read);
    // Saving writes the reset header into the session's own song too; otherwise the song read back
    // would differ from the one in memory.
    EXPECT_EQ(read->song, saved);

    // A song the file cannot hold is not written, and its revision stays unsaved.
    EditSession crowded = new_song_session_default(1);
    crowded.song.tracks.resize(256, crowded.song.tracks[0]);
    const auto refused = save_session_song(crowded);
    EXPECT_FALSE(refused);
    EXPECT_EQ(crowded.saved_revision, kNeverSaved);
}

// Random lists of edits of every kind with one edit that must refuse placed anywhere: the
// session is left exactly as it was. Lists without such an edit either apply as the edits
// one by one on a copy would, or leave the session untouched.
class RandomEdits {
public:
    // A fixed seed repeats the same lists on one standard library; the distribution's results may
    // differ between libraries.
    explicit RandomEdits(std::uint32_t seed) : rng_(seed) {}

    // n must be at least 1: with 0, n - 1 wraps around to the largest value and the result could
    // be any number.
    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }

    // Mostly an index that exists, sometimes one just past the end.
    std::uint64_t mostly_below(std::uint64_t n) { return (n == 0 || below(10) == 0) ? n : below(n); }

    Edit any(const Song& song) {
        const std::uint64_t tracks = song.tracks.size();
        const std::uint64_t spaces = song_space_count(song);
        // Hides the member of the same name, so in the cases below(n) can also return n itself.
        // below(7) gives 0 to 7, and below(2) == 0 is true about 45 times in 100.
        const auto below = [this](std::uint64_t n) { return mostly_below(n); };
        // Calls the member, so the choice stays within 0 to 19 and 19 lands in the default case.
        switch (this->below(20)) {
            case 0: return Edit::SetNote{below(tracks), below(spaces), below(7), NoteValue::Fret{std::uint8_t(below(30))}};
            case 1: return Edit::InsertSpaces{{below(tracks)}, below(spaces), below(5)};
            case 2: return Edit::DeleteSpaces{{below(tracks)}, below(spaces), below(5)};
            case 3: return Edit::AddBarLine{std::uint32_t(below(spaces))};
            case 4: return Edit::RemoveBarLine{std::uint32_t(below(spaces))};
            case 5: return Edit::SetBarLine{std::uint32_t(below(spaces)), below(2) == 0, below(2) == 0, std::uint8_t(below(3))};
            case 6: return Edit::AddBars{std::uint32_t(below(3)), std::uint32_t(below(20))};
            case 7: return Edit::RemoveUnusedBars{};
            case 8: return Edit::ShiftBarLines{std::uint32_t(below(spaces)), std::int32_t(below(9)) - 4};
            case 9: return Edit::RecreateBarLines{std::uint32_t(below(20))};
            case 10: return Edit::SetTrackEffect{below(tracks), below(spaces), EffectKind(1 + below(10)), std::uint16_t(below(600))};
            case 11: return Edit::AddTrack{InstrumentKind::Bass{std::uint8_t(4 + below(3))}, below(tracks)};
            case 12: return Edit::MoveTrack{below(tracks), below(tracks)};
            case 13: return Edit::DeleteTrack{below(tracks)};
            // Covers 20 to 520, so some tempos fall outside the accepted 30 to 500 on either side.
            case 14: return Edit::SetTempo{std::uint16_t(20 + below(500))};
            case 15: return Edit::SetTimeRegion{below(tracks), below(spaces), below(spaces), std::uint8_t(1 + below(4)), std::uint8_t(1 + below(4))};
            case 16: return Edit::RemoveTimeRegion{below(tracks), below(spaces), below(2) == 0};
            case 17: return Edit::SetVelocity{below(tracks), {{below(spaces), below(6)}}, VelocityChange::Add{std::int16_t(std::int64_t(below(40)) - 20)}};
            case 18: {
                TrackProps props;
                props.instrument_kind = InstrumentKind::Guitar{std::uint8_t(4 + below(5))};
                // The top value 256 wraps to 0 in the cast to 8 bits.
                if (below(2) == 0) props.volume = std::uint8_t(below(256));
                return Edit::SetTrackProps{below(tracks), props};
            }
            default: return Edit::RemoveBarsAfter{std::uint32_t(below(spaces))};
        }
    }

    // An edit that refuses whatever the song holds, some of them after a partial change.
    Edit refused() {
        const std::uint64_t missing = 300 + below(3);  // past any track count an edit can reach
        switch (below(6)) {
            case 0: return Edit::SetTempo{std::uint16_t(below(30))};
            // Track 0 comes first, so it may already be cleared when the missing track is met.
            case 1: return Edit::Clear{{0, missing}, 0, 1000, true};
            case 2: return Edit::InsertSpaces{{0, missing}, 3, 2};
            case 3: {
                SongInfo info;
                info.title = "fine";
                // The title is fine and the comment holds a letter the file cannot store, so the
                // refusal comes after a valid field.
                info.comment = "\u0100";
                return Edit::SetSongInfo{info};
            }
            case 4: {
                TrackProps props;
                props.instrument_kind = InstrumentKind::Guitar{5};
                props.tuning = std::vector<std::int16_t>{40};
                return Edit::SetTrackProps{0, props};
            }
            default: return Edit::SetTimeRegion{0, 0, 4, 7, 7};
        }
    }

private:
    std::mt19937 rng_;
};

TEST(EditSession, RandomListsApplyAllOrNothing) {
    RandomEdits random(20261217);
    EditSession session = new_song_session(4, 8);
    // The rounds share one session, so songs and history from earlier rounds feed the later ones.
    for (int round = 0; round < 400; ++round) {
        std::vector<Edit> edits;
        const std::uint64_t count = random.below(4);
        // Edits are drawn against the song as it is before the list runs. An earlier edit may
        // remove a track or shorten the song, which makes a later one refuse.
        for (std::uint64_t i = 0; i < count; ++i) edits.push_back(random.any(session.song));
        const bool poisoned = random.below(2) == 0;
        if (poisoned) {
            // The position runs from 0 to the list's size inclusive, so the refusing edit can come
            // first, last or between others.
            edits.insert(edits.begin() + static_cast<std::ptrdiff_t>(random.below(edits.size() + 1)),
                         random.refused());
        }
        const SessionState before = state_of(session);
        Song expected = session.song;
        bool all_applied = true;
        // The reference result: the same edits one by one on a copy, stopped at the first refusal.
        // The copy may then be half changed, and it is not compared in that case.
        for (const Edit& edit : edits) {
            if (!apply_edit_to_song(expected, edit)) {
                all_applied = false;
                break;
            }
        }
        const auto result = session_apply_edits(session, edits);
        EXPECT_EQ(result.has_value(), all_applied) << round;
        // Checks that the planted edit really refuses. If the session and the reference both
        // accepted it, the comparison above would still pass.
        if (poisoned) {
            EXPECT_FALSE(result) << round;
        }
        if (!result) {
            EXPECT_EQ(state_of(session), before) << round;
            continue;
        }
        EXPECT_EQ(session.song, expected) << round;
        const bool changed = !(expected == before.song);
        // A list counts once however many edits it has, and not at all if the song ends up equal.
        EXPECT_EQ(session.revision, before.revision + (changed ? 1 : 0)) << round;
        if (changed) {
            EXPECT_EQ(session.undo_stack.back(), before.song) << round;
        }
        EXPECT_LE(session.undo_stack.size(), MAX_UNDO);
        for (const SongTrack& track : session.song.tracks) {
            // The note bytes must match the space count after any mix of edits, since places are
            // found by multiplying. Widening before the multiplication keeps the product from
            // overflowing 32 bits.
            ASSERT_EQ(track.notes.size(), std::size_t{track.space_count} * kSpaceBytes);
            if (track.time_regions) {
                // Time regions, where a track has them, take two entries per space.
                ASSERT_EQ(track.time_regions->size(), std::size_t{track.space_count} * 2);
            }
        }
    }
}

}  // namespace
}  // namespace ortle::core
