/*
 * Checks the score types of the import: how a string number becomes a position in a tuning, and
 * what the plain structs hold by default and after a copy.
 */
#include "ortle/core/import/score.hpp"

#include <gtest/gtest.h>

namespace ortle::core {
namespace {

TEST(ImportedScore, StringNumbersCountFromTheHighestString) {
    const std::vector<std::int16_t> guitar = {40, 45, 50, 55, 59, 64};  // E A D G B E, lowest first
    struct Case { std::uint32_t string; std::optional<std::int16_t> open; };
    // Strings are numbered from the highest, tunings from the lowest, so the position is size
    // minus number: string 1 of six gives 6 - 1 = 5, pitch 64. Numbers 0, 7 and UINT32_MAX name no
    // string and must come back empty instead of wrapping round to a valid position.
    const Case cases[] = {{1, 64}, {2, 59}, {5, 45}, {6, 40}, {0, std::nullopt}, {7, std::nullopt},
                          {UINT32_MAX, std::nullopt}};
    for (const auto& c : cases) {
        const auto index = score_tuning_index(guitar.size(), c.string);
        EXPECT_EQ(index ? std::optional<std::int16_t>(guitar[*index]) : std::nullopt, c.open) << c.string;
    }
    EXPECT_EQ(score_tuning_index(4, 4), 0u);  // the lowest string of a bass
    EXPECT_EQ(score_tuning_index(0, 1), std::nullopt);
    EXPECT_EQ(kScoreTicksPerQuarter / kScoreTicksPerSpace, 4.0);
}

TEST(ImportedScore, FieldsInTheirOrderWithEmptyDefaults) {
    // A const object without an initializer compiles only while the number and flag members have
    // default values in the struct, so dropping one of those defaults breaks the build here.
    const ScoreNote blank;
    EXPECT_FALSE(blank.lyric || blank.has_position || blank.has_velocity || blank.dead);
    EXPECT_EQ(blank.technique, 0);
    const ScoreTrack unnamed;
    EXPECT_FALSE(unnamed.tuning || unnamed.has_program || unnamed.drums);
    EXPECT_EQ(unnamed.capo, 0);

    // Designated initializers compile only in declaration order.
    ImportedScore score{
        .title = "Song",
        .artist = "Band",
        .tracks = {ScoreTrack{.name = "Gtr",
                              .notes = {ScoreNote{.lyric = "la", .tick = 480, .has_position = true, .string = 6,
                                                  .fret = 3, .has_velocity = true, .velocity = 90, .pitch = 43,
                                                  .dead = false, .technique = 'h'}},
                              .tuning = std::vector<std::int16_t>{40, 45, 50, 55, 59, 64},
                              .has_program = true,
                              .program = 25,
                              .drums = false,
                              .capo = 2}},
        .bar_ticks = {0, 3840, 7680},
        .bar_marks = {ScoreBarMark{.bar = 1, .close_repeat = true, .repeat_count = 2, .open_repeat = false,
                                   .double_bar = false}},
        .tempos = {ScoreTempo{.tick = 0, .bpm = 120}},
        .sections = {ScoreSection{.text = "Intro", .tick = 0}},
        .chords = {ScoreChord{.track = 0, .tick = 0, .text = "Am7/G"}},
    };
    ImportedScore copy = score;
    EXPECT_EQ(copy, score);
    // Changing one note of the copy must make the two unequal, which shows that the comparison
    // reaches down into the notes and that the copy holds its own.
    copy.tracks[0].notes[0].lyric.reset();
    EXPECT_NE(copy, score);
}

}  // namespace
}  // namespace ortle::core
