// The chart of a tab track on the timeline the engine plays: order, chords, frets, lanes, times
// and length; the thinning for each difficulty.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/play/chart/chart.hpp"
#include "song_builder.hpp"

namespace ortle::play {
namespace {

using core::testing::SongBuilder;

// At 120 beats a minute a space (a sixteenth) lasts 1/8 s.
constexpr double kSpace = 0.125;

TEST(PlayChart, GuitarNotesWithFretsTimesAndTheLengthOfAllTracks) {
    SongBuilder builder;
    builder.bars(2, 16).tempo(120).guitar().guitar();
    builder.fret(0, 4, 3, 2).fret(0, 5, 1, 0).fret(0, 0, 5, 7);
    builder.cell(0, 8, 2, core::NoteValue::Muted{});
    builder.fret(1, 30, 0, 1);  // the other track's note sets the length
    const core::Song song = builder.build();
    const audio::TimelinePair pair = audio::build_timeline(1, song);

    const auto chart = build_chart(song, pair.main, 0, false);
    ASSERT_TRUE(chart) << chart.error();
    EXPECT_EQ(chart->lanes, (std::vector<std::string>{"E2", "A2", "D3", "G3", "B3", "E4"}));
    EXPECT_FALSE(chart->drums);
    EXPECT_FALSE(chart->straight);
    EXPECT_EQ(chart->difficulty, ChartDifficulty::Hard);
    ASSERT_EQ(chart->notes.size(), 4u);
    EXPECT_EQ(chart->full_notes, 4u);
    struct Want {
        double space;
        std::uint8_t string, fret, key;
        bool muted;
    };
    const std::vector<Want> want = {{0, 5, 7, 71, false}, {4, 3, 2, 57, false}, {5, 1, 0, 45, false}, {8, 2, 0, 0, true}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const ChartNote& n = chart->notes[i];
        EXPECT_EQ(n.id, i);
        EXPECT_EQ(n.chord, i);
        EXPECT_DOUBLE_EQ(n.t, want[i].space * kSpace);
        EXPECT_GT(n.end, n.t);
        EXPECT_EQ(n.string, want[i].string);
        EXPECT_EQ(n.muted, want[i].muted);
        if (!want[i].muted) {
            EXPECT_EQ(n.fret, want[i].fret);
            EXPECT_EQ(n.key, want[i].key);
        }
    }
    EXPECT_GT(chart->length, 30 * kSpace);
    EXPECT_LE(chart->length, 32 * kSpace);
}

// A timeline made by hand, at 60 beats a minute (960 ticks a second), whose part 0 holds the
// notes (start tick, string, key) in the order given.
audio::Timeline hand_timeline(std::vector<std::tuple<std::uint64_t, std::uint8_t, std::uint8_t>> notes) {
    audio::Timeline timeline;
    timeline.tempo_map = {audio::TempoSegment{0, 60, 0}};
    core::RenderedTrack part;
    for (const auto& [start, string, key] : notes)
        part.notes.push_back(core::PlayedNote{.start = start, .end = start + 480, .key = key, .string = string});
    timeline.parts.push_back(audio::TimelinePart{std::make_shared<core::RenderedTrack>(std::move(part))});
    return timeline;
}

TEST(PlayChart, OrderByTickThenStringStablyWithChordsByStartTick) {
    SongBuilder builder;
    builder.bars(1, 16).tempo(60).guitar();
    const core::Song song = builder.build();
    // Two notes on one string at one tick keep their order; a note a tick later is a new chord.
    const audio::Timeline timeline =
        hand_timeline({{960, 3, 60}, {960, 0, 41}, {0, 2, 52}, {960, 3, 61}, {961, 0, 42}, {960, 1, 46}});
    const auto chart = build_chart(song, timeline, 0, false);
    ASSERT_TRUE(chart);
    std::vector<std::tuple<std::uint8_t, std::uint8_t, std::uint64_t>> got;
    for (const ChartNote& n : chart->notes) got.emplace_back(n.string, n.key, n.chord);
    EXPECT_EQ(got, (std::vector<std::tuple<std::uint8_t, std::uint8_t, std::uint64_t>>{
                       {2, 52, 0}, {0, 41, 1}, {1, 46, 1}, {3, 60, 1}, {3, 61, 1}, {0, 42, 2}}));
    EXPECT_DOUBLE_EQ(chart->notes[1].t, 1.0);
    EXPECT_DOUBLE_EQ(chart->notes[1].end, 1.5);
    EXPECT_DOUBLE_EQ(chart->length, (961.0 + 480.0) / 960.0);
    EXPECT_EQ(chart->notes[1].fret, 1);
    EXPECT_EQ(chart->notes[2].fret, 1);
}

TEST(PlayChart, FretsComeFromTheSongsTuningAndTransposeClampedTo0To99) {
    SongBuilder builder;
    builder.bars(1, 16).tempo(120).guitar();
    builder.fret(0, 0, 0, 5).fret(0, 1, 1, 5);
    const core::Song played = builder.build();
    const audio::TimelinePair pair = audio::build_timeline(1, played);

    // The song the chart reads says otherwise about the strings: string 0 tuned an octave up
    // puts key 45 below it; string 1 tuned 100 semitones down puts it beyond fret 99.
    core::Song song = played;
    song.tracks[0].tuning[0] = 12;
    song.tracks[0].tuning[1] = -100;
    auto chart = build_chart(song, pair.main, 0, false);
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->notes.size(), 2u);
    EXPECT_EQ(chart->notes[0].fret, 0);
    EXPECT_EQ(chart->notes[1].fret, 99);
    EXPECT_EQ(chart->lanes[0], "E3");

    // The transpose is taken off the fret of a tab track.
    song = played;
    song.tracks[0].transpose = -2;
    chart = build_chart(song, pair.main, 0, false);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->notes[0].fret, 7);

    // A drum track ignores its transpose; its lanes are kit pieces.
    song.tracks[0].drums = true;
    song.tracks[0].tuning[0] = 36 - 40;
    song.tracks[0].tuning[1] = 38 - 45;
    song.tracks[0].tuning[2] = 90 - 50;
    song.tracks[0].tuning[3] = -60;
    chart = build_chart(song, pair.main, 0, true);
    ASSERT_TRUE(chart);
    EXPECT_TRUE(chart->drums);
    EXPECT_TRUE(chart->straight);
    EXPECT_EQ(chart->lanes[0], "Bass Drum 1");
    EXPECT_EQ(chart->lanes[1], "Acoustic Snare");
    EXPECT_EQ(chart->lanes[2], "90");
    EXPECT_EQ(chart->lanes[3], "-5");
    EXPECT_EQ(chart->notes[0].fret, 45 - 36);
}

TEST(PlayChart, MissingTracksAndEmptyTracks) {
    SongBuilder builder;
    builder.bars(1, 16).tempo(120).guitar().guitar().guitar();
    const core::Song song = builder.build();
    const audio::TimelinePair pair = audio::build_timeline(1, song);
    const auto missing = build_chart(song, pair.main, 3, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No track 4");

    // A song with more tracks than the timeline the engine plays.
    core::Song wider = song;
    wider.tracks.push_back(wider.tracks[0]);
    const auto beyond = build_chart(wider, pair.main, 3, false);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), "No track 4");

    const auto empty = build_chart(song, pair.main, 1, false);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->notes.empty());
    EXPECT_EQ(empty->full_notes, 0u);
    EXPECT_DOUBLE_EQ(empty->length, 0.0);
}

// A chart made by hand: (seconds, key, chord) per note.
Chart chart_of(std::vector<std::tuple<double, std::uint8_t, std::uint64_t>> notes, bool drums = false) {
    Chart chart;
    chart.drums = drums;
    for (const auto& [t, key, chord] : notes) {
        ChartNote n;
        n.id = chart.notes.size();
        n.t = t;
        n.end = t + 0.1;
        n.key = key;
        n.chord = chord;
        n.string = static_cast<std::uint8_t>(chart.notes.size() % 6);
        chart.notes.push_back(n);
    }
    chart.full_notes = chart.notes.size();
    return chart;
}

std::vector<std::uint8_t> keys_of(const Chart& chart) {
    std::vector<std::uint8_t> keys;
    for (const ChartNote& n : chart.notes) keys.push_back(n.key);
    return keys;
}

TEST(PlayChart, DifficultyThinsByGapAndChordSize) {
    // Chords at 0 (three notes), 0.2, 0.25 (two notes), 0.5 and 0.7 (two notes).
    const Chart full = chart_of({{0.0, 50, 0}, {0.0, 40, 0}, {0.0, 64, 0}, {0.2, 55, 1}, {0.25, 47, 2},
                                 {0.25, 43, 2}, {0.5, 60, 3}, {0.7, 48, 4}, {0.7, 45, 4}});

    const Chart easy = apply_difficulty(full, ChartDifficulty::Easy);
    EXPECT_EQ(easy.difficulty, ChartDifficulty::Easy);
    EXPECT_EQ(easy.full_notes, 9u);
    EXPECT_EQ(keys_of(easy), (std::vector<std::uint8_t>{40, 43, 60}))
        << "0.2 is too close; 0.25 exactly a quarter second later survives";
    ASSERT_EQ(easy.notes.size(), 3u);
    EXPECT_EQ(easy.notes[1].id, 1u);
    EXPECT_EQ(easy.notes[1].chord, 2u) << "chord numbers are those of the full chart";

    const Chart medium = apply_difficulty(full, ChartDifficulty::Medium);
    EXPECT_EQ(keys_of(medium), (std::vector<std::uint8_t>{40, 64, 55, 60, 48, 45}))
        << "lowest then highest of three; 0.25 too close to 0.2; a chord of two stays whole";
    for (std::size_t i = 0; i < medium.notes.size(); ++i) EXPECT_EQ(medium.notes[i].id, i);

    for (const ChartDifficulty d : {ChartDifficulty::Hard, ChartDifficulty::Expert}) {
        const Chart all = apply_difficulty(full, d);
        EXPECT_EQ(all.notes, full.notes);
        EXPECT_EQ(all.difficulty, d);
    }
}

TEST(PlayChart, EasyDrumsKeepTheMainKitPiecesAfterTheRemap) {
    // Group 0: hi-hat only (dropped, the gap reference stays); group 1 at 0.15: kick, key 39 (a
    // snare after the remap) and a hi-hat; group 2 at 0.4 kept; group 3 at 0.55 too close.
    const Chart full = chart_of({{0.0, 42, 0}, {0.15, 36, 1}, {0.15, 39, 1}, {0.15, 42, 1}, {0.4, 49, 2},
                                 {0.55, 38, 3}}, true);
    const Chart easy = apply_difficulty(full, ChartDifficulty::Easy);
    EXPECT_EQ(keys_of(easy), (std::vector<std::uint8_t>{36, 39, 49}));
    EXPECT_EQ(keys_of(Chart{.notes = keep_easy_drum_keys(full.notes)}), (std::vector<std::uint8_t>{36, 39, 49, 38}));
    const Chart medium = apply_difficulty(full, ChartDifficulty::Medium);
    EXPECT_EQ(keys_of(medium), (std::vector<std::uint8_t>{42, 36, 39, 42, 49, 38})) << "drums are never cut per chord";
}

}  // namespace
}  // namespace ortle::play
