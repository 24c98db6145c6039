/*
 * Renders a song as plain-text tablature: a header, then for each chosen track a label, a tuning
 * line and its systems. A track's columns are measured first, then grouped into bars, then packed
 * as pieces into the current system, which is written out when no more fits and once more at the
 * end. All of it appends to one string that the track writer holds by reference. Page breaks go in
 * last and rely on the blank line that closes each system.
 */
#include "ortle/core/texttab/writer.hpp"

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/texttab/parse.hpp"

#include <algorithm>
#include <string_view>

namespace ortle::core {
namespace {

// Floor for the room right of the names. A line width of 10 with names 2 wide leaves 10 - 2 - 1 =
// 7, which is raised to 8, so lines can run past the requested width.
constexpr std::uint64_t kMinAvailableWidth = 8;
// Ticks are floating point, so a space due on a bar line can come out a hair below it; without
// this slack it would fall into the bar before.
constexpr double kBarTickTolerance = 0.000001;

// One space of the track as the layout needs it.
struct TabColumn {
    // The widest cell among the strings, at least 1 even when the cells are empty.
    std::uint64_t width = 1;
    // 0 means no character; spaces fill the place.
    char top = 0;
    char bottom = 0;
    TimeRegionPair pair;
};

// A run of consecutive columns [from, to) of one bar that ends with "|".
struct Piece {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

std::optional<char> printable(std::uint8_t byte) {
    if (byte < 0x21 || byte > 0x7E) return std::nullopt;
    return static_cast<char>(byte);
}

// A line of nothing but white space is left out entirely, because an empty line here would be a
// page break point for paginate.
void append_trimmed_line(std::string& out, std::string_view line) {
    line = base::trim_white_space_end(line);
    if (line.empty()) return;
    out.append(line);
    out.push_back('\n');
}

// Writes one track's systems, wrapping its bars to the available width.
class TrackWriter {
public:
    // `line_width` is the whole line's; the names and their "|" take their share of it.
    TrackWriter(const SongTrack& track, std::vector<std::string> names, std::uint64_t line_width, bool break_at_bars,
                std::string& out)
        : track_(track), names_(std::move(names)), break_at_bars_(break_at_bars), out_(out) {
        // names_ must hold at least this many entries, since flush indexes it by string.
        strings_ = std::min<std::uint64_t>(track.strings, kMaxStrings);
        for (const std::string& name : names_) name_width_ = std::max<std::uint64_t>(name_width_, name.size());
        if (strings_ == 0) name_width_ = 1;
        // The comparison guards the unsigned subtraction, which would wrap to a huge width. A line
        // of 80 with names 2 wide leaves 77.
        available_ = std::max(line_width > name_width_ + 1 ? line_width - name_width_ - 1 : 0, kMinAvailableWidth);
    }

    void write(const std::vector<BarLine>& bar_lines) {
        build_columns();
        const std::vector<std::pair<std::uint64_t, std::uint64_t>> groups = bar_groups(bar_lines);
        for (const auto& [from, to] : groups) place_group(from, to);
        flush();
    }

private:
    void build_columns() {
        columns_.resize(track_.space_count);
        for (std::uint64_t s = 0; s < track_.space_count; ++s) {
            TabColumn& column = columns_[s];
            // flush pads each cell by width + 1 - size, so the width must cover these same cells
            // or that unsigned difference would wrap.
            for (std::uint64_t string = 0; string < strings_; ++string)
                column.width = std::max<std::uint64_t>(column.width, cell_text(track_, s, string).size());
            const auto record = space_bytes(track_, s);
            if (track_.top_text) column.top = printable(record[kTopTextByte]).value_or(0);
            if (track_.bottom_text) column.bottom = printable(record[kBottomTextByte]).value_or(0);
            column.pair = time_region_at(track_, s);
        }
    }

    // Consecutive spaces between the song's bar lines, by the track's own space ticks.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bar_groups(const std::vector<BarLine>& bar_lines) const {
        const std::vector<double> ticks = track_space_ticks(track_);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> groups;
        std::size_t next = 1;  // the line at 0 opens the song
        std::uint64_t from = 0;
        for (std::uint64_t s = 0; s < track_.space_count; ++s) {
            // One space can pass several bar lines; they make a single cut and no empty group.
            // With lines at 0, 16 and 32 and one grid space per space, 40 spaces give [0,16),
            // [16,32) and [32,40).
            while (next < bar_lines.size() &&
                   ticks[s] >= static_cast<double>(bar_lines[next].space) * kGridSpaceTicks - kBarTickTolerance) {
                ++next;
                if (s > from) {
                    groups.emplace_back(from, s);
                    from = s;
                }
            }
        }
        if (track_.space_count > from) groups.emplace_back(from, track_.space_count);
        return groups;
    }

    std::uint64_t step(std::uint64_t s) const { return columns_[s].width + 1; }

    void place_group(std::uint64_t from, std::uint64_t to) {
        // The 1 is the closing "|". Sixteen columns of width 1 need 1 + 16 * 2 = 33, so two such
        // bars fit in 77 and a third does not.
        std::uint64_t need = 1;
        for (std::uint64_t s = from; s < to; ++s) need += step(s);
        if (length_ + need <= available_) {
            pieces_.push_back(Piece{from, to});
            length_ += need;
            return;
        }
        // A bar that does not fit moves whole to a fresh system, and is split only if it is too
        // long even for that. Without this option the split first fills up the current system.
        if (break_at_bars_) {
            flush();
            if (need <= available_) {
                pieces_.push_back(Piece{from, to});
                length_ = need;
                return;
            }
        }
        std::uint64_t next = from;
        while (next < to) {
            std::uint64_t taken = 0;
            std::uint64_t end = next;
            // The strict comparison leaves room for the dash after the column. With 8 available
            // and width 1, the third column passes as 1 + 4 + 1 = 6 and the fourth fails as 1 + 6
            // + 1 = 8.
            while (end < to && length_ + 1 + taken + columns_[end].width < available_) {
                taken += step(end);
                ++end;
            }
            // Not even one column fits. Try again on an empty system; if it is empty already, take
            // the column past the width, or the loop would never advance.
            if (end == next) {
                if (!pieces_.empty()) {
                    flush();
                    continue;
                }
                taken = step(next);
                end = next + 1;
            }
            pieces_.push_back(Piece{next, end});
            length_ += 1 + taken;
            next = end;
            // The bar's last piece stays in the open system so that the next bar can join it.
            if (next < to) flush();
        }
    }

    // Writes the system of the pieces gathered so far and starts an empty one.
    void flush() {
        if (pieces_.empty()) return;
        const std::string indent(name_width_ + 1, ' ');
        std::string tuplets = indent;
        std::string top = indent;
        std::string bottom = indent;
        // Starts afresh with each system, so a region that runs on from the system before is
        // labelled again.
        TimeRegionPair previous;
        std::vector<std::pair<std::size_t, TimeRegionPair>> labels;
        for (const Piece& piece : pieces_) {
            for (std::uint64_t s = piece.from; s < piece.to; ++s) {
                const TabColumn& column = columns_[s];
                const bool region = column.pair != TimeRegionPair{};
                const std::size_t at = tuplets.size();
                // The three text lines must grow by width + 1 per column and by one per piece to
                // stay above and below the right cells.
                tuplets.append(column.width + 1, region ? '^' : ' ');
                if (region && column.pair != previous) labels.emplace_back(at, column.pair);
                previous = column.pair;
                const auto text_cell = [&](std::string& line, char c) {
                    const std::size_t start = line.size();
                    if (c != 0) line.push_back(c);
                    line.append(column.width + 1 - (line.size() - start), ' ');
                };
                text_cell(top, column.top);
                text_cell(bottom, column.bottom);
            }
            const bool last_region = columns_[piece.to - 1].pair != TimeRegionPair{};
            tuplets.push_back(last_region ? '^' : ' ');
            top.push_back(' ');
            bottom.push_back(' ');
        }
        // Each label runs on over the following carets; only carets take label text.
        for (const auto& [at, pair] : labels) {
            // Three columns of width 1 at 3:2 have six carets, which become "3:2^^^".
            const std::string label = base::fill("{}:{}", unsigned{pair.spaces}, unsigned{pair.in_time_of});
            for (std::size_t i = 0; i < label.size() && at + i < tuplets.size(); ++i)
                if (tuplets[at + i] == '^') tuplets[at + i] = label[i];
        }
        append_trimmed_line(out_, tuplets);
        if (track_.top_text) append_trimmed_line(out_, top);
        // Highest string index first; testing before the decrement lets the unsigned counter stop
        // after 0.
        for (std::uint64_t string = strings_; string-- > 0;) {
            const std::string& name = names_[string];
            out_.append(name);
            out_.append(name_width_ - std::min<std::uint64_t>(name.size(), name_width_), ' ');
            out_.push_back('|');
            for (const Piece& piece : pieces_) {
                for (std::uint64_t s = piece.from; s < piece.to; ++s) {
                    const std::string cell = cell_text(track_, s, string);
                    out_.append(cell);
                    out_.append(columns_[s].width + 1 - cell.size(), '-');
                }
                out_.push_back('|');
            }
            out_.push_back('\n');
        }
        if (track_.bottom_text) append_trimmed_line(out_, bottom);
        out_.push_back('\n');
        pieces_.clear();
        length_ = 0;
    }

    const SongTrack& track_;
    std::vector<std::string> names_;
    std::uint64_t available_ = kMinAvailableWidth;
    bool break_at_bars_ = false;
    std::string& out_;
    std::uint64_t strings_ = 0;
    std::uint64_t name_width_ = 0;
    std::vector<TabColumn> columns_;
    std::vector<Piece> pieces_;
    // Characters the gathered pieces take right of the names, each closing "|" included; 0
    // whenever pieces_ is empty.
    std::uint64_t length_ = 0;
};

// Copies the text with a form feed after the blank line that ends a page of at least `per_page`
// lines, and one at the end.
std::string paginate(const std::string& text, std::uint64_t per_page) {
    per_page = std::max<std::uint64_t>(per_page, 1);
    std::string out;
    out.reserve(text.size() + 16);
    std::uint64_t count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        out.append(line);
        ++count;
        start = end;
        if (count >= per_page && base::is_blank(line) && start < text.size()) {
            out.push_back('\f');
            count = 0;
        }
    }
    out.push_back('\f');
    return out;
}

}  // namespace

std::string write_text_tab(const Song& song, const ExportTextOptions& options, bool use_flats) {
    std::string out;
    if (!song.title.empty()) out += song.title + "\n";
    if (!song.artist.empty()) out += base::fill("by {}\n", song.artist);
    if (!song.album.empty()) out += base::fill("Album: {}\n", song.album);
    if (!song.transcribed_by.empty()) out += base::fill("Transcribed by: {}\n", song.transcribed_by);
    out += base::fill("Tempo: {} BPM\n\n", song.tempo);

    const std::vector<BarLine> bar_lines = bar_line_map(song);
    for (std::size_t index = 0; index < song.tracks.size(); ++index) {
        // The selection only filters: tracks keep the song's order, a repeated index writes its
        // track once, and an index past the last track matches nothing.
        if (options.tracks && std::find(options.tracks->begin(), options.tracks->end(), index) == options.tracks->end())
            continue;
        const SongTrack& track = song.tracks[index];
        const std::uint64_t strings = std::min<std::uint64_t>(track.strings, kMaxStrings);
        std::vector<std::string> names;
        for (std::uint64_t s = 0; s < strings; ++s) names.push_back(string_label(track, s, use_flats));
        std::string joined;
        // Joined from string 0 up, the reverse of the tab lines, and before names is moved into
        // the writer.
        for (std::size_t s = 0; s < names.size(); ++s) joined += (s == 0 ? "" : " ") + names[s];
        out += base::fill("{}    {} {}\n\n", track_label(track, index), kTextTabTuningMarker, joined);
        TrackWriter writer(track, std::move(names), options.line_width, options.break_at_bars, out);
        writer.write(bar_lines);
    }
    if (options.lines_per_page) return paginate(out, *options.lines_per_page);
    return out;
}

}  // namespace ortle::core
