#include "ortle/core/song/play_order.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "ortle/base/numbers.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/rendered.hpp"
#include "ortle/core/song/song.hpp"
#include "render_rules.hpp"
#include "segment_lookup.hpp"

namespace ortle::core {

namespace {

constexpr double tolerance = 0.000001;

// Numbers the segments: each starts where the one before ended; returns the played length.
std::uint64_t number_segments(RealPlayOrder& segments) {
    double played = 0;
    for (RealPlaySegment& segment : segments) {
        segment.played_start = played;
        played += segment.to - segment.from;
    }
    return whole_tick(played);
}

// What the rendering of one pass over each stretch of the song lays out at the most, summed over
// the tracks: `before[k]` counts the stretches before bar line k (stretch k runs from line k to
// line k + 1), so a segment from line a to line b weighs before[b] − before[a]. Each non-empty
// cell counts once (a note, or nothing), each effect change once (an event or a tempo), each bar
// line once (a time signature), and a note that bends or has vibrato counts a point of its pitch
// curve for every curve step it could sound, from its start to the next note or stop on its
// string: notes on one string never overlap, and a curve only has points where it changes.
class PlayedWeights {
public:
    PlayedWeights(const Song& song, const std::vector<BarLine>& lines) : lines_(lines), weight_(lines.size() + 1, 1) {
        for (const SongTrack& track : song.tracks) add_track(song, track);
        before_.assign(weight_.size() + 1, 0);
        for (std::size_t k = 0; k < weight_.size(); ++k) before_[k + 1] = before_[k] + weight_[k];
    }

    std::uint64_t between(std::size_t a, std::size_t b) const { return b > a ? before_[b] - before_[a] : 0; }

private:
    struct StringState {
        bool held = false;
        bool muted = false;
        bool curve = false;
        std::size_t start = 0;   // the space where the held note started
        std::size_t marked = 0;  // the first space whose curve points are not counted yet
    };

    // The stretch that holds song tick t.
    std::size_t stretch_at(double t) const {
        const double space = std::floor(std::max(t, 0.0) / kGridSpaceTicks);
        const auto past = std::upper_bound(lines_.begin(), lines_.end(), space,
                                           [](double v, const BarLine& line) { return v < line.space; });
        return past == lines_.begin() ? 0 : static_cast<std::size_t>(past - lines_.begin() - 1);
    }

    void add_track(const Song& song, const SongTrack& track) {
        const std::vector<double> ticks = track_space_ticks(track);
        std::vector<std::uint32_t> stretch(track.space_count);
        for (std::size_t s = 0; s < track.space_count; ++s) stretch[s] = static_cast<std::uint32_t>(stretch_at(ticks[s]));
        const auto points = [&](std::size_t s) {
            return static_cast<std::uint64_t>((ticks[s + 1] - ticks[s]) / detail::kCurveStep) + 1;
        };
        const bool drums = is_drum_track(track);
        const std::size_t strings = std::min<std::size_t>(track.strings, 8);
        std::array<StringState, 8> state{};
        for (std::size_t s = 0; s < track.space_count; ++s) {
            const std::size_t record = s * kSpaceBytes;
            for (std::size_t k = 0; k < strings; ++k) {
                StringState& string = state[k];
                const NoteValue value = decode_cell(track.notes, s, k);
                const bool empty = std::holds_alternative<NoteValue::Empty>(value.value);
                const bool fret = std::holds_alternative<NoteValue::Fret>(value.value);
                const std::uint8_t letter =
                    record + kSpaceBytes <= track.notes.size() ? track.notes[record + kTechniqueOffset + k] : 0;
                const bool carries = detail::is_continuing_letter(letter);
                const bool continues = !drums && string.held && !string.muted &&
                                       ((fret && carries) || (empty && (carries || letter == '~')));
                if (!empty) weight_[stretch[s]] += 1;
                if (continues) {
                    if (!string.curve) {
                        // A slide's or bend's points can lie anywhere since the note started.
                        for (std::size_t x = string.marked; x < s; ++x) weight_[stretch[x]] += points(x);
                        string.curve = true;
                    }
                } else if (!empty) {
                    const bool stop = std::holds_alternative<NoteValue::Stop>(value.value);
                    string = {!stop, !fret, !stop && !drums && letter == '~', s, s};
                }
                if (string.held && string.curve) {
                    weight_[stretch[s]] += points(s);
                    string.marked = s + 1;
                }
            }
        }
        for (const TrackChange& change : track_effect_events(song, track, ticks)) weight_[stretch_at(change.time)] += 1;
    }

    const std::vector<BarLine>& lines_;
    std::vector<std::uint64_t> weight_;
    std::vector<std::uint64_t> before_;
};

}  // namespace

std::uint64_t detail::whole_tick_beyond(double tick) { return base::round_to<std::uint64_t>(tick); }

TimeSignature bar_time_signature(std::uint32_t length) {
    if (length == 0) return {4, 4};
    if (length % 4 == 0 && length <= 131) return {static_cast<std::uint8_t>(length / 4), 4};
    if (length % 2 == 0 && length <= 65) return {static_cast<std::uint8_t>(length / 2), 8};
    return {static_cast<std::uint8_t>(std::min<std::uint32_t>(length, 64)), 16};
}

BuiltPlayOrder build_play_order(const Song& song, bool ignore_repeats) {
    const double total = static_cast<double>(song_space_count(song)) * kGridSpaceTicks;
    const std::vector<BarLine> lines = bar_line_map(song);
    const bool any_close =
        std::any_of(lines.begin(), lines.end(), [](const BarLine& line) { return line.close_repeat != 0; });

    auto line_tick = [&](std::size_t i) { return static_cast<double>(lines[i].space) * kGridSpaceTicks; };
    // What the segments recorded so far play, against the played form's two bounds; each segment
    // also restates its tracks' state and tempo where it begins.
    const PlayedWeights weights(song, lines);
    const std::uint64_t per_segment = 8 * (std::uint64_t{song.tracks.size()} + 1);
    std::uint64_t played_spaces = 0;
    std::uint64_t played_items = 0;
    // Whether a segment from line `from` to line `to` keeps the played form within both bounds.
    auto fits = [&](std::size_t from, std::size_t to) {
        const std::uint64_t spaces = to > from ? lines[to].space - lines[from].space : 0;
        return played_spaces + spaces <= kMaxPlayedSpaces &&
               played_items + weights.between(from, to) + per_segment <= kMaxPlayedItems;
    };
    // The end of the segment that goes on from line `from` to the end of the song: the song's end
    // when that fits, else the last bar line before which the played form keeps within its bounds.
    auto closing_end = [&](std::size_t from) {
        if (lines.empty() || fits(from, lines.size() - 1)) return total;
        std::size_t to = from;
        while (to + 1 < lines.size() && fits(from, to + 1)) ++to;
        return line_tick(to);
    };

    BuiltPlayOrder built;
    if (ignore_repeats || !any_close) {
        built.segments.push_back({0, closing_end(0), 0});
        built.length = number_segments(built.segments);
        return built;
    }

    RealPlayOrder& segments = built.segments;
    std::unordered_map<std::size_t, std::uint32_t> passes;  // line index → number of the coming pass
    double current_start = 0;
    std::size_t jump_target = 0;
    std::size_t from_line = 0;  // the line current_start lies on
    bool just_jumped = false;
    std::size_t i = 0;
    while (i < lines.size() && segments.size() < kMaxPlaySegments) {
        const BarLine& line = lines[i];
        if (line.close_repeat != 0 && !just_jumped) {
            const auto found = passes.find(i);
            const std::uint32_t pass = found == passes.end() ? 1 : found->second;
            const std::uint32_t repeats = line.repeat_count == 0 ? 1 : line.repeat_count;
            if (pass <= repeats) {
                if (!fits(from_line, i)) break;
                played_spaces += i > from_line ? lines[i].space - lines[from_line].space : 0;
                played_items += weights.between(from_line, i) + per_segment;
                passes[i] = pass + 1;
                segments.push_back({current_start, line_tick(i), 0});
                current_start = line_tick(jump_target);
                from_line = jump_target;
                i = jump_target;
                just_jumped = true;
                continue;
            }
            // The repeat is finished; reached again later it starts over at its first pass.
            if (found != passes.end()) passes.erase(found);
        }
        if (line.open_repeat != 0) jump_target = i;
        ++i;
        just_jumped = false;
    }
    segments.push_back({current_start, closing_end(from_line), 0});
    segments.erase(std::remove_if(segments.begin(), segments.end(),
                                  [](const RealPlaySegment& s) { return !(s.to > s.from); }),
                   segments.end());
    built.length = number_segments(segments);
    return built;
}

std::vector<SongTimeSignature> song_time_signatures(const Song& song) {
    const std::vector<BarLine> lines = bar_line_map(song);
    std::vector<SongTimeSignature> list;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const TimeSignature signature = bar_time_signature(lines[i + 1].space - lines[i].space);
        if (!list.empty() && list.back().numerator == signature.numerator &&
            list.back().denominator == signature.denominator) {
            continue;
        }
        list.push_back({static_cast<double>(lines[i].space) * kGridSpaceTicks, signature.numerator,
                        signature.denominator});
    }
    if (list.empty()) list.push_back({0, 4, 4});
    return list;
}

std::vector<double> played_times_near(const RealPlayOrder& order, double t) {
    std::vector<double> times;
    for (const RealPlaySegment& segment : order) {
        if (segment.from - tolerance <= t && t < segment.to - tolerance) {
            times.push_back(segment.played_start + (t - segment.from));
        }
    }
    return times;
}

std::vector<TimeSignatureChange> played_time_signatures(
    const RealPlayOrder& order, const std::vector<SongTimeSignature>& signatures) {
    std::vector<TimeSignatureChange> changes;
    const detail::SegmentLookup lookup(order);
    std::vector<double> times;
    for (const SongTimeSignature& signature : signatures) {
        times.clear();
        lookup.append_played_times(signature.time, times);
        for (double played : times) changes.push_back({whole_tick(played), signature.numerator, signature.denominator});
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TimeSignatureChange& a, const TimeSignatureChange& b) { return a.tick < b.tick; });
    return changes;
}

PlayOrder stored_play_order(const RealPlayOrder& order) {
    PlayOrder stored;
    stored.reserve(order.size());
    for (const RealPlaySegment& segment : order) {
        stored.push_back({whole_tick(segment.from), whole_tick(segment.to), whole_tick(segment.played_start)});
    }
    return stored;
}

std::vector<double> song_to_played_times(const PlayOrder& order, double t) {
    std::vector<double> times;
    for (const PlaySegment& segment : order) {
        const double from = static_cast<double>(segment.from);
        if (from <= t && t < static_cast<double>(segment.to)) {
            times.push_back(static_cast<double>(segment.played_start) + (t - from));
        }
    }
    return times;
}

std::optional<double> first_played_time(const PlayOrder& order, double t) {
    for (const PlaySegment& segment : order) {
        const double from = static_cast<double>(segment.from);
        if (from <= t && t < static_cast<double>(segment.to)) return static_cast<double>(segment.played_start) + (t - from);
    }
    return std::nullopt;
}

SongPosition played_to_song_position(const PlayOrder& order, double x) {
    std::size_t taken = order.size();
    for (std::size_t i = order.size(); i-- > 0;) {
        if (static_cast<double>(order[i].played_start) <= x) {
            taken = i;
            break;
        }
    }
    if (taken == order.size()) return {1, 0};
    const PlaySegment& segment = order[taken];
    const double song_tick = std::min(x - static_cast<double>(segment.played_start) + static_cast<double>(segment.from),
                                      static_cast<double>(segment.to));
    std::uint32_t pass = 1;
    for (std::size_t i = 0; i < taken; ++i) {
        if (static_cast<double>(order[i].from) <= song_tick && song_tick < static_cast<double>(order[i].to)) ++pass;
    }
    return {pass, song_tick};
}

}  // namespace ortle::core
