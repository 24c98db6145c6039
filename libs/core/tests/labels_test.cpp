/*
 * Checks the texts built from a song's tracks: what a tab cell shows, the label of a track, the
 * names of its strings, and the per-track summaries with name, category and string names. The
 * tests build tracks with new_track, change a few fields and compare exact strings. Summaries fall
 * back to the same labels that the label test pins down, so a change of wording shows up in both.
 */
#include "ortle/core/song/labels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "song_builder.hpp"

namespace ortle::core {
namespace {

using testing::set_cell;

TEST(CellText, LetterThenCell) {
    struct Case {
        std::uint8_t cell;
        std::uint8_t letter;
        const char* text;
    };
    // The top bit marks a filled cell and the lower bits hold the fret: 0x85 with 'h' gives h5,
    // while a plain 5 gives nothing. Letters print from 33 to 126 only, so 32, 127 and 200 vanish
    // without hiding the fret.
    const Case cases[] = {
        {0x85, 'h', "h5"}, {kCellMuted, 0, "x"},  {0, ' ', ""},        {0, 'h', "h"},
        {kCellStop, 0, "*"}, {0x80, 0, "0"},     {0x80 + 24, '~', "~24"}, {5, 0, ""},
        {0x83, 127, "3"},  {0x83, 33, "!3"},    {kCellMuted, 126, "~x"},  {0x83, 200, "3"},
    };
    SongTrack track = new_track(InstrumentKind::Guitar{6}, 2);
    for (const Case& c : cases) {
        set_cell(track, 1, 2, c.cell, c.letter);
        // int{} prints the two bytes as numbers; streamed as they are, they would come out as
        // characters.
        EXPECT_EQ(cell_text(track, 1, 2), c.text) << int{c.cell} << " " << int{c.letter};
    }
}

TEST(TrackLabel, ProgramNameOrDrums) {
    SongTrack track = new_track(InstrumentKind::Guitar{6}, 1);
    EXPECT_EQ(track_label(track, 0), "Track 1 - Electric Guitar (clean)");
    // 155 is 128 + 27, so the label has to drop the top bit and name program 27.
    track.program = 155;
    EXPECT_EQ(track_label(track, 0), "Track 1 - Electric Guitar (clean)");
    // Channel 9 outranks the program, which is still set.
    track.midi_channel = 9;
    EXPECT_EQ(track_label(track, 0), "Track 1 - Drums");
    EXPECT_EQ(track_label(new_track(InstrumentKind::Bass{4}, 1), 11), "Track 12 - Electric Bass (finger)");
    EXPECT_EQ(track_label(new_track(InstrumentKind::Drums{}, 1), 2), "Track 3 - Drums");
}

TEST(StringLabel, NamesOrMidiNumbers) {
    SongTrack track = new_track(InstrumentKind::Guitar{6}, 1);
    // Entries are semitone offsets from the string's standard pitch: the low string is 40, so -2
    // gives 38, the number expected further down.
    track.tuning[0] = -2;  // D
    track.tuning[1] = -4;  // F, spelt as is
    track.tuning[2] = -1;  // C# or Db
    EXPECT_EQ(string_label(track, 0, false), "D");
    EXPECT_EQ(string_label(track, 1, false), "F");
    EXPECT_EQ(string_label(track, 2, false), "C#");
    EXPECT_EQ(string_label(track, 2, true), "Db");
    EXPECT_EQ(string_label(track, 6, false), "C");  // standard pitch 0
    track.tuning[7] = -1;
    EXPECT_EQ(string_label(track, 7, false), "B");  // -1 wraps upwards
    track.display_midi_numbers = true;
    EXPECT_EQ(string_label(track, 0, false), "38");
    EXPECT_EQ(string_label(track, 7, true), "-1");
}

TEST(TrackSummary, NamesCategoriesAndStrings) {
    Song song;
    song.tracks.push_back(new_track(InstrumentKind::Guitar{6}, 1));
    song.tracks.push_back(new_track(InstrumentKind::Bass{4}, 1));
    song.tracks.push_back(new_track(InstrumentKind::Drums{}, 1));
    song.tracks.push_back(new_track(InstrumentKind::Banjo{}, 1));
    song.tracks[1].tuning[0] = -13;  // Eb on the low string, named with sharps

    // Three set-ups for four tracks: a real name keeps its outer spaces, while a blank name, an
    // absent one and a missing entry fall back to the label.
    const std::vector<TrackSetup> setups = {
        {std::string(" Lead ")}, {std::string(" \t\u3000")}, {std::nullopt}};
    const auto summaries = track_summary(song, 0, setups);
    ASSERT_EQ(summaries.size(), 4u);
    EXPECT_EQ(summaries[0], (TrackSummary{" Lead ", "guitar", {"E", "A", "D", "G", "B", "E"}, 6}));
    EXPECT_EQ(summaries[1], (TrackSummary{"Track 2 - Electric Bass (finger)", "bass", {"D#", "A", "D", "G"}, 4}));
    EXPECT_EQ(summaries[2], (TrackSummary{"Track 3 - Drums", "drums", {}, 6}));
    EXPECT_EQ(summaries[3], (TrackSummary{"Track 4 - Banjo", "other", {"D", "G", "B", "D", "G"}, 5}));

    // Numbering and set-ups count on from the first index.
    const auto later = track_summary(song, 2, setups);
    // This track takes setups[2], which has no name; counting from setups[0] would give " Lead "
    // here.
    EXPECT_EQ(later[0].name, "Track 3 - Electric Guitar (clean)");
    EXPECT_EQ(later[1].name, "Track 4 - Electric Bass (finger)");

    // Program families 24-31 and 32-39 whatever the let-ring bit; channel 9 is a drum track.
    Song families;
    for (std::uint8_t program : {std::uint8_t{24}, std::uint8_t{31 + 128}, std::uint8_t{39}, std::uint8_t{40},
                                 std::uint8_t{23}}) {
        SongTrack t = new_track(InstrumentKind::Guitar{6}, 1);
        t.program = program;
        families.tracks.push_back(t);
    }
    families.tracks.back().midi_channel = 9;
    std::vector<std::string_view> categories;
    for (const TrackSummary& s : track_summary(families, 0, {})) categories.push_back(s.category);
    EXPECT_EQ(categories, (std::vector<std::string_view>{"guitar", "guitar", "bass", "other", "drums"}));
}

}  // namespace
}  // namespace ortle::core
