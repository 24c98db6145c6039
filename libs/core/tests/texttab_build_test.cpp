/*
 * Feeds text tabs to the importer and checks the song that comes out, with its track names and
 * warnings. The importer returns song-file bytes, so tab_read_ok and read_data_file decode those
 * bytes into a Song before a test looks at it, which checks that round trip too. The TextTabBuild
 * tests lay out their text in code, many with heading, system and bars_of; the TextTabFiles tests
 * read tabs from the test data folder. A tab's top line is its highest string, while a song counts
 * strings from the lowest, so the top line of six is string 5 in the checks.
 */
#include "ortle/core/texttab/build.hpp"

#include "ortle/base/format.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::core {
namespace {

using testing::cell_at;

// The decoded song beside the import result it came from, which holds the track names and
// warnings.
struct TabRead {
    Song song;
    ImportedSong imported;
};

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. A failed
// step is recorded and an empty TabRead comes back.
TabRead tab_read_ok(const std::string& text) {
    auto imported = read_text_tab(text);
    EXPECT_TRUE(imported) << (imported ? "" : imported.error());
    if (!imported) return {};
    auto song = read_kve_song(imported->song_bytes);
    EXPECT_TRUE(song);
    if (!song) return {};
    return TabRead{std::move(song->song), std::move(*imported)};
}

// std::get throws if the song holds its bars in another form than a list.
std::vector<std::uint32_t> listed_bar_lengths(const Song& song) {
    std::vector<std::uint32_t> lengths;
    for (const Bar& bar : std::get<BarList>(song.bars).bars) lengths.push_back(bar.length);
    return lengths;
}

// One MIDI key per string, lowest string first: a standard guitar gives 40, 45, 50, 55, 59, 64.
std::vector<std::int16_t> tuning_of(const SongTrack& track) { return track_string_pitches(track, 0, track.strings); }

// A system in the exact layout: one line per label, each bar's contents joined by "|".
std::string system(const std::vector<std::string>& labels, const std::vector<std::string>& contents,
                   const std::string& tuplets = "") {
    // `contents` needs at least as many entries as `labels`. The "|" after the label is added
    // here, so each content string brings just its later bar lines. The tuplet line goes above
    // without a label, so its columns count from the start of the label.
    std::string text;
    if (!tuplets.empty()) text += tuplets + "\n";
    for (std::size_t i = 0; i < labels.size(); ++i) text += labels[i] + "|" + contents[i] + "\n";
    return text + "\n";
}

std::string heading(const std::string& label, const std::string& words = "E A D G B E") {
    return label + "    Tuning (low to high): " + words + "\n\n";
}

// Labels in tab order, highest string first.
const std::vector<std::string> kSix = {"E", "B", "G", "D", "A", "E"};

// `slots` plain slots per bar, one fret 5 on the top line at slot 0 of each bar.
std::string bars_of(std::size_t bars, std::size_t slots, std::size_t lines = 6) {
    // One string per line grows bar by bar, and each bar ends in its own "|".
    std::vector<std::string> contents(lines);
    for (std::size_t b = 0; b < bars; ++b) {
        for (std::size_t l = 0; l < lines; ++l) {
            std::string bar;
            // A slot is two columns wide, so a bar of 12 slots has 24 characters before its "|".
            for (std::size_t s = 0; s < slots; ++s) bar += (l == 0 && s == 0) ? "5-" : "--";
            contents[l] += bar + "|";
        }
    }
    std::vector<std::string> labels(kSix.begin(), kSix.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(lines, 6)));
    while (labels.size() < lines) labels.push_back("E");
    return system(labels, contents);
}

// The text has no heading and its bar is 7 columns wide, so the importer has to guess the rhythm
// and name the track itself.
TEST(TextTabBuild, GuessedBarOfAPastedTab) {
    std::string text = "e|---3---|\n";
    for (const char* label : {"B", "G", "D", "A", "E"}) text += std::string(label) + "|-------|\n";
    const TabRead read = tab_read_ok(text);
    ASSERT_EQ(read.song.tracks.size(), 1u);
    const SongTrack& track = read.song.tracks[0];
    EXPECT_EQ(track.strings, 6);
    EXPECT_EQ(tuning_of(track), (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
    // The 3 stands at column 3 of 7. Spread over 16 spaces that is 3 * 16 / 7 = 6.86, and the
    // expected space is 6.
    EXPECT_EQ(cell_at(track, 6, 5), NoteValue{NoteValue::Fret{3}});
    EXPECT_EQ(listed_bar_lengths(read.song), std::vector<std::uint32_t>{16});
    EXPECT_EQ(read.imported.track_names, std::vector<std::string>{"Track 1"});
    EXPECT_EQ(read.imported.warnings,
              std::vector<std::string>{"1 bar(s) had no exact column layout, so their rhythm was guessed from the "
                                       "spacing (as 4/4 in 16ths): check the timing."});
    EXPECT_TRUE(read.imported.velocities.empty());
}

TEST(TextTabBuild, BarLengthsFromTheSlots) {
    // Three bars of 12: the song is 48 spaces, its last bar covers the rest.
    TabRead read = tab_read_ok(heading("Track 1 - Guitar") + bars_of(3, 12));
    // 3 * 12 = 36 spaces grow to 48, the next multiple of 16, so the last bar becomes 12 + 12 =
    // 24.
    EXPECT_EQ(listed_bar_lengths(read.song), (std::vector<std::uint32_t>{12, 12, 24}));
    // The third bar starts at 2 * 12 = 24, where bars_of puts its fret 5.
    EXPECT_EQ(cell_at(read.song.tracks[0], 24, 5), NoteValue{NoteValue::Fret{5}});
    read = tab_read_ok(heading("Track 1 - Guitar") + bars_of(4, 12));
    // 4 * 12 = 48 is already a multiple of 16, so no bar grows.
    EXPECT_EQ(listed_bar_lengths(read.song), (std::vector<std::uint32_t>{12, 12, 12, 12}));
    // No bar limit on the lines laid one by one.
    read = tab_read_ok(heading("Track 1 - Guitar") + bars_of(1, 80));
    // 80 is also a multiple of 16, so the length comes from the slots alone.
    EXPECT_EQ(listed_bar_lengths(read.song), (std::vector<std::uint32_t>{80}));
    read = tab_read_ok(heading("Track 1 - Guitar") + bars_of(2, 16));
    EXPECT_EQ(listed_bar_lengths(read.song), (std::vector<std::uint32_t>{16, 16}));
    EXPECT_EQ(cell_at(read.song.tracks[0], 16, 5), NoteValue{NoteValue::Fret{5}});
}

TEST(TextTabBuild, TracksVoteOnBarLengths) {
    // 16 and 12 slots: a tie goes to the longer; the 12 slots spread over 16 spaces.
    std::string two = heading("Track 1 - Guitar") + bars_of(1, 16) + heading("Track 2 - Bass", "E A D G");
    {
        // 24 columns make 12 slots, against the 16 of the guitar's bar.
        std::vector<std::string> contents(4, std::string(24, '-') + "|");
        // A digit on each even column puts a different fret in each slot up to the tenth, so a
        // misplaced note shows up.
        for (std::size_t j = 0; j < 12; ++j) contents[0][2 * j] = static_cast<char>('0' + j % 10);
        two += system({"G", "D", "A", "E"}, contents);
    }
    TabRead read = tab_read_ok(two);
    EXPECT_EQ(listed_bar_lengths(read.song), std::vector<std::uint32_t>{16});
    ASSERT_EQ(read.song.tracks.size(), 2u);
    // The whole-number division rounds down: slots 0, 1, 2 and 3 land on spaces 0, 1, 2 and 4.
    for (std::uint32_t j = 0; j < 12; ++j)
        EXPECT_EQ(cell_at(read.song.tracks[1], j * 16 / 12, 3), NoteValue{NoteValue::Fret{static_cast<std::uint8_t>(j % 10)}}) << j;
    // Twelve slots fit into 16 spaces, so spreading them out gives no warning.
    EXPECT_TRUE(read.imported.warnings.empty());
    EXPECT_EQ(read.imported.track_names, (std::vector<std::string>{"Guitar", "Bass"}));

    // Two bars of 16 slots outvote one of 20, although 20 is longer. Track 3 then has more slots
    // than spaces, which brings the warning.
    read = tab_read_ok(heading("Track 1 - A") + bars_of(1, 16) + heading("Track 2 - B") + bars_of(1, 16) +
                   heading("Track 3 - C") + bars_of(1, 20));
    EXPECT_EQ(listed_bar_lengths(read.song), std::vector<std::uint32_t>{16});
    EXPECT_EQ(read.imported.warnings,
              std::vector<std::string>{"1 track bar(s) have more columns than the bar (tuplets: text doesn't show "
                                       "where they are), so their notes were placed on the nearest 16ths."});
}

TEST(TextTabBuild, TupletsBecomeTimeRegions) {
    // 34 columns are 17 slots: three in the tuplet, worth two 16ths, and 14 plain ones, which
    // together make 16.
    std::vector<std::string> contents(6, std::string(34, '-') + "|");
    contents[0].replace(0, 6, "0-1-2-");
    contents[0][6] = '3';
    // The label and its "|" take two columns, so the two leading blanks put the mark over the
    // first slot. "3:2^^^" is six columns wide and so covers three slots.
    const TabRead read = tab_read_ok(heading("Track 1 - Guitar") + system(kSix, contents, "  3:2^^^"));
    EXPECT_EQ(listed_bar_lengths(read.song), std::vector<std::uint32_t>{16});
    const SongTrack& track = read.song.tracks[0];
    for (std::uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(time_region_at(track, s), (TimeRegionPair{3, 2})) << s;
        EXPECT_EQ(cell_at(track, s, 5), NoteValue{NoteValue::Fret{static_cast<std::uint8_t>(s)}}) << s;
    }
    // The region ends after three spaces, and space 3 is back to the default pair.
    EXPECT_EQ(time_region_at(track, 3), TimeRegionPair{});
    EXPECT_EQ(cell_at(track, 3, 5), NoteValue{NoteValue::Fret{3}});  // the first plain slot at 16th 2
    // The three tuplet spaces last as long as two plain ones of 240 ticks, so space 3 starts at 2
    // * 240 = 480.
    EXPECT_EQ(track_space_ticks(track)[3], 480.0);
    EXPECT_TRUE(read.imported.warnings.empty());
}

TEST(TextTabBuild, ARegionTheSongRefusesBecomesAWarning) {
    std::vector<std::string> contents(6, "----|");
    // The mark "3:2^" covers four columns and so two slots, one short of the three spaces in a 3:2
    // group. The import still succeeds and reports the tuplet as a warning.
    contents[0] = "0-0-|";
    // Four columns per line are too few for a string line; pad the lines with a second bar.
    for (std::string& c : contents) c += "--------|";
    const TabRead read = tab_read_ok(heading("Track 1") + system(kSix, contents, "  3:2^"));
    EXPECT_EQ(read.imported.warnings, std::vector<std::string>{"Track 1: a 3:2 tuplet at 16th 0 couldn't be made."});
    // The whole song is 16 spaces long, so after a first bar of 1 the second takes the other 15.
    EXPECT_EQ(listed_bar_lengths(read.song), (std::vector<std::uint32_t>{1, 15}));
}

TEST(TextTabBuild, DrumTracks) {
    const std::vector<std::string> six_labels = {"Cr", "Hh", "Sn", "Bd", "Tm", "Ft"};
    std::vector<std::string> contents(6, "----------------|");
    // The third line from the top is string 5 - 2 = 3, and an x reads as a muted note.
    contents[2][0] = 'x';
    // Column 2 is slot 1, and the bottom line is string 0.
    contents[5][2] = '7';
    const std::string plain = system({"C", "D", "Gb", "Bb", "Db", "Eb"}, contents);
    TabRead read = tab_read_ok(heading("Track 3 - Drums", "C D Gb Bb Db Eb") + plain);
    const SongTrack& kit = read.song.tracks[0];
    EXPECT_TRUE(kit.drums);
    // The heading names notes without octaves, not MIDI numbers, so the keys come from the
    // standard kit and a warning says so.
    EXPECT_EQ(tuning_of(kit), (std::vector<std::int16_t>{36, 38, 42, 46, 49, 51}));
    EXPECT_EQ(read.imported.track_names, std::vector<std::string>{"Drums"});
    EXPECT_EQ(read.imported.warnings,
              std::vector<std::string>{"Track 3 - Drums: the drum lines weren't labelled with MIDI note numbers, so "
                                       "the notes went onto a standard kit."});
    EXPECT_EQ(cell_at(kit, 0, 3), NoteValue{NoteValue::Muted{}});
    EXPECT_EQ(cell_at(kit, 1, 0), NoteValue{NoteValue::Fret{7}});

    // Numbers in the heading are taken as the keys themselves, so the same lines now bring no
    // warning.
    read = tab_read_ok(heading("Track 3 - Drums", "35 38 42 46 49 57") + plain);
    EXPECT_EQ(tuning_of(read.song.tracks[0]), (std::vector<std::int16_t>{35, 38, 42, 46, 49, 57}));
    EXPECT_TRUE(read.imported.warnings.empty());

    // Labels as MIDI numbers, bottom line first.
    read = tab_read_ok(heading("Drums") + system({"49", "42", "38", "36"}, {"x---------------|", "----------------|",
                                                                        "----------------|", "----------------|"}));
    // Four lines become an ordinary four-string track instead of a drum-kit track. It still plays
    // on channel 9, counted from 0, which is the General MIDI percussion channel.
    const SongTrack& four = read.song.tracks[0];
    EXPECT_FALSE(four.drums);
    EXPECT_EQ(four.strings, 4);
    EXPECT_EQ(four.midi_channel, 9);
    EXPECT_EQ(tuning_of(four), (std::vector<std::int16_t>{36, 38, 42, 49}));
    EXPECT_EQ(cell_at(four, 0, 3), NoteValue{NoteValue::Muted{}});

    read = tab_read_ok(heading("Drums", "") + system({"A", "B", "C", "D"}, {"x---------------|", "----------------|",
                                                                      "----------------|", "----------------|"}));
    // These labels are letters and the heading gives no keys, so the strings get keys from 35
    // upward in steps of 2.
    EXPECT_EQ(tuning_of(read.song.tracks[0]), (std::vector<std::int16_t>{35, 37, 39, 41}));
    EXPECT_EQ(read.song.tracks[0].midi_channel, 9);
}

TEST(TextTabBuild, InstrumentsAndTuningsFromLabels) {
    // The 0 stands at column 1 of 16, one column per space, so each case must show fret 0 at space
    // 1.
    const std::string bar = "-0--------------|";
    const auto lines = [&](std::vector<std::string> labels) {
        return system(labels, std::vector<std::string>(labels.size(), bar));
    };
    struct Case {
        std::string text;
        std::uint8_t strings;
        std::vector<std::int16_t> tuning;
    };
    // Labels run from the top line down and tunings from the lowest string up, so the labels 1, 2,
    // 3, 4 give 4, 3, 2, 1. The banjo's bottom label g becomes 43, the lowest key. Three empty
    // labels still give a six-string guitar. A single leading plus is accepted, so "+38" reads as
    // 38.
    const Case cases[] = {
        {lines({"d", "B", "G", "D", "g"}), 5, {43, 50, 55, 59, 62}},  // a banjo
        {heading("Track 2 - Bass", "B E A D G") + lines({"G", "D", "A", "E", "B"}), 5, {23, 28, 33, 38, 43}},
        {lines({"", "", ""}), 6, {40, 45, 50, 55, 59, 64}},
        {lines({"e", "B", "G", "D", "A", "D"}), 6, {38, 45, 50, 55, 59, 64}},
        {lines({"G", "D", "A", "E"}), 4, {28, 33, 38, 43}},
        {lines({"e", "B", "G", "D", "A", "E", "B"}), 7, {35, 40, 45, 50, 55, 59, 64}},
        {lines({"e", "B", "G", "D", "A", "E", "B", "F#"}), 8, {30, 35, 40, 45, 50, 55, 59, 64}},
        {lines({"1", "2", "3", "4"}), 4, {4, 3, 2, 1}},
        {heading("Track 1 - Guitar", "38 45 50 55 59 64") + lines({"e", "B", "G", "D", "A", "E"}), 6,
         {38, 45, 50, 55, 59, 64}},
        {heading("Track 1 - Guitar", "+38 45 50 55 59 64") + lines({"e", "B", "G", "D", "A", "E"}), 6,
         {38, 45, 50, 55, 59, 64}},
        // A word that is no number: the labels give the tuning.
        {heading("Track 1 - Guitar", "-+38 45 50 55 59 64") + lines({"e", "B", "G", "D", "A", "E"}), 6,
         {40, 45, 50, 55, 59, 64}},
    };
    for (const Case& c : cases) {
        auto imported = read_text_tab(c.text);
        // The result is dereferenced below, so a failed import must end the test here.
        ASSERT_TRUE(imported) << c.text << imported.error();
        const Song song = read_kve_song(imported->song_bytes)->song;
        const SongTrack& track = song.tracks.at(0);
        EXPECT_EQ(track.strings, c.strings) << c.text;
        EXPECT_EQ(tuning_of(track), c.tuning) << c.text;
        // Fret 0 on the top line lands on the highest string.
        EXPECT_EQ(cell_at(track, 1, static_cast<std::uint8_t>(c.tuning.size() - 1)), NoteValue{NoteValue::Fret{0}})
            << c.text;
    }

    // Three lines of note names give a 3-key tuning for a 6-string guitar: the song refuses it.
    const auto refused = read_text_tab(lines({"e", "B", "G"}));
    ASSERT_FALSE(refused);
    // Just the start of the refused edit and the reason are searched for, so the text between them
    // may change.
    EXPECT_NE(refused.error().find("SetTrackProps { track: 0"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find(": Give one MIDI key (0–127) per string, low string first."), std::string::npos)
        << refused.error();

    // Three lines without labels land on the three highest strings of a standard guitar.
    const TabRead read = tab_read_ok(system({"", "", ""}, {"0---------------|", "-1--------------|", "--2-------------|"}));
    // The three lines hold their notes at columns 0, 1 and 2, so each line can be told apart by
    // both its space and its string.
    EXPECT_EQ(cell_at(read.song.tracks[0], 0, 5), NoteValue{NoteValue::Fret{0}});
    EXPECT_EQ(cell_at(read.song.tracks[0], 1, 4), NoteValue{NoteValue::Fret{1}});
    EXPECT_EQ(cell_at(read.song.tracks[0], 2, 3), NoteValue{NoteValue::Fret{2}});
}

TEST(TextTabBuild, NoteNamesAndTunings) {
    // Pitch classes wrap within the octave: B# is 11 + 1 = 12, so 0, and Cb is one below 0, so 11.
    // Case does not matter, and text after the note, as in "Ab7", is ignored. An empty name, an
    // unknown letter or a lone sign gives no value.
    const std::pair<std::string, std::optional<std::uint8_t>> names[] = {
        {"C", 0}, {"c#", 1}, {"Db", 1}, {"E", 4}, {"Fb", 4}, {"B#", 0}, {"Cb", 11}, {"g", 7}, {"Ab7", 8},
        {"", std::nullopt}, {"H", std::nullopt}, {"#", std::nullopt}, {"1", std::nullopt},
    };
    for (const auto& [name, pitch_class] : names) EXPECT_EQ(note_name_pitch_class(name), pitch_class) << name;

    const std::vector<std::string> standard = {"e", "B", "G", "D", "A", "E"};
    EXPECT_EQ(tuning_from_string_names(standard, false), (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
    // With true the same names come out one octave lower, so the lowest string is 40 - 12 = 28.
    EXPECT_EQ(tuning_from_string_names(standard, true), (std::vector<std::int16_t>{28, 33, 38, 43, 47, 52}));
    const std::vector<std::string> octaves = {"E", "E", "E"};
    // Equal names may not share a key: each further E upward is the next one, 12 keys higher.
    EXPECT_EQ(tuning_from_string_names(octaves, false), (std::vector<std::int16_t>{40, 52, 64}));
    const std::vector<std::string> bad = {"E", "X", "E"};
    // One unknown name is enough for the whole list to give no tuning.
    EXPECT_FALSE(tuning_from_string_names(bad, false));
    // Three lines get the tuning of a six-string guitar, so the result can have more keys than
    // lines; five lines get a five-string bass.
    EXPECT_EQ(default_string_tuning(3), (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
    EXPECT_EQ(default_string_tuning(5), (std::vector<std::int16_t>{23, 28, 33, 38, 43}));
}

TEST(TextTabBuild, SongInformation) {
    const std::string tab = bars_of(1, 16);
    struct Case {
        std::string header;
        std::uint16_t tempo;
    };
    // Tempos outside 30 to 500 are moved to the nearer end, so 20 becomes 30 and 900 becomes 500.
    // The word BPM after the number is allowed, and a text without a tempo line gets 120.
    for (const Case& c : {Case{"Tempo: 20\n", 30}, Case{"Tempo: 900\n", 500}, Case{"Tempo: 96 BPM\n", 96},
                          Case{"", 120}}) {
        EXPECT_EQ(tab_read_ok(c.header + heading("G") + tab).song.tempo, c.tempo) << c.header;
    }
    // Characters the song file cannot store become "?" instead of ending the import.
    const TabRead read = tab_read_ok("Caf\xC3\xA9 \xE2\x80\x9CLive\xE2\x80\x9D\nby Bj\xC3\xB6rk\n" + heading("G") + tab);
    // Each curly quote is three bytes in UTF-8 but becomes one "?", while the accented letters
    // survive.
    EXPECT_EQ(read.song.title, "Caf\xC3\xA9 ?Live?");
    EXPECT_EQ(read.song.artist, "Bj\xC3\xB6rk");
}

TEST(TextTabBuild, RepeatSigns) {
    // One bar line carries both signs: it closes the first bar's repeat and opens the second's.
    std::vector<std::string> contents(6, "--------------:|:--------------|");
    contents[0] = "5-------------:|:7-------------|";
    TabRead read = tab_read_ok(system(kSix, contents));
    std::vector<BarLine> lines = bar_line_map(read.song);
    // Two bars have three lines: the start, the one between them and the end.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].space, 16u);
    EXPECT_TRUE(lines[1].close_repeat);
    // The text states no number of passes, and the count comes out as 1.
    EXPECT_EQ(lines[1].repeat_count, 1);
    EXPECT_TRUE(lines[1].open_repeat);

    // Opening and closing one bar of a exact text, then a bar without signs.
    std::vector<std::string> exact(6, "|:------:|--------|");
    read = tab_read_ok(heading("Track 1 - Guitar") + system(kSix, exact));
    lines = bar_line_map(read.song);
    // The colons take up columns: ":------:" is 8 columns, so 4 slots. The second bar also has 4
    // slots and takes the rest up to 16 spaces, which makes it 12.
    ASSERT_EQ(listed_bar_lengths(read.song), (std::vector<std::uint32_t>{4, 12}));
    EXPECT_TRUE(lines[0].open_repeat);
    EXPECT_TRUE(lines[1].close_repeat);
    EXPECT_FALSE(lines[2].close_repeat || lines[2].open_repeat);
}

TEST(TextTabBuild, FretsPastTwentyFourRaiseTheHighestFret) {
    std::vector<std::string> contents(6, "----------------|");
    // The two digits are one fret number, not a 2 followed by a 7.
    contents[0].replace(0, 2, "27");
    TabRead read = tab_read_ok(system(kSix, contents));
    EXPECT_EQ(read.song.tracks[0].highest_fret, 27);
    contents[0].replace(0, 2, "24");
    read = tab_read_ok(system(kSix, contents));
    // 24 must leave the limit alone, so it is compared with that of a new guitar instead of a
    // fixed number.
    EXPECT_EQ(read.song.tracks[0].highest_fret, new_track(InstrumentKind::Guitar{6}, 0).highest_fret);
}

TEST(TextTabBuild, TooLongATextIsRefused) {
    // 4,001 bars of 16 guessed slots.
    std::string line = "|";
    // 4,001 * 16 = 64,016 sixteenths, just one bar over the limit of 64,000.
    for (int i = 0; i < 4001; ++i) line += "-------|";
    std::string text;
    for (int i = 0; i < 3; ++i) text += "e" + line + "\n";
    const auto result = read_text_tab(text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "This tab is longer than 64,000 sixteenth notes (4,000 bars of 4/4), so it is probably damaged; it can't "
              "be brought in.");
}

TEST(TextTabBuild, FilesSkipAByteOrderMark) {
    // The first three bytes are the UTF-8 byte order mark. If they were kept, they would stand in
    // front of the title.
    const std::string text = "\xEF\xBB\xBFMy Tab\n" + bars_of(1, 16);
    const auto imported =
        text_tab_file_to_song(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(read_kve_song(imported->song_bytes)->song.title, "My Tab");
}

}  // namespace
}  // namespace ortle::core

namespace ortle::core {
namespace {

// Pasted and exported tabs written for these tests, read as files.
TabRead read_data_file(const std::string& name) {
    // TUNVALE_TEST_DATA must be defined as a string when the tests are built; it names the test
    // data folder.
    const std::string path = std::string(TUNVALE_TEST_DATA) + "/texttab/" + name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A missing file fails the test with its path and gives an empty result, as a failed import
    // does.
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return {};
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    // Appends just the bytes read, since the last block can be shorter than the buffer; a read of
    // 0 bytes ends the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    auto imported = text_tab_file_to_song(bytes);
    EXPECT_TRUE(imported) << name << ": " << (imported ? "" : imported.error());
    if (!imported) return {};
    return TabRead{read_kve_song(imported->song_bytes)->song, std::move(*imported)};
}

// The guess warning for a given number of bars. It has to match the importer's wording exactly, as
// whole warnings are compared.
std::string guessed(std::size_t bars) {
    return base::fill("{} bar(s) had no exact column layout, so their rhythm was guessed from the spacing (as 4/4 in "
                      "16ths): check the timing.",
                      bars);
}

// An expected note at one place. A technique left at 0 is a check as well: that place must then
// hold no technique letter.
struct Cell {
    std::size_t track;
    std::uint32_t space;
    std::uint8_t string;
    NoteValue value;
    char technique = 0;
};

TEST(TextTabFiles, RealisticTabs) {
    struct Case {
        std::string file;
        std::string title, artist;
        std::uint16_t tempo;
        std::vector<std::uint32_t> bars;
        std::vector<std::vector<std::int16_t>> tunings;
        std::vector<std::string> names;
        std::vector<std::string> warnings;
        std::vector<Cell> cells;
    };
    // Short names for a muted note and for a fret, to keep the lists of cells readable.
    const NoteValue x = NoteValue::Muted{};
    const auto f = [](int fret) { return NoteValue{NoteValue::Fret{static_cast<std::uint8_t>(fret)}}; };
    // Spaces count through the whole track, so 48 + 8 is the ninth space of the fourth 16-space
    // bar. In two_tracks_exact.txt the first track has a 3:2 group on spaces 4 to 6, which takes
    // one extra space, so its second bar starts at space 17 while the second track's starts at 16.
    // The last drum cell expects an empty place, so a note spilled there would fail.
    const Case cases[] = {
        {"riff_pasted.txt", "Evening Fields", "The Lantern Rows", 120, {16, 16, 16, 16},
         {{40, 45, 50, 55, 59, 64}}, {"Track 1"}, {guessed(4)},
         {{0, 0, 1, f(3)}, {0, 1, 3, f(2)}, {0, 2, 4, f(1)}, {0, 4, 5, f(0)}, {0, 32, 1, f(0)}, {0, 33, 2, f(2)},
          {0, 34, 2, f(4), 'h'}, {0, 48, 0, f(1)}}},
        {"repeats_mixed_labels.txt", "Slow Tide", "", 72, {16, 16, 16, 16}, {{40, 45, 50, 55, 59, 64}},
         {"Track 1"}, {guessed(4)},
         {{0, 1, 1, f(0)}, {0, 3, 2, f(2)}, {0, 6, 3, f(0)}, {0, 9, 2, f(2)}, {0, 23, 4, f(3)}, {0, 17, 0, f(3)},
          {0, 48 + 8, 5, x}, {0, 48 + 5, 2, f(5)}}},
        {"bass_line.txt", "Walking in Circles - bass line", "", 120, {16, 16}, {{28, 33, 38, 43}}, {"Track 1"},
         {guessed(2)}, {{0, 2, 0, f(3)}, {0, 4, 0, f(5)}, {0, 10, 2, f(2)}, {0, 30, 2, f(5)}, {0, 28, 1, f(5)}, {0, 22, 0, f(7)}}},
        {"seven_string.txt", "Low Gravity (7-string)", "", 120, {16, 16}, {{35, 40, 45, 50, 55, 59, 64}},
         {"Track 1"}, {guessed(2)}, {{0, 0, 0, f(0)}, {0, 4, 1, f(5)}, {0, 8, 2, f(5)}, {0, 24, 3, f(7)}}},
        {"drum_groove.txt", "Backbeat Study", "Practice Room", 110, {16, 16}, {{36, 38, 42, 46, 49, 51}},
         {"Drums"}, {},
         {{0, 0, 0, x}, {0, 0, 2, x}, {0, 0, 4, x}, {0, 4, 1, x}, {0, 14, 3, x}, {0, 16, 5, x}, {0, 30, 1, x},
          {0, 1, 2, NoteValue{}}}},
        {"two_tracks_exact.txt", "Two Voices", "", 90, {16, 16}, {{38, 45, 50, 55, 59, 64}, {28, 33, 38, 43}},
         {"Acoustic Guitar (nylon)", "Electric Bass (finger)"}, {},
         {{0, 0, 5, f(0)}, {0, 2, 4, f(1)}, {0, 4, 5, f(5)}, {0, 5, 5, f(7)}, {0, 6, 5, f(8)}, {0, 8, 5, f(0)},
          {0, 17, 5, f(12)}, {0, 17, 4, f(12)}, {0, 17, 3, x}, {0, 25, 4, f(10), 'h'}, {0, 17, 0, f(0)},
          {1, 0, 0, f(0)}, {1, 8, 0, f(3)}, {1, 16, 1, f(0)}, {1, 24, 2, f(2)}}},
    };
    for (const Case& c : cases) {
        // Adds the file name to each failure inside the loop, as most checks below do not name it.
        SCOPED_TRACE(c.file);
        const TabRead read = read_data_file(c.file);
        EXPECT_EQ(read.song.title, c.title);
        EXPECT_EQ(read.song.artist, c.artist);
        EXPECT_EQ(read.song.tempo, c.tempo);
        EXPECT_EQ(listed_bar_lengths(read.song), c.bars);
        // The loops below index tracks by number, so a wrong track count must end the test first.
        ASSERT_EQ(read.song.tracks.size(), c.tunings.size());
        for (std::size_t t = 0; t < c.tunings.size(); ++t) EXPECT_EQ(tuning_of(read.song.tracks[t]), c.tunings[t]);
        EXPECT_EQ(read.imported.track_names, c.names);
        EXPECT_EQ(read.imported.warnings, c.warnings);
        for (const Cell& cell : c.cells) {
            const SongTrack& track = read.song.tracks[cell.track];
            EXPECT_EQ(cell_at(track, cell.space, cell.string), cell.value)
                << "track " << cell.track << " space " << cell.space << " string " << int(cell.string);
            // Reads the technique letter straight from the note bytes, since cell_at returns just
            // the note value.
            EXPECT_EQ(track.notes[cell.space * kSpaceBytes + kTechniqueOffset + cell.string],
                      static_cast<std::uint8_t>(cell.technique));
        }
    }
}

TEST(TextTabFiles, RepeatSignsAndKinds) {
    TabRead read = read_data_file("repeats_mixed_labels.txt");
    const std::vector<BarLine> lines = bar_line_map(read.song);
    // Four bars have five lines, so the indexes used below exist.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].open_repeat);
    EXPECT_TRUE(lines[2].close_repeat);
    EXPECT_FALSE(lines[1].open_repeat || lines[1].close_repeat || lines[3].open_repeat || lines[3].close_repeat);

    read = read_data_file("drum_groove.txt");
    EXPECT_TRUE(read.song.tracks[0].drums);
    read = read_data_file("two_tracks_exact.txt");
    // Spaces 4 and 6 are the first and last of the 3:2 group, and space 7 must be back to the
    // default pair, which fixes where the group ends.
    EXPECT_EQ(time_region_at(read.song.tracks[0], 4), (TimeRegionPair{3, 2}));
    EXPECT_EQ(time_region_at(read.song.tracks[0], 6), (TimeRegionPair{3, 2}));
    EXPECT_EQ(time_region_at(read.song.tracks[0], 7), TimeRegionPair{});
    EXPECT_EQ(read.song.tracks[1].strings, 4);
}

}  // namespace
}  // namespace ortle::core
