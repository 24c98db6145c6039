/*
 * Checks the reading of plain-text tablature: small texts built in memory go through the parser,
 * and the tracks, systems, bars, notes, ratios and warnings that come back are compared with
 * values worked out by hand. Most tests build a block of string lines with a helper and parse it
 * through a wrapper that reports a refusal as a test failure; tests that expect a refusal call the
 * parser directly. Two tests address the lower steps on their own, splitting one line into tokens
 * and finding the bar columns. The tests share no mutable state, so they can run in any order.
 */
#include "ortle/core/texttab/parse.hpp"

#include "ortle/base/format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::core {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ParsedNote and outside the unnamed one. The technique is 0 or a character such as 'h'; int()
// prints its code, so a hammer-on shows as 104 and "none" as 0 instead of an unprintable byte.
void PrintTo(const ParsedNote& n, std::ostream* os) {
    *os << "{slot " << n.slot << ", line " << n.line << ", tech " << int(n.technique) << ", dead " << n.dead
        << ", fret " << int(n.fret) << "}";
}
void PrintTo(const SlotRatio& r, std::ostream* os) { *os << int(r.count) << ":" << int(r.into); }

namespace {

// Writes one line per label, so the labels set the line count: passing four of them gives a
// four-line system. No blank line follows the block; callers add "\n" between two blocks, or the
// lines would run together into one longer run.
std::string six_lines(const std::string& content, const std::vector<std::string>& labels = {"e", "B", "G", "D", "A", "E"}) {
    std::string text;
    for (const std::string& label : labels) text += label + "|" + content + "\n";
    return text;
}

// Uses EXPECT because the ASSERT macros return without a value and so work only in void functions.
// On a refusal the test is marked failed with the parser's message and goes on with an empty
// parse.
TextTabParse parsed(const std::string& text) {
    auto result = parse_text_tab(text);
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return result ? *result : TextTabParse{};
}

// The bar count is part of the text, so this constant fits only a parse with exactly one guessed
// bar.
const char* kGuessWarning =
    "1 bar(s) had no exact column layout, so their rhythm was guessed from the spacing (as 4/4 in 16ths): check the "
    "timing.";

TEST(TextTabParse, OneGuessedBarOfSixLines) {
    std::string text = "e|---3---|\n";
    for (const char* label : {"B", "G", "D", "A", "E"}) text += std::string(label) + "|-------|\n";
    const TextTabParse parse = parsed(text);
    // ASSERT stops the test here if the count is wrong, which keeps the [0] below from reading an
    // empty vector.
    ASSERT_EQ(parse.tracks.size(), 1u);
    const ParsedTabTrack& track = parse.tracks[0];
    EXPECT_EQ(track.name, "Track 1");
    EXPECT_FALSE(track.tuning_words);
    ASSERT_EQ(track.systems.size(), 1u);
    const ParsedSystem& system = track.systems[0];
    EXPECT_EQ(system.labels, (std::vector<std::string>{"e", "B", "G", "D", "A", "E"}));
    ASSERT_EQ(system.bars.size(), 1u);
    const ParsedBar& bar = system.bars[0];
    EXPECT_EQ(bar.slot_count, 16u);
    EXPECT_EQ(bar.ratios, std::vector<SlotRatio>(16));
    EXPECT_EQ(bar.notes, (std::vector<ParsedNote>{{6, 0, 0, false, 3}}));  // 3 x 16 / 7 = 6.86
    EXPECT_EQ(parse.warnings, std::vector<std::string>{kGuessWarning});
    EXPECT_FALSE(parse.exact_layout);
}

TEST(TextTabParse, TextsWithoutASystem) {
    // The second and third texts hold well-formed string lines, but only two and one of them;
    // three is the smallest block accepted in these tests.
    for (const std::string& text : {std::string(""), std::string("e|---3---|\nB|---3---|\n"), std::string("e|---3---|\n"),
                                   std::string("Just words\nand more words\n")}) {
        const auto result = parse_text_tab(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error(), "No tab found in this text (lines like e|---3---|).");
    }
}

TEST(TextTabParse, RunsOfTenOrMoreLinesAreIgnoredWhole) {
    const std::string block = six_lines("--3--|--5--|");
    // Two blocks of six with nothing between them form one run of 12 lines, and the whole run is
    // dropped instead of being cut into two systems. The blank line in the second call makes two
    // runs of six.
    auto result = parse_text_tab(block + block);
    ASSERT_FALSE(result);
    const TextTabParse parse = parsed(block + "\n" + block);
    ASSERT_EQ(parse.tracks.size(), 1u);
    EXPECT_EQ(parse.tracks[0].systems.size(), 2u);  // the same labels join one track
}

TEST(TextTabParse, StringLineLabels) {
    struct Case {
        std::string label;
        bool string_line;
    };
    // The label alone decides each case, since the content stays the same. "BD" passes while "SD"
    // and "HH" fail, so a drum abbreviation is not refused as such; two digits pass and four do
    // not.
    const Case cases[] = {{"HH", false}, {"SD", false}, {"Kick", false}, {"BD", true},  {"C", true},
                          {"36", true},  {"", true},    {"1234", false}, {"F#", true}, {"x", false}};
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < 3; ++i) text += c.label + "|--x---x---|\n";
        EXPECT_EQ(static_cast<bool>(parse_text_tab(text)), c.string_line) << c.label;
    }
    // Labels before a dash without separator, and lines without any label.
    EXPECT_TRUE(parse_text_tab("e--3----\nB-------\nG-------\n"));
    // With no label and no separator, the leading dash already belongs to the content.
    EXPECT_TRUE(parse_text_tab("--3----\n-------\n-------\n"));
    EXPECT_FALSE(parse_text_tab("abc--3----\nabc-------\nabc-------\n"));
    // Content must be mostly tab characters, six long, with three dashes.
    EXPECT_FALSE(parse_text_tab("e|--3--\nB|--3--\nG|--3--\n"));
    // Long enough, and x is a legal tab character, so it is the single dash per line that gets
    // this refused.
    EXPECT_FALSE(parse_text_tab("e|-3xxxxx\nB|-3xxxxx\nG|-3xxxxx\n"));
    // Five foreign letters among 14 characters are too many, even with nine dashes; one such
    // letter in a much longer line is tolerated below.
    EXPECT_FALSE(parse_text_tab("e|--Q-W-E-R-T---\nB|--Q-W-E-R-T---\nG|--Q-W-E-R-T---\n"));
    EXPECT_TRUE(parse_text_tab("e|--Q--------------\nB|-----------------\nG|-----------------\n"));
}

TEST(TextTabParse, HeaderLines) {
    const std::string tab = six_lines("--3--|");
    struct Case {
        std::string header;
        std::optional<std::uint16_t> tempo;
    };
    // The last "Tempo:" line wins even when it can't be read: "96" followed by "fast" leaves no
    // tempo. The suffix is case-sensitive, a plus sign is allowed, and a value above 65535 gives
    // no tempo instead of wrapping round.
    const Case cases[] = {
        {"Tempo: 96 BPM\n", 96},       {"Tempo: 96 bpm\n", std::nullopt},           {"Tempo: +70\n", 70},
        {"Tempo: 96BPMBPM\n", 96},     {"Tempo: 65536\n", std::nullopt},            {"Tempo: -5\n", std::nullopt},
        {"Tempo: 96\nTempo: fast\n", std::nullopt}, {"Tempo: fast\nTempo: 80 BPM\n", 80},
        {"Tempo: 99999999999999999999\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.header + tab).tempo, c.tempo) << c.header;

    // The first header line becomes the title even when it also names the artist.
    TextTabParse parse = parsed("by Someone\n" + tab);
    EXPECT_EQ(parse.title, "by Someone");
    EXPECT_EQ(parse.artist, "Someone");

    // Unlike the tempo, title and artist keep their first match: "by Other" and the words after
    // the tab change nothing. Outer spaces are trimmed from both.
    parse = parsed("  My Song  \nby  The Band \nby Other\nTempo: 90\n" + tab + "Later words\n");
    EXPECT_EQ(parse.title, "My Song");
    EXPECT_EQ(parse.artist, "The Band");

    parse = parsed(std::string(150, 'a') + "\n" + tab);
    EXPECT_EQ(parse.title, std::string(100, 'a'));
    // Characters, not bytes: 150 two-byte characters keep 100 characters.
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";
    parse = parsed(wide + "\n" + tab);
    // 100 characters of two bytes each make 200 bytes; a cut at 100 bytes would keep only 50
    // characters.
    EXPECT_EQ(parse.title, wide.substr(0, 200));

    // A line that starts with "Tempo" is not taken as the title, even without a colon or a number.
    parse = parsed("Tempo to be decided\n" + tab);
    EXPECT_FALSE(parse.title);
}

TEST(TextTabParse, RepeatSignsNeedMoreThanHalfOfTheLines) {
    TextTabParse parse = parsed(six_lines(":--3--:|"));
    ASSERT_EQ(parse.tracks[0].systems[0].bars.size(), 1u);
    // The fields are the bar index, then whether a repeat starts there, then whether one ends
    // there.
    EXPECT_EQ(parse.tracks[0].systems[0].repeat_marks, (std::vector<RepeatMark>{{0, true, true}}));

    std::string half;
    // Three of six lines carry the signs, exactly half, which is one line short of what is needed.
    for (int i = 0; i < 6; ++i) half += std::string("e|") + (i < 3 ? ":--3--:|" : "---3---|") + "\n";
    parse = parsed(half);
    EXPECT_TRUE(parse.tracks[0].systems[0].repeat_marks.empty());

    // A shared bar line, and a double bar line between the two signs.
    for (const std::string& content : {std::string("--3--:|:--5--|"), std::string("--3--:||:--5--|")}) {
        // The double bar line must not produce an empty bar between the two, so both contents give
        // two bars, with the end sign on bar 0 and the start sign on bar 1.
        parse = parsed(six_lines(content));
        ASSERT_EQ(parse.tracks[0].systems[0].bars.size(), 2u) << content;
        EXPECT_EQ(parse.tracks[0].systems[0].repeat_marks,
                  (std::vector<RepeatMark>{{0, false, true}, {1, true, false}}))
            << content;
    }
}

TEST(TextTabParse, TokensOfALine) {
    // Token fields are line, column, technique, dead and fret. A technique belongs to the fret
    // after it, and the token then starts at the technique's column: 'h' is at column 2, so 14 is
    // recorded there and not at 3.
    EXPECT_EQ(tokenize_tab_line(2, "12h14"),
              (std::vector<LineToken>{{2, 0, 0, false, 12}, {2, 2, 'h', false, 14}}));
    // A technique character with no fret behind it adds no token.
    EXPECT_EQ(tokenize_tab_line(0, "7b"), (std::vector<LineToken>{{0, 0, 0, false, 7}}));
    EXPECT_EQ(tokenize_tab_line(0, "-X-x"), (std::vector<LineToken>{{0, 1, 0, true, 0}, {0, 3, 0, true, 0}}));
    // A fret takes at most two digits, so the third starts a new token at column 2.
    EXPECT_EQ(tokenize_tab_line(0, "123"), (std::vector<LineToken>{{0, 0, 0, false, 12}, {0, 2, 0, false, 3}}));
    EXPECT_EQ(tokenize_tab_line(0, "5h7"), (std::vector<LineToken>{{0, 0, 0, false, 5}, {0, 1, 'h', false, 7}}));
    EXPECT_EQ(tokenize_tab_line(0, "/5\\3~0v2"),
              (std::vector<LineToken>{{0, 0, '/', false, 5}, {0, 2, '\\', false, 3}, {0, 4, '~', false, 0},
                                      {0, 6, 'v', false, 2}}));
    EXPECT_TRUE(tokenize_tab_line(0, "h-p-\x80-").empty());
}

TEST(TextTabParse, BarColumns) {
    const std::vector<std::string_view> lines = {"--|--||--|||-", "--|--||--|||-", "--:--||------"};
    // Two of the three lines are enough for a column. Neighbouring bar lines are taken in pairs: 5
    // and 6 give only 5, while in the run 9, 10, 11 column 10 is skipped and 11 counts again. The
    // second argument limits the width, so 4 leaves only column 2.
    EXPECT_EQ(find_bar_columns(lines, 13), (std::vector<std::uint64_t>{2, 5, 9, 11}));
    EXPECT_EQ(find_bar_columns(lines, 4), (std::vector<std::uint64_t>{2}));
}

// An exact text: the heading marks the whole text as written in the exact layout.
std::string exact(const std::vector<std::string>& contents, const std::string& tuplets = "") {
    // The contents run from the highest string to the lowest, the reverse of the tuning in the
    // heading, and may hold at most six entries, one per label. The tuplet line must sit directly
    // above the first string line.
    std::string text = "Track 1 - Acoustic Guitar (steel)    Tuning (low to high): E A D G B E\n\n";
    if (!tuplets.empty()) text += tuplets + "\n";
    const char* labels[] = {"E", "B", "G", "D", "A", "E"};
    for (std::size_t i = 0; i < contents.size(); ++i) text += std::string(labels[i]) + "|" + contents[i] + "\n";
    return text;
}

TEST(TextTabParse, ExactLayoutSlots) {
    // A slot is as wide as its longest text plus one dash: "0-" takes columns 0 to 1, "12-" takes
    // 2 to 4 and "--" is an empty third slot.
    TextTabParse parse = parsed(exact({"0-12---|", "-------|", "-------|", "-------|", "-------|", "-------|"}));
    EXPECT_TRUE(parse.exact_layout);
    ASSERT_EQ(parse.tracks.size(), 1u);
    const ParsedTabTrack& track = parse.tracks[0];
    EXPECT_EQ(track.name, "Track 1 - Acoustic Guitar (steel)");
    EXPECT_EQ(track.tuning_words, (std::vector<std::string>{"E", "A", "D", "G", "B", "E"}));
    const ParsedBar& bar = track.systems[0].bars[0];
    EXPECT_EQ(bar.slot_count, 3u);
    EXPECT_EQ(bar.ratios, std::vector<SlotRatio>(3));
    EXPECT_EQ(bar.notes, (std::vector<ParsedNote>{{0, 0, 0, false, 0}, {1, 0, 0, false, 12}}));
    EXPECT_TRUE(parse.warnings.empty());

    // A "5" that starts after the "3" of another line's slot breaks the exact layout.
    parse = parsed(exact({"3------|", "-5-----|", "-------|", "-------|", "-------|", "-------|"}));
    // The 5 stands in column 1, where slot 0 needs its closing dash, so the bar falls back to the
    // guessed 16 slots.
    EXPECT_EQ(parse.tracks[0].systems[0].bars[0].slot_count, 16u);
    EXPECT_EQ(parse.warnings, std::vector<std::string>{kGuessWarning});

    // Techniques and dead notes inside slots; a wide slot on one line widens it on all.
    parse = parsed(exact({"5h7-x--|", "12-----|", "-------|", "-------|", "-------|", "-------|"}));
    // "5h7" makes slot 0 four columns wide, so x starts slot 1 at column 4, and the single column
    // left over still counts as a third slot. Notes are ordered by slot, then line, then column,
    // and both 5 and h7 stay in slot 0.
    EXPECT_EQ(parse.tracks[0].systems[0].bars[0].slot_count, 3u);
    EXPECT_EQ(parse.tracks[0].systems[0].bars[0].notes,
              (std::vector<ParsedNote>{{0, 0, 0, false, 5}, {0, 0, 'h', false, 7}, {0, 1, 0, false, 12},
                                       {1, 0, 0, true, 0}}));
}

TEST(TextTabParse, TupletLineRatios) {
    // The marks line up with the content after the first "|" of the system's first line.
    const TextTabParse parse =
        parsed(exact({"0-0-0-0-0-|", "----------|", "----------|", "----------|", "----------|", "----------|"},
                     "  3:2^^^"));
    const ParsedBar& bar = parse.tracks[0].systems[0].bars[0];
    EXPECT_EQ(bar.slot_count, 5u);
    // Two spaces stand for "E|", so the six marks cover columns 0 to 5. Slots start at columns 0,
    // 2, 4, 6 and 8; the first three fall under the marks and the others keep 1:1.
    EXPECT_EQ(bar.ratios, (std::vector<SlotRatio>{{3, 2}, {3, 2}, {3, 2}, {1, 1}, {1, 1}}));

    struct Case {
        std::string marks;
        std::vector<SlotRatio> ratios;
    };
    // Each vector lists one ratio per character of the marks, spaces included. When a number
    // doesn't fit, reading starts again one character later: "1234" is too large, so column 0
    // stays 1:1 and 234:2 applies from column 1.
    const Case cases[] = {
        {"3:2^^^", std::vector<SlotRatio>(6, {3, 2})},
        {"3:2^ 5:4^", {{3, 2}, {3, 2}, {3, 2}, {3, 2}, {1, 1}, {5, 4}, {5, 4}, {5, 4}, {5, 4}}},
        {"3:2^5:4", {{3, 2}, {3, 2}, {3, 2}, {3, 2}, {5, 4}, {5, 4}, {5, 4}}},
        {"3:256^", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},   // 256 fails; then "256" has no colon
        {"1234:2^", {{1, 1}, {234, 2}, {234, 2}, {234, 2}, {234, 2}, {234, 2}, {234, 2}}},
        {"3:2:1^", {{1, 1}, {1, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}}},
        {"0003:02^", std::vector<SlotRatio>(8, {3, 2})},
        {":^^", std::vector<SlotRatio>(3)},
    };
    for (const Case& c : cases) {
        // At least eight columns keep the shortest marks, such as ":^^", on string lines long
        // enough to be recognised.
        const std::size_t width = std::max<std::size_t>(c.marks.size(), 8);
        const std::string content(width, '-');
        std::vector<std::string> contents(6, content + "|");
        contents[0] = std::string(width, '0');
        // Zeros on even columns and dashes on odd ones make every slot two columns wide; with an
        // odd width the last slot is a lone zero, hence the rounding up in the slot count below.
        for (std::size_t i = 1; i < contents[0].size(); i += 2) contents[0][i] = '-';
        contents[0] += "|";
        const TextTabParse p = parsed(exact(contents, "  " + c.marks));
        // Slot j of this bar starts at column 2j, so its ratio is that of mark 2j.
        const ParsedBar& b = p.tracks[0].systems[0].bars[0];
        ASSERT_EQ(b.slot_count, (width + 1) / 2) << c.marks;
        for (std::size_t j = 0; j < b.slot_count; ++j) {
            // Slots beyond the end of the marks must have the default ratio, which equals 1:1.
            const SlotRatio expected = 2 * j < c.ratios.size() ? c.ratios[2 * j] : SlotRatio{};
            EXPECT_EQ(b.ratios[j], expected) << c.marks << " slot " << j;
        }
    }
}

TEST(TextTabParse, TracksFromHeadingsAndLabels) {
    const std::string guitar = six_lines("--3--|");
    const std::string bass = six_lines("--3--|", {"G", "D", "A", "E"});
    // Without headings: systems join the first track with the same labels.
    TextTabParse parse = parsed(guitar + "\n" + bass + "\n" + guitar + "\n" + bass);
    ASSERT_EQ(parse.tracks.size(), 2u);
    EXPECT_EQ(parse.tracks[0].name, "Track 1");
    EXPECT_EQ(parse.tracks[1].name, "Track 2");
    EXPECT_EQ(parse.tracks[0].systems.size(), 2u);
    EXPECT_EQ(parse.tracks[1].systems.size(), 2u);

    // With headings: a heading takes every system of its line count that follows it.
    parse = parsed("Track 1 - Overdriven Guitar    Tuning (low to high): E A D G B E\n" + guitar + "\n" + guitar +
                   "Track 2 - Electric BASS (finger)  Tuning (low to high):  E A D G \n" + bass + "\n" + guitar +
                   "\nEmpty Drum heading    Tuning (low to high):\n");
    // The last heading has no system after it and so yields no track: guitar, bass and the
    // unclaimed six-line system make three.
    ASSERT_EQ(parse.tracks.size(), 3u);
    EXPECT_EQ(parse.tracks[0].name, "Track 1 - Overdriven Guitar");
    EXPECT_EQ(parse.tracks[0].systems.size(), 2u);
    EXPECT_EQ(parse.tracks[1].name, "Track 2 - Electric BASS (finger)");
    // The match ignores case, and below "DRUMS" counts as a drum heading too.
    EXPECT_TRUE(parse.tracks[1].is_bass);
    EXPECT_FALSE(parse.tracks[1].is_drum);
    EXPECT_EQ(parse.tracks[1].tuning_words, (std::vector<std::string>{"E", "A", "D", "G"}));
    // A six-line system after the bass heading never returns to the guitar heading.
    EXPECT_EQ(parse.tracks[2].name, "Track 3");
    // No heading means no tuning at all, which is distinct from a heading with an empty tuning
    // list.
    EXPECT_FALSE(parse.tracks[2].tuning_words);

    parse = parsed("Track 9 - DRUMS    Tuning (low to high): 36 38 42 46 49 51\n" + guitar);
    EXPECT_TRUE(parse.tracks[0].is_drum);
}

TEST(TextTabParse, SeventeenTracksKeepSixteen) {
    std::string text;
    for (int i = 0; i < 17; ++i) text += base::fill("T{} drum    Tuning (low to high):\n", i) + six_lines("--3--|") + "\n";
    const TextTabParse parse = parsed(text);
    EXPECT_EQ(parse.tracks.size(), 16u);
    // Names run from T0 to T16, so the sixteenth and last one kept is T15.
    EXPECT_EQ(parse.tracks.back().name, "T15 drum");
    ASSERT_FALSE(parse.warnings.empty());
    EXPECT_EQ(parse.warnings[0], "17 tracks; only the first 16 were brought in.");
}

TEST(TextTabParse, CarriageReturnsAndNonAsciiCharacters) {
    std::string text = six_lines("--3--|--\xC3\xA9--|");
    std::string crlf;
    for (char c : text) {
        // Puts a carriage return before each line feed; the parser must not count it as a column
        // or as part of the content.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const TextTabParse parse = parsed(crlf);
    ASSERT_EQ(parse.tracks.size(), 1u);
    ASSERT_EQ(parse.tracks[0].systems[0].bars.size(), 2u);
    // The "é" is one column: the second bar is five columns wide like the first.
    EXPECT_EQ(parse.tracks[0].systems[0].bars[0].notes[0].slot, 2 * 16 / 5u);
    // Invalid UTF-8 is read, not refused.
    EXPECT_TRUE(parse_text_tab("\xFF\xFE title\n" + six_lines("--3--|")));
}

}  // namespace
}  // namespace ortle::core
