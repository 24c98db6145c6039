#include "ortle/core/import/score_to_song.hpp"

#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace ortle::core;

namespace {

constexpr double kQuarter = 960;
constexpr double kSpace = 240;

ScoreNote note_at(double tick, std::int16_t pitch) {
    ScoreNote note;
    note.tick = tick;
    note.pitch = pitch;
    return note;
}

ScoreTrack guitar_part(std::vector<ScoreNote> notes, std::string name = "Gtr") {
    ScoreTrack track;
    track.name = std::move(name);
    track.notes = std::move(notes);
    track.tuning = std::vector<std::int16_t>{40, 45, 50, 55, 59, 64};
    return track;
}

// Bars of the given lengths in spaces, from tick 0.
std::vector<double> bars_of(const std::vector<int>& lengths) {
    std::vector<double> ticks = {0};
    for (const int l : lengths) ticks.push_back(ticks.back() + l * kSpace);
    return ticks;
}

ImportedSong convert_ok(ImportedScore score, std::vector<std::string> warnings = {}) {
    auto result = score_to_song(std::move(score), std::move(warnings));
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return result ? *result : ImportedSong{};
}

Song song_of(const ImportedSong& imported) {
    auto read = read_kve_song(imported.song_bytes);
    EXPECT_TRUE(read);
    return read ? read->song : Song{};
}

std::vector<std::uint32_t> line_spaces(const Song& song) {
    std::vector<std::uint32_t> out;
    for (const BarLine& line : bar_line_map(song)) out.push_back(line.space);
    return out;
}

BarLine line_at(const Song& song, std::uint32_t space) {
    for (const BarLine& line : bar_line_map(song)) {
        if (line.space == space) return line;
    }
    ADD_FAILURE() << "no bar line at " << space;
    return {};
}

TEST(TickToSpace, RoundsHalvesAwayAndHoldsTheRange) {
    const std::vector<std::pair<double, std::uint32_t>> cases = {
        {0, 0},
        {119.9, 0},
        {120, 1},
        {359.9, 1},
        {360, 2},
        {3840, 16},
        {-500, 0},
        {std::nan(""), 0},
        {1e300, std::numeric_limits<std::uint32_t>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::uint32_t>::max()},
    };
    for (const auto& [tick, space] : cases) EXPECT_EQ(tick_to_space(tick), space) << tick;
}

TEST(ScoreToSong, BarGridFollowsTheScoreBars) {
    struct Case {
        std::vector<double> bar_ticks;
        std::vector<std::uint32_t> lines;
    };
    const std::vector<Case> cases = {
        // No bars: one bar of 16.
        {{}, {0, 16}},
        // A single boundary at 0: the song is one space long, rounded up to a bar.
        {{0}, {0, 16}},
        {bars_of({16, 16}), {0, 16, 32}},
        // Bars of 12, total 36: the session has 48 spaces; the fourth bar of 12 is empty.
        {bars_of({12, 12, 12}), {0, 12, 24, 36, 48}},
        // Bars of 16 and 20, total 36: lines at 0 and 16; the second bar runs to 48.
        {bars_of({16, 20}), {0, 16, 48}},
        {bars_of({12, 16, 8}), {0, 12, 28, 48}},
        // Empty bars are skipped.
        {bars_of({12, 0, 12}), {0, 12, 24, 32}},
        // Boundaries off the grid land on the nearest space.
        {{0, 2879, 5761}, {0, 12, 24, 32}},
    };
    for (const Case& c : cases) {
        ImportedScore score;
        score.bar_ticks = c.bar_ticks;
        const Song song = song_of(convert_ok(score));
        EXPECT_EQ(line_spaces(song), c.lines) << ::testing::PrintToString(c.bar_ticks);
    }
}

TEST(ScoreToSong, RefusalsEndTheConversionWithTheEditText) {
    ImportedScore wide;
    wide.bar_ticks = bars_of({65, 65});
    auto refused = score_to_song(wide, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "RecreateBarLines { every: 65 }: Bars hold at most 64 spaces.");

    ImportedScore crowded;
    crowded.bar_ticks = bars_of({16});
    crowded.tracks.assign(256, guitar_part({}));
    auto too_many = score_to_song(crowded, {});
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "AddTrack { kind: Guitar { strings: 6 }, after: None }: A song holds at most 255 tracks.");

    ImportedScore out_of_range;
    out_of_range.tracks = {guitar_part({note_at(0, 60)})};
    out_of_range.tracks[0].tuning = std::vector<std::int16_t>{40, 45, 50, 55, 59, 200};
    auto bad_tuning = score_to_song(out_of_range, {});
    ASSERT_FALSE(bad_tuning);
    EXPECT_NE(bad_tuning.error().find("SetTrackProps { track: 0"), std::string::npos) << bad_tuning.error();
    EXPECT_NE(bad_tuning.error().find("}: Give one MIDI key (0–127) per string, low string first."),
              std::string::npos)
        << bad_tuning.error();
}

TEST(ScoreToSong, ScoresLongerThanTheImportCapAreRefused) {
    const std::string sentence =
        "This score is longer than 64,000 sixteenth notes (4,000 bars of 4/4), so it is probably damaged; "
        "it can't be brought in.";
    ImportedScore longest;
    longest.bar_ticks = bars_of(std::vector<int>(4000, 16));
    longest.tracks = {guitar_part({note_at(0, 64), note_at((64000 - 1) * kSpace, 64)})};
    const ImportedSong kept = convert_ok(longest);
    EXPECT_EQ(song_space_count(song_of(kept)), 64000u);
    EXPECT_TRUE(kept.warnings.empty()) << ::testing::PrintToString(kept.warnings);

    const std::vector<std::vector<double>> refused = {
        bars_of(std::vector<int>(4001, 16)),
        {0, 64001 * kSpace},
        {0, 1e300},
        {0, std::numeric_limits<double>::infinity()},
    };
    for (const auto& ticks : refused) {
        ImportedScore score;
        score.bar_ticks = ticks;
        auto result = score_to_song(score, {});
        ASSERT_FALSE(result) << ticks.back();
        EXPECT_EQ(result.error(), sentence);
    }
}

TEST(ScoreToSong, SongTempoAndTempoChanges) {
    struct Case {
        std::vector<ScoreTempo> tempos;
        std::uint16_t tempo;
        std::vector<EffectChangeAt> changes;
    };
    constexpr std::uint16_t kTempo = 3;
    const std::vector<Case> cases = {
        {{}, 120, {}},
        {{{0, 90}, {3840, 140}}, 90, {{16, kTempo, 140}}},
        {{{3840, 140}, {0, 90}}, 90, {{16, kTempo, 140}}},
        {{{1920, 100}}, 120, {{8, kTempo, 100}}},
        {{{0.5, 100}}, 100, {}},
        {{{0, 20}}, 30, {}},
        {{{0, 900}}, 500, {}},
        {{{0, 99.5}}, 100, {}},
        {{{0, std::nan("")}}, 30, {}},
        // A change at or past the end of the song is left out.
        {{{0, 90}, {16 * 4 * kSpace, 140}, {1e30, 150}}, 90, {}},
        {{{0, 90}, {std::nan(""), 140}}, 90, {}},
    };
    for (const Case& c : cases) {
        ImportedScore score;
        score.bar_ticks = bars_of({16, 16, 16, 16});
        score.tempos = c.tempos;
        const Song song = song_of(convert_ok(score));
        EXPECT_EQ(song.tempo, c.tempo) << ::testing::PrintToString(c.tempos.size());
        ASSERT_FALSE(song.tracks.empty());
        EXPECT_EQ(track_effect_changes_at(song.tracks[0]), c.changes) << c.tempo;
    }
}

TEST(ScoreToSong, TitleArtistAndAnEmptyScore) {
    ImportedScore score;
    score.title = "Song";
    const ImportedSong imported = convert_ok(score, {"from the reader"});
    const Song song = song_of(imported);
    EXPECT_EQ(song.title, "Song");
    EXPECT_EQ(song.artist, "");
    // No tracks: the new session's guitar stays, with no name.
    ASSERT_EQ(song.tracks.size(), 1u);
    EXPECT_EQ(song.tracks[0].strings, 6);
    EXPECT_TRUE(imported.track_names.empty());
    EXPECT_TRUE(imported.capos.empty());
    EXPECT_EQ(imported.velocities.size(), 1u);
    EXPECT_TRUE(imported.midi_parts.empty());
    EXPECT_EQ(imported.warnings, std::vector<std::string>{"from the reader"});

    score.title.clear();
    score.artist = "Band";
    EXPECT_EQ(song_of(convert_ok(score)).artist, "Band");

    // Characters the song file cannot hold become "?" instead of ending the import.
    score.title = "雅俗 Café";
    score.artist = "许嵩";
    const Song foreign = song_of(convert_ok(score));
    EXPECT_EQ(foreign.title, "?? Café");
    EXPECT_EQ(foreign.artist, "??");
}

TEST(ScoreToSong, RepeatSignsAndDoubleBars) {
    ImportedScore score;
    score.bar_ticks = bars_of({16, 16, 16, 16});
    score.tracks = {guitar_part({note_at(0, 64)})};
    score.bar_marks = {
        {.bar = 0, .open_repeat = true},
        {.bar = 0, .double_bar = true},
        // Opens where a double bar stands: the double bar goes.
        {.bar = 1, .open_repeat = true},
        {.bar = 1, .close_repeat = true, .repeat_count = 3},
        // Closes where a repeat opens: the opening stays.
        {.bar = 2, .open_repeat = true},
        {.bar = 1, .close_repeat = true, .repeat_count = 2, .double_bar = true},
        // The song's end cannot hold a double bar.
        {.bar = 3, .double_bar = true},
        // Bars without a boundary are passed over.
        {.bar = 4, .close_repeat = true, .open_repeat = true},
        {.bar = 99, .close_repeat = true},
    };
    const ImportedSong imported = convert_ok(score);
    const Song song = song_of(imported);
    EXPECT_TRUE(line_at(song, 0).open_repeat);
    const BarLine second = line_at(song, 16);
    EXPECT_TRUE(second.open_repeat);
    EXPECT_FALSE(second.double_bar);
    const BarLine third = line_at(song, 32);
    EXPECT_TRUE(third.close_repeat);
    EXPECT_EQ(third.repeat_count, 2);
    EXPECT_TRUE(third.double_bar);
    EXPECT_TRUE(third.open_repeat);
    EXPECT_EQ(imported.warnings, std::vector<std::string>{"A repeat at the end of bar 4 couldn't be placed."});
}

TEST(ScoreToSong, ClosingRepeatWhereNoBarLineStands) {
    // Bars of 16 and 20: the score's end at 36 has no line (the song runs to 48).
    ImportedScore score;
    score.bar_ticks = bars_of({16, 20});
    score.bar_marks = {{.bar = 1, .close_repeat = true, .repeat_count = 1}, {.bar = 0, .close_repeat = true}};
    const ImportedSong imported = convert_ok(score, {"earlier"});
    EXPECT_EQ(imported.warnings,
              (std::vector<std::string>{"earlier", "A repeat at the end of bar 2 couldn't be placed."}));
    EXPECT_TRUE(line_at(song_of(imported), 16).close_repeat);
}

TEST(ScoreToSong, SideLists) {
    ImportedScore score;
    score.bar_ticks = bars_of({16, 16});
    ScoreTrack first = guitar_part({}, "");
    first.capo = 2;
    ScoreNote sung = note_at(0, 64);
    sung.lyric = "Hel-";
    ScoreNote again = note_at(100, 67);  // the same space: a second lyric there is dropped
    again.lyric = "lo";
    ScoreNote later = note_at(4 * kQuarter, 69);
    later.lyric = "world";
    ScoreNote past = note_at(32 * kSpace, 64);  // at the end
    past.lyric = "gone";
    first.notes = {sung, again, later, past};
    ScoreTrack second = guitar_part({note_at(0, 52)}, "Rhythm");
    ScoreNote second_sung = note_at(0, 55);
    second_sung.lyric = "Hel-";
    second.notes.push_back(second_sung);
    score.tracks = {first, second};
    score.sections = {
        {"  Verse ", 16 * kSpace}, {"Intro", 0}, {"   ", 4 * kSpace}, {"Intro again", 10},
        {"End", 32 * kSpace},
    };
    score.chords = {
        {0, 0, " Am "}, {0, 10, "C"}, {1, 0, "Am"}, {0, 0, "G"}, {2, 0, "D"}, {0, 4 * kSpace, ""},
        {0, 32 * kSpace, "F"}, {1, 8 * kSpace, "E7"},
    };
    const ImportedSong imported = convert_ok(score);
    EXPECT_EQ(imported.track_names, (std::vector<std::string>{"Track 1", "Rhythm"}));
    EXPECT_EQ(imported.capos, (std::vector<std::uint8_t>{2, 0}));
    EXPECT_EQ(imported.lyrics,
              (std::vector<ImportedLyric>{{0, 0, "Hel-"}, {0, 16, "world"}, {1, 0, "Hel-"}}));
    EXPECT_EQ(imported.sections, (std::vector<ImportedSection>{{"Intro", 0}, {"Verse", 16}}));
    EXPECT_EQ(imported.chords,
              (std::vector<ImportedChord>{{0, 0, "Am"}, {1, 0, "Am"}, {0, 0, "G"}, {1, 8, "E7"}}));
}

}  // namespace
