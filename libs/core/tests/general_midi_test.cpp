#include "ortle/core/song/general_midi.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ortle::core {
namespace {

// Chosen programs: the ends of the table, the guitars and the basses a tab track most often
// takes, and the family starts around them; a program byte names its low seven bits (the let-ring
// bit above them), so one past the end is the first program again.
TEST(GeneralMidi, ChosenProgramNames) {
    struct Case {
        int program;
        std::string_view name;
    };
    const Case cases[] = {
        {0, "Acoustic Grand Piano"},
        {24, "Acoustic Guitar (nylon)"},
        {25, "Acoustic Guitar (steel)"},
        {26, "Electric Guitar (jazz)"},
        {27, "Electric Guitar (clean)"},
        {28, "Electric Guitar (muted)"},
        {29, "Overdriven Guitar"},
        {30, "Distortion Guitar"},
        {31, "Guitar Harmonics"},
        {32, "Acoustic Bass"},
        {33, "Electric Bass (finger)"},
        {34, "Electric Bass (pick)"},
        {87, "Lead 8 (bass + lead)"},
        {105, "Banjo"},
        {127, "Gunshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(gm_program_names[static_cast<std::size_t>(c.program)], c.name);
        EXPECT_EQ(gm_program_name(static_cast<std::uint8_t>(c.program)), c.name);
        EXPECT_EQ(gm_program_name(static_cast<std::uint8_t>(c.program + 128)), c.name);
    }
    for (std::string_view name : gm_program_names) EXPECT_FALSE(name.empty());
}

TEST(GeneralMidi, ProgramNameIgnoresTheLetRingBit) {
    EXPECT_EQ(gm_program_name(128), "Acoustic Grand Piano");  // one past the end
    EXPECT_EQ(gm_program_name(155), "Electric Guitar (clean)");
    EXPECT_EQ(gm_program_name(27), "Electric Guitar (clean)");
    EXPECT_EQ(gm_program_name(255), "Gunshot");
}

TEST(GeneralMidi, DrumNamesOnlyForKeys35To81) {
    EXPECT_EQ(gm_drum_name(34), std::nullopt);
    EXPECT_EQ(gm_drum_name(35), "Acoustic Bass Drum");
    EXPECT_EQ(gm_drum_name(38), "Acoustic Snare");
    EXPECT_EQ(gm_drum_name(42), "Closed Hi-Hat");
    EXPECT_EQ(gm_drum_name(81), "Open Triangle");
    EXPECT_EQ(gm_drum_name(82), std::nullopt);
    EXPECT_EQ(gm_drum_name(-1), std::nullopt);
    EXPECT_EQ(gm_drum_name(35 + 256), std::nullopt);
}

TEST(GeneralMidi, NoteNames) {
    struct Case {
        std::int16_t pitch;
        bool flats;
        const char* text;
    };
    const Case cases[] = {
        {60, false, "C4"},   {61, false, "C#4"}, {61, true, "Db4"},  {0, false, "C-1"},
        {-1, false, "B-2"},  {-12, false, "C-2"}, {-13, true, "B-3"}, {127, false, "G9"},
        {40, false, "E2"},   {70, true, "Bb4"},  {70, false, "A#4"}, {32767, false, "G2729"},
        {-32768, true, "E-2732"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(note_name(c.pitch, c.flats), c.text) << c.pitch;
    }
    EXPECT_EQ(pitch_class_name(-1, false), "B");
    EXPECT_EQ(pitch_class_name(-11, true), "Db");
}

}  // namespace
}  // namespace ortle::core
