// Score files saved by other programs, imported end to end: read, converted into a song, written
// as a song file and read back. The expectations come from the files themselves (track records,
// tunings, tempo marks); every placed note is checked against the pitch the score gives it.

#include "ortle/core/gp/import.hpp"
#include "ortle/core/import/score_files.hpp"
#include "ortle/core/import/score_to_song.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/musicxml/reader.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "file_bytes.hpp"
#include "fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace ortle::core;

namespace {

const std::filesystem::path kFixtures = ortle::base::testing::fixture();

using ortle::base::testing::read_file_bytes;


Song read_back(const ImportedSong& imported) {
    auto read = read_kve_song(imported.song_bytes);
    EXPECT_TRUE(read);
    return read ? read->song : Song{};
}

std::size_t note_count(const SongTrack& track) {
    std::size_t count = 0;
    for (std::uint32_t space = 0; space < track.space_count; ++space) {
        for (std::uint32_t s = 0; s < track.strings; ++s) {
            if (!(decode_cell(track.notes, space, s) == NoteValue{NoteValue::Empty{}})) ++count;
        }
    }
    return count;
}

// Every fretted cell of every song track sounds a pitch that its score part has at that space.
void expect_cells_sound_score_pitches(const ImportedScore& score, const Song& song, const std::string& file) {
    ASSERT_EQ(song.tracks.size(), std::max<std::size_t>(score.tracks.size(), 1)) << file;
    for (std::size_t t = 0; t < score.tracks.size(); ++t) {
        std::map<std::uint32_t, std::set<int>> pitches;
        for (const ScoreNote& note : score.tracks[t].notes) pitches[tick_to_space(note.tick)].insert(note.pitch);
        const SongTrack& track = song.tracks[t];
        const auto open = track_string_pitches(track, 0, track.strings);
        for (std::uint32_t space = 0; space < track.space_count; ++space) {
            for (std::uint32_t s = 0; s < track.strings; ++s) {
                const NoteValue value = decode_cell(track.notes, space, s);
                const auto* fret = std::get_if<NoteValue::Fret>(&value.value);
                if (!fret) continue;
                EXPECT_EQ(pitches[space].count(open[s] + fret->fret), 1u)
                    << file << " track " << t << " space " << space << " string " << s;
            }
        }
    }
}

TEST(ScoreImportFixtures, GuitarProFilesBecomeSongs) {
    SKIP_WITHOUT_FIXTURE(kFixtures / "guitarpro5");
    const auto imported =
        guitar_pro_file_to_song(read_file_bytes(kFixtures / "guitarpro5" / "001_Funky_Guy.gp5"));
    ASSERT_TRUE(imported) << imported.error();
    const Song song = read_back(*imported);
    EXPECT_EQ(song.tempo, 125);
    EXPECT_EQ(imported->track_names, (std::vector<std::string>{"Electric Bass", "Drumkit"}));
    ASSERT_EQ(song.tracks.size(), 2u);
    EXPECT_EQ(track_string_pitches(song.tracks[0], 0, 5), (std::vector<std::int16_t>{23, 28, 33, 38, 43}));
    EXPECT_FALSE(song.tracks[0].drums);
    EXPECT_TRUE(song.tracks[1].drums);
    EXPECT_EQ(track_string_pitches(song.tracks[1], 0, 6), (std::vector<std::int16_t>{35, 36, 38, 42, 46, 49}));
    EXPECT_EQ(note_count(song.tracks[0]), 11u);
    EXPECT_EQ(note_count(song.tracks[1]), 24u);
    EXPECT_EQ(imported->capos, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(imported->warnings,
              std::vector<std::string>{"Chord diagrams come in as chord names (the diagrams themselves aren't kept)."});

    const auto demo = guitar_pro_file_to_song(read_file_bytes(kFixtures / "guitarpro5" / "Demo v5.gp5"));
    ASSERT_TRUE(demo) << demo.error();
    const Song demo_song = read_back(*demo);
    EXPECT_EQ(demo_song.title, "Demo for Guitar Pro 5");
    EXPECT_EQ(demo_song.artist, "Franck Duhamel");
    EXPECT_EQ(demo_song.tempo, 165);
    EXPECT_EQ(demo->track_names,
              (std::vector<std::string>{"Rhythm Guitar", "Solo Guitar", "Melody", "Bass", "Percussions"}));
    ASSERT_EQ(demo_song.tracks.size(), 5u);
    EXPECT_EQ(demo_song.tracks[3].strings, 4);
    EXPECT_TRUE(demo_song.tracks[4].drums);
    EXPECT_EQ(demo->velocities.size(), 5u);

    // A file without notes is refused by the reader before any conversion.
    const auto empty = guitar_pro_file_to_song(read_file_bytes(kFixtures / "guitarpro5" / "Repeat.gp5"));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "This Guitar Pro file has no notes.");
}

TEST(ScoreImportFixtures, GuitarProRepeatsAreHeardAsOftenAsTheFileCountsThem) {
    // Guitar Pro counts a closing repeat's passes, the first one included: these files store 2
    // (heard twice in all), the multiple one 4. The play order, in spaces, as each song is heard.
    const struct {
        const char* file;
        std::vector<std::pair<double, double>> heard;
    } cases[] = {
        // Bars 0 (4/4) and 1 (3/4) both close a repeat and none opens: bar 0 twice, bar 1, then
        // from the start again: bar 0 twice (its repeat starts over), bar 1, and on to the end.
        {"guitarpro5/Measure Header.gp5", {{0, 16}, {0, 28}, {0, 16}, {0, 48}}},
        // Bars 0 to 3 between an opening and a closing repeat, heard twice.
        {"guitarpro5/Demo v5.gp5", {{0, 64}, {0, 784}}},
        {"guitarpro7/repeat-close.gp", {{0, 32}, {0, 48}}},
        {"guitarpro7/repeat-close-multi.gp", {{0, 32}, {0, 32}, {0, 32}, {0, 48}}},
    };
    for (const auto& c : cases) {
        SKIP_WITHOUT_FIXTURE(kFixtures / c.file);
        const auto imported = guitar_pro_file_to_song(read_file_bytes(kFixtures / c.file));
        ASSERT_TRUE(imported) << c.file << ": " << imported.error();
        const BuiltPlayOrder order = build_play_order(read_back(*imported), false);
        std::vector<std::pair<double, double>> heard;
        for (const RealPlaySegment& segment : order.segments)
            heard.emplace_back(segment.from / kGridSpaceTicks, segment.to / kGridSpaceTicks);
        EXPECT_EQ(heard, c.heard) << c.file;
    }
}

TEST(ScoreImportFixtures, MusicXmlFilesBecomeSongs) {
    SKIP_WITHOUT_FIXTURE(kFixtures / "musicxml");
    const auto tied =
        musicxml_file_to_song(read_file_bytes(kFixtures / "musicxml" / "tie-destination.musicxml"));
    ASSERT_TRUE(tied) << tied.error();
    EXPECT_EQ(tied->track_names, std::vector<std::string>{"Acoustic Guitar"});
    EXPECT_EQ(note_count(read_back(*tied).tracks.at(0)), 3u);

    // A title in characters the song file cannot hold still imports.
    const auto foreign =
        musicxml_file_to_song(read_file_bytes(kFixtures / "musicxml" / "chord-diagram.musicxml"));
    ASSERT_TRUE(foreign) << foreign.error();
    const Song song = read_back(*foreign);
    EXPECT_EQ(song.title, "????");
    EXPECT_EQ(song.tempo, 65);
    EXPECT_EQ(foreign->track_names, std::vector<std::string>{"伴奏"});

    const auto compressed = musicxml_file_to_song(read_file_bytes(kFixtures / "musicxml" / "compressed.mxl"));
    ASSERT_TRUE(compressed) << compressed.error();
    EXPECT_EQ(read_back(*compressed).title, "Title");

    // The decoded text of a score imports the same as its file.
    const auto bytes = read_file_bytes(kFixtures / "musicxml" / "tie-destination.musicxml");
    const auto from_text = read_musicxml(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(*from_text, *tied);
    const auto timewise = read_musicxml("<score-timewise/>");
    ASSERT_FALSE(timewise);
    EXPECT_EQ(timewise.error(),
              "This MusicXML file is in the timewise layout; save it as partwise (the usual kind) and try again.");
}

TEST(ScoreImportFixtures, EveryPlacedNoteSoundsItsScorePitch) {
    SKIP_WITHOUT_FIXTURE(kFixtures / "guitarpro5");
    SKIP_WITHOUT_FIXTURE(kFixtures / "musicxml");
    std::size_t converted = 0;
    for (const char* folder : {"guitarpro5", "musicxml"}) {
        for (const auto& entry : std::filesystem::directory_iterator(kFixtures / folder)) {
            const std::string file = entry.path().filename().string();
            const auto bytes = read_file_bytes(entry.path());
            const bool gp = std::string(folder) == "guitarpro5";
            ImportedScore score;
            std::vector<std::string> warnings;
            if (gp) {
                auto read = read_guitar_pro_score(bytes);
                if (!read) continue;
                score = read->score;
                warnings = read->warnings;
            } else {
                auto read = read_musicxml_file(bytes);
                if (!read) continue;
                score = read->score;
                warnings = read->warnings;
            }
            auto imported = score_to_song(score, warnings);
            ASSERT_TRUE(imported) << file << ": " << imported.error();
            expect_cells_sound_score_pitches(score, read_back(*imported), file);
            ++converted;
        }
    }
    EXPECT_GE(converted, 20u);
}

}  // namespace
