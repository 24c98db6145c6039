/*
 * Checks the map of tempos and time signatures built from a song, and the edits that set, move or
 * remove a tempo or resize a bar. Songs come from SongBuilder; maps are compared as compact JSON
 * and edits as lines of text. A tempo point is placed by its sounding position in 16ths, which
 * differs from the stored space index once a track has tuplets. The last test exports songs to
 * MIDI and has mido read the tempos back.
 */
#include "ortle/core/polyrhythm/tempo_map.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/midi/midi_writer.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/json/record/io.hpp"
#include "programs.hpp"
#include "edit_lines.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::core {
namespace {

using testing::SongBuilder;

using testing::texts;

std::string map_text(const Song& song) { return json::write_compact(build_song_tempo_map(song)); }

// Beats count from 1 in the unit of the bar's signature. Space 20 in 4/4 lies 4 spaces past the
// bar line at 16, so it is beat 1 + 4/4 = 2.0; space 19 in a 3/8 bar lies 3 past its line, so it
// is beat 1 + 3/2 = 2.5.
TEST(TempoMap, MapsOfSmallSongs) {
    struct Case {
        const char* name;
        Song song;
        std::string map;
    };
    // Bars of 16, 12 and 6 spaces read as 4/4, 3/4 and 3/8. Where both tracks change at space 8,
    // track 1's 60 is kept over track 0's 80, although 60 was added first. A song without bars
    // still has its starting tempo but lists no signature.
    const Case cases[] = {
        {"a new song", SongBuilder().bars(4, 16).guitar().build(),
         R"({"tempos":[{"space":0,"bar":1,"beat":1.0,"bpm":120}],"signatures":[{"bar":1,"space":0,"numerator":4,"denominator":4}]})"},
        {"signatures only where they change", SongBuilder().bars(2, 16).bars(2, 12).bars(1, 16).guitar().build(),
         R"({"tempos":[{"space":0,"bar":1,"beat":1.0,"bpm":120}],"signatures":[{"bar":1,"space":0,"numerator":4,"denominator":4},)"
         R"({"bar":3,"space":32,"numerator":3,"denominator":4},{"bar":5,"space":56,"numerator":4,"denominator":4}]})"},
        {"a change on the second track in 4/4",
         SongBuilder().bars(3, 16).guitar().guitar().effect(1, 20, EffectKind::Tempo, 90).build(),
         R"({"tempos":[{"space":0,"bar":1,"beat":1.0,"bpm":120},{"space":20,"bar":2,"beat":2.0,"bpm":90}],)"
         R"("signatures":[{"bar":1,"space":0,"numerator":4,"denominator":4}]})"},
        {"a 3/8 bar reads half beats", SongBuilder().bars(1, 16).bars(1, 6).guitar().effect(0, 19, EffectKind::Tempo, 70).build(),
         R"({"tempos":[{"space":0,"bar":1,"beat":1.0,"bpm":120},{"space":19,"bar":2,"beat":2.5,"bpm":70}],)"
         R"("signatures":[{"bar":1,"space":0,"numerator":4,"denominator":4},{"bar":2,"space":16,"numerator":3,"denominator":8}]})"},
        // Three spaces in the time of two at 4..6: the change at space 7 sounds at position 6.
        {"a triplet before the change", SongBuilder().bars(2, 16).guitar().time_pairs(0, 4, 7, 2, 3).effect(0, 7, EffectKind::Tempo, 100).build(),
         R"({"tempos":[{"space":0,"bar":1,"beat":1.0,"bpm":120},{"space":6,"bar":1,"beat":2.5,"bpm":100}],)"
         R"("signatures":[{"bar":1,"space":0,"numerator":4,"denominator":4}]})"},
        {"the higher track wins at one position, a track change at 0 over the song's tempo",
         SongBuilder().bars(2, 16).tempo(100).guitar().guitar().effect(1, 0, EffectKind::Tempo, 140)
             .effect(1, 8, EffectKind::Tempo, 60).effect(0, 8, EffectKind::Tempo, 80).build(),
         R"({"tempos":[{"space":0,"bar":1,"beat":1.0,"bpm":140},{"space":8,"bar":1,"beat":3.0,"bpm":60}],)"
         R"("signatures":[{"bar":1,"space":0,"numerator":4,"denominator":4}]})"},
        {"a song without bars", SongBuilder().build(), R"({"tempos":[{"space":0,"bar":1,"beat":1.0,"bpm":120}],"signatures":[]})"},
    };
    for (const Case& c : cases) EXPECT_EQ(map_text(c.song), c.map) << c.name;
}

TEST(TempoMap, SourcesKeepTrackAndStoredOrderAtOnePosition) {
    // Track 1's change is added before track 0's, so the expected order 0, 1 comes from the tracks
    // and not from the calls. The volume change gives no tempo source, which leaves three with the
    // song's own tempo.
    const Song song = SongBuilder().bars(2, 16).guitar().guitar().effect(1, 4, EffectKind::Tempo, 70)
                          .effect(0, 4, EffectKind::Tempo, 80).effect(0, 2, EffectKind::Volume, 9).build();
    const std::vector<TempoSource> s = tempo_sources(song);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(s[0].song_tempo);
    EXPECT_EQ((std::vector<std::uint64_t>{s[1].track, s[2].track}), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(s[2].bpm, 70);
}

TEST(TempoMap, TempoEdits) {
    // Track 0 plays spaces 4 to 6 in the time of two, so from space 7 on its spaces sound one
    // position early. Its change at space 13 therefore sounds at position 12, together with track
    // 1's change at space 12.
    const Song song = SongBuilder().bars(2, 16).guitar().time_pairs(0, 4, 7, 2, 3).guitar()
                          .effect(0, 13, EffectKind::Tempo, 90).effect(1, 12, EffectKind::Tempo, 95).build();
    struct Case {
        const char* name;
        std::uint32_t position;
        std::uint16_t bpm;
        std::string edits;  // or the refusal
    };
    // New changes go to the first track at its own space for the position, so position 20 becomes
    // space 21. The tempos 29 and 501 lie just outside the range of 30 to 500, and position 32 is
    // the first one past two bars of 16.
    const Case cases[] = {
        {"the start sets the song's tempo only", 0, 130, "SetTempo { bpm: 130 }\n"},
        {"both tracks' changes go, one on the first track", 12, 150,
         "RemoveTrackEffect { track: 0, space: 13, kind: Tempo }\nRemoveTrackEffect { track: 1, space: 12, kind: Tempo }\n"
         "SetTrackEffect { track: 0, space: 13, kind: Tempo, value: 150 }\n"},
        {"the first track's own space of the position", 20, 60, "SetTrackEffect { track: 0, space: 21, kind: Tempo, value: 60 }\n"},
        {"29 BPM", 3, 29, "Tempos run from 30 to 500 BPM."},
        {"501 BPM", 3, 501, "Tempos run from 30 to 500 BPM."},
        {"the song's end", 32, 100, "That's past the end of the song."},
    };
    for (const Case& c : cases) {
        auto edits = tempo_edits_at(song, c.position, c.bpm);
        EXPECT_EQ(edits ? texts(*edits) : edits.error(), c.edits) << c.name;
    }
    // Position 3 needs a track to hold the change, while position 0 sets the song's own tempo and
    // so works even without tracks or bars.
    EXPECT_EQ(tempo_edits_at(SongBuilder().bars(1, 16).build(), 3, 100).error(), "The song has no tracks.");
    const auto at_start = tempo_edits_at(SongBuilder().build(), 0, 100);
    EXPECT_EQ(at_start ? texts(*at_start) : at_start.error(), "SetTempo { bpm: 100 }\n");
}

TEST(TempoMap, RemoveAndMove) {
    // Three tempo changes result: 110 at space 0 and 200 at space 20 on track 1, and 90 at space
    // 30 on track 0.
    const Song song = SongBuilder().bars(3, 16).guitar().guitar().effect(1, 20, EffectKind::Tempo, 200)
                          .effect(0, 30, EffectKind::Tempo, 90).effect(1, 0, EffectKind::Tempo, 110).build();
    // The plain song does have a tempo at 0, but it is the song's own, so no track change exists
    // to remove.
    EXPECT_EQ(remove_tempo_edits(SongBuilder().bars(1, 16).guitar().build(), 0).error(), "There's no tempo change there.");
    const auto removed = remove_tempo_edits(song, 0);
    EXPECT_EQ(removed ? texts(*removed) : removed.error(), "RemoveTrackEffect { track: 1, space: 0, kind: Tempo }\n");

    struct Case {
        const char* name;
        Song song;
        std::uint32_t from, to;
        std::string edits;
    };
    const Song plain = SongBuilder().bars(2, 16).guitar().build();
    // A moved change is removed from the track that held it and written on track 0. Moving 20 onto
    // 30 thus removes track 1's change and the one in the way before it writes 200. Position 48 is
    // the length of three bars of 16, so it is refused.
    const Case cases[] = {
        {"no point there", song, 5, 8, "There's no tempo change there to move."},
        {"onto another change", song, 20, 30,
         "RemoveTrackEffect { track: 1, space: 20, kind: Tempo }\nRemoveTrackEffect { track: 0, space: 30, kind: Tempo }\n"
         "SetTrackEffect { track: 0, space: 30, kind: Tempo, value: 200 }\n"},
        {"a track's change at 0 moves", song, 0, 4,
         "RemoveTrackEffect { track: 1, space: 0, kind: Tempo }\nSetTrackEffect { track: 0, space: 4, kind: Tempo, value: 110 }\n"},
        {"to the start sets the song's tempo", song, 30, 0,
         "RemoveTrackEffect { track: 0, space: 30, kind: Tempo }\nSetTempo { bpm: 90 }\n"},
        {"the song's own tempo copies to the new place and stays at the start", plain, 0, 8,
         "SetTrackEffect { track: 0, space: 8, kind: Tempo, value: 120 }\n"},
        {"the song's own tempo to the start sets it again", plain, 0, 0, "SetTempo { bpm: 120 }\n"},
        {"past the end", song, 20, 48, "That's past the end of the song."},
    };
    for (const Case& c : cases) {
        auto edits = move_tempo_edits(c.song, c.from, c.to);
        EXPECT_EQ(edits ? texts(*edits) : edits.error(), c.edits) << c.name;
    }
}

TEST(TempoMap, SignatureRefusals) {
    // Bar 2 covers spaces 16 to 31. In 3/4 it would keep 12 of them, up to 27, so the note at 28
    // is the first that would be lost.
    const Song song = SongBuilder().bars(3, 16).guitar().fret(0, 28, 0, 5).build();
    struct Case {
        std::uint32_t bar;
        std::uint8_t n, d;
        const char* refusal;
    };
    const char* const sig = "Choose a time signature over 1, 2, 4, 8 or 16 that fills whole 16ths.";
    // 17/4 needs 17 * 4 = 68 sixteenths, over the limit of 64. Bars count from 1, so bars 0 and 4
    // of a three-bar song do not exist.
    const Case cases[] = {
        {1, 4, 0, sig},  {1, 3, 3, sig}, {1, 0, 4, sig}, {1, 5, 32, sig}, {1, 17, 4, "Bars hold at most 64 sixteenths."},
        {0, 4, 4, "No such bar."}, {4, 4, 4, "No such bar."},
        {2, 3, 4, "Bar 2's last 4 sixteenth(s) hold notes; they'd be removed."},
    };
    // The last argument false refuses a change that would remove notes; the next test passes true
    // to allow the loss.
    for (const Case& c : cases)
        EXPECT_EQ(bar_signature_edits(song, c.bar, c.n, c.d, false).error(), c.refusal) << c.bar << " " << +c.n << "/" << +c.d;
    const Song tuplet = SongBuilder().bars(3, 16).guitar().guitar().time_pairs(1, 40, 43, 2, 3).build();
    EXPECT_EQ(bar_signature_edits(tuplet, 3, 3, 4, false).error(),
              "A track has tuplets before this bar's end; change its bars with bar lines instead.");
    // The tuplet on spaces 40 to 42 lies in bar 3, after the end of bar 2, so bar 2 can still
    // change.
    EXPECT_TRUE(bar_signature_edits(tuplet, 2, 3, 4, false));
}

TEST(TempoMap, SignatureEditsChangeTheBarsLength) {
    // The bar lines start at 0, 16, 32, 48 and 60. One note lies in bar 2 at space 28 on track 0,
    // the other in bar 3 at space 33 on track 1.
    const Song song = SongBuilder().bars(3, 16).bars(1, 12).guitar().guitar().fret(0, 28, 0, 5).fret(1, 33, 1, 7).build();
    struct Case {
        const char* name;
        std::uint32_t bar;
        std::uint8_t n, d;
        std::string edits;
        std::vector<std::uint32_t> lines;
    };
    // 6/8 is 6 * 2 = 12 sixteenths, the length bar 4 already has, so no edit results. 5/4 needs
    // 20, so 4 spaces go in at 32 and the later lines move from 32, 48 and 60 to 36, 52 and 64.
    // Lengthening inserts spaces before it shifts lines, and shortening shifts lines before it
    // deletes spaces, so the last line does not pass the end of the tracks between the two edits.
    const Case cases[] = {
        {"6/8 on a 12-space bar changes nothing", 4, 6, 8, "", {0, 16, 32, 48, 60}},
        {"lengthening", 2, 5, 4, "InsertSpaces { tracks: [0, 1], at: 32, count: 4 }\nShiftBarLines { at: 31, count: 4 }\n",
         {0, 16, 36, 52, 64}},
        {"shortening with loss", 2, 3, 4, "ShiftBarLines { at: 31, count: -4 }\nDeleteSpaces { tracks: [0, 1], at: 28, count: 4 }\n",
         {0, 16, 28, 44, 56}},
        {"lengthening the last bar", 4, 4, 4, "InsertSpaces { tracks: [0, 1], at: 60, count: 4 }\nShiftBarLines { at: 59, count: 4 }\n",
         {0, 16, 32, 48, 64}},
    };
    for (const Case& c : cases) {
        auto edits = bar_signature_edits(song, c.bar, c.n, c.d, true);
        ASSERT_TRUE(edits) << c.name << ": " << edits.error();
        EXPECT_EQ(texts(*edits), c.edits) << c.name;
        // Each case edits its own copy, so the cases do not build on one another.
        Song after = song;
        for (const Edit& e : *edits) ASSERT_TRUE(apply_edit_to_song(after, e)) << c.name;
        std::vector<std::uint32_t> lines;
        for (const BarLine& l : bar_line_map(after)) lines.push_back(l.space);
        EXPECT_EQ(lines, c.lines) << c.name;
        // The second track is checked because the spaces must change on both tracks, not just the
        // first.
        EXPECT_EQ(after.tracks[1].space_count, c.lines.back()) << c.name;
    }
    // The note after the shortened bar moved with it; the one inside the removed spaces went.
    Song after = song;
    const auto shorten = bar_signature_edits(song, 2, 3, 4, true);
    ASSERT_TRUE(shorten);
    for (const Edit& e : *shorten) ASSERT_TRUE(apply_edit_to_song(after, e));
    // The note was at space 33, and 33 - 4 = 29.
    EXPECT_EQ(testing::cell_at(after.tracks[1], 29, 1), NoteValue(NoteValue::Fret{7}));
    // The shortened bar now covers spaces 16 to 27 and must be empty on this string, so the lost
    // note may not slide into it.
    for (std::uint32_t s = 16; s < 28; ++s) EXPECT_EQ(testing::cell_at(after.tracks[0], s, 0), NoteValue()) << s;
}

// mido reads the song's MIDI export: its set-tempo events fall at the map's points (ticks of a
// 960 quarter, 240 a space) with the map's BPMs, on songs without repeats or two changes at one
// position.
TEST(TempoMap, MidiExportSetsTheMapsTempos) {
    // Without a Python that can import mido the test is skipped, not failed.
    const auto python = base::testing::python_with_modules("mido");
    if (!python) GTEST_SKIP() << "python3 with mido is not installed";
    const base::testing::TempFolder folder("tempo_map");
    // In the second song three spaces play in the time of two, so the change at space 7 sounds at
    // position 6, tick 6 * 240 = 1440, and the one at space 25 at position 24, tick 5760.
    const Song songs[] = {
        SongBuilder().bars(3, 16).tempo(96).guitar().guitar().effect(1, 20, EffectKind::Tempo, 150)
            .effect(0, 40, EffectKind::Tempo, 72).build(),
        SongBuilder().bars(2, 12).bars(1, 6).guitar().time_pairs(0, 4, 7, 2, 3).effect(0, 7, EffectKind::Tempo, 200)
            .effect(0, 25, EffectKind::Tempo, 45).build(),
    };
    const std::filesystem::path script = folder.path / "tempos.py";
    {
        // The stream closes at the end of this block, so the script is complete on disk before
        // Python runs it.
        std::ofstream out(script);
        // MIDI event times are deltas, so the script adds them up. A tempo is stored as whole
        // microseconds per quarter note: 72 BPM becomes 833333, which reads back as about
        // 72.00003, hence the rounding to 3 places.
        out << "import sys, mido\n"
               "f = mido.MidiFile(sys.argv[1])\n"
               "t = 0\n"
               "for m in f.tracks[0]:\n"
               "    t += m.time\n"
               "    if m.type == 'set_tempo':\n"
               "        print('%d:%s' % (t, round(mido.tempo2bpm(m.tempo), 3)))\n";
    }
    for (std::size_t i = 0; i < std::size(songs); ++i) {
        const std::filesystem::path file = folder.path / ("song" + std::to_string(i) + ".mid");
        RenderedSong rendered = render_for_midi_export(songs[i], MidiExportOptions{});
        finish_midi_export(rendered, false);
        ASSERT_TRUE(base::testing::write_file_bytes(file, write_midi_file(rendered)));
        const auto read = base::testing::program_output(*python, {script, file});
        ASSERT_TRUE(read) << "mido could not read the file";
        std::string expected;
        // Python prints the rounded float with a decimal, so 96 must be expected as "96.0".
        for (const TempoPoint& p : build_song_tempo_map(songs[i]).tempos)
            expected += std::to_string(std::uint64_t{p.space} * 240) + ":" + std::to_string(p.bpm) + ".0\n";
        EXPECT_EQ(*read, expected) << "song " << i;
    }
}

}  // namespace
}  // namespace ortle::core
