// The Guitar Pro 5 reader on files saved by Guitar Pro itself. The expectations were taken from
// the files' bytes (header texts, track records and hand-decoded beats), not from the reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ortle/core/gp/gp5.hpp"
#include "ortle/core/gp/import.hpp"
#include "file_bytes.hpp"
#include "fixtures.hpp"

namespace ortle::core {
namespace {

const std::filesystem::path kFolder = base::testing::fixture("guitarpro5");
// Open pitches run from the lowest string to the highest, while notes number their strings the
// other way, with string 1 the highest.
const std::vector<std::int16_t> kStandard = {40, 45, 50, 55, 59, 64};

// Goes through the entry point that picks a reader from a file's first bytes, so the .gp4 sample
// gets its refusal text here as well.
base::Result<GuitarProScore> read_fixture(const std::string& name) {
    return read_guitar_pro_score(base::testing::read_file_bytes(kFolder / name));
}

// Keeps song order and repeats, so a comparison also checks how many symbols were placed.
std::vector<std::string> chord_names(const ImportedScore& score) {
    std::vector<std::string> out;
    for (const auto& chord : score.chords) out.push_back(chord.text);
    return out;
}

TEST(Gp5Fixtures, EveryFileReadsOrIsRefused) {
    SKIP_WITHOUT_FIXTURE(kFolder);
    // When error is set, the fields after it are left unchecked; the loop moves on once the
    // message matches.
    struct Case {
        const char* file;
        std::optional<std::string> error;
        std::size_t tracks;
        const char* first_name;
        std::vector<std::int16_t> first_tuning;
        std::size_t bars;
    };
    const std::string no_notes = "This Guitar Pro file has no notes.";
    const std::vector<Case> cases = {
        {"001_Funky_Guy.gp5", std::nullopt, 2, "Electric Bass", {23, 28, 33, 38, 43}, 2},
        {"Chords.gp4",
         "Guitar Pro 3 and 4 files aren't read yet; save it as .gp5 or MusicXML from Guitar Pro and import that.", 0,
         "", {}, 0},
        {"Chords.gp5", std::nullopt, 1, "Track 1", kStandard, 8},
        {"Demo v5.gp5", std::nullopt, 5, "Rhythm Guitar", kStandard, 49},
        {"Directions.gp5", std::nullopt, 1, "Track 1", kStandard, 19},
        {"Effects.gp5", std::nullopt, 1, "Track 1", kStandard, 14},
        {"Harmonics.gp5", std::nullopt, 1, "Track 1", kStandard, 1},
        {"Key.gp5", no_notes, 0, "", {}, 0},
        {"Measure Header.gp5", std::nullopt, 1, "Track 1", kStandard, 3},
        {"No Wah.gp5", std::nullopt, 1, "Track 1", kStandard, 1},
        {"RSE.gp5", no_notes, 0, "", {}, 0},
        {"Repeat.gp5", no_notes, 0, "", {}, 0},
        {"Slides.gp5", std::nullopt, 1, "Track 1", kStandard, 3},
        {"Strokes.gp5", std::nullopt, 1, "Track 1", kStandard, 6},
        {"Tie.gp5", std::nullopt, 1, "Track 1", kStandard, 4},
        {"Unknown Chord Extension.gp5", std::nullopt, 1, "Jazz Guitar", kStandard, 1},
        {"Unknown-m.gp5", std::nullopt, 1, "Track 1", kStandard, 5},
        {"Unknown.gp5", std::nullopt, 1, "Track 1", kStandard, 5},
        {"Voices.gp5", std::nullopt, 1, "Track 1", kStandard, 3},
        {"Wah-m.gp5", std::nullopt, 1, "Track 1", kStandard, 3},
        {"Wah.gp5", std::nullopt, 1, "Track 1", kStandard, 2},
        {"chord_without_notes.gp5", std::nullopt, 1, "Track 1", kStandard, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto result = read_fixture(c.file);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(result) << result.error();
        const ImportedScore& score = result->score;
        // The count must hold before tracks[0] is used below, hence the ASSERT.
        ASSERT_EQ(score.tracks.size(), c.tracks);
        EXPECT_EQ(score.tracks[0].name, c.first_name);
        EXPECT_EQ(score.tracks[0].tuning, std::optional(c.first_tuning));
        // bar_ticks holds the start of each bar plus the end of the last one, so a song of 2 bars
        // has 3 entries.
        EXPECT_EQ(score.bar_ticks.size(), c.bars + 1);
        // A song without notes is refused, so a successful read must bring at least one note,
        // though not in each track.
        bool any_note = false;
        for (const auto& track : score.tracks) any_note = any_note || !track.notes.empty();
        EXPECT_TRUE(any_note);
    }
}

TEST(Gp5Fixtures, DemoHeaderTracksLyricsAndMarks) {
    SKIP_WITHOUT_FIXTURE(kFolder);
    auto result = read_fixture("Demo v5.gp5");
    ASSERT_TRUE(result) << result.error();
    const ImportedScore& score = result->score;
    EXPECT_EQ(score.title, "Demo for Guitar Pro 5");
    EXPECT_EQ(score.artist, "Franck Duhamel");
    EXPECT_EQ(score.tempos, (std::vector<ScoreTempo>{{0, 165}}));
    // Channels 1, 3, 7 and 5 hold programs 29, 30, 52 and 34; the fifth track is percussion.
    const char* names[] = {"Rhythm Guitar", "Solo Guitar", "Melody", "Bass", "Percussions"};
    const int programs[] = {29, 30, 52, 34};
    // Programs are looked up through each track's channel, so this also checks that tracks aren't
    // paired with channels by position.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(score.tracks[i].name, names[i]);
        EXPECT_TRUE(score.tracks[i].has_program);
        EXPECT_EQ(score.tracks[i].program, programs[i]);
    }
    // The four bass strings lie an octave below the guitar's lowest four: 40 - 12 = 28, up to 55 -
    // 12 = 43.
    EXPECT_EQ(score.tracks[3].tuning, (std::optional<std::vector<std::int16_t>>{{28, 33, 38, 43}}));
    EXPECT_TRUE(score.tracks[4].drums);
    EXPECT_FALSE(score.tracks[4].has_program);
    EXPECT_FALSE(score.tracks[4].tuning.has_value());

    // The lyrics line of track 3 from bar 1: one syllable per onset of the melody.
    std::vector<std::string> lyrics;
    // Only notes that carry a syllable count, in note order. A hyphen ends a syllable and stays
    // with it, while the plus sign keeps "of+lyrics" together as one.
    for (const auto& note : score.tracks[2].notes) {
        if (note.lyric) lyrics.push_back(*note.lyric);
    }
    EXPECT_EQ(lyrics, (std::vector<std::string>{"hi", "here", "is", "an", "e-", "xam-", "ple", "ple", "of+lyrics"}));

    // Bar 0: 4/4, the marker "Intro" and an opening repeat.
    ASSERT_FALSE(score.sections.empty());
    EXPECT_EQ(score.sections[0], (ScoreSection{"Intro", 0}));
    ASSERT_FALSE(score.bar_marks.empty());
    // The fields are bar, closing repeat, repeat count, opening repeat and double bar.
    EXPECT_EQ(score.bar_marks[0], (ScoreBarMark{0, false, 0, true, false}));
    // A quarter note is 960 ticks, so a 4/4 bar lasts 4 * 960 = 3840.
    EXPECT_EQ(score.bar_ticks[1], 3840);
}

TEST(Gp5Fixtures, ChordNamesComeFromTheDiagramBlocks) {
    SKIP_WITHOUT_FIXTURE(kFolder);
    auto chords = read_fixture("Chords.gp5");
    // Each result is asserted before it is dereferenced, with its message printed if the file was
    // refused.
    ASSERT_TRUE(chords) << chords.error();
    EXPECT_EQ(chord_names(chords->score),
              (std::vector<std::string>{"C", "C", "C7", "C5", "C9", "C9-", "C/A", "C11/9-", "C13/11-", "C/5+", "Cadd9",
                                        "C", "F", "E", "Gm6add9/F"}));
    // Half-note beats: one chord every 1920 ticks.
    EXPECT_EQ(chords->score.chords.back().tick, 14 * 1920.0);
    // The first beat right after the first diagram: an open C chord on strings 1 to 5.
    std::vector<std::pair<std::uint32_t, std::int32_t>> first;
    // Strings count from 1 at the highest, so string 5 fret 3 is 45 + 3 = 48, the low C of the
    // chord. Only the notes at tick 0 belong to the first beat.
    for (const auto& note : chords->score.tracks[0].notes) {
        if (note.tick == 0) first.emplace_back(note.string, note.fret);
    }
    EXPECT_EQ(first, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 3}}));
    // One warning stands for all fifteen chord names in the song.
    EXPECT_EQ(chords->warnings,
              (std::vector<std::string>{"Chord diagrams come in as chord names (the diagrams themselves aren't kept)."}));

    auto extension = read_fixture("Unknown Chord Extension.gp5");
    ASSERT_TRUE(extension) << extension.error();
    EXPECT_EQ(chord_names(extension->score), (std::vector<std::string>{"Cm9"}));
    const auto& jazz = extension->score.tracks[0].notes;
    ASSERT_EQ(jazz.size(), 4u);
    EXPECT_EQ(jazz[0].string, 2u);
    EXPECT_EQ(jazz[0].fret, 3);
    EXPECT_EQ(jazz[2].fret, 1);
    EXPECT_TRUE(jazz[0].has_velocity);
    // 79 is dynamic 5 on the scale that starts at 15 and rises 16 a step: 15 + 4 * 16.
    EXPECT_EQ(jazz[0].velocity, 79);

    // The stored name length is 1 although the field holds more letters.
    auto without_notes = read_fixture("chord_without_notes.gp5");
    ASSERT_TRUE(without_notes) << without_notes.error();
    EXPECT_EQ(chord_names(without_notes->score), (std::vector<std::string>{"C"}));
    ASSERT_EQ(without_notes->score.tracks[0].notes.size(), 1u);
    EXPECT_EQ(without_notes->score.tracks[0].notes[0].string, 6u);
}

TEST(Gp5Fixtures, TechniquesTiesAndBarHeaders) {
    SKIP_WITHOUT_FIXTURE(kFolder);
    auto effects = read_fixture("Effects.gp5");
    ASSERT_TRUE(effects) << effects.error();
    const auto& e = effects->score.tracks[0].notes;
    ASSERT_GE(e.size(), 4u);
    EXPECT_TRUE(e[0].dead);
    EXPECT_EQ(e[0].string, 6u);
    EXPECT_EQ(e[1].tick, 960);
    EXPECT_EQ(e[1].fret, 1);
    // The letter '(' marks a ghost note. Dynamics 4 and 8 give the velocities 63 and 127.
    EXPECT_EQ(e[2].technique, '(');
    EXPECT_EQ(e[2].velocity, 63);
    EXPECT_EQ(e[3].velocity, 127);
    ASSERT_FALSE(effects->warnings.empty());
    EXPECT_EQ(effects->warnings[0], "1 grace note(s) left out.");

    auto slides = read_fixture("Slides.gp5");
    ASSERT_TRUE(slides);
    // The '/' goes on the note slid into, not on the one that carries the slide byte, so these are
    // the ticks of the target notes; '/' means that the target has the higher fret.
    std::vector<double> slid;
    for (const auto& note : slides->score.tracks[0].notes) {
        if (note.technique == '/') slid.push_back(note.tick);
    }
    // Only the first bar's slide bytes (2 and 1) have a bit of 0x03 set.
    EXPECT_EQ(slid, (std::vector<double>{960, 2880}));

    auto tie = read_fixture("Tie.gp5");
    ASSERT_TRUE(tie);
    const auto& t = tie->score.tracks[0].notes;
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[1].tick, 960);
    EXPECT_EQ(t[2].tick, 2880);  // the tied note at 1920 adds nothing
    EXPECT_EQ(t[2].fret, 4);

    auto harmonics = read_fixture("Harmonics.gp5");
    ASSERT_TRUE(harmonics);
    // Only natural harmonics get the letter '<'; the artificial and tapped kinds leave the
    // technique at 0.
    for (const auto& note : harmonics->score.tracks[0].notes) EXPECT_EQ(note.technique, 0);  // no natural harmonic

    // Only the numerator changes, and the denominator 4 carries over: bar 1 lasts 3 * 960 = 2880
    // ticks, from 3840 to 6720.
    auto header = read_fixture("Measure Header.gp5");
    ASSERT_TRUE(header);
    // Bar 0 is 4/4, bar 1 sets the numerator 3, bar 2 sets it back to 4. Both closing repeats
    // store 2, heard twice in all, so each goes back once.
    EXPECT_EQ(header->score.bar_ticks, (std::vector<double>{0, 3840, 6720, 10560}));
    // A bar is listed only if it has a mark, so bar 2 doesn't appear.
    EXPECT_EQ(header->score.bar_marks,
              (std::vector<ScoreBarMark>{{0, true, 1, false, false}, {1, true, 1, false, false}}));
    // 3840 is the start of bar 1, where the marker stands.
    EXPECT_EQ(header->score.sections, (std::vector<ScoreSection>{{"Marker", 3840}}));
}

}  // namespace
}  // namespace ortle::core
