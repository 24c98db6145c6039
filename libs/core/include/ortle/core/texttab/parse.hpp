#pragma once
// The first phase of reading plain-text tablature: the text's lines become parsed records (title,
// artist, tempo, tracks with their systems, bars, notes, tuplet ratios and repeat signs) without
// touching a song. Text written by the text tab writer (it holds "Tuning (low to high):") is read
// in its exact column layout; any other text has each bar spread over sixteen sixteenths.
//
// Positions count characters (Unicode scalar values). Functions that take "characters" take one
// byte per character: ASCII as it is, and any byte of 0x80 or more standing for one non-ASCII
// character, which is never a tab character, label or token.

#include "ortle/base/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ortle::core {

// The most tracks a text tab brings in.
inline constexpr std::size_t kTextTabMaxTracks = 16;

// The marker of a track heading, and of text in the writer's exact layout.
inline constexpr std::string_view kTextTabTuningMarker = "Tuning (low to high):";

// The error when no system of string lines is found.
inline constexpr std::string_view kNoTabFound = "No tab found in this text (lines like e|---3---|).";

// One note of a bar: its slot, the system line it stands on (0 = top) and what it is.
struct ParsedNote {
    std::uint64_t slot = 0;
    std::uint64_t line = 0;
    std::uint8_t technique = 0;  // the letter before the fret, 0 for none
    bool dead = false;           // an "x": a muted cell
    std::uint8_t fret = 0;       // 0-99, meaningless when dead

    bool operator==(const ParsedNote&) const = default;
};

// A tuplet ratio of one slot: `count` slots in the time of `into` sixteenths.
struct SlotRatio {
    std::uint8_t count = 1;
    std::uint8_t into = 1;

    bool operator==(const SlotRatio&) const = default;
};

// One bar of a system: its notes, one ratio per slot, and its slot count (16 when guessed).
struct ParsedBar {
    std::vector<ParsedNote> notes;
    std::vector<SlotRatio> ratios;
    std::uint64_t slot_count = 0;

    bool operator==(const ParsedBar&) const = default;
};

// A repeat sign on bar `bar` (an index into the system's bars).
struct RepeatMark {
    std::uint64_t bar = 0;
    bool open = false;   // a repeat opens at the bar's start
    bool close = false;  // a repeat closes at the bar's end

    bool operator==(const RepeatMark&) const = default;
};

// One block of 3 to 9 string lines.
struct ParsedSystem {
    std::vector<std::string> labels;  // each line's label, top line first
    std::vector<ParsedBar> bars;
    std::vector<RepeatMark> repeat_marks;

    bool operator==(const ParsedSystem&) const = default;
};

// One track: a heading's track or a group of systems without a heading.
struct ParsedTabTrack {
    std::string name;
    std::vector<ParsedSystem> systems;
    std::optional<std::vector<std::string>> tuning_words;  // a heading's words after the marker
    bool is_drum = false;
    bool is_bass = false;

    bool operator==(const ParsedTabTrack&) const = default;
};

// What the first phase reads from a text tab.
struct TextTabParse {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::uint16_t> tempo;  // not yet clamped
    std::vector<ParsedTabTrack> tracks;
    std::vector<std::string> warnings;
    bool exact_layout = false;

    bool operator==(const TextTabParse&) const = default;
};

// One token of a string line: a fret or a dead note at a column.
struct LineToken {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint8_t technique = 0;
    bool dead = false;
    std::uint8_t fret = 0;

    bool operator==(const LineToken&) const = default;
};

// Reads the text (invalid UTF-8 is decoded with U+FFFD) into tracks of systems; refuses a text
// without any system with kNoTabFound, and with `over_song_limit`'s sentence one whose systems
// hold more notes than a song (kMaxSongNotes), more slots than its grid (kMaxSongGridSpaces) or
// a line wider than twice the longest song's spaces, each before the bar or system past it takes
// its memory.
base::Result<TextTabParse> parse_text_tab(std::string_view text);

// The frets (one or two digits, a technique letter directly before taken along) and dead notes
// ("x", "X") of one line's characters, each tagged with `line`.
std::vector<LineToken> tokenize_tab_line(std::uint64_t line, std::string_view chars);

// The columns below `width` where more than half of the lines hold "|", leaving out a column
// right after a kept one; lines shorter than `width` count as "-" there.
std::vector<std::uint64_t> find_bar_columns(std::span<const std::string_view> lines, std::uint64_t width);

}  // namespace ortle::core
