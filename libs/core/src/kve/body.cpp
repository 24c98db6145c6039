/*
 * Turns the grid part of a song into bytes and back. The order is bar lines, the notes of each
 * track, time regions if the file flag is set, then effect changes from format 113 on. The bytes
 * hold no section marks, so writer and reader must keep the same order, and the reader needs the
 * format, flags and counts from its caller. The arrays it reads share one running total of grid
 * bytes, and the section must be used up exactly.
 */
#include "ortle/core/kve/body.hpp"

#include "kve/little_endian.hpp"
#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/kve/rle.hpp"
#include "ortle/core/song/limits.hpp"

namespace ortle::core {
namespace {

using base::unexpected;

using kve_detail::kTimeRegionsFlag;
using kve_detail::put_u16;
using kve_detail::put_u32;

// Reads one run-length coded array, keeping the grid within its overall bound.
base::Expected<std::vector<std::uint8_t>, KveReadError> grid_array(base::ByteCursor& cursor,
                                                                   std::uint64_t count, std::string_view name,
                                                                   std::uint64_t& grid_bytes) {
    // The total is checked and raised before the array is read, so a false count fails early. A
    // count past kRleMaxBytes is left out of the sum and goes straight to the refusal below.
    if (count <= kRleMaxBytes) {
        if (grid_bytes + count > kKveGridLimit) {
            return unexpected(KveReadError::inconsistent(
                base::fill("{}: {} bytes in all is more than any Kelvane song holds", name, grid_bytes + count)));
        }
        grid_bytes += count;
    }
    // rle_read_bytes refuses a single array past its own bound.
    return rle_read_bytes(cursor, static_cast<std::size_t>(count), name);
}

}  // namespace

// The type held in song.bars picks the bar layout here, while read_kve_body picks it by format, so
// a BarList has to go with format 112 or later and SpaceBarFlags with an earlier one.
std::vector<std::uint8_t> write_kve_body(const Song& song) {
    std::vector<std::uint8_t> out;
    if (const auto* list = std::get_if<BarList>(&song.bars)) {
        out.reserve(list->bars.size() * 6);
        for (const Bar& bar : list->bars) {
            put_u32(out, bar.length);
            out.push_back(bar.flags);
            out.push_back(bar.repeat_count);
        }
    } else {
        rle_write_bytes(out, std::get<SpaceBarFlags>(song.bars).flags);
    }
    for (const SongTrack& track : song.tracks) rle_write_bytes(out, track.notes);
    // With the flag clear, regions that a track may still hold are not written.
    if (!song.tracks.empty() && (song.file_flags & kTimeRegionsFlag) != 0) {
        for (const SongTrack& track : song.tracks) {
            if (track.time_regions) {
                rle_write_bytes(out, *track.time_regions);
            } else {
                // The reader expects an array for each track once the flag is set, so a track
                // without regions gets two zero bytes per space: 100 spaces give 200 zeros before
                // coding.
                rle_write_bytes(out, std::vector<std::uint8_t>(std::size_t{track.space_count} * 2, 0));
            }
        }
    }
    if (song.format >= 113) {
        for (const SongTrack& track : song.tracks) {
            put_u32(out, static_cast<std::uint32_t>(track.effect_changes.size() * 8));
            for (const EffectChangeEntry& e : track.effect_changes) {
                put_u16(out, e.distance);
                put_u16(out, e.kind);
                put_u16(out, e.reserved);
                put_u16(out, e.value);
            }
        }
    }
    return out;
}

// tracks must already have its final size and space_counts at least as many items, since it is
// indexed without a check. Tracks are filled in place, so a failure part way leaves some of them
// changed.
base::Expected<Bars, KveReadError> read_kve_body(std::span<const std::uint8_t> section, std::size_t start,
                                                 std::uint8_t format, std::uint8_t flags, std::uint16_t bar_count,
                                                 std::size_t bar_line_spaces,
                                                 const std::vector<std::uint32_t>& space_counts,
                                                 std::vector<SongTrack>& tracks) {
    base::ByteCursor cursor(section, start);
    std::uint64_t grid_bytes = 0;
    Bars bars;
    if (format >= 112) {
        BarList list;
        // bar_count is not yet backed by data, so the bytes left cap the reservation: 60000 bars
        // claimed with 120 bytes left reserve room for 20.
        list.bars.reserve(std::min<std::size_t>(bar_count, cursor.remaining() / 6));
        for (std::size_t i = 0; i < bar_count; ++i) {
            const auto length = cursor.le<std::uint32_t>();
            const auto bar_flags = cursor.u8();
            const auto repeat = cursor.u8();
            if (!length || !bar_flags || !repeat) return unexpected(KveReadError::truncated("bar lines"));
            list.bars.push_back(Bar{*length, *bar_flags, *repeat});
        }
        bars = std::move(list);
    } else {
        ORTLE_TAKE(bytes, grid_array(cursor, bar_line_spaces, "bar lines", grid_bytes));
        bars = SpaceBarFlags{std::move(bytes)};
    }

    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SongTrack& track = tracks[i];
        track.space_count = space_counts[i];
        ORTLE_TAKE(notes, grid_array(cursor, std::uint64_t{track.space_count} * 20, "notes", grid_bytes));
        track.notes = std::move(notes);
        // Clears what a reused track held, as the two parts below may be absent.
        track.time_regions.reset();
        track.effect_changes.clear();
    }
    if ((flags & kTimeRegionsFlag) != 0) {
        for (SongTrack& track : tracks) {
            ORTLE_TAKE(regions,
                       grid_array(cursor, std::uint64_t{track.space_count} * 2, "time regions", grid_bytes));
            track.time_regions = std::move(regions);
        }
    }
    if (format >= 113) {
        std::uint64_t effect_changes = 0;
        for (SongTrack& track : tracks) {
            const auto size = cursor.le<std::uint32_t>();
            // With the size within the remaining bytes and a multiple of 8, the unchecked reads in
            // the loop below cannot run out. A size of 20 is refused, as it would leave half an
            // entry.
            if (!size || *size > cursor.remaining()) return unexpected(KveReadError::truncated("track effect changes"));
            if (*size % 8 != 0) {
                return unexpected(KveReadError::inconsistent("track effect list not a multiple of 8"));
            }
            // Counted before the list is taken: no song holds more than the limit in all.
            effect_changes += *size / 8;
            if (effect_changes > kMaxSongEffectChanges) {
                return unexpected(KveReadError::over_limit(over_effect_changes_limit()));
            }
            track.effect_changes.reserve(*size / 8);
            for (std::size_t k = 0; k < *size / 8; ++k) {
                EffectChangeEntry e;
                e.distance = *cursor.le<std::uint16_t>();
                e.kind = *cursor.le<std::uint16_t>();
                e.reserved = *cursor.le<std::uint16_t>();
                e.value = *cursor.le<std::uint16_t>();
                track.effect_changes.push_back(e);
            }
        }
    }
    // Leftover bytes mean the counts and the data disagree, so the body is refused.
    if (cursor.remaining() != 0) {
        return unexpected(
            KveReadError::inconsistent(base::fill("{} unexpected bytes at end of body", cursor.remaining())));
    }
    return bars;
}

}  // namespace ortle::core
