/*
 * Reads a whole Kelvane file into a Song and writes a Song back as one. A file is a 64-byte
 * header, a metadata section and a body, the two sections being zlib streams from format 110 on
 * and by a header flag before that. Reading checks the header, then decodes the metadata, whose
 * space counts limit how far the body may inflate, and last fills the tracks from the body.
 * Writing first asks unwritable for a reason to refuse, then codes and compresses both sections
 * and fills in the header's lengths and checksums. Those later steps narrow sizes without checks
 * of their own and depend on that first refusal.
 */
#include "ortle/core/kve/song_file.hpp"

#include "kve/little_endian.hpp"
#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/latin1.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/kve/body.hpp"
#include "ortle/core/kve/checksum.hpp"
#include "ortle/core/kve/deflate.hpp"
#include "ortle/core/kve/metadata.hpp"
#include "ortle/core/kve/rle.hpp"
#include "ortle/core/song/limits.hpp"

#include <algorithm>
#include <cstring>

namespace ortle::core {
namespace {

using base::fail;
using base::unexpected;

constexpr std::size_t kHeaderSize = 64;
// Formats up to 110 were written with 4000 spaces whatever their header says.
constexpr std::uint16_t kOldSpaceCount = 4000;
constexpr std::uint8_t kCompressedFlag = 0x08;
using kve_detail::kTimeRegionsFlag;
// The largest value of a 16-bit header field or text length.
constexpr std::size_t kMaxField16 = 65535;

// The words that end the header, from byte 38 on.
struct HeaderWords {
    std::uint16_t header_word = 0;
    std::uint16_t bar_count = 0;
    std::uint16_t space_count = 0;
    std::uint16_t spare_word = 0;
    std::uint16_t tempo = 0;
    // Size of the metadata section as stored, so compressed; the body starts this many bytes after
    // the header.
    std::uint32_t metadata_length = 0;
    // Covers everything after the header, in its stored form.
    std::uint32_t data_crc = 0;
    std::uint32_t file_length = 0;
    // Covers the 60 header bytes before it, and so the two fields above as well.
    std::uint32_t header_crc = 0;
};

// The most bytes each section may expand to, from what its content can hold, so that a section
// that inflates past it is refused as it inflates rather than after taking the memory.
// - Metadata: every per-track array together takes at most 31 bytes a track (40 allowed), and the
//   five info texts at most 65,535 bytes each behind their 16-bit lengths.
// - Body: the bar list (6 bytes a bar) or the per-space bar-line array, each track's notes and
//   time regions run-length coded, and from format 113 every track's effect list of at most the
//   song's effect changes. A coded array of n bytes takes at most 4n + 4 bytes: every byte its
//   own two-byte code in a chunk of its own. Writers code runs and fill chunks of 8,192 bytes,
//   which takes at most half as much.
std::size_t metadata_expansion_bound(std::size_t tracks) { return tracks * 40 + 5 * (2 + 65535); }

std::uint64_t coded_array_bound(std::uint64_t bytes) { return bytes * 4 + 4; }

// Adds up in 64 bits and cuts the sum to the inflate limit before narrowing it to size_t. With
// time regions, a track of 1,000 spaces adds coded_array_bound(2,000) = 8,004 bytes on top of its
// notes.
std::size_t body_expansion_bound(std::uint8_t format, std::uint8_t flags, std::uint16_t bar_count,
                                 std::uint64_t bar_line_spaces, const std::vector<std::uint32_t>& track_spaces) {
    std::uint64_t bound = format >= 112 ? std::uint64_t{bar_count} * 6 : coded_array_bound(bar_line_spaces);
    for (const std::uint32_t spaces : track_spaces) {
        bound += coded_array_bound(std::uint64_t{spaces} * kSpaceBytes);
        if ((flags & kTimeRegionsFlag) != 0) bound += coded_array_bound(std::uint64_t{spaces} * 2);
    }
    if (format >= 113) bound += track_spaces.size() * 4 + kMaxSongEffectChanges * 8;
    return static_cast<std::size_t>(std::min<std::uint64_t>(bound, kInflateOutputLimit));
}

// Refuses, before the body is inflated, tracks whose grid no song holds: a track past what the
// file stores for one track, or all tracks together past the song's grid.
std::optional<KveReadError> over_grid(const std::vector<std::uint32_t>& track_spaces) {
    std::uint64_t grid = 0;
    for (const std::uint32_t spaces : track_spaces) {
        const std::uint64_t notes = std::uint64_t{spaces} * kSpaceBytes;
        if (notes > kRleMaxBytes) {
            return KveReadError::inconsistent(base::fill("notes: {} bytes is more than any Kelvane song holds", notes));
        }
        grid += spaces;
    }
    if (grid > kMaxSongGridSpaces) return KveReadError::over_limit(over_grid_limit());
    return std::nullopt;
}

// Reads them from a whole header (all kHeaderSize bytes are there, so no read falls short).
HeaderWords read_header_words(std::span<const std::uint8_t> header) {
    base::ByteCursor cursor(header, 38);
    HeaderWords w;
    w.header_word = *cursor.le<std::uint16_t>();
    w.bar_count = *cursor.le<std::uint16_t>();
    w.space_count = *cursor.le<std::uint16_t>();
    w.spare_word = *cursor.le<std::uint16_t>();
    w.tempo = *cursor.le<std::uint16_t>();
    w.metadata_length = *cursor.le<std::uint32_t>();
    w.data_crc = *cursor.le<std::uint32_t>();
    w.file_length = *cursor.le<std::uint32_t>();
    w.header_crc = *cursor.le<std::uint32_t>();
    return w;
}

// Overwrites bytes already in the vector, unlike put_u16, which appends. `b` must reach at least
// to at + 1.
void set_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void set_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Why the song cannot be written as a file that reads back, or nothing.
std::optional<std::string> unwritable(const Song& song) {
    if (song.format < 110 || song.format > kKveNewestFormat) {
        return base::fill("Songs of format {} cannot be saved; Tunvale writes Kelvane format numbers 110 to 114.",
                          unsigned{song.format});
    }
    // The track count is one byte of the header.
    if (song.tracks.size() > 255) {
        return base::fill("A Kelvane file holds at most 255 tracks; this song has {}.", song.tracks.size());
    }
    // The way bars are held must suit the format: a bar list from 112 on, one flag byte per space
    // before that.
    if (const auto* list = std::get_if<BarList>(&song.bars)) {
        if (list->bars.size() > kMaxField16) {
            return base::fill("A Kelvane file holds at most 65535 bars; this song has {}.", list->bars.size());
        }
        // The header gets song.bar_count while the body holds the bars themselves, so the two have
        // to agree.
        if (list->bars.size() != song.bar_count) {
            return base::fill("The song's bar count ({}) does not match its {} bars; it cannot be saved.",
                              song.bar_count, list->bars.size());
        }
        if (song.format < 112) {
            return std::string("A song of format 110 or 111 must keep its bar lines per space to be saved.");
        }
    } else {
        const auto& flags = std::get<SpaceBarFlags>(song.bars).flags;
        if (song.format >= 112) {
            return std::string("A song of format 112 or later must keep a bar list to be saved.");
        }
        if (flags.size() != song.flag_space_count) {
            return base::fill("The song's space count ({}) does not match its {} bar-line bytes; it cannot be saved.",
                              song.flag_space_count, flags.size());
        }
    }
    struct Text {
        const std::string* text;
        const char* name;
    };
    for (const Text& t : {Text{&song.title, "title"}, Text{&song.artist, "artist"}, Text{&song.album, "album"},
                          Text{&song.transcribed_by, "transcriber"}, Text{&song.comment, "comment"}}) {
        // Measured in Latin-1, the form in which the text is stored.
        const std::size_t size = base::utf8_to_latin1(*t.text).size();
        if (size > kMaxField16) {
            return base::fill("The song's {} is too long for a Kelvane file ({} characters; at most 65535).", t.name,
                              size);
        }
    }
    const bool regions = (song.file_flags & kTimeRegionsFlag) != 0;
    std::uint64_t grid = song.format < 112 ? song.flag_space_count : 0;
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const SongTrack& t = song.tracks[i];
        const std::uint64_t spaces = t.space_count;
        if (spaces * 20 > kRleMaxBytes) {
            return base::fill("Track {} is too long for a Kelvane file ({} spaces; at most {}).", i + 1, spaces,
                              kRleMaxBytes / 20);
        }
        if (t.notes.size() != spaces * 20) {
            return base::fill("Track {} holds {} note bytes for {} spaces; it cannot be saved.", i + 1,
                              t.notes.size(), spaces);
        }
        // A track without time regions passes even when the song's flag is set; only a present
        // array of the wrong size is refused.
        if (regions && t.time_regions && t.time_regions->size() != spaces * 2) {
            return base::fill("Track {} holds {} time-region bytes for {} spaces; it cannot be saved.", i + 1,
                              t.time_regions->size(), spaces);
        }
        // These formats have no space counts in the metadata, so a track of another length would
        // be read back with the header's count.
        if (song.format < 112 && t.space_count != song.flag_space_count) {
            return base::fill("Track {} has {} spaces but a song of format {} keeps {} for every track.", i + 1,
                              spaces, unsigned{song.format}, song.flag_space_count);
        }
        // One track of 1,000 spaces with time regions adds 20,000 + 2,000 bytes. Below format 112
        // the sum starts from the bar-line array, one byte per space.
        grid += spaces * 20 + (regions ? spaces * 2 : 0);
    }
    if (grid > kKveGridLimit) {
        return base::fill("The song is too large for a Kelvane file ({} bytes of notes; at most {}).", grid,
                          kKveGridLimit);
    }
    return std::nullopt;
}

}  // namespace

// Wrong checksums or a wrong file length do not stop the read; they are only reported in the facts
// returned beside the song. Bad structure, failed decompression and exceeded limits do stop it.
base::Expected<KveSong, KveReadError> read_kve_song(std::span<const std::uint8_t> bytes) {
    // Every fixed header offset used below depends on this size test. A file shorter than the
    // header gets the signature error too, even when it starts with KVE.
    if (bytes.size() < kHeaderSize || bytes[0] != 'K' || bytes[1] != 'V' || bytes[2] != 'E') {
        return unexpected(KveReadError::missing_signature());
    }
    const std::uint8_t n = bytes[3];
    if (n < kKveOldestFormat || n > kKveNewestFormat) return unexpected(KveReadError::unsupported_format(n));
    const std::uint8_t k = bytes[5];
    if (n <= 109 && (k == 0 || k > 15)) {
        return unexpected(KveReadError::inconsistent(base::fill("{} tracks; Kelvane files hold 1 to 15", unsigned{k})));
    }

    const HeaderWords words = read_header_words(bytes.first(kHeaderSize));
    Song song;
    // The version text has four bytes of room, 7 to 10, because byte 11 holds the flags; a larger
    // stored length is cut to 4.
    const std::size_t version_length = std::min<std::size_t>(bytes[6], 4);
    song.version_text =
        base::latin1_to_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data() + 7), version_length));
    // Keeps bytes 6 to 37 as they are, so that write_kve_song can put back those that no other
    // field covers.
    std::copy(bytes.begin() + 6, bytes.begin() + 38, song.header_bytes.begin());
    song.header_word = words.header_word;
    const std::uint8_t flags = bytes[11];
    song.tempo_byte = bytes[4];
    song.tempo = words.tempo;
    // In formats below 110 a zero tempo word means that the one-byte tempo at byte 4 applies.
    if (song.tempo == 0 && n < 110) song.tempo = bytes[4];

    KveFileFacts facts;
    facts.format_read = n;
    // Before format 104 nothing is compared, and the facts keep their default values.
    if (n >= 104) {
        facts.header_crc_ok = crc32(bytes.first(60)) == words.header_crc;
        facts.data_crc_ok = crc32(bytes.subspan(kHeaderSize)) == words.data_crc;
        facts.length_ok = bytes.size() == words.file_length;
    }
    song.bar_count = words.bar_count;
    const std::uint16_t space_count = words.space_count;
    song.spare_word = words.spare_word;

    std::vector<std::uint8_t> metadata_bytes;
    std::vector<std::uint8_t> body_bytes;
    std::span<const std::uint8_t> metadata_section;
    const bool compressed = n >= 110 || (flags & kCompressedFlag) != 0;
    const std::uint32_t metadata_length = words.metadata_length;
    if (compressed) {
        // The subtraction cannot wrap, as the file is known to hold a whole header. Without this
        // test the subspan below could reach past the end.
        if (bytes.size() - kHeaderSize < metadata_length) return unexpected(KveReadError::truncated("metadata"));
        auto metadata = zlib_decompress(bytes.subspan(kHeaderSize, metadata_length), metadata_expansion_bound(k));
        if (!metadata) return unexpected(KveReadError::decompress("metadata", metadata.error()));
        metadata_bytes = std::move(*metadata);
        metadata_section = metadata_bytes;
    } else {
        // Without compression no length separates the sections, so this span covers both, and the
        // cursor's position after the metadata marks the start of the body.
        metadata_section = bytes.subspan(kHeaderSize);
    }

    // The metadata is read before the body is inflated: its space counts bound the body.
    base::ByteCursor cursor(metadata_section);
    ORTLE_TAKE(metadata, read_kve_metadata(cursor, n, k, space_count));
    // Checked only for a compressed file; otherwise the remaining bytes are the body.
    if (compressed && cursor.remaining() != 0) {
        return unexpected(
            KveReadError::inconsistent(base::fill("{} unexpected bytes after the song info", cursor.remaining())));
    }
    // Formats up to 110 hold 4000 spaces a track or the header's count, both within the grid.
    if (n >= 111) {
        if (auto over = over_grid(metadata.space_counts)) return unexpected(std::move(*over));
    }
    if (compressed) {
        // The body may be read with either count further down, so the bound must allow for the
        // larger: a header count of 1,200 gives 4,000, and one of 6,000 gives 6,000.
        const std::uint16_t old_spaces = std::max(space_count, kOldSpaceCount);
        const std::size_t bound =
            n >= 111 ? body_expansion_bound(n, flags, words.bar_count, space_count, metadata.space_counts)
                     : body_expansion_bound(n, flags, words.bar_count, old_spaces,
                                            std::vector<std::uint32_t>(k, old_spaces));
        auto body = zlib_decompress(bytes.subspan(kHeaderSize + metadata_length), bound);
        if (!body) return unexpected(KveReadError::decompress("body", body.error()));
        body_bytes = std::move(*body);
    }
    // The tracks must exist before read_body runs, since it hands them to read_kve_body.
    song.tracks = assemble_kve_tracks(metadata, n);
    song.title = std::move(metadata.title);
    song.artist = std::move(metadata.artist);
    song.album = std::move(metadata.album);
    song.transcribed_by = std::move(metadata.transcribed_by);
    song.comment = std::move(metadata.comment);

    const std::span<const std::uint8_t> body_section = compressed ? std::span<const std::uint8_t>(body_bytes)
                                                                  : metadata_section;
    const std::size_t body_start = compressed ? 0 : cursor.position();
    // Each call starts again at body_start, which is what allows a second attempt with another
    // space count.
    auto read_body = [&](std::uint16_t spaces, const std::vector<std::uint32_t>& counts) {
        return read_kve_body(body_section, body_start, n, flags, song.bar_count, spaces, counts, song.tracks);
    };
    song.flag_space_count = space_count;
    if (n >= 111) {
        ORTLE_TAKE(bars, read_body(space_count, metadata.space_counts));
        song.bars = std::move(bars);
    } else {
        // Old files were written with 4000 spaces whatever their header says; try that first,
        // then the header's own count.
        auto bars = read_body(kOldSpaceCount, std::vector<std::uint32_t>(k, kOldSpaceCount));
        if (bars) {
            // Records the count that worked, so the song no longer carries the header's value.
            song.flag_space_count = kOldSpaceCount;
        } else if (space_count != 0 && space_count != kOldSpaceCount) {
            bars = read_body(space_count, std::vector<std::uint32_t>(k, space_count));
        }
        // After two attempts the error reported is the second one's. With a header count of 0 or
        // 4000 there is only one attempt.
        if (!bars) return unexpected(std::move(bars).error());
        song.bars = std::move(*bars);
    }

    // Raises an older song to 110, the lowest format that unwritable accepts; the number found in
    // the file remains in facts.format_read.
    song.format = std::max<std::uint8_t>(n, 110);
    // The song now counts as format 110, so the compressed flag 0x08 is set along with bits 0x01
    // and 0x02. Flags of 0x10 become 0x1B.
    song.file_flags = n < 110 ? static_cast<std::uint8_t>(flags | 0x0B) : flags;
    // The grid is within its bound here; what lies on it and the bars' length are checked whole.
    if (auto over = song_over_limits(song)) return unexpected(KveReadError::over_limit(std::move(*over)));
    return KveSong{std::move(song), facts};
}

base::Result<std::vector<std::uint8_t>> write_kve_song(const Song& song) {
    if (auto reason = unwritable(song)) return fail(std::move(*reason));
    const std::vector<std::uint8_t> metadata_plain = write_kve_metadata(song);
    std::vector<std::uint8_t> body_plain = write_kve_body(song);
    // The reader refuses sections that expand past its limit, so such a song is refused here.
    if (body_plain.size() > kInflateOutputLimit) {
        return fail(base::fill("The song is too large for a Kelvane file ({} bytes of notes once coded; at most {}).",
                               body_plain.size(), kInflateOutputLimit));
    }
    const std::vector<std::uint8_t> metadata = zlib_compress(metadata_plain);
    const std::vector<std::uint8_t> body = zlib_compress(body_plain);
    body_plain = {};
    // The header stores the metadata length and the file length in 32 bits.
    if (metadata.size() > 0xFFFFFFFFu || kHeaderSize + metadata.size() + body.size() > 0xFFFFFFFFu) {
        return fail("The song is too large for a Kelvane file.");
    }

    std::vector<std::uint8_t> out(kHeaderSize, 0);
    out.reserve(kHeaderSize + metadata.size() + body.size());
    out[0] = 'K';
    out[1] = 'V';
    out[2] = 'E';
    out[3] = song.format;
    out[4] = song.tempo_byte;
    out[5] = static_cast<std::uint8_t>(song.tracks.size() & 0xFF);
    // This copy also lays down old version and flag bytes, so it has to come before the writes to
    // bytes 6 to 11 that replace them.
    std::copy(song.header_bytes.begin(), song.header_bytes.end(), out.begin() + 6);
    set_u16(out, 38, song.header_word);
    const std::string version = base::utf8_to_latin1(song.version_text);
    // For "2.0" byte 6 becomes 3 and bytes 7 to 9 hold the text; byte 10 keeps what header_bytes
    // had there.
    const std::size_t version_length = std::min<std::size_t>(version.size(), 4);
    out[6] = static_cast<std::uint8_t>(version_length);
    std::memcpy(out.data() + 7, version.data(), version_length);
    out[11] = song.file_flags;
    set_u16(out, 40, song.bar_count);
    set_u16(out, 42, song.flag_space_count);
    set_u16(out, 44, song.spare_word);
    set_u16(out, 46, song.tempo);
    set_u32(out, 48, static_cast<std::uint32_t>(metadata.size()));
    out.insert(out.end(), metadata.begin(), metadata.end());
    out.insert(out.end(), body.begin(), body.end());
    // The order matters from here on: the data checksum and the file length need both sections in
    // place, and the header checksum comes last because it covers those two fields.
    set_u32(out, 52, crc32(std::span<const std::uint8_t>(out).subspan(kHeaderSize)));
    set_u32(out, 56, static_cast<std::uint32_t>(out.size()));
    set_u32(out, 60, crc32(std::span<const std::uint8_t>(out).first(60)));
    return out;
}

// Changes only the song's header fields; tracks, texts, format, tempo and file flags stay as they
// are.
void reset_song_header_for_save(Song& song) {
    // The byte is capped at 250 while song.tempo keeps the full value, so a tempo of 300 is saved
    // as 250 at byte 4 and as 300 in the tempo word.
    song.tempo_byte = static_cast<std::uint8_t>(std::min<std::uint16_t>(song.tempo, 250));
    song.flag_space_count = 0;
    song.spare_word = 0;
    const auto* list = std::get_if<BarList>(&song.bars);
    // Taken from the list again, so that it matches the size unwritable compares it with, for
    // lists of up to 65,535 bars.
    song.bar_count = list ? static_cast<std::uint16_t>(std::min<std::size_t>(list->bars.size(), kMaxField16)) : 0;
    song.header_bytes = reset_header_bytes(song.file_flags);
    song.header_word = 0;
    song.version_text = "2.0";
}

}  // namespace ortle::core
