/*
 * Tests the way from MIDI bytes to a tab song in three stages. First come the channel parts
 * collected from a parsed track, then whole files run through midi_file_to_song and read back with
 * read_kve_song, then single parts placed on an instrument in an import session. Most inputs are
 * small files built in memory; the last two tests use a committed band file and its CSV source.
 * Placement is mostly compared as (space, pitch) pairs, so those checks do not depend on which
 * string a note lands on.
 */
#include "ortle/core/midi/midi_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/rendered.hpp"
#include "file_bytes.hpp"
#include "midicsv_fields.hpp"
#include "programs.hpp"
#include "smf_builder.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::core {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Small Standard MIDI Files built in the tests: events at absolute ticks, deltas worked out there.
using namespace testing::smf;
using base::testing::find_program;
using base::testing::read_file_bytes;
using base::testing::run_program;

// Division 96: 24 ticks a space.
constexpr std::uint64_t S = 24;

// Goes through real file bytes and parse_smf rather than building an SmfTrack by hand, so the
// collection tests see what the parser delivers. The file holds this one track.
SmfTrack parsed_track(const std::vector<Event>& events, std::uint16_t division = 96) {
    const auto file = parse_smf(midi_file(division, {events}));
    EXPECT_TRUE(file.has_value());
    return file->tracks.at(0);
}

// Holds the importer's own report (warnings, names, MIDI parts, velocities) beside the song
// decoded from its bytes, so a test can compare the two.
struct Imported {
    ImportedSong result;
    Song song;
};

// Decodes song_bytes again instead of trusting the importer's view, so the tests also cover that
// the written song can be read.
Imported import(const Bytes& bytes) {
    auto result = midi_file_to_song(bytes);
    // The streamed error() is evaluated only when the check fails, so a successful result is not
    // asked for its error.
    EXPECT_TRUE(result.has_value()) << result.error();
    // EXPECT lets the function run on, and ASSERT cannot be used in a function that returns a
    // value, hence the explicit return before result is dereferenced.
    if (!result) return {};
    auto song = read_kve_song(result->song_bytes);
    EXPECT_TRUE(song.has_value());
    return {*result, song ? song->song : Song{}};
}

// Bar lengths are the gaps between neighbouring bar lines, so n lines give n - 1 bars and the last
// bar may be shorter than the others.
std::vector<std::uint32_t> bar_lengths_of(const Song& song) {
    const auto lines = bar_line_map(song);
    std::vector<std::uint32_t> out;
    for (std::size_t i = 1; i < lines.size(); ++i) out.push_back(lines[i].space - lines[i - 1].space);
    return out;
}

// (space, bpm) of the song's tempo changes on track 0.
std::vector<std::pair<std::uint32_t, double>> tempo_changes_of(const Song& song) {
    std::vector<std::pair<std::uint32_t, double>> out;
    const SongTrack& track = song.tracks.at(0);
    for (const TrackChange& change : track_effect_events(song, track, track_space_ticks(track))) {
        if (const auto* t = std::get_if<TrackChange::Tempo>(&change.change)) {
            // Event times run at 240 to a space, so a change at time 960 is reported at space 4.
            out.emplace_back(static_cast<std::uint32_t>(change.time / 240), t->bpm);
        }
    }
    return out;
}

// Every sounding cell of a track as (space, pitch).
std::multiset<std::pair<std::uint32_t, int>> placed_pitches(const SongTrack& track) {
    // A multiset keeps the same pitch on two strings of one space as two entries, so a doubled
    // note cannot hide in a comparison.
    std::multiset<std::pair<std::uint32_t, int>> out;
    const auto open = track_string_pitches(track, 0, track.strings);
    for (std::uint32_t space = 0; space < track.space_count; ++space) {
        for (std::uint8_t s = 0; s < track.strings; ++s) {
            const NoteValue v = testing::cell_at(track, space, s);
            // Only cells that hold a fret count; the sounding pitch is the open string plus the
            // fret, as in 45 + 2 = 47.
            if (const auto* f = std::get_if<NoteValue::Fret>(&v.value)) out.insert({space, open[s] + f->fret});
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Collection of parts

TEST(MidiParts, PositionsAndGridOnsets) {
    EXPECT_DOUBLE_EQ(midi_tick_position(24, 96), 1.0);
    EXPECT_DOUBLE_EQ(midi_tick_position(12, 96), 0.5);
    EXPECT_DOUBLE_EQ(midi_tick_position(960, 960), 4.0);
    const auto parts = collect_channel_parts(
        parsed_track({on(4, 40), on(5, 41), on(12, 42), on(24, 43), on(1000000, 44)}), 96);
    ASSERT_EQ(parts.size(), 1u);
    std::vector<std::uint64_t> spaces;
    for (const PartOnset& o : parts[0].onsets) spaces.push_back(o.space);
    // At 24 ticks a space, tick 5 is 0.21 and goes to 0, tick 12 is exactly 0.5 and goes up to 1,
    // and tick 1000000 is 41666.67 and goes to 41667.
    EXPECT_EQ(spaces, (std::vector<std::uint64_t>{0, 0, 1, 1, 41667}));

    // Ticks 5 and 12 lie more than 0.2 space off the grid; 4 and 24 do not.
    const Imported imported = import(midi_file(96, {{name(0, "Guitar"), on(4, 40), on(5, 45), on(12, 50), on(24, 55)}}));
    ASSERT_FALSE(imported.result.warnings.empty());
    EXPECT_EQ(imported.result.warnings[0],
              "2 note(s) weren't on the 16th-note grid (triplets or swing?) and were moved to the nearest 16th.");
}

TEST(MidiParts, NoteLengths) {
    // Struck again before its note-off, closed at the same tick, a stray note-off, and notes left open.
    const auto parts = collect_channel_parts(
        parsed_track({on(0, 40), on(2 * S, 40), off(3 * S, 40), off(3 * S, 41), on(4 * S, 42), off(4 * S, 42),
                      on(5 * S, 43), on(6 * S, 44, 1, 1), cc(15 * S, 7, 1, 2), on(15 * S, 45)}),
        96);
    ASSERT_EQ(parts.size(), 2u);  // channel 2 holds only a controller change
    std::vector<std::tuple<double, double, int>> notes;
    for (const MidiPartNote& n : parts[0].notes) notes.emplace_back(n.start, n.length, n.key);
    // Key 40 struck again at space 2 ends its first note there. The note closed on its own tick
    // gets the minimum 0.05. Key 43 stays open and runs to the last event at 15, so 15 - 5 = 10;
    // key 45 starts there, has nothing left to run, and gets 1.
    EXPECT_EQ(notes, (std::vector<std::tuple<double, double, int>>{
                         {0, 2, 40}, {2, 1, 40}, {4, 0.05, 42}, {5, 10, 43}, {15, 1.0, 45}}));
    EXPECT_EQ(parts[1].channel, 1);
    // Velocity 1 on channel 1, left open from space 6 to 15.
    EXPECT_DOUBLE_EQ(parts[1].notes.at(0).length, 9);
}

TEST(MidiParts, ProgramsControllersAndNames) {
    const auto parts = collect_channel_parts(
        parsed_track({program(0, 30), on(S, 40), program(2 * S, 0), cc(2 * S, 0, 1), cc(2 * S, 32, 1),
                      cc(3 * S, 7, 90), on(3 * S, 60, 90, 3), program(4 * S, 5, 3), name(5 * S, "  Rhythm  "),
                      name(6 * S, "Other")}),
        96);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "Rhythm");  // the track's first name, wherever it stands
    EXPECT_TRUE(parts[0].has_program);
    EXPECT_EQ(parts[0].program, 30);     // the change after the first note does not count
    ASSERT_EQ(parts[0].controllers.size(), 1u);  // bank selects are left out
    EXPECT_EQ(parts[0].controllers[0], (MidiPartCc{3, 7, 90}));
    // Channel 3's only program change comes after its first note, so the part keeps has_program
    // false and program 0.
    EXPECT_EQ(parts[1].channel, 3);
    EXPECT_FALSE(parts[1].has_program);
    EXPECT_EQ(parts[1].program, 0);

    // A controller change before the notes creates the part; a program change then still counts.
    const auto early = collect_channel_parts(parsed_track({cc(0, 7, 1), program(S, 33), on(2 * S, 40)}), 96);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_TRUE(early[0].has_program);
    EXPECT_EQ(early[0].program, 33);

    // Only controller and program changes: no notes in the file.
    const auto refused = midi_file_to_song(midi_file(96, {{program(0, 1), cc(0, 7, 100)}, {cc(0, 10, 3, 4)}}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "This MIDI file has no notes.");
}

TEST(MidiParts, KeyboardOrTablature) {
    struct Case {
        std::uint8_t channel;
        std::optional<std::uint8_t> program;
        const char* name;
        bool keyboard;
    };
    // A program, when there is one, decides alone: 24 to 39 mean tablature whatever the name, and
    // 40 named Guitar is still a keyboard part. Without one the name decides, ignoring case and
    // matching inside words (Keystone), with bass beating piano and synth. Channel 9 is not a
    // keyboard part even with program 0.
    const Case cases[] = {
        {0, 0, "", true},             {0, std::nullopt, "Lead Guitar", false},
        {0, std::nullopt, "Piano Bass", false}, {0, std::nullopt, "E-Piano", true},
        {9, 0, "Drum Keys", false},   {0, 24, "Piano", false},
        {0, 39, "", false},           {0, 40, "Guitar", true},
        {0, std::nullopt, "Synth Bass", false}, {0, std::nullopt, "Keystone", true},
        {0, std::nullopt, "STRINGS", true},     {0, std::nullopt, "Melody", false},
        {0, std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        ChannelPart part;
        part.channel = c.channel;
        // Keeps "no program change" apart from program 0. The first and last cases differ in
        // nothing else: program 0 makes a keyboard part, no program with an empty name makes
        // tablature.
        part.has_program = c.program.has_value();
        part.program = c.program.value_or(0);
        part.name = c.name;
        EXPECT_EQ(is_keyboard_part(part), c.keyboard) << c.name << " channel " << +c.channel;
    }
    std::vector<ChannelPart> parts(4);
    parts[0].name = "Piano";
    parts[1].name = "A";
    parts[2].name = "Organ";
    parts[3].name = "B";
    // Both lists keep the order of the input, so Organ comes second among the keyboards and A
    // first among the tabs.
    const auto [keyboard, tab] = split_keyboard_parts(parts);
    ASSERT_EQ(keyboard.size(), 2u);
    ASSERT_EQ(tab.size(), 2u);
    EXPECT_EQ(keyboard[1].name, "Organ");
    EXPECT_EQ(tab[0].name, "A");
}

// ---------------------------------------------------------------------------------------------
// The song

TEST(MidiImport, BarsFromTheFirstTimeSignature) {
    struct Case {
        std::vector<Event> meters;
        std::uint32_t bar;
        std::vector<std::string> warnings;
    };
    // The third value of meter is the power of two of the lower number: 6 and 3 mean 6/8, which is
    // 6 * 16 / 8 = 12 sixteenths. 1/32 would be half a sixteenth and is raised to 1, and an upper
    // number of 0 counts as 1. Repeating the same signature gives no warning; only a different one
    // does.
    const std::vector<Case> cases = {
        {{}, 16, {}},
        {{meter(0, 6, 3)}, 12, {}},
        {{meter(0, 2, 1)}, 16, {}},
        {{meter(0, 1, 5)}, 1, {}},
        {{meter(0, 0, 2)}, 4, {}},
        {{meter(0, 3, 2), meter(96, 3, 2), meter(192, 4, 2)},
         12,
         {"The time signature changes; bar lines follow the first one (3/4)."}},
        // Longer than a bar can be: bars of 64 with a warning instead of a refused import.
        {{meter(0, 17, 2)},
         64,
         {"A bar of 17/4 is longer than 64 sixteenths; bar lines were laid every 64 sixteenths instead."}},
    };
    for (const Case& c : cases) {
        std::vector<Event> conductor = c.meters;
        // The conductor track holds no notes, so it adds no part; the note at space 70 sets how
        // far the bars have to reach.
        const Imported imported = import(midi_file(96, {conductor, {on(0, 40), on(70 * S, 40)}}));
        EXPECT_EQ(imported.result.warnings, c.warnings) << c.bar;
        const auto bars = bar_lengths_of(imported.song);
        // Enough whole bars to reach space 70, then the song rounded up to whole 16s.
        const std::uint32_t total = (70 / c.bar + 1) * c.bar;
        // For bars of 12: 70 / 12 + 1 = 6 bars make 72 spaces, rounded up to 80.
        const std::uint32_t length = (total + 15) / 16 * 16;
        EXPECT_EQ(song_space_count(imported.song), length) << c.bar;
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars.front(), std::min(c.bar, length)) << c.bar;
        // The rounding can leave a short last bar, so the count rounds up: 80 spaces in bars of 12
        // are six full bars and one of 8.
        EXPECT_EQ(bars.size(), (length + c.bar - 1) / c.bar) << c.bar;
    }
}

TEST(MidiImport, TempoAndTempoChanges) {
    struct Case {
        std::vector<std::vector<Event>> conductors;
        std::uint16_t tempo;
        std::vector<std::pair<std::uint32_t, double>> changes;
    };
    // Tempo events hold microseconds per quarter note, so 500000 is 120 bpm. Results are held
    // between 30 and 500: 100000 would be 600, 3000000 would be 20, and 0 gives the upper limit.
    // Events of all tracks are merged, and one that repeats the tempo in force is dropped, as at
    // spaces 2 and 8. The change at 9.5 spaces rounds to 10.
    const std::vector<Case> cases = {
        {{}, 120, {}},
        {{{tempo(0, 500000)}, {tempo(0, 400000)}}, 120, {}},  // tick 0 is never a change
        {{{tempo(0, 100000)}}, 500, {}},
        {{{tempo(0, 3000000)}}, 30, {}},
        {{{tempo(0, 0)}}, 500, {}},
        {{{tempo(S, 500000)}}, 120, {}},  // the first tempo not at 0: 120, and no change to 120
        {{{tempo(0, 600000), tempo(4 * S, 500000), tempo(8 * S, 500000), tempo(9 * S + 12, 1000000)},
          {tempo(2 * S, 600000)}},
         100,
         {{4, 120}, {10, 60}}},
        // A tempo past the song's last bar is no change.
        {{{tempo(16 * S, 400000)}, {tempo(15 * S, 400000)}}, 120, {{15, 150}}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<Event>> tracks = c.conductors;
        // The notes end within the first 16 spaces, so space 15 is the last place where a tempo
        // change can stand.
        tracks.push_back({on(0, 40), on(3 * S, 45)});
        const Imported imported = import(midi_file(96, tracks));
        EXPECT_EQ(imported.song.tempo, c.tempo);
        EXPECT_EQ(tempo_changes_of(imported.song), c.changes) << c.tempo;
    }
}

TEST(MidiImport, TabPartsBeyondTheSixteenth) {
    std::vector<std::vector<Event>> tracks;
    for (int i = 0; i < 17; ++i) {
        // Part i has its note at space i, so the sixteenth part ends exactly in the first bar of
        // 16. Only the seventeenth, far out at 100, could make the song longer.
        const std::uint64_t last = i == 16 ? 100 * S : static_cast<std::uint64_t>(i) * S;
        tracks.push_back({name(0, "G" + std::to_string(i + 1)), on(last, static_cast<std::uint8_t>(40 + i))});
    }
    const Imported imported = import(midi_file(96, tracks));
    EXPECT_EQ(imported.result.warnings, (std::vector<std::string>{"17 parts; only the first 16 were brought in."}));
    EXPECT_EQ(imported.song.tracks.size(), 16u);
    EXPECT_EQ(imported.result.track_names.back(), "G16");
    EXPECT_EQ(song_space_count(imported.song), 16u);  // the 17th part's note at space 100 does not count
    EXPECT_EQ(imported.result.velocities.size(), 16u);
}

TEST(MidiImport, KeyboardPartsStayMidi) {
    // The first track is a keyboard part by its program, the second by its name. The note at 61
    // sets no velocity, so the builder's 100 is expected below.
    const Imported imported =
        import(midi_file(96, {{program(0, 0), on(0, 60, 90), cc(S, 64, 127), off(8 * S, 60), on(40 * S, 61), off(41 * S, 61)},
                        {name(0, "Organ"), on(2 * S, 48)}}));
    EXPECT_TRUE(imported.result.warnings.empty());
    // With no part for tablature the song still gets one track, an empty six-string guitar.
    EXPECT_EQ(imported.result.track_names, (std::vector<std::string>{"Guitar"}));
    ASSERT_EQ(imported.song.tracks.size(), 1u);
    EXPECT_EQ(imported.song.tracks[0].strings, 6);
    EXPECT_TRUE(placed_pitches(imported.song.tracks[0]).empty());
    ASSERT_EQ(imported.result.midi_parts.size(), 2u);
    const MidiPart& piano = imported.result.midi_parts[0];
    // A part without a name is numbered among the MIDI parts.
    EXPECT_EQ(piano.name, "MIDI 1");
    EXPECT_EQ(piano.program, 0);
    EXPECT_EQ(piano.notes, (std::vector<MidiPartNote>{{0, 8, 60, 90}, {40, 1, 61, 100}}));
    EXPECT_EQ(piano.controllers, (std::vector<MidiPartCc>{{1, 64, 127}}));
    EXPECT_EQ(imported.result.midi_parts[1].name, "Organ");
    // The song reaches the end of the last MIDI note (space 41): bars up to 48.
    EXPECT_EQ(song_space_count(imported.song), 48u);
}

TEST(MidiImport, SongLengthLimit) {
    // 64000 spaces at division 96 is tick 1,536,000.
    const Imported imported =
        import(midi_file(96, {{name(0, "Guitar"), on(0, 40), on(70000 * S, 40)},
                        {program(0, 0), on(63999 * S + 12, 60), cc(64001 * S, 7, 1), off(64009 * S + 12, 60)}}));
    // Only the guitar note at space 70000 is counted. The controller change beyond the limit goes
    // without a warning, and the keyboard note at 63999.5 gives no off-grid warning, since MIDI
    // parts keep their exact positions.
    EXPECT_EQ(imported.result.warnings,
              (std::vector<std::string>{"1 note(s) more than 4,000 bars in (a damaged file?) were left out."}));
    ASSERT_EQ(imported.result.midi_parts.size(), 1u);
    // The note starts before the limit and ends after it, so it is cut rather than dropped: 64000
    // - 63999.5 = 0.5.
    EXPECT_EQ(imported.result.midi_parts[0].notes, (std::vector<MidiPartNote>{{63999.5, 0.5, 60, 100}}));
    EXPECT_TRUE(imported.result.midi_parts[0].controllers.empty());
    EXPECT_EQ(song_space_count(imported.song), 64000u);
    EXPECT_EQ(placed_pitches(imported.song.tracks[0]).size(), 1u);

    // Every note beyond the limit: nothing is left.
    const auto refused = midi_file_to_song(midi_file(96, {{on(70000 * S, 40)}}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "This MIDI file has no notes.");
    // A header tag with nothing after it is refused with a different message from a readable file
    // without notes.
    const auto damaged = midi_file_to_song(Bytes{'M', 'T', 'h', 'd'});
    ASSERT_FALSE(damaged.has_value());
    EXPECT_EQ(damaged.error(), "Not a MIDI file.");
}

// ---------------------------------------------------------------------------------------------
// Tab tracks

struct TabTrack {
    // What add_midi_tab_track reports, kept beside the song it changed.
    MidiTabTrack added;
    Song song;
};

// Places one part as track number index, without a MIDI file around it. Index 0 takes over the new
// song's guitar, so the song still has one track; index 1 adds a second.
TabTrack add_part(const ChannelPart& part, std::size_t index = 0) {
    EditSession session = new_import_session(4, 16);
    // The new song's guitar stands in for track 0.
    for (std::size_t i = 1; i < index; ++i) {
        EXPECT_TRUE(apply_import_edit(session, Edit::AddTrack{InstrumentKind::Guitar{6}, std::nullopt}));
    }
    auto added = add_midi_tab_track(session, index, part);
    EXPECT_TRUE(added.has_value()) << added.error();
    // The song is copied out because the session ends with this function.
    return {added ? *added : MidiTabTrack{}, session.song};
}

// Fills only what placing a part on strings needs; notes and controllers stay empty. Without a
// program the part has has_program false, which is not the same as program 0.
ChannelPart part_of(std::vector<PartOnset> onsets, std::uint8_t channel = 0, std::optional<std::uint8_t> program = {}) {
    ChannelPart part;
    part.onsets = std::move(onsets);
    part.channel = channel;
    part.has_program = program.has_value();
    part.program = program.value_or(0);
    return part;
}

TEST(MidiTabTracks, DrumLanes) {
    // The most used keys make the lanes 36, 38, 42, 46, 49, 51.
    std::vector<PartOnset> onsets = {{0, 39, 100}, {0, 38, 100}, {0, 36, 100}, {1, 80, 100}, {2, 44, 100},
                                     {2, 42, 100}};
    for (std::uint64_t space = 10; space < 13; ++space) {
        // Three more strikes of each lane key put these six ahead of 39, 44 and 80, which occur
        // once each.
        for (std::uint8_t key : {36, 38, 42, 46, 49, 51}) onsets.push_back({space, key, 100});
    }
    ChannelPart part = part_of(onsets, 9);
    part.name = "Kit";
    const TabTrack t = add_part(part);
    const SongTrack& track = t.song.tracks.at(0);
    EXPECT_EQ(t.song.tracks.size(), 1u);
    EXPECT_TRUE(track.drums);
    EXPECT_EQ(track_string_pitches(track, 0, 6), (std::vector<std::int16_t>{36, 38, 42, 46, 49, 51}));
    // Space 0: 39 sits on lane 38 (fret 1), so 38, whose own lane is taken, is left out although
    // lane 36 is free; 36 takes its own lane. Space 1: 80 is out of every lane's reach. Space 2:
    // 44 takes lane 42 (fret 2), and 42 is left out.
    const std::multiset<std::pair<std::uint32_t, int>> early = {{0, 39}, {0, 36}, {2, 44}};
    std::multiset<std::pair<std::uint32_t, int>> placed = placed_pitches(track);
    EXPECT_EQ(placed.size(), 3u + 18u);
    // The 18 notes added by the loop are covered by the count above; what remains shows how the
    // crowded spaces were settled.
    std::erase_if(placed, [](const auto& p) { return p.first >= 10; });
    EXPECT_EQ(placed, early);
    EXPECT_EQ(testing::cell_at(track, 0, 1), NoteValue{NoteValue::Fret{1}});
    EXPECT_EQ(testing::cell_at(track, 0, 0), NoteValue{NoteValue::Fret{0}});
    EXPECT_EQ(testing::cell_at(track, 2, 2), NoteValue{NoteValue::Fret{2}});
    EXPECT_EQ(t.added.name, "Kit");
    EXPECT_EQ(t.added.warnings,
              (std::vector<std::string>{"Kit: 3 note(s) couldn't be placed on the instrument and were left out."}));
    // All onsets share one velocity, which becomes the track's volume, so no note needs a velocity
    // of its own.
    EXPECT_TRUE(track.velocities.empty());
}

TEST(MidiTabTracks, InstrumentFromProgramAndRange) {
    struct Case {
        std::optional<std::uint8_t> program;
        const char* name;
        std::uint8_t lowest;
        bool bass;
        std::vector<std::int16_t> tuning;
        std::vector<std::string> warnings;
    };
    // The range picks the number of strings before any retuning. Key 21 takes a five-string bass,
    // whose low 23 drops by 2. Key 30 takes a seven-string guitar, whose low 35 is 5 too high, so
    // all strings go down by 5; gaps of 1 or 2 lower only the lowest string.
    const std::vector<Case> cases = {
        {std::nullopt, "Bass", 40, false, {40, 45, 50, 55, 59, 64}, {}},  // the name does not decide
        {33, "Bass", 28, true, {28, 33, 38, 43}, {}},
        {33, "Bass", 21, true, {21, 28, 33, 38, 43},
         {"Bass: the lowest string is dropped 2 semitones to reach the part's lowest note."}},
        {25, "Gtr", 39, false, {39, 45, 50, 55, 59, 64},
         {"Gtr: the lowest string is dropped 1 semitone to reach the part's lowest note."}},
        {25, "Gtr", 30, false, {30, 35, 40, 45, 50, 54, 59},
         {"Gtr: tuned down 5 semitones to reach the part's lowest note."}},
    };
    for (const Case& c : cases) {
        ChannelPart part = part_of({{0, c.lowest, 100}, {4, 64, 100}}, 0, c.program);
        part.name = c.name;
        const TabTrack t = add_part(part);
        const SongTrack& track = t.song.tracks.at(0);
        EXPECT_EQ(track_string_pitches(track, 0, track.strings), c.tuning) << c.name << " " << +c.lowest;
        EXPECT_EQ(t.added.warnings, c.warnings);
        // The top bit of the program is not part of its number, so it is masked off. A part
        // without a program change ends up with 0.
        EXPECT_EQ(track.program & 0x7F, c.program.value_or(0));
        // Retuning must not change what sounds: both notes keep their keys, whatever frets they
        // need.
        EXPECT_EQ(placed_pitches(track), (std::multiset<std::pair<std::uint32_t, int>>{{0, c.lowest}, {4, 64}}));
    }
}

TEST(MidiTabTracks, TooManyPitchesAreDroppedFromTheBottom) {
    std::vector<PartOnset> onsets;
    // Seven different pitches for six strings, with 46 struck twice to show that a repeat is
    // merged.
    for (std::uint8_t key : {46, 40, 41, 42, 43, 44, 45, 46}) onsets.push_back({3, key, 100});
    onsets.push_back({5, 20, 100});  // below the guitar by more than 5: nowhere to go
    ChannelPart part = part_of(onsets, 0, 27);
    part.name = "Lead";
    const TabTrack t = add_part(part);
    const auto placed = placed_pitches(t.song.tracks.at(0));
    ASSERT_FALSE(placed.empty());
    // What is kept is the top of the chord, every pitch once.
    const int lowest_kept = placed.begin()->second;
    // A count equal to the whole range up to 46 means there is no gap in it and no pitch stands
    // twice.
    EXPECT_EQ(placed.size(), static_cast<std::size_t>(46 - lowest_kept + 1));
    for (const auto& [space, pitch] : placed) EXPECT_EQ(space, 3u);
    // Pitches from 40 up to the lowest kept, plus one for key 20. If 43 were the lowest kept, 40,
    // 41, 42 and 20 would make 4. The second 46 is merged and not counted.
    const std::size_t dropped = static_cast<std::size_t>(lowest_kept - 40) + 1;
    EXPECT_EQ(t.added.warnings, (std::vector<std::string>{"Lead: " + std::to_string(dropped) +
                                                          " note(s) couldn't be placed on the instrument and were left out."}));
}

TEST(MidiTabTracks, VolumeAndNoteVelocities) {
    ChannelPart part = part_of({{0, 40, 100}, {1, 45, 100}, {2, 50, 80}, {3, 55, 80}, {4, 59, 0}, {4, 59, 200},
                                {5, 64, 0}, {5, 52, 70}, {5, 52, 90}},
                               0, 25);
    const TabTrack t = add_part(part, 1);
    EXPECT_EQ(t.song.tracks.size(), 2u);
    EXPECT_EQ(t.added.name, "Track 2");
    const SongTrack& track = t.song.tracks.at(1);
    // 80, 100 and 1 are as frequent after clamping (0 → 1, 200 → 127): the higher wins.
    EXPECT_EQ(track.volume, 100);
    // Velocities are stored by space and string; turning the string into a pitch keeps the test
    // independent of the fingering.
    std::map<std::pair<std::uint32_t, int>, std::uint8_t> by_pitch;
    const auto open = track_string_pitches(track, 0, track.strings);
    for (const auto& [place, velocity] : track.velocities) {
        const auto v = testing::cell_at(track, place.space, place.string);
        by_pitch[{place.space, open[place.string] + std::get<NoteValue::Fret>(v.value).fret}] = velocity;
    }
    // Notes at the track volume of 100 have no entry. Where a pitch is struck twice in a space the
    // louder strike stays: 127 over 1 for key 59, 90 over 70 for key 52.
    EXPECT_EQ(by_pitch, (std::map<std::pair<std::uint32_t, int>, std::uint8_t>{
                            {{2, 50}, 80}, {{3, 55}, 80}, {{4, 59}, 127}, {{5, 52}, 90}, {{5, 64}, 1}}));
}

// ---------------------------------------------------------------------------------------------
// Files made by csvmidi from readable CSV sources

// The note-ons of a CSV source by track: (tick, channel, key).
std::map<int, std::vector<std::tuple<std::uint64_t, int, int>>> csv_note_ons(const std::filesystem::path& csv) {
    std::map<int, std::vector<std::tuple<std::uint64_t, int, int>>> out;
    std::ifstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        const auto fields = testing::midicsv_fields(line);
        // A note-on with velocity 0 is a note-off in MIDI, so it must not count as a note. The
        // columns are track, tick, type, channel, key and velocity.
        if (fields.size() >= 6 && fields[2] == "Note_on_c" && fields[5] != "0") {
            out[std::stoi(fields[0])].emplace_back(std::stoull(fields[1]), std::stoi(fields[3]), std::stoi(fields[4]));
        }
    }
    return out;
}

// A band of five parts: guitar chords, a bass below the 5-string bass, drums, a piano and a
// synth lead by name, with a tempo change and a time signature.
TEST(MidiImport, BandFileMadeByCsvmidi) {
    const auto dir = std::filesystem::path(TUNVALE_TEST_DATA) / "midi";
    // The expected notes come from the CSV text and not from the importer's own parser, so a
    // parsing error cannot cancel itself out.
    const auto notes = csv_note_ons(dir / "import_band.csv");
    const Imported imported = import(read_file_bytes(dir / "import_band.mid"));
    const ImportedSong& result = imported.result;
    EXPECT_EQ(result.track_names, (std::vector<std::string>{"Rhythm Guitar", "Bass", "Drums"}));
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"Bass: the lowest string is dropped 2 semitones to reach the part's lowest note."}));
    ASSERT_EQ(result.midi_parts.size(), 2u);
    EXPECT_EQ(result.midi_parts[0].name, "Piano");
    EXPECT_EQ(result.midi_parts[1].name, "Lead Synth");
    EXPECT_EQ(result.midi_parts[0].notes.size(), notes.at(5).size());
    EXPECT_EQ(result.midi_parts[1].notes.size(), notes.at(6).size());
    EXPECT_EQ(imported.song.tempo, 100);
    EXPECT_EQ(tempo_changes_of(imported.song), (std::vector<std::pair<std::uint32_t, double>>{{16, 150}}));
    EXPECT_EQ(bar_lengths_of(imported.song).front(), 12u);  // 3/4

    // Every note of the guitar and the bass is on the right space and sounds its key.
    ASSERT_EQ(imported.song.tracks.size(), 3u);
    // Pairs a CSV track number with its place in the song: tracks 2, 3 and 4 become 0, 1 and 2,
    // while 5 and 6 stay MIDI parts.
    for (const auto& [csv_track, song_track] : {std::pair{2, 0}, std::pair{3, 1}}) {
        std::multiset<std::pair<std::uint32_t, int>> expected;
        for (const auto& [tick, channel, key] : notes.at(csv_track)) {
            // This file has 120 ticks to a space, so tick 1440 is space 12. The division
            // truncates, which is exact only for notes that stand on the grid.
            expected.insert({static_cast<std::uint32_t>(tick / 120), key});
        }
        EXPECT_EQ(placed_pitches(imported.song.tracks[song_track]), expected) << "track " << csv_track;
    }
    // The drums: every key on its own lane.
    const SongTrack& drums = imported.song.tracks[2];
    std::multiset<std::pair<std::uint32_t, int>> expected_drums;
    for (const auto& [tick, channel, key] : notes.at(4)) expected_drums.insert({static_cast<std::uint32_t>(tick / 120), key});
    EXPECT_EQ(placed_pitches(drums), expected_drums);
    // The drum part has strikes that differ from its volume, and these must survive the import.
    EXPECT_FALSE(imported.result.velocities.at(2).empty());
}

TEST(MidiImport, CommittedBandFileIsWhatCsvmidiMakes) {
    const auto csvmidi = find_program("csvmidi");
    // The tool is optional, so its absence skips the comparison instead of failing it.
    if (!csvmidi) GTEST_SKIP() << "csvmidi is not installed (Debian package midicsv); the committed file not remade";
    const auto dir = std::filesystem::path(TUNVALE_TEST_DATA) / "midi";
    const base::testing::TempFolder temp("midi_import");
    const auto out = temp.path / "import_band.mid";
    // Writes into a temporary folder, which leaves the committed file untouched; a non-zero exit
    // stops the test before the bytes are compared.
    ASSERT_EQ(run_program(*csvmidi, {dir / "import_band.csv", out}), 0);
    // The match is byte for byte, so a change to the CSV needs the .mid remade with it. Otherwise
    // the band test would compare the import with notes from a different file.
    EXPECT_EQ(read_file_bytes(out), read_file_bytes(dir / "import_band.mid"));
}

}  // namespace
}  // namespace ortle::core
