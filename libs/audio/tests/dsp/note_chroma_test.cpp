/*
 * Checks detect_chords, which turns notes and time windows into one 24-entry frame per window. A
 * table of single-window cases pins how overlap, velocity and key set the entries, and two direct
 * calls then cover an empty window list and the order of the frames.
 */
#include "ortle/audio/dsp/note_chroma.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::audio {
namespace {

TEST(NoteChroma, Table) {
    struct Case {
        std::string name;
        std::vector<ChromaNote> notes;
        ChromaWindow window;
        std::vector<std::pair<std::size_t, float>> expected;  // non-zero entries
    };
    // Notes read start, end, key, velocity. In the half-velocity case the note covers 1.5 to 2 of
    // the window, so 0.5 * 64 / 127, about 0.252, lands in entry 64 % 12 = 4. In the last case
    // keys 60, 72 and 36 all add to entry 0, and 36, being under 48, also fills entry 12.
    const std::vector<Case> cases = {
        {"full velocity covers the window", {{0, 4, 60, 127}}, {1, 2}, {{0, 1.0f}}},
        {"velocity 0 counts a tenth", {{0, 4, 62, 0}}, {1, 2}, {{2, 0.1f}}},
        {"half velocity half the window", {{1.5, 4, 64, 64}}, {1, 2}, {{4, 0.5f * 64 / 127.0f}}},
        {"touching the end adds nothing", {{2, 3, 60, 127}}, {1, 2}, {}},
        {"ending at the start adds nothing", {{0, 1, 60, 127}}, {1, 2}, {}},
        {"key 47 counts twice", {{0, 4, 47, 127}}, {1, 2}, {{11, 1.0f}, {23, 1.0f}}},
        {"key 48 only once", {{0, 4, 48, 127}}, {1, 2}, {{0, 1.0f}}},
        {"notes add up", {{0, 4, 60, 127}, {0, 4, 72, 127}, {0, 4, 36, 127}}, {0, 1}, {{0, 3.0f}, {12, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ChromaWindow> windows = {c.window};
        const auto frames = detect_chords(c.notes, windows);
        ASSERT_EQ(frames.size(), 1u);
        // Entries a case does not list stay zero here, so a stray contribution fails as well.
        ChromaFrame expected{};
        for (const auto& [index, value] : c.expected) expected[index] = value;
        for (std::size_t i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(frames[0][i], expected[i]) << i;
    }
    EXPECT_TRUE(detect_chords(std::vector<ChromaNote>{{0, 1, 60, 100}}, {}).empty());
    // Windows keep their order.
    const std::vector<ChromaWindow> two = {{0, 1}, {1, 2}};
    const auto frames = detect_chords(std::vector<ChromaNote>{{1, 2, 61, 127}}, two);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][1], 0.0f);
    EXPECT_EQ(frames[1][1], 1.0f);
}

}  // namespace
}  // namespace ortle::audio
