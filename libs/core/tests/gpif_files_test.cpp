// Guitar Pro 6 (.gpx) and 7 (.gp) files saved by Guitar Pro itself, read whole. The expected
// values were taken from the files' own score.gpif text.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ortle/core/gp/gpif.hpp"
#include "ortle/core/gp/import.hpp"
#include "file_bytes.hpp"
#include "fixtures.hpp"
#include "score_checks.hpp"
#include "zip_builder.hpp"

namespace ortle::core {
namespace {

using base::testing::read_file_bytes;
using testing::ticks_of;

using Bytes = std::vector<std::uint8_t>;

const std::filesystem::path kFixtures = base::testing::fixture();

// Which of the two formats a test reads.
struct Format {
    // Also used as the name of the test instance at the end, so it has to be unique among the
    // formats and made of characters GoogleTest accepts in a test name.
    const char* folder;
    // Keeps the leading dot, because it is compared with path::extension(), which returns one.
    const char* extension;
};
constexpr Format kGp6{"guitarpro6", ".gpx"};
constexpr Format kGp7{"guitarpro7", ".gp"};

// Read as an import reads them: the reader chosen by the file's first bytes.
base::Result<GuitarProScore> read_file(const Format& format, const std::string& stem) {
    return read_guitar_pro_score(read_file_bytes(kFixtures / format.folder / (stem + format.extension)));
}

class GpifFiles : public ::testing::TestWithParam<Format> {
protected:
    // The fixture check runs here, ahead of each test body in the suite, so the bodies need no
    // check of their own.
    void SetUp() override {
        SKIP_WITHOUT_FIXTURE(kFixtures / GetParam().folder);
    }

    // ASSERT macros return without a value and so can't be used in a function that returns one. A
    // failed read is therefore recorded with EXPECT and gives an empty score; tests that index
    // into the tracks must assert their number first.
    GuitarProScore read(const std::string& stem) {
        auto result = read_file(GetParam(), stem);
        EXPECT_TRUE(result.has_value()) << stem << ": " << (result ? "" : result.error());
        return result ? *std::move(result) : GuitarProScore{};
    }
};

// Each note's technique letter, '.' for none, in the track's order (by tick, then string).
std::string letters(const ScoreTrack& track) {
    std::string out;
    // A technique of 0 would put a NUL into the string, so it is shown as '.'. Three notes with 0,
    // 'h' and 0 give ".h.".
    for (const ScoreNote& note : track.notes) out += note.technique ? static_cast<char>(note.technique) : '.';
    return out;
}

const std::vector<std::int16_t> kGpifStandard{40, 45, 50, 55, 59, 64};

// The files whose every beat is a rest: layouts, colours, signatures and score information
// shown over empty bars, and one chord symbol over rests.
const std::set<std::string> kWithoutNotes{"chord-no-diagram",
                                          "colors",
                                          "compressed",
                                          "file-system-compressed",
                                          "key-signatures",
                                          "layout-configuration-multi-track-1",
                                          "layout-configuration-multi-track-1-3",
                                          "layout-configuration-multi-track-2",
                                          "layout-configuration-multi-track-all",
                                          "score-info",
                                          "time-signatures"};

TEST_P(GpifFiles, EveryFileReadsWithConsistentPositions) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures / GetParam().folder)) {
        // The folder may hold other kinds of file; only the suite's own format is read and
        // counted.
        if (entry.path().extension() != GetParam().extension) continue;
        ++files;
        const std::string stem = entry.path().stem().string();
        const auto result = read_file(GetParam(), stem);
        if (kWithoutNotes.count(stem)) {
            // An ASSERT that fails in this loop ends the whole test, so the files after it are not
            // looked at.
            ASSERT_FALSE(result.has_value()) << entry.path();
            EXPECT_EQ(result.error(), "This Guitar Pro file has no notes.");
            continue;
        }
        ASSERT_TRUE(result.has_value()) << entry.path() << ": " << result.error();
        const ImportedScore& score = result->score;
        ASSERT_FALSE(score.tracks.empty()) << entry.path();
        // The list ends with the end of the last bar, so two entries mean at least one bar.
        EXPECT_GE(score.bar_ticks.size(), 2u) << entry.path();
        for (const ScoreTrack& track : score.tracks) {
            ASSERT_TRUE(track.tuning.has_value()) << entry.path();
            for (const ScoreNote& note : track.notes) {
                const auto index = score_tuning_index(track.tuning->size(), note.string);
                ASSERT_TRUE(index.has_value()) << entry.path() << " string " << note.string;
                // The fretted pitch must equal the open string plus the fret, with nothing added
                // for a capo or a bend. On a standard tuning, string 3 at fret 10 is 55 + 10 = 65.
                EXPECT_EQ(note.pitch, (*track.tuning)[*index] + note.fret) << entry.path() << " at " << note.tick;
            }
        }
    }
    // Without this the test would pass on a folder with no matching files, as the loop would check
    // nothing.
    EXPECT_GT(files, 30);
}

TEST_P(GpifFiles, NotesOfEveryLength) {
    const GuitarProScore got = read("notes");
    ASSERT_EQ(got.score.tracks.size(), 1u);
    const ScoreTrack& track = got.score.tracks[0];
    EXPECT_EQ(track.name, "Track 1");
    EXPECT_EQ(track.tuning, kGpifStandard);
    EXPECT_TRUE(track.has_program);
    EXPECT_EQ(track.program, 25);
    EXPECT_FALSE(track.drums);
    EXPECT_EQ(track.capo, 0);
    EXPECT_EQ(got.score.tempos, (std::vector<ScoreTempo>{{0, 120}}));
    // The bar list follows the written time signature and not the notes, which run on far past
    // tick 3840.
    EXPECT_EQ(got.score.bar_ticks, (std::vector<double>{0, 3840}));
    // Four notes and a rest of each length from a whole to a 64th, all past the one 4/4 bar.
    ASSERT_EQ(track.notes.size(), 28u);
    // Each length takes five places, four notes and a rest. The whole notes fill 0 to 15360 and
    // their rest lasts until 19200, where the half notes start, 1920 apart; the quarters follow at
    // 28800.
    const std::vector<double> first{0, 3840, 7680, 11520, 19200, 21120, 23040, 24960, 28800};
    const std::vector<double> all = ticks_of(track);
    EXPECT_EQ(std::vector<double>(all.begin(), all.begin() + 9), first);
    // Seven lengths of five places each add up to 38100 ticks. The last 64th note is followed by a
    // rest of the same length, 60 ticks, so it starts two such steps before the end.
    EXPECT_EQ(track.notes.back().tick, 38100 - 2 * 60);
    for (std::size_t i = 0; i < track.notes.size(); ++i) {
        const ScoreNote& note = track.notes[i];
        EXPECT_EQ(note.string, 6u);
        // Frets 1 to 4 repeat within each length. String 6 is 40 when open, which gives pitches 41
        // to 44.
        EXPECT_EQ(note.fret, static_cast<int>(i % 4) + 1);
        EXPECT_EQ(note.pitch, 41 + static_cast<int>(i % 4));
        EXPECT_TRUE(note.has_velocity);
        EXPECT_EQ(note.velocity, 95);  // forte
        EXPECT_EQ(note.technique, 0);
    }
}

TEST_P(GpifFiles, TechniqueLetters) {
    // One character for each note, in track order. Dead notes and accents have no letter of their
    // own: the first show in the dead flag, the second in the velocity, and both are checked
    // further down.
    const struct {
        const char* stem;
        std::string letters;
    } cases[] = {
        {"bends", "bbb"},
        {"harmonics", "<<<<<"},
        {"vibrato", "~~.."},
        {"accentuations", "(..."},
        // Only a note with HopoOrigin hammers to the next on its string, not one with HopoDestination alone.
        {"hammer", ".....hhh..hh..hhh..h"},
        {"slides", "..//./...."},
        {"dead", "...."},
    };
    for (const auto& c : cases) {
        const GuitarProScore got = read(c.stem);
        ASSERT_EQ(got.score.tracks.size(), 1u) << c.stem;
        EXPECT_EQ(letters(got.score.tracks[0]), c.letters) << c.stem;
    }

    const GuitarProScore bends = read("bends");
    ASSERT_EQ(bends.score.tracks.size(), 1u);
    EXPECT_EQ(ticks_of(bends.score.tracks[0]), (std::vector<double>{0, 1920, 3840}));
    // The bend leaves the pitch at that of the fretted note, 55 + 10.
    EXPECT_EQ(bends.score.tracks[0].notes[2].pitch, 65);  // string 3, fret 10
    EXPECT_EQ(bends.score.bar_marks, (std::vector<ScoreBarMark>{{1, false, 0, false, true}}));

    const GuitarProScore dead = read("dead");
    ASSERT_EQ(dead.score.tracks.size(), 1u);
    std::vector<std::uint32_t> strings;
    for (const ScoreNote& note : dead.score.tracks[0].notes) {
        EXPECT_TRUE(note.dead);
        EXPECT_TRUE(note.has_position);
        strings.push_back(note.string);
    }
    EXPECT_EQ(strings, (std::vector<std::uint32_t>{6, 5, 4, 3}));

    const GuitarProScore accents = read("accentuations");
    ASSERT_EQ(accents.score.tracks.size(), 1u);
    std::vector<int> velocities;
    // -1 marks a note without a velocity of its own, so that whatever the velocity field holds
    // then isn't compared. An accent adds 20 to forte's 95.
    for (const ScoreNote& note : accents.score.tracks[0].notes) velocities.push_back(note.has_velocity ? note.velocity : -1);
    // Mezzo-forte without accent, then forte with an accent (twice) and without.
    EXPECT_EQ(velocities, (std::vector<int>{-1, 115, 115, 95}));
}

TEST_P(GpifFiles, GraceNotesTupletsAndChordsOnOneString) {
    const GuitarProScore grace = read("grace");
    ASSERT_EQ(grace.score.tracks.size(), 1u);
    // Grace notes take no time: the notes that are kept stay on their beats, and the ones left out
    // are only counted in the warning.
    EXPECT_EQ(ticks_of(grace.score.tracks[0]), (std::vector<double>{0, 960}));
    EXPECT_EQ(grace.warnings, (std::vector<std::string>{"2 grace note(s) left out."}));

    const GuitarProScore tuplets = read("tuplets");
    ASSERT_EQ(tuplets.score.tracks.size(), 1u);
    // Three quarters in the time of two are 960 * 2 / 3 = 640 ticks each. Five in the time of four
    // are 960 * 4 / 5 = 768 each, and fill the bar from 3840 to 7680.
    EXPECT_EQ(ticks_of(tuplets.score.tracks[0]), (std::vector<double>{0, 640, 1280, 3840, 4608, 5376, 6144, 6912}));

    const GuitarProScore strings = read("strings");
    ASSERT_EQ(strings.score.tracks.size(), 1u);
    EXPECT_EQ(strings.score.tracks[0].name, "Spur 1");
    std::vector<int> pitches;
    for (const ScoreNote& note : strings.score.tracks[0].notes) {
        EXPECT_EQ(note.tick, 0);
        pitches.push_back(note.pitch);
    }
    // Strings 1 to 6 at frets 1 to 6.
    EXPECT_EQ(pitches, (std::vector<int>{65, 61, 58, 54, 50, 46}));
}

TEST_P(GpifFiles, BarsRepeatsAndTimeSignatures) {
    EXPECT_EQ(read("repeat-close").score.bar_marks,
              (std::vector<ScoreBarMark>{{0, false, 0, true, false}, {1, true, 1, false, false}}));
    EXPECT_EQ(read("repeat-close-multi").score.bar_marks,
              (std::vector<ScoreBarMark>{{0, false, 0, true, false}, {1, true, 3, false, false}}));
    const GuitarProScore endings = read("repeat-close-alternate-endings");
    // Only bars with something to mark are listed, by an index that starts at 0: of the five bars
    // here, just the one that opens the repeat and the one that closes it.
    EXPECT_EQ(endings.score.bar_marks,
              (std::vector<ScoreBarMark>{{0, false, 0, true, false}, {3, true, 3, false, false}}));
    EXPECT_EQ(endings.score.bar_ticks, (std::vector<double>{0, 960, 1920, 2880, 3840, 4800}));
}

TEST_P(GpifFiles, ChordNamesAndSections) {
    const GuitarProScore chords = read("chords");
    std::vector<std::string> names;
    std::vector<double> at;
    for (const ScoreChord& chord : chords.score.chords) {
        EXPECT_EQ(chord.track, 0u);
        names.push_back(chord.text);
        at.push_back(chord.tick);
    }
    // A chord name that comes back is listed again at its new tick; repeats are not merged.
    EXPECT_EQ(names, (std::vector<std::string>{"C", "Cm", "C", "Cm", "D", "Dm", "D", "Dm"}));
    EXPECT_EQ(at, (std::vector<double>{0, 960, 1920, 2880, 3840, 4800, 5760, 6720}));

    const GuitarProScore effects = read("effects");
    EXPECT_EQ(effects.score.title, "Effects");
    // The second tempo equals the first and is still kept, so the list can't be taken as a list of
    // changes in speed.
    EXPECT_EQ(effects.score.tempos, (std::vector<ScoreTempo>{{0, 120}, {80640, 120}}));
    EXPECT_EQ(effects.warnings, (std::vector<std::string>{"4 grace note(s) left out."}));
    const std::vector<ScoreSection> sections{
        {"Dead Notes", 0},      {"Grace", 3840},  {"Accentuations", 7680}, {"Harmonics", 11520},
        {"Hammer", 15360},      {"Bends", 23040}, {"Tremolo", 30720},      {"Slides", 49920},
        {"Vibrato", 57600},     {"Trills", 61440}, {"Others", 65280},      {"Fingering", 88320},
        {"Stroke", 92160},      {"Titles", 103680}, {"Ranges", 111360}};
    EXPECT_EQ(effects.score.sections, sections);
}

TEST_P(GpifFiles, AFullSongWithFourTracks) {
    const GuitarProScore got = read("serenade");
    EXPECT_EQ(got.score.title, "Serenade to a Dream");
    EXPECT_EQ(got.score.artist, "Suidakra");
    ASSERT_EQ(got.score.tracks.size(), 4u);
    std::vector<std::string> names;
    for (const ScoreTrack& track : got.score.tracks) names.push_back(track.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Lead", "Rhythm", "Bass", "Keyboard"}));
    // Each string is two semitones below standard tuning. The bass has only four entries, so code
    // that uses a tuning must go by its size and not assume six strings.
    EXPECT_EQ(got.score.tracks[0].tuning, (std::vector<std::int16_t>{38, 43, 48, 53, 57, 62}));
    EXPECT_EQ(got.score.tracks[2].tuning, (std::vector<std::int16_t>{26, 31, 36, 41}));
    EXPECT_EQ(got.score.tracks[2].program, 32);
    EXPECT_EQ(got.score.tracks[3].notes.size(), 78u);  // 84 written, 6 of them tied on

    // 78 bars of 6/8 but one of 3/8 (bar 17).
    ASSERT_EQ(got.score.bar_ticks.size(), 79u);
    // Index 17 is the start of the 18th bar, so the short bar's 1440 ticks are already in the sum:
    // 46080 + 1440 = 47520.
    EXPECT_EQ(got.score.bar_ticks[17], 16 * 2880 + 1440);
    EXPECT_EQ(got.score.bar_ticks.back(), 78 * 2880 - 1440);
    ASSERT_EQ(got.score.tempos.size(), 3u);
    EXPECT_EQ(got.score.tempos[0], (ScoreTempo{0, 94}));
    EXPECT_EQ(got.score.tempos[1], (ScoreTempo{217440, 94}));
    // The tempo's place is a fraction of its bar with six decimals, not an exact 5/6. That gives
    // 2399.99904 ticks into the bar, which differs from 2400 by more than the tolerance, so the
    // rounded fraction has to be used here as well.
    EXPECT_NEAR(got.score.tempos[2].tick, 217440 + 0.833333 * 2880, 1e-6);
    EXPECT_EQ(got.score.tempos[2].bpm, 88);

    // The lead's first notes: an eighth, two sixteenths and two eighths, then a sixteenth triplet
    // hammered on and pulled off on string 1.
    const ScoreTrack& lead = got.score.tracks[0];
    ASSERT_GE(lead.notes.size(), 9u);
    const struct {
        double tick;
        std::uint32_t string;
        int pitch;
        char letter;
    } first[] = {{0, 2, 60, 0},    {480, 3, 55, 0},    {720, 2, 60, 0},    {960, 1, 62, 0},   {1440, 1, 63, 0},
                 {1920, 1, 62, 0}, {2080, 1, 63, 'h'}, {2240, 1, 62, 'p'}, {2400, 2, 60, 0}};
    for (std::size_t i = 0; i < std::size(first); ++i) {
        EXPECT_DOUBLE_EQ(lead.notes[i].tick, first[i].tick) << i;
        EXPECT_EQ(lead.notes[i].string, first[i].string) << i;
        EXPECT_EQ(lead.notes[i].pitch, first[i].pitch) << i;
        EXPECT_EQ(lead.notes[i].technique, static_cast<std::uint8_t>(first[i].letter)) << i;
        EXPECT_EQ(lead.notes[i].velocity, 95) << i;
    }
}

TEST(GpifFileLyrics, BeatLyricsGoToTheBeatsNotes) {
    // A plain TEST has no SetUp from GpifFiles, so the fixture check is repeated here.
    SKIP_WITHOUT_FIXTURE(kFixtures / kGp7.folder);
    const auto got = read_file(kGp7, "beat-lyrics");
    ASSERT_TRUE(got.has_value()) << got.error();
    ASSERT_EQ(got->score.tracks.size(), 1u);
    std::vector<std::string> lyrics;
    std::vector<int> pitches;
    for (const ScoreNote& note : got->score.tracks[0].notes) {
        // "-" stands for a note without a lyric, as on the last two. "test file" is the text of a
        // single beat: the space in it doesn't split it over two notes.
        lyrics.push_back(note.lyric.value_or("-"));
        pitches.push_back(note.pitch);
    }
    EXPECT_EQ(lyrics, (std::vector<std::string>{"This", "is", "a", "test file", "for", "lyrics", "-", "-"}));
    EXPECT_EQ(pitches, (std::vector<int>{65, 66, 67, 68, 69, 70, 71, 72}));
}

INSTANTIATE_TEST_SUITE_P(Gpif, GpifFiles, ::testing::Values(kGp6, kGp7),
                         [](const auto& info) { return std::string(info.param.folder); });

TEST(GpifArchive, ReadsTheScoreEntryAndRefusesOtherArchives) {
    // The smallest score with one note, linked by id from master bar to bar, voice, beat and note.
    // It starts with a UTF-8 byte order mark, which the reader has to accept.
    constexpr std::string_view score =
        "\xEF\xBB\xBF<GPIF><Tracks><Track><Properties><Property name=\"Tuning\"><Pitches>40 45 50 55 59 64</Pitches>"
        "</Property></Properties></Track></Tracks><MasterBars><MasterBar><Bars>0</Bars></MasterBar></MasterBars>"
        "<Bars><Bar id=\"0\"><Voices>0</Voices></Bar></Bars><Voices><Voice id=\"0\"><Beats>0</Beats></Voice></Voices>"
        "<Beats><Beat id=\"0\"><Notes>0</Notes></Beat></Beats><Notes><Note id=\"0\"><Properties>"
        "<Property name=\"String\"><String>5</String></Property><Property name=\"Fret\"><Fret>0</Fret></Property>"
        "</Properties></Note></Notes></GPIF>";
    const auto good = read_gp_archive(
        testing::build_zip({{"VERSION", "7.0"}, {"Content/score.gpif", std::string(score)}}));
    ASSERT_TRUE(good.has_value()) << good.error();
    ASSERT_EQ(good->score.tracks.size(), 1u);
    ASSERT_EQ(good->score.tracks[0].notes.size(), 1u);
    // String 5 in the score text counts from 0 at the lowest string, unlike ScoreNote's numbers,
    // so it picks the last tuning entry, 64, and fret 0 adds nothing.
    EXPECT_EQ(good->score.tracks[0].notes[0].pitch, 64);

    // The first case starts like a zip but stops after six bytes. The next two show that the
    // entry's path must match in full, including its upper-case C. The padded score is well-formed
    // XML, as spaces may follow the root element, so its size alone gets it refused. The last
    // shows that the root element's name is case-sensitive.
    const struct {
        Bytes bytes;
        std::string error;
    } cases[] = {
        {Bytes{'P', 'K', 3, 4, 0, 0},
         "Could not open the .gp file: This file isn't a zip archive, or the archive is damaged."},
        {testing::build_zip({{"score.gpif", std::string(score)}}), "This .gp file has no score in it."},
        {testing::build_zip({{"content/score.gpif", std::string(score)}}), "This .gp file has no score in it."},
        {testing::build_zip({{"Content/score.gpif", "<GPIF>\xFF</GPIF>"}}), "Could not read the score: it isn't UTF-8 text."},
        {testing::build_zip({{"Content/score.gpif", std::string(score) + std::string(kGpifMaxScoreBytes, ' ')}}),
         "Could not read the score: The archive entry \"Content/score.gpif\" is larger than 67108864 bytes."},
        {testing::build_zip({{"Content/score.gpif", "<gpif/>"}}), "This isn't a Guitar Pro score (no GPIF inside)."},
    };
    for (const auto& c : cases) {
        const auto result = read_gp_archive(c.bytes);
        ASSERT_FALSE(result.has_value()) << c.error;
        EXPECT_EQ(result.error(), c.error);
    }
}

}  // namespace
}  // namespace ortle::core
