#include "ortle/core/texttab/parse.hpp"

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/song/limits.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>

namespace ortle::core {
namespace {

// The byte that stands for any non-ASCII character in the one-byte-per-character form.
constexpr char kOtherCharacter = static_cast<char>(0x80);

constexpr std::string_view kTechniqueLetters = "hpbr/\\~ts(<^{wv";
constexpr std::string_view kTabCharacters = "-|0123456789x (*/:<\\^bhprstvw{~";
constexpr std::string_view kNoteLetters = "ABCDEFGabcdefg";

constexpr std::size_t kMaxTitleCharacters = 100;
constexpr std::size_t kMinSystemLines = 3;
constexpr std::size_t kMaxSystemLines = 9;
constexpr std::uint64_t kGuessedSlots = 16;
// The widest system read, in characters: two a space of the longest song (a column and a dash
// for each slot). A line wider than that is no tab; refused before its system's lines are
// padded and cut into bars.
constexpr std::uint64_t kMaxSystemWidth = 2 * kMaxSongSpaces;
// How far past a system's width its tuplet line is read.
constexpr std::size_t kMarksPastWidth = 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_tab_character(char c) { return c != '\0' && kTabCharacters.find(c) != std::string_view::npos; }
bool is_technique_letter(char c) { return c != '\0' && kTechniqueLetters.find(c) != std::string_view::npos; }

// Valid UTF-8 text in the one-byte-per-character form.
std::string to_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else if ((byte & 0xC0) != 0x80) {
            out.push_back(kOtherCharacter);  // the lead byte of a multi-byte character
        }
    }
    return out;
}

// The text's lines one after the other, split at line feeds, a carriage return before a line
// feed dropped; the text after the last line feed is the last line. Nothing is kept of lines
// already walked, so a text of many short lines takes no memory for them.
class TabTextLines {
public:
    explicit TabTextLines(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next() {
        if (done_) return std::nullopt;
        const std::size_t feed = text_.find('\n', start_);
        if (feed == std::string_view::npos) {
            done_ = true;
            return text_.substr(start_);
        }
        std::string_view line = text_.substr(start_, feed - start_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start_ = feed + 1;
        return line;
    }

private:
    std::string_view text_;
    std::size_t start_ = 0;
    bool done_ = false;
};

// Calls `visit(position, technique, dead, fret)` for each token of a line's characters, as
// `tokenize_tab_line` makes them.
template <class Visit>
void each_tab_token(std::string_view chars, Visit&& visit) {
    std::size_t p = 0;
    while (p < chars.size()) {
        const char c = chars[p];
        std::size_t number_at = 0;
        std::uint8_t technique = 0;
        if (is_technique_letter(c) && p + 1 < chars.size() && is_digit(chars[p + 1])) {
            technique = static_cast<std::uint8_t>(c);
            number_at = p + 1;
        } else if (is_digit(c)) {
            number_at = p;
        } else {
            if (c == 'x' || c == 'X') visit(p, std::uint8_t{0}, true, std::uint8_t{0});
            ++p;
            continue;
        }
        unsigned fret = static_cast<unsigned>(chars[number_at] - '0');
        std::size_t next = number_at + 1;
        if (next < chars.size() && is_digit(chars[next])) {
            fret = fret * 10 + static_cast<unsigned>(chars[next] - '0');
            ++next;
        }
        visit(p, technique, false, static_cast<std::uint8_t>(fret));
        p = next;
    }
}

// The tokens of a line's characters, counted without keeping them.
std::uint64_t count_tab_tokens(std::string_view chars) {
    std::uint64_t count = 0;
    each_tab_token(chars, [&](std::size_t, std::uint8_t, bool, std::uint8_t) { ++count; });
    return count;
}

// A string line's label and content.
struct StringLine {
    std::string label;
    std::string content;
};

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool label_accepted(std::string_view label) {
    if (label.empty()) return true;
    if (label.size() <= 3 && std::all_of(label.begin(), label.end(), is_digit)) return true;
    return kNoteLetters.find(label.front()) != std::string_view::npos;
}

bool content_accepted(std::string_view content) {
    if (content.size() < 6) return false;
    std::size_t dashes = 0;
    std::size_t tab = 0;
    for (const char c : content) {
        if (c == '-') ++dashes;
        if (is_tab_character(c)) ++tab;
    }
    return dashes >= 3 && tab * 10 >= content.size() * 9;
}

// The string-line rule on one line of the text.
std::optional<StringLine> string_line(std::string_view raw) {
    const std::string chars = to_characters(base::trim_white_space(raw));
    if (chars.empty()) return std::nullopt;
    std::string_view line = chars;
    std::string_view label;
    std::string_view content;
    bool found = false;
    if (line.front() == ':' || line.front() == '|') {
        content = line.substr(1);
        found = true;
    } else {
        std::size_t separator = std::string_view::npos;
        for (std::size_t i = 1; i <= 5 && i < line.size(); ++i) {
            if (line[i] == ':' || line[i] == '|') {
                separator = i;
                break;
            }
        }
        if (separator != std::string_view::npos &&
            std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(separator), [](char c) {
                return is_ascii_letter(c) || is_digit(c) || c == '#' || c == ' ';
            })) {
            label = trim_spaces(line.substr(0, separator));
            content = line.substr(separator + 1);
            found = true;
        } else {
            std::size_t k = 0;
            while (k < line.size() && (is_ascii_letter(line[k]) || line[k] == '#')) ++k;
            if (k <= 2 && line.size() > k && line[k] == '-') {
                label = line.substr(0, k);
                content = line.substr(k);
                found = true;
            }
        }
    }
    if (!found || !label_accepted(label) || !content_accepted(content)) return std::nullopt;
    return StringLine{std::string(label), std::string(content)};
}

// An unsigned 8-bit decimal number of the characters [from, to), where `next_nonzero[p]` is the
// first position at or after p that is not "0" (digits only in the range).
std::optional<std::uint8_t> small_decimal(std::string_view marks, const std::vector<std::size_t>& next_nonzero,
                                          std::size_t from, std::size_t to) {
    if (from >= to) return std::nullopt;
    const std::size_t first = std::min(next_nonzero[from], to);
    if (to - first > 3) return std::nullopt;
    unsigned value = 0;
    for (std::size_t p = first; p < to; ++p) value = value * 10 + static_cast<unsigned>(marks[p] - '0');
    if (value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The tuplet ratio of every mark index of a caret line's marks. Linear in the marks: every
// label is judged from positions found in one backward pass.
std::vector<SlotRatio> ratios_from_marks(std::string_view marks) {
    const std::size_t m = marks.size();
    std::vector<SlotRatio> ratios(m);
    const auto in_label = [&](std::size_t p) { return is_digit(marks[p]) || marks[p] == ':'; };
    std::vector<std::size_t> run_end(m + 1, m);
    std::vector<std::size_t> next_colon(m + 1, m);
    std::vector<std::size_t> next_nonzero(m + 1, m);
    for (std::size_t p = m; p-- > 0;) {
        run_end[p] = in_label(p) ? (p + 1 < m && in_label(p + 1) ? run_end[p + 1] : p + 1) : p;
        next_colon[p] = marks[p] == ':' ? p : next_colon[p + 1];
        next_nonzero[p] = marks[p] != '0' ? p : next_nonzero[p + 1];
    }
    std::size_t index = 0;
    while (index < m) {
        if (!is_digit(marks[index])) {
            ++index;
            continue;
        }
        const std::size_t end = run_end[index];
        const std::size_t colon = next_colon[index];
        std::optional<SlotRatio> ratio;
        if (colon < end && next_colon[colon + 1] >= end) {
            const auto count = small_decimal(marks, next_nonzero, index, colon);
            const auto into = small_decimal(marks, next_nonzero, colon + 1, end);
            if (count && into) ratio = SlotRatio{*count, *into};
        }
        if (!ratio) {
            ++index;
            continue;
        }
        ratios[index] = *ratio;
        std::size_t k = index + 1;
        while (k < m && marks[k] != ' ' && !(is_digit(marks[k]) && marks[k - 1] == '^')) {
            ratios[k] = *ratio;
            ++k;
        }
        index = k;
    }
    return ratios;
}

bool is_tuplet_line(std::string_view chars) {
    if (chars.find('^') == std::string_view::npos) return false;
    return std::all_of(chars.begin(), chars.end(), [](char c) { return c == ' ' || c == ':' || c == '^' || is_digit(c); });
}

// The parse under construction with what the walk remembers between lines, and what the systems
// read so far hold: every track's notes and slots together, checked against a song's notes and
// grid spaces (a slot becomes a space of its track) before a bar takes their memory.
struct Reader {
    TextTabParse parse;
    bool heading_seen = false;
    std::optional<std::size_t> latest_heading;
    std::map<std::vector<std::string>, std::size_t> headless_by_labels;
    std::uint64_t guessed_bars = 0;
    std::uint64_t notes = 0;
    std::uint64_t slots = 0;

    // Counts a bar's notes and slots to come; refuses them past the limits.
    base::Result<void> take(std::uint64_t bar_notes, std::uint64_t bar_slots) {
        notes += bar_notes;
        slots += bar_slots;
        if (notes > kMaxSongNotes) return base::fail(over_song_limit("notes", kMaxSongNotes));
        if (slots > kMaxSongGridSpaces) return base::fail(over_song_limit("spaces of note grid", kMaxSongGridSpaces));
        return {};
    }
};

base::Result<void> lay_out_guessed(Reader& reader, const std::vector<std::string>& slice, ParsedBar& bar) {
    const std::uint64_t width = std::max<std::uint64_t>(slice.empty() ? 1 : slice.front().size(), 1);
    std::uint64_t count = 0;
    for (const std::string& line : slice) count += count_tab_tokens(line);
    ORTLE_TRY(reader.take(count, kGuessedSlots));
    std::vector<LineToken> tokens;
    tokens.reserve(static_cast<std::size_t>(count));
    for (std::size_t l = 0; l < slice.size(); ++l) {
        std::vector<LineToken> line_tokens = tokenize_tab_line(l, slice[l]);
        tokens.insert(tokens.end(), line_tokens.begin(), line_tokens.end());
    }
    std::stable_sort(tokens.begin(), tokens.end(), [](const LineToken& a, const LineToken& b) {
        return a.column != b.column ? a.column < b.column : a.line < b.line;
    });
    std::array<bool, kGuessedSlots> held{};
    std::optional<std::uint64_t> column_seen;
    std::uint64_t slot = 0;
    for (const LineToken& token : tokens) {
        if (!column_seen || *column_seen != token.column) {
            slot = std::min<std::uint64_t>(token.column * kGuessedSlots / width, kGuessedSlots - 1);
            while (slot < kGuessedSlots - 1 && held[slot]) ++slot;
            held[slot] = true;
            column_seen = token.column;
        }
        bar.notes.push_back(ParsedNote{slot, token.line, token.technique, token.dead, token.fret});
    }
    bar.slot_count = kGuessedSlots;
    bar.ratios.assign(kGuessedSlots, SlotRatio{});
    return {};
}

// The exact layout of a bar whose slice starts at content column `start`; false when a slot's
// columns do not end in a dash on every line. Its notes and slots are counted against the
// limits before they are laid (a refusal is for the whole text).
base::Result<bool> lay_out_exact(Reader& reader, const std::vector<std::string>& slice, std::uint64_t start,
                                 const std::vector<SlotRatio>& ratios, ParsedBar& bar) {
    const std::size_t width = slice.empty() ? 0 : slice.front().size();
    std::size_t c = 0;
    std::uint64_t slot = 0;
    while (c < width) {
        std::size_t w = 1;
        for (const std::string& line : slice) {
            std::size_t run = 0;
            while (c + run < width && line[c + run] != '-') ++run;
            w = std::max(w, run);
        }
        if (c + w < width) {
            for (const std::string& line : slice)
                if (line[c + w] != '-') return false;
        }
        std::uint64_t count = 0;
        for (const std::string& line : slice) count += count_tab_tokens(std::string_view(line).substr(c, w));
        ORTLE_TRY(reader.take(count, 1));
        for (std::size_t l = 0; l < slice.size(); ++l) {
            each_tab_token(std::string_view(slice[l]).substr(c, w), [&](std::size_t, std::uint8_t technique, bool dead,
                                                                         std::uint8_t fret) {
                bar.notes.push_back(ParsedNote{slot, l, technique, dead, fret});
            });
        }
        const std::uint64_t mark = start + c;
        bar.ratios.push_back(mark < ratios.size() ? ratios[mark] : SlotRatio{});
        ++slot;
        c += w + 1;
    }
    bar.slot_count = slot;
    return true;
}

// Builds the system of the string lines `run`, the first of which is `first` as the text holds
// it and `above` the one or two lines before it, nearest first (step 5 of the reading).
base::Result<ParsedSystem> build_system(Reader& reader, std::span<const std::string_view> above, std::string_view first,
                                        std::vector<StringLine> run) {
    ParsedSystem system;
    const std::size_t n = run.size();

    std::size_t width = 0;
    for (const StringLine& line : run) width = std::max(width, line.content.size());
    if (width > kMaxSystemWidth)
        return base::fail(over_song_limit("characters on one line of tab", kMaxSystemWidth));

    std::vector<SlotRatio> ratios;
    for (const std::string_view line : above) {
        const std::string chars = to_characters(line);
        if (!is_tuplet_line(chars)) continue;
        const std::string first_line = to_characters(first);
        const std::size_t bar_at = first_line.find('|');
        const std::size_t skip = bar_at == std::string::npos ? 0 : bar_at + 1;
        // Marks past the system's width mark no slot; a few more are read, so that a ratio label
        // at its end reads whole.
        const std::string_view marks = std::string_view(chars).substr(std::min(skip, chars.size()));
        ratios = ratios_from_marks(marks.substr(0, width + kMarksPastWidth));
        break;
    }

    for (StringLine& line : run) system.labels.push_back(std::move(line.label));
    for (StringLine& line : run) line.content.resize(width, '-');
    std::vector<std::string_view> contents;
    for (const StringLine& line : run) contents.push_back(line.content);
    const std::vector<std::uint64_t> bar_columns = find_bar_columns(contents, width);

    std::vector<std::pair<std::size_t, std::size_t>> slices;
    std::size_t from = 0;
    for (const std::uint64_t column : bar_columns) {
        if (column > from) slices.emplace_back(from, column);
        from = column + 1;
    }
    if (width > from) slices.emplace_back(from, width);

    for (const auto& [a, b] : slices) {
        // A slice that starts with the second "|" of a double bar line ("||:") looks for an
        // opening repeat sign after it.
        std::size_t bars_at_start = 0;
        for (const StringLine& line : run)
            if (line.content[a] == '|') ++bars_at_start;
        const std::size_t open_at = a > 0 && 2 * bars_at_start > n && b - a > 1 ? 1 : 0;
        std::size_t closing = 0;
        std::size_t opening = 0;
        std::vector<std::string> slice;
        slice.reserve(n);
        for (const StringLine& line : run) {
            std::string part = line.content.substr(a, b - a);
            if (part.back() == ':') ++closing;
            if (part[open_at] == ':') ++opening;
            for (char& c : part)
                if (c == ' ' || c == '|' || c == ':') c = '-';
            slice.push_back(std::move(part));
        }
        const bool all_dashes = std::all_of(slice.begin(), slice.end(), [](const std::string& part) {
            return part.find_first_not_of('-') == std::string::npos;
        });
        if (all_dashes && b - a < 4) continue;
        ParsedBar bar;
        bool exact = false;
        if (reader.parse.exact_layout) {
            // A bar that proves not exact is counted again in its guessed layout alone.
            const std::uint64_t notes = reader.notes;
            const std::uint64_t slots = reader.slots;
            ORTLE_TAKE(laid, lay_out_exact(reader, slice, a, ratios, bar));
            exact = laid;
            if (!exact) {
                reader.notes = notes;
                reader.slots = slots;
            }
        }
        if (!exact) {
            bar = ParsedBar{};
            ORTLE_TRY(lay_out_guessed(reader, slice, bar));
            ++reader.guessed_bars;
        }
        const bool open = 2 * opening > n;
        const bool close = 2 * closing > n;
        if (open || close) system.repeat_marks.push_back(RepeatMark{system.bars.size(), open, close});
        system.bars.push_back(std::move(bar));
    }
    return system;
}

// Gives the system to its track (step 9 of the reading).
void assign_system(Reader& reader, ParsedSystem system) {
    auto& tracks = reader.parse.tracks;
    const std::size_t n = system.labels.size();
    if (reader.heading_seen && reader.latest_heading) {
        ParsedTabTrack& heading = tracks[*reader.latest_heading];
        if (heading.systems.empty() || heading.systems.front().labels.size() == n) {
            heading.systems.push_back(std::move(system));
            return;
        }
    }
    if (const auto found = reader.headless_by_labels.find(system.labels); found != reader.headless_by_labels.end()) {
        tracks[found->second].systems.push_back(std::move(system));
        return;
    }
    ParsedTabTrack track;
    track.name = base::fill("Track {}", tracks.size() + 1);
    reader.headless_by_labels.emplace(system.labels, tracks.size());
    track.systems.push_back(std::move(system));
    tracks.push_back(std::move(track));
}

// Header lines (step 2 of the reading).
void read_header_line(Reader& reader, std::string_view t) {
    TextTabParse& parse = reader.parse;
    if (t.starts_with("Tempo:")) {
        std::string_view rest = base::trim_white_space(t.substr(6));
        while (rest.ends_with("BPM")) rest.remove_suffix(3);
        rest = base::trim_white_space(rest);
        parse.tempo.reset();
        if (const auto value = base::parse_u32(rest, 10); value && *value <= 65535)
            parse.tempo = static_cast<std::uint16_t>(*value);
    } else if (t.starts_with("by ")) {
        if (!parse.artist && parse.tracks.empty()) parse.artist = std::string(base::trim_white_space(t.substr(3)));
    } else if (const std::size_t marker = t.find(kTextTabTuningMarker); marker != std::string_view::npos) {
        ParsedTabTrack track;
        track.name = std::string(base::trim_white_space(t.substr(0, marker)));
        std::vector<std::string> words;
        std::string_view rest = t.substr(marker + kTextTabTuningMarker.size());
        while (true) {
            rest = base::trim_white_space_start(rest);
            if (rest.empty()) break;
            std::size_t end = 0;
            while (end < rest.size()) {
                const auto decoded = base::decode_utf8_at(rest, end);
                if (!decoded || base::is_white_space(decoded->scalar)) break;
                end += decoded->length;
            }
            words.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end);
        }
        track.tuning_words = std::move(words);
        const std::string lower = base::to_lower_case(track.name);
        track.is_drum = lower.find("drum") != std::string::npos;
        track.is_bass = lower.find("bass") != std::string::npos;
        reader.heading_seen = true;
        // A heading no system followed is dropped at the end whatever comes after it: the next
        // heading takes its place, so that a text of headings alone holds one track at a time.
        if (reader.latest_heading && *reader.latest_heading + 1 == parse.tracks.size() &&
            parse.tracks.back().systems.empty()) {
            parse.tracks.back() = std::move(track);
            return;
        }
        reader.latest_heading = parse.tracks.size();
        parse.tracks.push_back(std::move(track));
    }
}

}  // namespace

std::vector<LineToken> tokenize_tab_line(std::uint64_t line, std::string_view chars) {
    std::vector<LineToken> tokens;
    each_tab_token(chars, [&](std::size_t column, std::uint8_t technique, bool dead, std::uint8_t fret) {
        tokens.push_back(LineToken{line, column, technique, dead, fret});
    });
    return tokens;
}

std::vector<std::uint64_t> find_bar_columns(std::span<const std::string_view> lines, std::uint64_t width) {
    std::vector<std::uint64_t> columns;
    const std::size_t n = lines.size();
    for (std::uint64_t c = 0; c < width; ++c) {
        std::size_t count = 0;
        for (const std::string_view line : lines)
            if (c < line.size() && line[c] == '|') ++count;
        if (2 * count <= n) continue;
        if (!columns.empty() && columns.back() + 1 == c) continue;
        columns.push_back(c);
    }
    return columns;
}

base::Result<TextTabParse> parse_text_tab(std::string_view text) {
    std::string decoded;
    if (!base::is_valid_utf8(text)) {
        decoded = base::decode_utf8_lossy(text);
        text = decoded;
    }
    Reader reader;
    reader.parse.exact_layout = text.find(kTextTabTuningMarker) != std::string_view::npos;
    TabTextLines lines(text);

    // The two lines before the current one, nearest first (fewer at the start of the text).
    std::array<std::string_view, 2> above{};
    std::size_t above_count = 0;
    const auto passed = [&](std::string_view line) {
        above[1] = above[0];
        above[0] = line;
        above_count = std::min<std::size_t>(above_count + 1, 2);
    };

    std::optional<std::string_view> current = lines.next();
    while (current) {
        const std::string_view first = *current;
        const std::string_view t = base::trim_white_space(first);
        read_header_line(reader, t);

        std::vector<StringLine> run;
        std::size_t n = 0;
        std::optional<std::string_view> after = current;
        const std::array<std::string_view, 2> before = above;
        const std::size_t before_count = above_count;
        while (after) {
            auto line = string_line(*after);
            if (!line) break;
            // A run longer than a system is skipped whole; its lines need not be kept.
            if (run.size() <= kMaxSystemLines) run.push_back(std::move(*line));
            ++n;
            passed(*after);
            after = lines.next();
        }
        if (n >= kMinSystemLines && n <= kMaxSystemLines) {
            ORTLE_TAKE(system, build_system(reader, std::span(before).first(before_count), first, std::move(run)));
            assign_system(reader, std::move(system));
            current = after;
            continue;
        }
        if (n == 0) {
            TextTabParse& parse = reader.parse;
            if (!parse.title && parse.tracks.empty() && !t.empty() && !t.starts_with("Tempo"))
                parse.title = std::string(base::truncate_scalars(t, kMaxTitleCharacters));
            passed(first);
            current = lines.next();
        } else {
            current = after;
        }
    }

    TextTabParse& parse = reader.parse;
    std::erase_if(parse.tracks, [](const ParsedTabTrack& track) { return track.systems.empty(); });
    if (parse.tracks.empty()) return base::fail(std::string(kNoTabFound));
    if (parse.tracks.size() > kTextTabMaxTracks) {
        parse.warnings.push_back(base::fill("{} tracks; only the first 16 were brought in.", parse.tracks.size()));
        parse.tracks.resize(kTextTabMaxTracks);
    }
    if (reader.guessed_bars > 0) {
        parse.warnings.push_back(base::fill(
            "{} bar(s) had no exact column layout, so their rhythm was guessed from the spacing (as 4/4 in 16ths): "
            "check the timing.",
            reader.guessed_bars));
    }
    return std::move(reader.parse);
}

}  // namespace ortle::core
