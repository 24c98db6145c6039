/*
 * Answers questions about a song without changing it: where bar lines and repeats lie, how long
 * the spaces of a track last, and which pitches, frets and volumes they hold. Both ways of storing
 * bars go through one line builder, so callers get the same kind of ascending list from either.
 * Cell reads beyond the stored bytes give an empty cell instead of failing. No state is kept
 * between calls; next_region_space moves a cursor that its caller holds.
 */
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace ortle::core {

namespace {

// The length of a space outside any time region; a region scales it.
constexpr double kPlainSpaceTicks = 240.0;
constexpr std::uint16_t kVolumeCode = static_cast<std::uint16_t>(EffectKind::Volume);

// Builds the ascending list of lines; positions arrive in non-decreasing order.
class LineBuilder {
public:
    // The line at p, made plain when p has none yet.
    BarLine& touch(std::uint64_t p) {
        // Only the last position is compared, which is why positions must not go backwards. A bar
        // of length zero leads to the same position again, and both bars then share one line.
        if (lines_.empty() || positions_.back() != p) {
            // The line's space is capped at 32 bits, while positions_ keeps the full value for the
            // comparisons in finish.
            lines_.push_back(BarLine{static_cast<std::uint32_t>(std::min<std::uint64_t>(
                p, std::numeric_limits<std::uint32_t>::max()))});
            positions_.push_back(p);
        }
        return lines_.back();
    }

    // Adds the lines at 0 and at the song length and leaves out those beyond it.
    std::vector<BarLine> finish(std::uint64_t length) && {
        // Space flags may first touch a line later than 0, and an empty bar list touches none. The
        // line goes into both vectors, so that an index found in one fits the other.
        if (positions_.empty() || positions_.front() != 0) {
            lines_.insert(lines_.begin(), BarLine{});
            positions_.insert(positions_.begin(), 0);
        }
        // Finds the first position not below the length. With lines at 0, 16 and 40 and a length
        // of 32, index is 2: a plain line for 32 goes in there, and the resize to 3 drops the one
        // at 40.
        const auto at = std::lower_bound(positions_.begin(), positions_.end(), length);
        const auto index = static_cast<std::size_t>(at - positions_.begin());
        if (at == positions_.end() || *at != length) {
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index),
                          BarLine{static_cast<std::uint32_t>(length)});
        }
        // Keeps the line at the song length as the last one; a length of 0 leaves a single line.
        lines_.resize(index + 1);
        return std::move(lines_);
    }

private:
    std::vector<BarLine> lines_;
    // Runs parallel to lines_, with the uncapped position of each line.
    std::vector<std::uint64_t> positions_;
};

// Two bars of 16 spaces, the first with a closing repeat, give lines at 0, 16 and 32 with the
// repeat on the line at 16.
std::vector<BarLine> lines_of_bar_list(const BarList& list, std::uint64_t length) {
    LineBuilder builder;
    std::uint64_t p = 0;
    // The closing repeat that the previous bar carries to the line after it.
    bool carrying = false;
    std::uint8_t carried_count = 0;
    for (const Bar& bar : list.bars) {
        BarLine& line = builder.touch(p);
        if (carrying) {
            line.close_repeat = true;
            line.repeat_count = carried_count;
        }
        // Combined with what is there, because a bar of length zero may already have marked this
        // same line.
        line.double_bar = line.double_bar || (bar.flags & kBarDouble) != 0;
        line.open_repeat = line.open_repeat || (bar.flags & kBarOpenRepeat) != 0;
        carrying = (bar.flags & kBarCloseRepeat) != 0;
        carried_count = carrying ? bar.repeat_count : 0;
        p += bar.length;
    }
    // No bar follows the last one to take over its repeat, so it goes on the line at the end.
    if (carrying) {
        BarLine& line = builder.touch(p);
        line.close_repeat = true;
        line.repeat_count = carried_count;
    }
    return std::move(builder).finish(length);
}

std::vector<BarLine> lines_of_space_flags(const SpaceBarFlags& flags, std::uint64_t length) {
    LineBuilder builder;
    for (std::size_t i = 0; i < flags.flags.size(); ++i) {
        const std::uint8_t f = flags.flags[i];
        // Kinds 1, 2 and 4 mark the line after the space, kind 3 the line before it. Positions
        // still never go backwards, since the space before can have touched i at the furthest.
        const std::uint64_t after = std::uint64_t{i} + 1;
        switch (f & 15) {
            case 1:
                builder.touch(after);
                break;
            case 2: {
                BarLine& line = builder.touch(after);
                line.close_repeat = true;
                // The upper four bits hold the count: 0x32 is kind 2 with a repeat count of 3.
                line.repeat_count = static_cast<std::uint8_t>(f / 16);
                break;
            }
            case 3:
                builder.touch(i).open_repeat = true;
                break;
            case 4:
                builder.touch(after).double_bar = true;
                break;
            default:
                break;
        }
    }
    return std::move(builder).finish(length);
}

std::uint8_t cell_byte(const SongTrack& track, std::uint64_t space, std::uint64_t string) {
    // Without the string check, a number too high would read another byte of the record or the
    // next space. The size check below is needed as well, since notes may hold fewer bytes than
    // space_count calls for.
    if (string >= kMaxStrings || space >= track.space_count) return kCellEmpty;
    const std::uint64_t at = space * kSpaceBytes + string;
    return at < track.notes.size() ? track.notes[static_cast<std::size_t>(at)] : kCellEmpty;
}

// Indexes both arrays unchecked; the callers here keep string below kMaxStrings.
std::int16_t open_pitch(const SongTrack& track, std::size_t string) {
    return static_cast<std::int16_t>(kStandardPitches[string] + track.tuning[string]);
}

// Covers strings a up to but not including b, with b capped at kMaxStrings; an a at or beyond that
// end gives an empty list.
template <class F>
std::vector<std::int16_t> open_pitches_with(const SongTrack& track, std::uint64_t a, std::uint64_t b, F shift) {
    std::vector<std::int16_t> out;
    const std::uint64_t end = std::min<std::uint64_t>(b, kMaxStrings);
    for (std::uint64_t s = a; s < end; ++s) {
        out.push_back(static_cast<std::int16_t>(open_pitch(track, static_cast<std::size_t>(s)) + shift));
    }
    return out;
}

}  // namespace

std::uint32_t song_space_count(const Song& song) {
    if (const auto* list = std::get_if<BarList>(&song.bars)) {
        // Summed in 64 bits, so that the total is capped at the largest 32-bit count instead of
        // wrapping to a small one.
        std::uint64_t total = 0;
        for (const Bar& bar : list->bars) total += bar.length;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    }
    return song.flag_space_count;
}

std::vector<BarLine> bar_line_map(const Song& song) {
    const std::uint64_t length = song_space_count(song);
    if (const auto* list = std::get_if<BarList>(&song.bars)) return lines_of_bar_list(*list, length);
    return lines_of_space_flags(std::get<SpaceBarFlags>(song.bars), length);
}

std::vector<std::uint32_t> bar_start_spaces(const Song& song) {
    const std::uint32_t total = song_space_count(song);
    std::vector<std::uint32_t> out;
    // The line at the song's end starts no bar and is left out, so a song without spaces gives an
    // empty list.
    for (const BarLine& line : bar_line_map(song))
        if (line.space < total) out.push_back(line.space);
    return out;
}

// Needs starts in ascending order, as bar_start_spaces gives them. A space on a bar's start
// belongs to that bar: with starts 0, 16 and 32, spaces 16 and 31 both give 16.
std::uint32_t bar_start_at(std::span<const std::uint32_t> starts, std::uint32_t space) {
    const auto past = std::upper_bound(starts.begin(), starts.end(), space);
    return past == starts.begin() ? 0 : *(past - 1);
}

// Counts the starts at or before the space, so bars number from 1: with starts 0, 16 and 32, space
// 20 gives 2. An empty list gives 0.
std::uint32_t bar_number_at(std::span<const std::uint32_t> starts, std::uint32_t space) {
    return static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), space) - starts.begin());
}

// A default pair means that the space lies in no region. A pair with a zero in either half is
// treated the same, which also keeps track_space_ticks from dividing by zero.
TimeRegionPair time_region_at(const SongTrack& track, std::uint64_t space) {
    if (!track.time_regions || space >= track.space_count) return {};
    const std::vector<std::uint8_t>& pairs = *track.time_regions;
    const std::uint64_t at = space * 2;
    if (at + 1 >= pairs.size()) return {};
    const std::uint8_t in_time_of = pairs[static_cast<std::size_t>(at)];
    const std::uint8_t spaces = pairs[static_cast<std::size_t>(at + 1)];
    if (in_time_of == 0 || spaces == 0) return {};
    // The stored bytes have in_time_of first, the result has spaces first.
    return {spaces, in_time_of};
}

bool in_time_region(const SongTrack& track, std::uint64_t space) {
    return time_region_at(track, space) != TimeRegionPair{};
}

bool next_region_space(const SongTrack& track, SpaceCursor& cursor) {
    while (cursor.next < cursor.end) {
        // The cursor moves on before the test, so after a hit the space found is cursor.next - 1
        // and the next call continues behind it.
        const std::uint64_t space = cursor.next++;
        if (in_time_region(track, space)) return true;
    }
    return false;
}

// Gives one entry more than the track has spaces: the last is the track's end, so space s lasts
// ticks[s + 1] - ticks[s], even for the final space.
std::vector<double> track_space_ticks(const SongTrack& track) {
    std::vector<double> ticks;
    ticks.reserve(std::size_t{track.space_count} + 1);
    double t = 0.0;
    for (std::uint32_t s = 0; s < track.space_count; ++s) {
        ticks.push_back(t);
        const TimeRegionPair pair = time_region_at(track, s);
        // Three spaces in the time of two last 240 * 2 / 3 = 160 ticks each.
        t += pair == TimeRegionPair{} ? kPlainSpaceTicks
                                      : kPlainSpaceTicks * static_cast<double>(pair.in_time_of) / static_cast<double>(pair.spaces);
    }
    ticks.push_back(t);
    return ticks;
}

std::array<std::uint8_t, kSpaceBytes> space_bytes(const SongTrack& track, std::uint64_t space) {
    std::array<std::uint8_t, kSpaceBytes> record{};
    if (space >= track.space_count) return record;
    const std::uint64_t at = space * kSpaceBytes;
    // A record cut short by the end of the notes comes back as all zeros, never in part.
    if (at + kSpaceBytes > track.notes.size()) return record;
    std::copy_n(track.notes.begin() + static_cast<std::ptrdiff_t>(at), kSpaceBytes, record.begin());
    return record;
}

NoteValue decode_cell(const std::vector<std::uint8_t>& notes, std::uint64_t space, std::uint64_t string) {
    if (string >= kMaxStrings) return NoteValue::Empty{};
    // Keeps the multiplication below from wrapping, which could turn a huge space number into a
    // small offset and read an unrelated cell.
    if (space > (std::numeric_limits<std::uint64_t>::max() - string) / kSpaceBytes) return NoteValue::Empty{};
    const std::uint64_t at = space * kSpaceBytes + string;
    if (at >= notes.size()) return NoteValue::Empty{};
    return note_value_from_cell(notes[static_cast<std::size_t>(at)]);
}

std::vector<EffectChangeAt> track_effect_changes_at(const SongTrack& track) {
    std::vector<EffectChangeAt> out;
    out.reserve(track.effect_changes.size());
    std::uint64_t space = 0;
    for (const EffectChangeEntry& entry : track.effect_changes) {
        // Each distance counts from the entry before: 4, 0 and 8 give spaces 4, 4 and 12.
        space += entry.distance;
        out.push_back({space, entry.kind, entry.value});
    }
    return out;
}

std::vector<std::uint8_t> track_volume_per_space(const SongTrack& track) {
    std::vector<EffectChangeAt> changes;
    for (const EffectChangeAt& change : track_effect_changes_at(track)) {
        if (change.kind == kVolumeCode) changes.push_back(change);
    }
    std::vector<std::uint8_t> out;
    out.reserve(track.space_count);
    // The track's own volume holds until the first change takes over.
    auto v = std::min<std::uint8_t>(track.volume, 127);
    std::size_t next = 0;
    for (std::uint64_t s = 0; s < track.space_count; ++s) {
        // Takes in all the changes due by this space, so the last of several on one space wins.
        while (next < changes.size() && changes[next].space <= s) {
            v = static_cast<std::uint8_t>(std::min<std::uint16_t>(changes[next].value, 127));
            ++next;
        }
        out.push_back(v);
    }
    return out;
}

std::vector<std::int16_t> track_string_pitches(const SongTrack& track, std::uint64_t a, std::uint64_t b) {
    return open_pitches_with(track, a, b, 0);
}

// Leaves drum tracks untransposed, whereas open_pitches_transposed shifts them like the others.
std::vector<std::int16_t> open_pitches_played(const SongTrack& track, std::uint64_t a, std::uint64_t b) {
    return open_pitches_with(track, a, b, is_drum_track(track) ? 0 : int{track.transpose});
}

std::vector<std::int16_t> open_pitches_transposed(const SongTrack& track, std::uint64_t a, std::uint64_t b) {
    return open_pitches_with(track, a, b, int{track.transpose});
}

// Strings without a fret add nothing, so an index into the result is not a string number. The
// track's transpose is not applied.
std::vector<std::int16_t> space_note_pitches(const SongTrack& track, std::uint64_t space, std::uint64_t a,
                                             std::uint64_t b) {
    std::vector<std::int16_t> out;
    const std::uint64_t end = std::min<std::uint64_t>(b, kMaxStrings);
    for (std::uint64_t s = a; s < end; ++s) {
        const std::uint8_t cell = cell_byte(track, space, s);
        if (cell >= kCellFret) {
            out.push_back(static_cast<std::int16_t>(open_pitch(track, static_cast<std::size_t>(s)) + (cell - kCellFret)));
        }
    }
    return out;
}

std::vector<std::uint32_t> space_nonzero_frets(const SongTrack& track, std::uint64_t space, std::uint64_t a,
                                               std::uint64_t b) {
    std::vector<std::uint32_t> out;
    const std::uint64_t end = std::min<std::uint64_t>(b, kMaxStrings);
    for (std::uint64_t s = a; s < end; ++s) {
        const std::uint8_t cell = cell_byte(track, space, s);
        // Open strings, at fret 0, are left out by the strict comparison.
        if (cell > kCellFret) out.push_back(cell - kCellFret);
    }
    return out;
}

std::vector<std::uint32_t> spaces_with_fretted_notes(const SongTrack& track, std::uint64_t a, std::uint64_t e) {
    std::vector<std::uint32_t> out;
    const std::uint64_t strings = std::min<std::uint64_t>(track.strings, kMaxStrings);
    if (strings == 0) return out;
    const std::uint64_t end = std::min<std::uint64_t>(e, track.space_count);
    for (std::uint64_t space = a; space < end; ++space) {
        for (std::uint64_t s = 0; s < strings; ++s) {
            if (cell_byte(track, space, s) >= kCellFret) {
                out.push_back(static_cast<std::uint32_t>(space));
                // One fretted string is enough, and leaving the loop here lists the space only
                // once.
                break;
            }
        }
    }
    return out;
}

// Channel 9, counted from zero, is the General MIDI percussion channel, so a track on it is a drum
// track even without the flag.
bool is_drum_track(const SongTrack& track) { return track.drums || track.midi_channel == 9; }

}  // namespace ortle::core
