/*
 * Checks how played notes become the notes sent to the server, and how these are written as JSON.
 * The first tests build single notes from a small hand-made track, the middle ones convert whole
 * songs with track_notes, and the last ones cover the JSON text and the cut to a time span. Fast
 * paths such as TickSeconds, track_notes and notes_json are compared with the slower step by step
 * result, which must match exactly.
 */
#include "ortle/aidi/notes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/render.hpp"
#include "song_builder.hpp"

namespace ortle::aidi {
namespace {

using core::PlayedNote;
using Names = std::vector<std::string>;

// A six-string track of four spaces at 120 BPM (one space is 0.125 s), heard twice through: song
// ticks 0-960 from played tick 0, then again from played tick 960.
struct Track {
    core::SongTrack track;
    core::RenderedSong events;
    std::vector<core::BendCurve> curves;
    // The starts of the four spaces plus the end of the last one. At 960 ticks to a quarter and
    // 120 BPM, 240 ticks are 240/960 * 0.5 = 0.125 s.
    std::vector<double> ticks{0, 240, 480, 720, 960};

    Track() {
        track.space_count = 4;
        track.strings = 6;
        track.notes.assign(4 * 20, 0);
        events.tempo_changes = {{0, 120}};
        events.play_order = {{0, 960, 0}, {0, 960, 960}};
    }
    // Each space takes 20 bytes: cell values by string from byte 0 and effect letters by string
    // from byte 8. cell(1, 0, ...) writes bytes 20 and 28. A value of 0x80 + n is fret n.
    void cell(std::size_t space, std::size_t string, std::uint8_t value, char letter = 0) {
        track.notes[space * 20 + string] = value;
        track.notes[space * 20 + 8 + string] = static_cast<std::uint8_t>(letter);
    }
    // Program 0 makes notes carry "let_ring" and 0x80 does not, so tests that compare techniques
    // set this first.
    void rings(bool on) { track.program = on ? 0 : 0x80; }
    // The TickSeconds is built anew on each call, so changes a test makes to `events` take effect.
    AiDiNote note(PlayedNote event) const {
        return note_from_event(track, events, TickSeconds(events), curves, ticks, event);
    }
};

// Ticks are played ticks and `end` is exclusive. The default key 45 lies five semitones above
// string 0, which is open at 40.
PlayedNote event(std::uint64_t start, std::uint64_t end, std::uint8_t key = 45, std::uint8_t string = 0) {
    return {.start = start, .end = end, .key = key, .velocity = 127, .string = string};
}

TEST(NoteFromEvent, TimesFretPitchAndVelocityOfAPlainNote) {
    Track t;
    t.rings(false);
    // The fret is put on space 0 only. The first event starts on space 1 and has to work its fret
    // out from the pitch; the one at the end of the test starts on space 0 and reads the 9.
    t.cell(0, 1, 0x80 + 9);
    auto e = event(240, 720, 52, 1);
    e.velocity = 100;
    const AiDiNote note = t.note(e);
    EXPECT_EQ(note.onset, 0.125);
    EXPECT_EQ(note.offset, 0.375);
    EXPECT_EQ(note.fret, 7);  // the note starts on space 1, where string 1 is empty: 52 - 45
    EXPECT_EQ(note.pitch, 52.0);
    EXPECT_EQ(note.velocity, 100 / 127.0);
    EXPECT_EQ(note.string, 1);
    EXPECT_EQ(note.techniques, Names{});
    EXPECT_EQ(note.glide.size(), 0u);
    EXPECT_EQ(t.note(event(0, 240, 52, 1)).fret, 9);
}

TEST(NoteFromEvent, FretComesFromTheCellOrFromThePitchWithinZeroToThirtySix) {
    struct Case {
        std::uint8_t cell;
        std::uint8_t key;
        std::int8_t tuning;
        std::int8_t transpose;
        std::uint8_t fret;
    };
    // Cells from 0x80 up give their fret directly, so 127 is not limited to 36. Otherwise the fret
    // is the pitch minus the open string, and the open string moves with tuning and transpose. In
    // the last case that is 40 - (40 + 12) = -12, which becomes 0.
    const Case cases[] = {
        {0x80 + 3, 90, 0, 0, 3},    // a fret cell wins whatever the pitch
        {0x80 + 127, 40, 0, 0, 127},
        {0, 45, 0, 0, 5},           // empty: pitch - open pitch 40
        {17, 47, -2, 1, 8},         // muted: 47 - (40 - 2 + 1)
        {18, 30, 0, 0, 0},          // stop, below the open string
        {0, 77, 0, 0, 36},          // more than 36 above
        {0, 40, 0, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.cell) << " " << int(c.key));
        Track t;
        t.cell(0, 0, c.cell);
        t.track.tuning[0] = c.tuning;
        t.track.transpose = c.transpose;
        EXPECT_EQ(t.note(event(0, 240, c.key)).fret, c.fret);
    }
}

TEST(NoteFromEvent, TechniquesOfTheFirstSpaceAndOfHeldSpacesWithACurve) {
    struct Case {
        const char* letters;  // the letters of string 0 on spaces 0-3
        bool curve;
        bool rings;
        bool dead;
        std::uint64_t end;  // the note starts at 0
        Names names;
    };
    // Names come in the order they are met along the spaces. The same letter can mean different
    // things: a slash on the first space is slide_in, and on a held space it is slide_out, as in
    // "b/r~".
    const Case cases[] = {
        {"h   ", false, false, false, 240, {"hammer"}},
        {"p   ", false, true, false, 240, {"pull", "let_ring"}},
        {"/\\  ", true, false, false, 480, {"slide_in", "slide_out"}},
        {"bb^ ", true, false, false, 720, {"bend"}},             // once, however often it comes
        {"b/r~", true, false, false, 960, {"bend", "slide_out", "release", "vibrato"}},
        {"bhpt", true, false, false, 960, {"bend"}},             // none of these on a held space
        {"~/b ", false, false, false, 720, {"vibrato"}},         // no curve: the first space only
        {" b  ", true, false, false, 240, {}},                  // ends at 239: space 1 is not held
        {"<   ", false, true, true, 240, {"harmonic", "dead"}},  // dead, never let_ring
        {"x   ", false, false, false, 240, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        Track t;
        t.rings(c.rings);
        // A blank in the case text stands for no letter, which the track stores as 0.
        for (std::size_t s = 0; s < 4; ++s) t.cell(s, 0, 0x80, c.letters[s] == ' ' ? 0 : c.letters[s]);
        auto e = event(0, c.end);
        e.muted = c.dead ? 1 : 0;
        if (c.curve) {
            // One point without any pitch change is enough for the event to carry a curve;
            // bend_index keeps its default and so refers to this one.
            t.curves = {{{0, 0}}};
            e.has_bend = 1;
        }
        EXPECT_EQ(t.note(e).techniques, c.names);
    }
}

TEST(NoteFromEvent, ASecondPassReadsTheSameSpacesWithItsOwnTimes) {
    Track t;
    t.cell(1, 0, 0x80 + 9, 'h');
    t.rings(false);
    // Played tick 1200 lies in the second pass and maps back to song tick 240, which is space 1.
    // The times are not mapped back: 1200 ticks are 0.625 s.
    const AiDiNote again = t.note(event(960 + 240, 960 + 480));
    EXPECT_EQ(again.onset, 0.625);
    EXPECT_EQ(again.offset, 0.75);
    EXPECT_EQ(again.fret, 9);
    EXPECT_EQ(again.techniques, Names{"hammer"});
}

// Space starts are doubles and can carry rounding errors, so a note may begin slightly before its
// space. A start 0.0000005 above tick 240 still counts as reached, while 0.000002 is too far and
// the note falls to space 0 with fret 1.
TEST(NoteFromEvent, ASpaceStartsAMillionthOfATickEarly) {
    for (const auto& [start, space1] : {std::pair{240.0000005, true}, std::pair{240.000002, false}}) {
        Track t;
        t.ticks[1] = start;
        t.cell(0, 0, 0x80 + 1);
        t.cell(1, 0, 0x80 + 2);
        EXPECT_EQ(t.note(event(240, 480)).fret, space1 ? 2 : 1) << start;
    }
}

TEST(NoteFromEvent, GlidePointsAreSecondsSinceTheOnsetAndSemitones) {
    Track t;
    // Points are pairs of played tick and cents. The second lies 120 ticks after the onset, which
    // is 0.0625 s, and 150 cents are 1.5 semitones. The empty curve in front makes sure that
    // bend_index is used.
    t.curves = {{}, {{240, 0}, {360, 150}, {480, -200}}};
    auto e = event(240, 720);
    e.has_bend = 1;
    e.bend_index = 1;
    const AiDiNote note = t.note(e);
    ASSERT_EQ(note.glide.size(), 3u);
    EXPECT_EQ(note.glide[0], (std::array<double, 2>{0.0, 0.0}));
    EXPECT_EQ(note.glide[1], (std::array<double, 2>{0.0625, 1.5}));
    EXPECT_EQ(note.glide[2], (std::array<double, 2>{0.125, -2.0}));
    e.bend_index = 7;  // no such curve: no glide
    EXPECT_TRUE(t.note(e).glide.empty());
}

TEST(TickSeconds, WalksTheTempoSegments) {
    core::RenderedSong events;
    EXPECT_EQ(aidi_tick_seconds(events, 5000), 0.0);  // no tempo: every tick is 0
    // Time starts with the first segment, whose tempo does not reach back before it. Tick 1440 is
    // 480 ticks at 60 BPM, or 0.5 s. Tick 2880 is 960 ticks at 60 BPM and 960 at 120 BPM, 1.0 +
    // 0.5 s.
    events.tempo_changes = {{960, 60}, {1920, 120}};
    EXPECT_EQ(aidi_tick_seconds(events, 480), 0.0);    // before the first segment
    EXPECT_EQ(aidi_tick_seconds(events, 1440), 0.5);
    EXPECT_EQ(aidi_tick_seconds(events, 2880), 1.5);
}

TEST(TickSeconds, GivesTheWalksSecondsToTheBit) {
    core::RenderedSong events;
    events.ticks_per_quarter = 960;
    // Forty segments start at ticks 7, 1007 and so on up to 39007, with tempos that do not divide
    // evenly, so that a different order of additions could show in the last bits.
    for (std::uint64_t i = 0; i < 40; ++i) events.tempo_changes.push_back({i * 1000 + 7, 61.3 + 3.7 * static_cast<double>(i % 9)});
    const TickSeconds seconds(events);
    // The ticks fall before the first segment, on a boundary, just after one, between two and far
    // beyond the last.
    for (double tick : {0.0, 7.0, 8.0, 1007.0, 1007.5, 12345.25, 39007.0, 39008.0, 1e9})
        EXPECT_EQ(seconds(tick), aidi_tick_seconds(events, tick)) << tick;
    EXPECT_EQ(TickSeconds(core::RenderedSong{})(500), 0.0);
}

TEST(TrackNotes, SkipsTracksThatGiveNoNotes) {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).guitar().guitar().guitar().guitar().guitar().tempo(120);
    for (std::size_t track = 0; track < 5; ++track) builder.fret(track, 0, 0, 3);
    builder.track_at(1).drums = true;
    builder.track_at(2).midi_channel = 9;
    // Channel 8 is the counterpart of the channel 9 track above: it is an ordinary channel, and
    // its note must be kept.
    builder.track_at(3).midi_channel = 8;
    core::Song song = builder.build();
    const auto events = core::render_song_events(song, {});
    // Emptied only after rendering, so the events still hold this track's note and the skip has to
    // come from the track itself.
    song.tracks[4].space_count = 0;
    EXPECT_EQ(track_notes(song, events, 0).size(), 1u);
    EXPECT_TRUE(track_notes(song, events, 1).empty());
    EXPECT_TRUE(track_notes(song, events, 2).empty());
    EXPECT_EQ(track_notes(song, events, 3).size(), 1u);
    EXPECT_TRUE(track_notes(song, events, 4).empty());
    EXPECT_TRUE(track_notes(song, events, 5).empty());
    // The other mismatch: the song has the track but the events have no entry for it.
    core::RenderedSong fewer = events;
    fewer.tracks.resize(0);
    EXPECT_TRUE(track_notes(song, fewer, 0).empty());
}

TEST(TrackNotes, OnsetsAgreeWithTheEngineTimelineAcrossTempoChangesAndRepeats) {
    core::testing::SongBuilder builder;
    builder.bars(3, 16).bar_marks(0, core::kBarCloseRepeat, 1).guitar().tempo(100);
    builder.effect(0, 0, core::EffectKind::Tempo, 90).effect(0, 8, core::EffectKind::Tempo, 140);
    builder.effect(0, 20, core::EffectKind::Tempo, 75);
    for (std::uint32_t space = 0; space < 48; space += 3) builder.fret(0, space, space % 6, 2 + space % 5);
    const core::Song song = builder.build();
    const auto events = core::render_song_events(song, {});
    // These checks make sure that the song really exercises the comparison. A first tempo at tick
    // 0 matters because ticks before the first tempo would all count as 0 s.
    ASSERT_GE(events.tempo_changes.size(), 3u);
    ASSERT_EQ(events.tempo_changes.front().tick, 0u);
    const auto notes = track_notes(song, events, 0);
    const auto& played = events.tracks[0].notes;
    ASSERT_EQ(notes.size(), played.size());
    // The 48 spaces hold 16 notes, and the six in the first bar come round again.
    ASSERT_GT(notes.size(), 16u);  // the repeated bar is heard twice
    const auto timeline = audio::timeline_from_song(song, false, {});
    std::vector<double> expected;
    for (const auto& e : played) expected.push_back(audio::ticks_to_seconds(timeline, static_cast<double>(e.start)));
    // track_notes returns its notes by onset, so the expected times are sorted before they are
    // compared by index. The two sides compute seconds separately, hence the small tolerance.
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_NEAR(notes[i].onset, expected[i], 1e-9) << i;
}

// The list's quicker searches and its text give what each event's own note and each note's own
// description give: on a song with repeats, tempo changes, tuplets, chords, bends, slides and
// vibrato, the list is the events' notes in order, and its text each note's text in turn.
TEST(TrackNotes, TheListIsEachEventsNoteAndItsTextEachNotesText) {
    core::testing::SongBuilder builder;
    builder.bars(12, 16).guitar().tempo(100);
    for (std::size_t bar = 0; bar < 12; bar += 4) {
        builder.bar_marks(bar, core::kBarOpenRepeat);
        builder.bar_marks(bar + 1, core::kBarCloseRepeat, 2);
    }
    builder.effect(0, 16, core::EffectKind::Tempo, 137).effect(0, 70, core::EffectKind::Tempo, 61);
    builder.time_pairs(0, 40, 45, 4, 6);
    const char letters[] = {0, 'b', '~', '/', 'h', 'r', 'p', 't', '<', '\\', 'w', '^'};
    for (std::uint32_t space = 0; space < 12 * 16; ++space) {
        if (space % 7 == 6) continue;  // held: a bend or slide runs through it
        const auto string = static_cast<std::uint8_t>(space % 6);
        builder.fret(0, space, string, static_cast<std::uint8_t>(space % 13));
        builder.letter(0, space, string, letters[space % 12]);
        // Three strings further on, modulo 6, is always a different string, so the chord note does
        // not overwrite the first one.
        if (space % 5 == 0) builder.fret(0, space, static_cast<std::uint8_t>((string + 3) % 6), 2);  // a chord
    }
    const core::Song song = builder.build();
    const auto events = core::render_song_events(song, {});
    const auto notes = track_notes(song, events, 0);

    std::vector<AiDiNote> expected;
    const TickSeconds seconds(events);
    const std::vector<double> space_ticks = core::track_space_ticks(song.tracks[0]);
    for (const auto& e : events.tracks[0].notes)
        expected.push_back(note_from_event(song.tracks[0], events, seconds, events.tracks[0].bends, space_ticks, e));
    // The same order as the list: by onset, then by string. The stable sort keeps events that
    // agree in both in their played order.
    std::stable_sort(expected.begin(), expected.end(), [](const AiDiNote& a, const AiDiNote& b) {
        return a.onset != b.onset ? a.onset < b.onset : a.string < b.string;
    });
    ASSERT_GT(expected.size(), 200u);
    EXPECT_EQ(notes, expected);
    // Without a real glide and a note with several techniques in the song, the equality above
    // would prove little.
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const AiDiNote& n) { return n.glide.size() > 1; }));
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const AiDiNote& n) { return n.techniques.size() > 1; }));

    std::string each = "[";
    // Joins the notes as they stand. This can equal notes_json, which sorts, because the list is
    // already in order.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) each += ',';
        write_note_json(each, notes[i]);
    }
    each += ']';
    EXPECT_EQ(notes_json(notes), each);
}

AiDiNote at(double onset, std::uint8_t string, double offset = 1.0) {
    AiDiNote note;
    note.onset = onset;
    note.offset = offset;
    note.string = string;
    return note;
}

TEST(NotesJson, SortsByOnsetInTheTotalOrderThenString) {
    EXPECT_EQ(notes_json({}), "[]");
    // In the total order -0.0 comes before 0.0, so string 5 precedes string 1; a plain comparison
    // would call the onsets equal and put string 5 last. The two notes on string 1 agree in onset
    // and string and keep their input order, offset 1.0 before 2.0.
    const std::vector<AiDiNote> notes{at(0.0, 3), at(0.0, 1), at(-0.0, 5), at(-0.5, 2), at(0.0, 1, 2.0)};
    const std::string text = notes_json(notes);
    std::vector<std::string> order;
    // Each entry runs from behind the 8 characters of the onset key up to the fret key, so it
    // shows onset, offset and string together.
    for (std::size_t at = text.find("\"onset\":"); at != std::string::npos; at = text.find("\"onset\":", at + 1))
        order.push_back(text.substr(at + 8, text.find(",\"fret\"", at) - at - 8));
    EXPECT_EQ(order, (std::vector<std::string>{R"(-0.5,"offset":1.0,"string":2)", R"(-0.0,"offset":1.0,"string":5)",
                                               R"(0.0,"offset":1.0,"string":1)", R"(0.0,"offset":2.0,"string":1)",
                                               R"(0.0,"offset":1.0,"string":3)"}));
    EXPECT_EQ(notes[0].string, 3);  // the input is left as it was
}

// Whole numbers keep a ".0", very small and very large ones switch to an exponent, and a value
// that is not a number becomes null.
TEST(NotesJson, WritesEveryKeyInTheFloatLayout) {
    AiDiNote note;
    note.onset = 0.000001;
    note.offset = 0.0;
    note.string = 2;
    note.fret = 5;
    note.pitch = 64;
    note.velocity = std::numeric_limits<double>::quiet_NaN();
    note.techniques = {"bend", "let_ring"};
    note.glide = {{0.0, 0.5}, {1e16, -2.0}};
    EXPECT_EQ(notes_json({note}),
              R"([{"onset":1e-6,"offset":0.0,"string":2,"fret":5,"pitch":64.0,"velocity":null,)"
              R"("techniques":["bend","let_ring"],"glide":[[0.0,0.5],[1e+16,-2.0]]}])");
}

// Texts to escape, the widest small numbers, values that are not finite, and a glide whose text
// outgrows the room guessed for it: the list's text is still each note's own.
TEST(NotesJson, WritesEachNoteAsItsDescriptionDoes) {
    // The onsets -0.0, 1e-7 and 1e16 are already in order. They have to be, as the text built
    // below takes the notes as they stand.
    std::vector<AiDiNote> notes(3);
    notes[0].onset = -0.0;
    notes[0].offset = std::numeric_limits<double>::infinity();
    notes[0].string = 255;
    notes[0].fret = 100;
    notes[0].pitch = std::numeric_limits<double>::quiet_NaN();
    notes[0].velocity = 5e-324;
    // The explicit length keeps the zero byte in the string; without it the text would end at
    // "nul".
    notes[0].techniques = {"quote\"d", std::string("nul\0", 4), "tab\t", "caf\xc3\xa9", ""};
    notes[1].onset = 1e-7;
    notes[1].string = 10;
    notes[1].fret = 9;
    // Long mantissas with three-digit exponents make nearly every number as wide as a double gets,
    // and 20000 points of them outgrow an estimate based on ordinary values.
    for (int i = 0; i < 20000; ++i)
        notes[1].glide.push_back({-1.2345678901234567e-300 * (i + 1), -2.2250738585072014e-308 * (i % 7 + 1)});
    notes[2].onset = 1e16;
    notes[2].velocity = 100.0 / 127.0;
    notes[2].glide = {{0.1, 0.2}};
    std::string each = "[";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) each += ',';
        write_note_json(each, notes[i]);
    }
    each += ']';
    ASSERT_GT(each.size(), 48u * 20000);
    EXPECT_EQ(notes_json(notes), each);
}

TEST(SongTrackNotes, KeepsNotesSoundingInsideTheSpanRelativeToItsStart) {
    // For the span from 1.0 to 3.0, the note from 0.5 to 3.0 began earlier but still sounds
    // inside, so it is kept with onset -0.5 and offset 2.0. Its glide stays unchanged because
    // glide times count from the note's own onset.
    std::vector<AiDiNote> notes{at(0.0, 0, 1.0), at(0.5, 1, 3.0), at(1.0, 2, 1.5), at(2.0, 3, 2.5), at(3.0, 4, 4.0)};
    notes[1].glide = {{0.25, 1.0}};
    const auto kept = song_track_notes(notes, 1.0, 3.0);
    ASSERT_EQ(kept.size(), 3u);  // the note ending at 1.0 and the one starting at 3.0 are dropped
    EXPECT_EQ(kept[0].onset, -0.5);
    EXPECT_EQ(kept[0].offset, 2.0);
    EXPECT_EQ(kept[0].glide, notes[1].glide);
    EXPECT_EQ(kept[1].string, 2);
    EXPECT_EQ(kept[2].onset, 1.0);
    EXPECT_EQ(kept[2].offset, 1.5);
    // The last note ends exactly at 4.0, where this span starts, so nothing is left.
    EXPECT_TRUE(song_track_notes(notes, 4.0, 9.0).empty());
}

}  // namespace
}  // namespace ortle::aidi
