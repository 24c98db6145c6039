#include "ortle/core/import/score_tracks.hpp"

#include "ortle/core/import/score_to_song.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ortle::core;

namespace {

constexpr double kTicksPerSpace = 240;
using Pitches = std::vector<std::int16_t>;
const Pitches kStandardPitches = {40, 45, 50, 55, 59, 64};

ScoreNote note_in_space(std::uint32_t space, std::int16_t pitch) {
    ScoreNote note;
    note.tick = space * kTicksPerSpace;
    note.pitch = pitch;
    return note;
}

ScoreNote placed(std::uint32_t space, std::int16_t pitch, std::uint32_t string, std::int32_t fret) {
    ScoreNote note = note_in_space(space, pitch);
    note.has_position = true;
    note.string = string;
    note.fret = fret;
    return note;
}

ScoreTrack part(std::string name, std::optional<Pitches> tuning, std::vector<ScoreNote> notes) {
    ScoreTrack track;
    track.name = std::move(name);
    track.tuning = std::move(tuning);
    track.notes = std::move(notes);
    return track;
}

struct Converted {
    ImportedSong imported;
    Song song;
};

Converted convert(std::vector<ScoreTrack> tracks, int bars = 2) {
    ImportedScore score;
    score.bar_ticks = {0};
    for (int i = 0; i < bars; ++i) score.bar_ticks.push_back((i + 1) * 16 * kTicksPerSpace);
    score.tracks = std::move(tracks);
    auto result = score_to_song(std::move(score), {});
    EXPECT_TRUE(result) << (result ? "" : result.error());
    if (!result) return {};
    auto read = read_kve_song(result->song_bytes);
    EXPECT_TRUE(read);
    return {*result, read ? read->song : Song{}};
}

Pitches open_pitches(const SongTrack& track) { return track_string_pitches(track, 0, track.strings); }

NoteValue cell(const SongTrack& track, std::uint32_t space, std::uint32_t string) {
    return decode_cell(track.notes, space, string);
}

NoteValue fret(std::uint8_t f) { return NoteValue::Fret{f}; }

// The (string index, cell) pairs of a space that hold a note.
std::vector<std::pair<std::uint32_t, NoteValue>> notes_at(const SongTrack& track, std::uint32_t space) {
    std::vector<std::pair<std::uint32_t, NoteValue>> out;
    for (std::uint32_t s = 0; s < track.strings; ++s) {
        const NoteValue value = cell(track, space, s);
        if (!(value == NoteValue{NoteValue::Empty{}})) out.emplace_back(s, value);
    }
    return out;
}

std::uint8_t technique_at(const SongTrack& track, std::uint32_t space, std::uint32_t string) {
    return space_bytes(track, space)[kTechniqueOffset + string];
}

TEST(ScoreTracks, InstrumentFromTuningNameAndProgram) {
    struct Case {
        std::string name;
        std::optional<Pitches> tuning;
        std::optional<std::uint8_t> program;
        std::uint8_t strings;
        std::uint8_t song_program;  // 27 guitar, 33 bass, 105 banjo when no program is given
    };
    const std::vector<Case> cases = {
        {"Electric Bass", Pitches{23, 28, 33, 38, 43, 48}, std::nullopt, 6, 33},
        {"", Pitches{28, 33, 38, 43}, std::uint8_t{33}, 4, 33},
        {"Banjo", Pitches{62, 55, 59, 62, 67}, std::nullopt, 5, 105},
        {"", Pitches{28, 33, 38, 43, 48}, std::nullopt, 5, 33},
        {"7 String Bass", Pitches{23, 28, 33, 38, 43, 48, 53}, std::nullopt, 7, 27},
        {"Lead", Pitches{38, 45, 50, 55, 59, 64}, std::nullopt, 6, 27},
        {"Eight", Pitches{30, 35, 40, 45, 50, 55, 59, 64}, std::nullopt, 8, 27},
        // A banjo name with a tuning of another size decides nothing.
        {"Banjo", Pitches{28, 33, 38, 43}, std::nullopt, 4, 33},
        // Tunings outside 4 to 8 strings are not used: a standard instrument is chosen.
        {"Uke", Pitches{67, 60, 64}, std::nullopt, 6, 27},
        {"Bass", std::nullopt, std::nullopt, 4, 33},
        {"", std::nullopt, std::uint8_t{38}, 4, 38},
    };
    for (const Case& c : cases) {
        ScoreTrack track = part(c.name, c.tuning, {note_in_space(0, 48)});
        if (c.program) {
            track.has_program = true;
            track.program = *c.program;
        }
        const Converted out = convert({track});
        ASSERT_EQ(out.song.tracks.size(), 1u) << c.name;
        const SongTrack& song_track = out.song.tracks[0];
        EXPECT_EQ(song_track.strings, c.strings) << c.name;
        EXPECT_EQ(song_track.program, c.song_program) << c.name;
        EXPECT_FALSE(song_track.drums);
        if (c.tuning && c.tuning->size() >= 4) {
            EXPECT_EQ(open_pitches(song_track), *c.tuning) << c.name;
        }
    }
}

TEST(ScoreTracks, StandardTuningRemarkAndLeftOutNotesAreWarned) {
    // No tuning, lowest pitch 39: a guitar with its low string dropped a semitone; a pitch no
    // string reaches and a note past the song's end are counted.
    const Converted out = convert({part("Lead", std::nullopt,
                                        {note_in_space(0, 39), note_in_space(1, 64), note_in_space(2, 120), note_in_space(40, 64)})});
    EXPECT_EQ(out.imported.warnings,
              (std::vector<std::string>{
                  "Lead: the lowest string is dropped 1 semitone to reach the part's lowest note.",
                  "Lead: 2 note(s) couldn't be placed on the instrument and were left out."}));
    EXPECT_EQ(open_pitches(out.song.tracks[0]), (Pitches{39, 45, 50, 55, 59, 64}));
    EXPECT_EQ(notes_at(out.song.tracks[0], 0), (std::vector<std::pair<std::uint32_t, NoteValue>>{{0, fret(0)}}));
}

TEST(ScoreTracks, ScorePositionsAreKeptWhenUsable) {
    ScoreNote with_technique = placed(1, 64, 2, 5);
    with_technique.technique = 'h';
    with_technique.has_velocity = true;
    with_technique.velocity = 90;
    ScoreNote dead = placed(2, 0, 3, 7);  // a dead note's fret need not sound its pitch
    dead.dead = true;
    const Converted out = convert({part("Gtr", kStandardPitches,
                                        {
                                            placed(0, 64, 2, 5),  // B string, fret 5
                                            with_technique,
                                            dead,
                                            placed(3, 45, 6, 5),  // low E, fret 5
                                            placed(3, 50, 5, 5),
                                        })});
    const SongTrack& track = out.song.tracks[0];
    using Cells = std::vector<std::pair<std::uint32_t, NoteValue>>;
    EXPECT_EQ(notes_at(track, 0), (Cells{{4, fret(5)}}));
    EXPECT_EQ(notes_at(track, 1), (Cells{{4, fret(5)}}));
    EXPECT_EQ(technique_at(track, 1, 4), 'h');
    EXPECT_EQ(notes_at(track, 2), (Cells{{3, NoteValue::Muted{}}}));
    EXPECT_EQ(notes_at(track, 3), (Cells{{0, fret(5)}, {1, fret(5)}}));
    EXPECT_EQ(out.imported.velocities.at(0), (std::map<NotePlace, std::uint8_t>{{{1, 4}, 90}}));
    EXPECT_TRUE(out.imported.warnings.empty());
}

TEST(ScoreTracks, UnusablePositionsAreFingeredFromPitches) {
    struct Case {
        std::string what;
        std::vector<ScoreNote> notes;
    };
    const std::vector<Case> cases = {
        {"fret that does not sound the pitch", {placed(0, 64, 2, 3)}},
        {"string 0", {placed(0, 64, 0, 0)}},
        {"string past the count", {placed(0, 64, 7, 24)}},
        {"fret above 99", {placed(0, 64, 1, 100)}},
        {"negative fret", {placed(0, 64, 1, -1)}},
        {"two notes on one string", {placed(0, 64, 1, 0), placed(0, 67, 1, 3)}},
        {"one good and one bad note", {placed(0, 64, 1, 0), placed(0, 67, 1, 4)}},
        {"one note without a position", {placed(0, 64, 1, 0), note_in_space(0, 67)}},
    };
    for (const Case& c : cases) {
        const Converted out = convert({part("Gtr", kStandardPitches, c.notes)});
        const SongTrack& track = out.song.tracks[0];
        const auto cells = notes_at(track, 0);
        EXPECT_EQ(cells.size(), c.notes.size()) << c.what;
        // Whatever shape fingering chose, the cells sound the notes' pitches.
        Pitches sounding;
        for (const auto& [string, value] : cells) {
            const auto* f = std::get_if<NoteValue::Fret>(&value.value);
            ASSERT_NE(f, nullptr) << c.what;
            sounding.push_back(static_cast<std::int16_t>(kStandardPitches[string] + f->fret));
        }
        std::sort(sounding.begin(), sounding.end());
        Pitches wanted;
        for (const ScoreNote& n : c.notes) wanted.push_back(n.pitch);
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(sounding, wanted) << c.what;
        EXPECT_TRUE(out.imported.warnings.empty()) << c.what;
    }
    // A fret that does not sound its pitch is not written as given.
    const Converted moved = convert({part("Gtr", kStandardPitches, {placed(0, 64, 2, 3)})});
    EXPECT_NE(cell(moved.song.tracks[0], 0, 4), fret(3));
}

TEST(ScoreTracks, RepeatedPitchesAtOneSpaceKeepOneNote) {
    ScoreNote first = note_in_space(0, 64);
    first.has_velocity = true;
    first.velocity = 50;
    ScoreNote second = note_in_space(0, 64);
    second.has_velocity = true;
    second.velocity = 70;
    // Without positions: the first stays.
    Converted out = convert({part("Gtr", kStandardPitches, {first, second})});
    ASSERT_EQ(notes_at(out.song.tracks[0], 0).size(), 1u);
    ASSERT_EQ(out.imported.velocities[0].size(), 1u);
    EXPECT_EQ(out.imported.velocities[0].begin()->second, 50);
    // A note with a position replaces an earlier one without.
    ScoreNote positioned = placed(0, 64, 2, 5);
    positioned.has_velocity = true;
    positioned.velocity = 80;
    out = convert({part("Gtr", kStandardPitches, {first, positioned, second})});
    EXPECT_EQ(notes_at(out.song.tracks[0], 0), (std::vector<std::pair<std::uint32_t, NoteValue>>{{4, fret(5)}}));
    EXPECT_EQ(out.imported.velocities[0], (std::map<NotePlace, std::uint8_t>{{{0, 4}, 80}}));
    EXPECT_TRUE(out.imported.warnings.empty());
}

TEST(ScoreTracks, UnplayableChordsLoseTheirLowestNotes) {
    std::vector<ScoreNote> chord;
    for (std::int16_t pitch = 40; pitch <= 46; ++pitch) chord.push_back(note_in_space(0, pitch));
    const Converted out = convert({part("Gtr", kStandardPitches, chord)});
    const auto cells = notes_at(out.song.tracks[0], 0);
    ASSERT_FALSE(cells.empty());
    ASSERT_EQ(out.imported.warnings.size(), 1u);
    const std::size_t dropped = chord.size() - cells.size();
    EXPECT_GE(dropped, 1u);
    EXPECT_EQ(out.imported.warnings[0],
              "Gtr: " + std::to_string(dropped) + " note(s) couldn't be placed on the instrument and were left out.");
    // The highest pitch always survives.
    bool has_highest = false;
    for (const auto& [string, value] : cells) {
        if (kStandardPitches[string] + std::get<NoteValue::Fret>(value.value).fret == 46) has_highest = true;
    }
    EXPECT_TRUE(has_highest);
}

TEST(ScoreTracks, HighestFretFollowsTheRangeTheTrackNeeds) {
    struct Case {
        std::vector<ScoreNote> notes;
        std::uint8_t highest;
    };
    const std::vector<Case> cases = {
        {{note_in_space(0, 40), note_in_space(1, 68)}, 28},  // 28 above the lowest open string
        {{note_in_space(0, 40), note_in_space(1, 60)}, 24},  // 20: the default stays
        {{note_in_space(0, 40), note_in_space(1, 90)}, 30},  // counted up to 30
        {{placed(0, 104, 1, 40)}, 40},           // a given fret counts beyond 30
        {{placed(0, 184, 1, 120)}, 99},          // and is held at 99
        {{}, 24},
    };
    for (const Case& c : cases) {
        const Converted out = convert({part("Gtr", kStandardPitches, c.notes)});
        EXPECT_EQ(out.song.tracks[0].highest_fret, c.highest) << c.notes.size();
    }
}

TEST(ScoreTracks, DrumNotesGoToLanes) {
    ScoreTrack drums;
    drums.name = "Kit";
    drums.drums = true;
    drums.has_program = true;
    drums.program = 40;
    // Enough use of the default lanes that they are the part's six.
    for (std::uint32_t s = 4; s < 10; ++s) {
        for (const std::int16_t key : {36, 38, 42, 46, 49, 51}) drums.notes.push_back(note_in_space(s, key));
    }
    drums.notes.push_back(note_in_space(0, 40));
    drums.notes.push_back(note_in_space(1, 38));
    drums.notes.push_back(note_in_space(1, 40));
    drums.notes.push_back(note_in_space(2, 40));
    drums.notes.push_back(note_in_space(2, 38));
    ScoreNote hit = note_in_space(3, 42);
    hit.technique = 'h';  // no letters on drum tracks
    hit.dead = true;
    drums.notes.push_back(hit);
    drums.notes.push_back(note_in_space(3, 300));  // no lane in reach: left out
    drums.notes.push_back(note_in_space(3, -5));   // below every lane: left out

    const Converted out = convert({drums});
    const SongTrack& track = out.song.tracks[0];
    EXPECT_TRUE(track.drums);
    EXPECT_EQ(track.strings, 6);
    EXPECT_EQ(track.program, 0);  // a drum part's program is not set
    EXPECT_EQ(open_pitches(track), (Pitches{36, 38, 42, 46, 49, 51}));
    using Cells = std::vector<std::pair<std::uint32_t, NoteValue>>;
    EXPECT_EQ(notes_at(track, 0), (Cells{{1, fret(2)}}));
    EXPECT_EQ(notes_at(track, 1), (Cells{{0, fret(4)}, {1, fret(0)}}));
    // A key whose own lane is taken moves to the next free lane below.
    EXPECT_EQ(notes_at(track, 2), (Cells{{0, fret(2)}, {1, fret(2)}}));
    EXPECT_EQ(notes_at(track, 3), (Cells{{2, NoteValue::Muted{}}}));
    EXPECT_EQ(technique_at(track, 3, 2), 0);
    EXPECT_EQ(out.imported.warnings,
              std::vector<std::string>{"Kit: 2 note(s) couldn't be placed on the instrument and were left out."});
}

TEST(ScoreTracks, DrumLanesFromThePartsKeys) {
    ScoreTrack drums;
    drums.drums = true;
    drums.notes = {note_in_space(0, 35), note_in_space(1, 38), note_in_space(2, 38)};
    const Converted out = convert({drums});
    EXPECT_EQ(open_pitches(out.song.tracks[0]), (Pitches{35, 36, 38, 42, 46, 49}));
    EXPECT_EQ(out.imported.track_names, std::vector<std::string>{"Track 1"});
}

TEST(ScoreTracks, TracksKeepScoreOrder) {
    const Converted out = convert({part("A", kStandardPitches, {note_in_space(0, 64)}),
                                   part("B", Pitches{28, 33, 38, 43}, {note_in_space(0, 43)}),
                                   part("C", kStandardPitches, {})});
    ASSERT_EQ(out.song.tracks.size(), 3u);
    EXPECT_EQ(out.song.tracks[0].strings, 6);
    EXPECT_EQ(out.song.tracks[1].strings, 4);
    EXPECT_EQ(out.imported.track_names, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(out.imported.velocities.size(), 3u);
    EXPECT_EQ(notes_at(out.song.tracks[1], 0), (std::vector<std::pair<std::uint32_t, NoteValue>>{{3, fret(0)}}));
}

TEST(ExplicitPositions, AcceptsOnlyWholeUsableSpaces) {
    const std::vector<ScoreNote> good = {placed(0, 64, 1, 0), placed(0, 59, 2, 0), placed(0, 57, 3, 2)};
    EXPECT_EQ(explicit_positions(good, 6, kStandardPitches),
              (std::vector<std::pair<std::size_t, std::uint8_t>>{{5, 0}, {4, 0}, {3, 2}}));
    EXPECT_FALSE(explicit_positions(std::vector<ScoreNote>{placed(0, 64, 1, 0), note_in_space(0, 60)}, 6, kStandardPitches));
    EXPECT_TRUE(explicit_positions(std::vector<ScoreNote>{placed(0, 163, 1, 99)}, 6, kStandardPitches));
    EXPECT_FALSE(explicit_positions(std::vector<ScoreNote>{placed(0, 164, 1, 100)}, 6, kStandardPitches));
}

}  // namespace
