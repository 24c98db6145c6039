#include "ortle/core/texttab/writer.hpp"

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/texttab/build.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::core {
namespace {

using testing::SongBuilder;

// Blank lines are kept, but a final newline adds no empty entry: "a\n\nb\n" gives "a", "" and "b".
// Empty text gives an empty list.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Steps over the newline. If none was found, this goes past text.size() and ends the loop.
        start = end + 1;
    }
    return lines;
}

std::string text_tab(const Song& song, ExportTextOptions options = {}) { return write_text_tab(song, options, true); }

constexpr std::uint8_t kCleanGuitar = 27;

// Strings count from the lowest, but the highest is printed first, so string 5 is the top line.
// Here a space is as wide as its widest cell plus one dash: spaces 0, 1 and 3 take two characters
// and space 2, holding 12, takes three, which makes nine on every line.
TEST(TextTabWriter, HeaderAndOneBar) {
    SongBuilder builder;
    builder.bars(1, 4).guitar().fret(0, 0, 5, 0).fret(0, 2, 4, 12);
    builder.track_at(0).program = kCleanGuitar;
    Song song = builder.build();
    EXPECT_EQ(text_tab(song),
              "Tempo: 120 BPM\n\n"
              "Track 1 - Electric Guitar (clean)    Tuning (low to high): E A D G B E\n\n"
              "E|0--------|\n"
              "B|----12---|\n"
              "G|---------|\n"
              "D|---------|\n"
              "A|---------|\n"
              "E|---------|\n\n");

    song.title = "Song";
    song.artist = "Band";
    song.album = "Record";
    song.transcribed_by = "Me";
    song.comment = "not written";
    song.tempo = 96;
    const std::vector<std::string> lines = lines_of(text_tab(song));
    // Only the first six lines are compared. The comment would show up here if it were written
    // anywhere above the blank line that ends the header.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"Song", "by Band", "Album: Record", "Transcribed by: Me", "Tempo: 96 BPM", ""}));
}

TEST(TextTabWriter, TupletLine) {
    SongBuilder builder;
    // Five spaces fill a bar of four: the first three last as long as two, and the other two count
    // in full. That is why the bar line comes only after the fifth.
    builder.bars(1, 4).guitar().track_spaces(0, 5).time_pairs(0, 0, 3, 2, 3);
    for (std::uint32_t s = 0; s < 5; ++s) builder.fret(0, s, 5, 0);
    const std::vector<std::string> lines = lines_of(text_tab(builder.build()));
    ASSERT_GE(lines.size(), 6u);
    // The indent of two covers the "E|" below. The label and carets then take six characters, the
    // width of spaces 0 to 2 at two characters each.
    EXPECT_EQ(lines[4], "  3:2^^^");
    EXPECT_EQ(lines[5], "E|0-0-0-0-0-|");

    // Without any region there is no caret line.
    SongBuilder plain;
    plain.bars(1, 4).guitar();
    EXPECT_EQ(lines_of(text_tab(plain.build()))[4], "E|--------|");
}

TEST(TextTabWriter, ChosenTracksAndHeadings) {
    SongBuilder builder;
    builder.bars(1, 4).guitar().bass().guitar();
    builder.track_at(1).midi_channel = 9;  // percussion channel without the drum flag
    Song song = builder.build();
    ExportTextOptions options;
    // Track choices are zero-based while headings count from one, so 1 selects "Track 2". There is
    // no track 7, and the writer passes over it without an error.
    options.tracks = std::vector<std::uint64_t>{1, 7};
    const std::string text = text_tab(song, options);
    EXPECT_NE(text.find("\nTrack 2 - Drums    Tuning (low to high): E A D G\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Track 1"), std::string::npos);
    EXPECT_EQ(text.find("Track 3"), std::string::npos);

    // A track without spaces writes its heading only.
    song.tracks[1].space_count = 0;
    song.tracks[1].notes.clear();
    song.tracks[1].time_regions.reset();
    EXPECT_EQ(text_tab(song, options), "Tempo: 120 BPM\n\nTrack 2 - Drums    Tuning (low to high): E A D G\n\n");

    // MIDI numbers as names widen the name column.
    song.tracks[2].display_midi_numbers = true;
    options.tracks = std::vector<std::uint64_t>{2};
    const std::vector<std::string> lines = lines_of(text_tab(song, options));
    EXPECT_NE(lines[2].find("Tuning (low to high): 40 45 50 55 59 64"), std::string::npos);
    EXPECT_EQ(lines[4], "64|--------|");
}

TEST(TextTabWriter, WrappingToTheLineWidth) {
    // Eight bars of 16 spaces, width 1 each: a bar needs 33 characters.
    SongBuilder builder;
    builder.bars(8, 16).guitar();
    const Song song = builder.build();
    ExportTextOptions options;
    options.line_width = 80;  // 78 characters after the name: two whole bars a line
    options.break_at_bars = true;
    // The string name and its bar line use 2 of the 80 characters. Two bars take 66 of the
    // remaining 78, and a third would need 99.
    std::vector<std::string> lines = lines_of(text_tab(song, options));
    std::vector<std::string> strings;
    // Both the highest and the lowest string are named E, so each system adds two entries.
    for (const std::string& line : lines)
        if (line.starts_with("E|")) strings.push_back(line);
    ASSERT_EQ(strings.size(), 8u);  // 4 systems of 2 string lines named E
    EXPECT_EQ(strings[0], "E|" + std::string(32, '-') + "|" + std::string(32, '-') + "|");

    // Without bar breaks the second bar is split to fill the line; each part ends with "|".
    options.line_width = 60;
    options.break_at_bars = false;
    lines = lines_of(text_tab(song, options));
    // After the name 58 characters remain. The first bar takes 33 and leaves 25, which hold 12
    // spaces of the second bar (24 dashes) and the closing "|", so the line is exactly 60 long.
    EXPECT_EQ(lines[4], "E|" + std::string(32, '-') + "|" + std::string(24, '-') + "|");
    EXPECT_LE(lines[4].size(), 60u);
    options.break_at_bars = true;
    lines = lines_of(text_tab(song, options));
    EXPECT_EQ(lines[4], "E|" + std::string(32, '-') + "|");

    // A narrow width still leaves 8 characters for the music; a bar wider than that is split
    // even with bar breaks.
    options.line_width = 5;
    lines = lines_of(text_tab(song, options));
    // Three spaces and the closing "|" make 7 of the 8 characters; a fourth space would need 9.
    EXPECT_EQ(lines[4], "E|------|");
    for (const std::string& line : lines) {
        if (line.starts_with("E|")) {
            EXPECT_TRUE(line.ends_with("|")) << line;
        }
    }
}

TEST(TextTabWriter, TextLines) {
    SongBuilder builder;
    builder.bars(1, 4).guitar().text(0, 1, TextLine::Top, 'A').text(0, 2, TextLine::Bottom, ' ');
    builder.track_at(0).top_text = true;
    builder.track_at(0).bottom_text = true;
    const std::vector<std::string> lines = lines_of(text_tab(builder.build()));
    // Two characters of indent for the string name and two for space 0 put the letter over space
    // 1. Nothing is padded after it.
    EXPECT_EQ(lines[4], "    A");
    EXPECT_TRUE(lines[5].starts_with("E|"));
    EXPECT_TRUE(lines[10].starts_with("E|"));
    EXPECT_EQ(lines[11], "");  // a bottom line of blanks is left out
}

// Page breaks may only add form feeds. Removing them must give exactly the text written without
// pages, so no filler lines are allowed either.
TEST(TextTabWriter, Pages) {
    SongBuilder builder;
    builder.bars(40, 16).guitar();
    ExportTextOptions options;
    options.lines_per_page = 50;
    const std::string text = text_tab(builder.build(), options);
    ASSERT_TRUE(text.ends_with("\f"));
    std::size_t feeds = 0;
    for (std::size_t at = text.find('\f'); at != std::string::npos; at = text.find('\f', at + 1)) {
        ++feeds;
        // A form feed has to follow a blank line, so a page cannot end in the middle of a system.
        // The test on the position comes first because it guards the two look-backs.
        EXPECT_TRUE(at >= 2 && text[at - 1] == '\n' && text[at - 2] == '\n') << at;
    }
    EXPECT_GT(feeds, 1u);
    // Without pages the same text has no form feed.
    options.lines_per_page.reset();
    const std::string plain = text_tab(builder.build(), options);
    EXPECT_EQ(plain.find('\f'), std::string::npos);
    std::string without = text;
    std::erase(without, '\f');
    EXPECT_EQ(without, plain);
}

TEST(TextTabWriter, RoundTripThroughTheReader) {
    SongBuilder builder;
    builder.bars(4, 16).guitar();
    // The cells are chosen to strain the column widths: two-digit frets, letters next to notes, a
    // muted cell, and a two-digit fret in space 63, the last one before the final bar line.
    builder.fret(0, 0, 0, 3).fret(0, 0, 5, 0).fret(0, 3, 2, 12).letter(0, 4, 2, 'h').fret(0, 4, 2, 14);
    builder.cell(0, 8, 1, NoteValue::Muted{}).fret(0, 17, 4, 7).letter(0, 17, 4, '/');
    builder.fret(0, 33, 3, 5).letter(0, 33, 3, '~').fret(0, 63, 5, 22).fret(0, 40, 1, 9).letter(0, 40, 1, 'b');
    Song song = builder.build();
    song.title = "Round";
    song.artist = "Trip";
    song.tempo = 133;

    // At 160 and 80 whole bars fit on a line. At 30 a bar of at least 33 characters has to be
    // split.
    for (const std::uint64_t width : {160u, 80u, 30u}) {
        ExportTextOptions options;
        options.line_width = width;
        options.break_at_bars = true;
        const std::string text = text_tab(song, options);
        const auto imported = read_text_tab(text);
        ASSERT_TRUE(imported) << imported.error();
        EXPECT_TRUE(imported->warnings.empty()) << text;
        const Song back = read_kve_song(imported->song_bytes)->song;
        EXPECT_EQ(back.title, "Round");
        EXPECT_EQ(back.artist, "Trip");
        EXPECT_EQ(back.tempo, 133);
        // A split bar ends each part with "|", which looks the same as a real bar line in the
        // text. At width 30 the bars and the positions of the cells are therefore not compared,
        // only the header, the tuning and the absence of warnings.
        if (width >= 80) {
            EXPECT_EQ(back.bars, song.bars) << width;
        }
        ASSERT_EQ(back.tracks.size(), 1u);
        const SongTrack& a = song.tracks[0];
        const SongTrack& b = back.tracks[0];
        EXPECT_EQ(track_string_pitches(b, 0, 6), track_string_pitches(a, 0, 6));
        if (width >= 80) {
            for (std::uint32_t s = 0; s < a.space_count; ++s)
                for (std::uint8_t string = 0; string < 6; ++string)
                    EXPECT_EQ(testing::cell_at(b, s, string), testing::cell_at(a, s, string)) << s << " " << int(string);
            // cell_at covers the notes alone, so the letters are compared byte by byte. Each space
            // owns kSpaceBytes bytes, with one letter per string starting at kTechniqueOffset.
            for (std::uint32_t s = 0; s < a.space_count; ++s)
                for (std::size_t string = 0; string < 6; ++string)
                    EXPECT_EQ(b.notes[s * kSpaceBytes + kTechniqueOffset + string],
                              a.notes[s * kSpaceBytes + kTechniqueOffset + string]);
        }
    }
}

TEST(TextTabWriter, RoundTripWithATriplet) {
    SongBuilder builder;
    builder.bars(2, 16).guitar();
    Song song = builder.build();
    // Spaces 4 to 6 become three in the time of two. Reading back must restore this from the caret
    // line, since the bars are expected to keep their length.
    ASSERT_TRUE(apply_edit_to_song(song, Edit::SetTimeRegion{0, 4, 6, 3, 2}));
    // Puts fret 5 on the highest string in each space of the triplet, writing the cell bytes
    // directly.
    for (std::uint32_t s = 4; s < 7; ++s) song.tracks[0].notes[s * kSpaceBytes + 5] = kCellFret + 5;
    const auto imported = read_text_tab(text_tab(song));
    ASSERT_TRUE(imported) << imported.error();
    const Song back = read_kve_song(imported->song_bytes)->song;
    EXPECT_EQ(back.bars, song.bars);
    EXPECT_EQ(back.tracks[0].time_regions, song.tracks[0].time_regions);
    EXPECT_EQ(back.tracks[0].notes, song.tracks[0].notes);
}

}  // namespace
}  // namespace ortle::core
