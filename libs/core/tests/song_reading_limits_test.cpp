// Files built just past each limit on what a song may hold, for each of the MIDI, MusicXML and
// text tab readers: each is refused with its sentence, and the refusal takes little memory, since
// every reader counts before it takes the memory for what it counts.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/core/import/score_files.hpp"
#include "ortle/core/midi/midi_import.hpp"
#include "ortle/core/midi/smf.hpp"
#include "ortle/core/song/limits.hpp"
#include "ortle/core/texttab/build.hpp"
#include "smf_builder.hpp"
#include "test_bytes.hpp"
#include "zip_builder.hpp"

namespace ortle::core::song_reading_limits_test {

using base::testing::AllocationCounter;
using testing::Bytes;
using testing::operator+;

// Well under what the files past the limits would take if read whole (hundreds of megabytes for
// the larger ones), and well over what counting them takes.
constexpr std::uint64_t kSmallMemory = std::uint64_t{48} << 20;

struct LimitCase {
    const char* name;
    std::function<Bytes()> file;
    std::string sentence;
};

using Reader = std::function<base::Result<ImportedSong>(std::span<const std::uint8_t>)>;

// Reads each case's file, which must be refused with its sentence within kSmallMemory.
void expect_refused_in_small_memory(const Reader& read, const std::vector<LimitCase>& cases) {
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.file();
        std::uint64_t peak = 0;
        std::string answer;
        {
            AllocationCounter counter;
            auto result = read(file);
            peak = counter.peak_bytes();
            answer = result ? std::string("(read)") : result.error();
        }
        EXPECT_EQ(answer, c.sentence);
        EXPECT_LT(peak, kSmallMemory) << "bytes held at once while reading a file of " << file.size() << " bytes";
    }
}

// --- MIDI ---

// One track chunk of `count` note-ons (or other messages of `status`) at tick 0, in running status.
Bytes running_track(std::uint8_t status, std::uint64_t count) {
    Bytes data;
    data.reserve(count * 3 + 8);
    for (std::uint64_t i = 0; i < count; ++i) {
        data.push_back(0);
        if (i == 0) data.push_back(status);
        data.push_back(static_cast<std::uint8_t>(40 + i % 40));
        data.push_back(100);
    }
    data.push_back(0);
    data.insert(data.end(), testing::smf::kEndOfTrack.begin(), testing::smf::kEndOfTrack.end());
    return testing::smf::mtrk(data);
}

Bytes one_note_tracks(std::uint64_t tracks) {
    Bytes file = testing::smf::header(static_cast<std::uint16_t>(tracks));
    for (std::uint64_t i = 0; i < tracks; ++i) file = file + running_track(0x90, 1);
    return file;
}

TEST(SongReadingLimits, MidiFilesPastEachLimitAreRefusedInSmallMemory) {
    expect_refused_in_small_memory(
        [](std::span<const std::uint8_t> bytes) { return midi_file_to_song(bytes); },
        {
            {"notes", [] { return testing::smf::header(1) + running_track(0x90, kMaxSongNotes + 1); },
             "This song holds more than 500,000 notes, more than Tunvale opens."},
            {"notes over two tracks",
             [] { return testing::smf::header(2) + running_track(0x90, kMaxSongNotes / 2) +
                         running_track(0x91, kMaxSongNotes / 2 + 1); },
             "This song holds more than 500,000 notes, more than Tunvale opens."},
            {"events", [] { return testing::smf::header(1) + running_track(0xB0, kSmfMaxEvents + 1); },
             "This song holds more than 2,000,000 MIDI events, more than Tunvale opens."},
            {"parts", [] { return one_note_tracks(kMidiMaxParts + 1); },
             "This song holds more than 1,024 parts, more than Tunvale opens."},
        });
}

TEST(SongReadingLimits, MidiFilesAtTheLimitsAreRead) {
    const auto notes = parse_smf(testing::smf::header(1) + running_track(0x90, kMaxSongNotes));
    ASSERT_TRUE(notes) << notes.error();
    EXPECT_EQ(notes->tracks.at(0).size(), kMaxSongNotes);
    // The most parts: the tab parts past the sixteenth are left out with a warning, as ever.
    const auto parts = midi_file_to_song(one_note_tracks(kMidiMaxParts));
    ASSERT_TRUE(parts) << parts.error();
    EXPECT_EQ(parts->track_names.size(), kMidiMaxTabParts);
}

// --- MusicXML ---

std::string score_of_measures(const std::string& measures) {
    return "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\"><part-name>G</part-name>"
           "</score-part></part-list><part id=\"P1\">" +
           measures + "</part></score-partwise>";
}

std::string repeated(std::string_view piece, std::uint64_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::uint64_t i = 0; i < count; ++i) out += piece;
    return out;
}

TEST(SongReadingLimits, MusicXmlFilesPastEachLimitAreRefusedInSmallMemory) {
    const std::string notes = "This song holds more than 500,000 notes, more than Tunvale opens.";
    expect_refused_in_small_memory(
        [](std::span<const std::uint8_t> bytes) { return musicxml_file_to_song(bytes); },
        {
            {"notes", [] { return testing::text_bytes(score_of_measures("<measure>" + repeated("<note><chord/></note>", kMaxSongNotes + 1) + "</measure>")); },
             notes},
            {"bars", [] { return testing::text_bytes(score_of_measures(repeated("<measure/>", kMaxSongSpaces + 1))); },
             "This song holds more than 838,860 bars, more than Tunvale opens."},
            // Score text of some 20 MB in an archive of under 1 MB, its notes first: refused as it
            // inflates, once past the notes, rather than held whole.
            {".mxl notes",
             [] {
                 return testing::build_zip({{"score.musicxml",
                                             score_of_measures("<measure>" + repeated("<note/>", kMaxSongNotes + 1) +
                                                               "<!--" + std::string(std::size_t{16} << 20, ' ') +
                                                               "--></measure>")}});
             },
             notes},
        });
}

TEST(SongReadingLimits, MusicXmlTagsAreCountedWhateverTheirNeighbours) {
    // Elements whose names begin as a counted one's (notehead, notations, measure-style) are not
    // notes or bars: a score of many of them is read.
    const std::string note =
        "<note><pitch><step>E</step><octave>2</octave></pitch><duration>1</duration><notehead>x</notehead>"
        "<notations/></note>";
    const std::string score = score_of_measures(
        "<measure><attributes><divisions>1</divisions><measure-style/></attributes>" + note + "</measure>");
    const auto read = musicxml_file_to_song(testing::text_bytes(score));
    EXPECT_TRUE(read) << read.error();
}

// --- Text tab ---

// `systems` systems of three string lines, each line `bars` bars of `bar`.
std::string tab_systems(std::uint64_t systems, std::uint64_t bars, std::string_view bar) {
    std::string line = repeated(std::string(bar) + "|", bars);
    std::string system = "e|" + line + "\nB|" + line + "\nG|" + line + "\n\n";
    return repeated(system, systems);
}

TEST(SongReadingLimits, TextTabsPastEachLimitAreRefusedInSmallMemory) {
    expect_refused_in_small_memory(
        [](std::span<const std::uint8_t> bytes) { return text_tab_file_to_song(bytes); },
        {
            // 16 bars of 8 notes on each of 3 lines: 384 notes a system.
            {"notes", [] { return testing::text_bytes(tab_systems(kMaxSongNotes / 384 + 1, 16, "0-0-0-0-0-0-0-0-")); },
             "This song holds more than 500,000 notes, more than Tunvale opens."},
            {"notes in one bar",
             [] { return testing::text_bytes(tab_systems(1, 1, repeated("0-", kMaxSongNotes / 3 + 1))); },
             "This song holds more than 500,000 notes, more than Tunvale opens."},
            // Guessed bars of 16 slots each.
            {"grid", [] { return testing::text_bytes(tab_systems(16, kMaxSongGridSpaces / 16 / 16 + 1, "----")); },
             "This song holds more than 2,097,152 spaces of note grid, more than Tunvale opens."},
            {"exact grid",
             [] {
                 return testing::text_bytes("Guitar Tuning (low to high): E A D G B E\n" +
                                            tab_systems(3, 1, repeated("--", kMaxSongGridSpaces / 3 + 1)));
             },
             "This song holds more than 2,097,152 spaces of note grid, more than Tunvale opens."},
            {"width",
             [] {
                 return testing::text_bytes("e|------|\nB|------|\nG|" + std::string(2 * kMaxSongSpaces + 1, '-') + "|\n");
             },
             "This song holds more than 1,677,720 characters on one line of tab, more than Tunvale opens."},
            {"headings alone",
             [] { return testing::text_bytes(repeated("Lead Tuning (low to high): E A D G B E\n", 500'000)); },
             "No tab found in this text (lines like e|---3---|)."},
            {"empty lines", [] { return testing::text_bytes(std::string(std::size_t{16} << 20, '\n')); },
             "No tab found in this text (lines like e|---3---|)."},
        });
}

}  // namespace ortle::core::song_reading_limits_test
