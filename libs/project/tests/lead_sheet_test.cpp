// Lead sheets as whole texts: the header, chords over lyrics (columns, joined syllables, the
// 44-character rule at bar lines, non-ASCII widths), chord charts (cells, "%", the 45-character
// rows, sections that begin inside a bar), words past the song's end and time regions.

#include "ortle/project/songfiles/lead_sheet.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song_builder.hpp"

namespace ortle::project {
namespace {

core::Song song_of(std::uint32_t bars) {
    core::testing::SongBuilder builder;
    builder.bars(bars, 16).tempo(96).guitar();
    core::Song song = builder.build();
    song.title = "Song";
    return song;
}

TrackSetup setup_of(std::vector<LyricWord> chords, std::vector<LyricWord> lyrics) {
    TrackSetup setup;
    setup.id = "t-1";
    setup.chords = std::move(chords);
    setup.lyrics = std::move(lyrics);
    return setup;
}

constexpr const char* kHeader = "Song\nTempo: 96 BPM\n\n";

TEST(LeadSheet, HeaderLines) {
    core::Song song = song_of(2);
    TrackSetup capo = setup_of({}, {});
    capo.capo = 3;
    const std::vector<Section> sections{{"Verse", 0, {}, {}}};
    const struct {
        std::string title, artist;
        const TrackSetup* setup;
        std::size_t track;
        std::string text;
    } cases[] = {
        // No entries and no sections: only the header.
        {"  ", "", nullptr, 0, "Untitled\nTempo: 96 BPM\n\n"},
        {" Blue ", " Ann Lee ", &capo, 0, "Blue\nby Ann Lee\nTempo: 96 BPM   Capo 3\n\n[Verse]\n| % | % |\n\n"},
        // A position past the song's tracks: the header, whatever the sections.
        {"Blue", "", &capo, 1, "Blue\nTempo: 96 BPM   Capo 3\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        song.title = c.title;
        song.artist = c.artist;
        const std::span<const Section> given = c.title == "  " ? std::span<const Section>() : std::span(sections);
        EXPECT_EQ(lead_sheet_text(song, c.setup, given, c.track), c.text);
    }
}

TEST(LeadSheet, ChordsOverLyrics) {
    const struct {
        const char* what;
        TrackSetup setup;
        std::string body;
    } cases[] = {
        {"columns, a joined syllable, a chord without a lyric, widths in scalar values",
         setup_of({{0, "G"}, {8, "D"}, {16, "Em"}}, {{0, "Héllo"}, {4, "wor-"}, {6, "ld"}, {8, "und"}, {20, "end"}}),
         "G            D   Em\nHéllo wor-ld und    end\n\n"},
        {"two chords closer than the first one's width stay one space apart",
         setup_of({{0, "Cmaj7"}, {1, "D"}}, {{0, "a"}, {4, "b"}}), "Cmaj7 D\na       b\n\n"},
        {"a second lyric at one space gets an entry of its own, after the first",
         setup_of({{5, "A"}}, {{5, "x"}, {5, "y"}}), "A\nx y\n\n"},
        {"lyrics join the chords of their space in order, chords given out of order",
         setup_of({{9, "E"}, {0, "C"}, {0, "D"}}, {{0, "x"}, {0, "y"}, {0, "z"}, {9, "w"}}), "C D   E\nx y z w\n\n"},
        {"a long line within one bar is not broken; the next pair starts at the bar line after 44",
         setup_of({}, {{0, "abcdefghij"}, {1, "abcdefghij"}, {2, "abcdefghij"}, {3, "abcdefghij"}, {4, "abcdefghij"},
                       {16, "next"}, {17, "more"}, {32, "last"}}),
         "abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij\nnext more last\n\n"},
        {"under 44 at the bar line: one pair of lines",
         setup_of({{16, "C"}}, {{0, "ßßßßßßßßßß ßßßßßßßßßß ßßßßßßßßßß ßßßßßßßßß"}, {16, "on"}}),
         "                                           C\nßßßßßßßßßß ßßßßßßßßßß ßßßßßßßßßß ßßßßßßßßß on\n\n"},
        {"words at or past the song's end are not written",
         setup_of({{64, "F"}, {500, "G"}}, {{2, "in"}, {64, "out"}, {900, "gone"}}), "in\n\n"},
    };
    const core::Song song = song_of(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lead_sheet_text(song, &c.setup, {}, 0), kHeader + c.body);
    }
}

TEST(LeadSheet, ChordCharts) {
    const core::Song song = song_of(4);
    // Given out of order; Verse begins inside bar 2 and Outro holds no chord.
    const std::vector<Section> sections{{"Verse", 24, {}, {}}, {"Intro", 0, {}, {}}, {"Outro", 48, {}, {}}};
    const TrackSetup setup = setup_of({{0, "G"}, {4, "C"}, {16, "D"}, {20, "Em"}, {26, "A"}, {40, "B"}}, {});
    EXPECT_EQ(lead_sheet_text(song, &setup, sections, 0),
              std::string(kHeader) + "[Intro]\n| G C | D Em |\n\n[Verse]\n| B |\n\n[Outro]\n| % |\n\n");

    // A lead-in before the first section has no heading; rows close once they reach 45.
    core::Song long_song = song_of(12);
    std::vector<LyricWord> chords;
    for (std::uint32_t bar = 0; bar < 9; ++bar) chords.push_back({bar * 16 + 3, "Am"});
    const TrackSetup many = setup_of(chords, {});
    const std::vector<Section> late{{"End", 176, {}, {}}};
    EXPECT_EQ(lead_sheet_text(long_song, &many, late, 0),
              std::string(kHeader) + "| Am | Am | Am | Am | Am | Am | Am | Am | Am |\n| % | % |\n\n[End]\n| % |\n\n");
}

TEST(LeadSheet, TimeRegionsPlaceWordsByTheirTicks) {
    core::testing::SongBuilder builder;
    builder.bars(4, 16).tempo(96).guitar().time_pairs(0, 0, 4, 1, 2);  // spaces 0–3 last half a space
    core::Song song = builder.build();
    song.title = "Song";
    // Track spaces 1, 2, 3 start at song spaces 0.5, 1 and 1.5: 1, 1 and 2 (halves away from 0).
    const TrackSetup setup = setup_of({{1, "G"}, {3, "D"}}, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    EXPECT_EQ(lead_sheet_text(song, &setup, {}, 0), std::string(kHeader) + "G   D\na b c d\n\n");
}

TEST(LeadSheet, FlushLeavesOutBlankLines) {
    std::string chords = "  G  \t";
    std::string lyrics = "   ";
    std::string out = "x\n";
    flush_lead_sheet_lines(chords, lyrics, out);
    EXPECT_EQ(out, "x\n  G\n");
    EXPECT_TRUE(chords.empty());
    EXPECT_TRUE(lyrics.empty());
}

}  // namespace
}  // namespace ortle::project
