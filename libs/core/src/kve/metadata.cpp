/*
 * Converts the metadata section between its bytes and a Song's track fields and info texts. The
 * section is stored by column: one field for all tracks, then the next field for all tracks, with
 * the texts at the end. Nothing in the bytes names a column, so write_kve_metadata and
 * read_kve_metadata must keep the same order and widths for a given format. Reading goes in two
 * steps: read_kve_metadata fills one array per field, then assemble_kve_tracks turns those arrays
 * into one SongTrack per index.
 */
#include "ortle/core/kve/metadata.hpp"

#include "kve/little_endian.hpp"
#include "ortle/base/latin1.hpp"
#include "ortle/base/try.hpp"

#include <cstring>

namespace ortle::core {
namespace {

using base::unexpected;

using kve_detail::put_u16;
using kve_detail::put_u32;

// The text as a 16-bit length and its Latin-1 bytes; the writer's caller has refused texts
// longer than 65,535 bytes.
void put_text16(std::vector<std::uint8_t>& out, const std::string& text) {
    // The length is counted after conversion, because a character that takes two bytes in UTF-8
    // takes one in Latin-1. Past 65,535 the cast would wrap while all the bytes were still
    // appended, and a reader would lose its place.
    const std::string bytes = base::utf8_to_latin1(text);
    put_u16(out, static_cast<std::uint16_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads an array of one byte per track, or fills it with `fallback` when the format lacks it.
base::Expected<std::vector<std::uint8_t>, KveReadError> byte_array(base::ByteCursor& cursor, bool present,
                                                                   std::size_t count, std::uint8_t fallback,
                                                                   std::string_view name) {
    // A column the format lacks leaves the cursor where it is, so the next column is read from the
    // right byte. The result has `count` entries either way, which lets assemble_kve_tracks index
    // it without a check.
    if (!present) return std::vector<std::uint8_t>(count, fallback);
    ORTLE_TAKE(bytes, read_kve_array(cursor, count, 1, name));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// Only the format steps at 112 and 113 are tested here, since write_kve_song refuses formats below
// 110. The columns that the reader treats as optional before 109 are therefore written every time.
// The function checks nothing itself: text lengths and the track count must already be within the
// file's limits.
std::vector<std::uint8_t> write_kve_metadata(const Song& song) {
    const std::uint8_t f = song.format;
    std::vector<std::uint8_t> out;
    out.reserve(song.tracks.size() * 30 + 16);
    // Appends one byte per track. The cast keeps the bit pattern, so a transpose of -1 is stored
    // as 255 and comes back as -1 through the int8_t cast in assemble_kve_tracks.
    auto column = [&](auto field) {
        for (const SongTrack& t : song.tracks) out.push_back(static_cast<std::uint8_t>(field(t)));
    };
    // Below 112 no counts are stored per track; the reader gives each track the header's count
    // instead.
    if (f >= 112) {
        for (const SongTrack& t : song.tracks) put_u32(out, t.space_count);
    }
    column([](const SongTrack& t) { return t.strings; });
    column([](const SongTrack& t) { return t.program; });
    column([](const SongTrack& t) { return t.muted_program; });
    column([](const SongTrack& t) { return t.volume; });
    if (f >= 113) {
        column([](const SongTrack& t) { return t.modulation; });
        for (const SongTrack& t : song.tracks) put_u16(out, static_cast<std::uint16_t>(t.pitch_bend));
    }
    column([](const SongTrack& t) { return t.transpose; });
    column([](const SongTrack& t) { return t.bank; });
    column([](const SongTrack& t) { return t.reverb; });
    column([](const SongTrack& t) { return t.chorus; });
    column([](const SongTrack& t) { return t.pan; });
    column([](const SongTrack& t) { return t.highest_fret; });
    column([](const SongTrack& t) { return t.display_midi_numbers; });
    column([](const SongTrack& t) { return t.midi_channel; });
    column([](const SongTrack& t) { return t.top_text; });
    column([](const SongTrack& t) { return t.bottom_text; });
    // Tunings go track by track, all offsets of one track together, unlike the single-byte columns
    // around them.
    for (const SongTrack& t : song.tracks) {
        for (const std::int8_t offset : t.tuning) out.push_back(static_cast<std::uint8_t>(offset));
    }
    column([](const SongTrack& t) { return t.drums; });
    put_text16(out, song.title);
    put_text16(out, song.artist);
    put_text16(out, song.album);
    put_text16(out, song.transcribed_by);
    put_text16(out, song.comment);
    return out;
}

// Takes count * width bytes as one block and returns a view of them, not a copy. A shortfall
// becomes a truncation error that carries `name`, which is how the user learns the section that
// was cut.
base::Expected<std::span<const std::uint8_t>, KveReadError> read_kve_array(base::ByteCursor& cursor,
                                                                           std::size_t count,
                                                                           std::size_t width,
                                                                           std::string_view name) {
    // count and width are small (at most 255 tracks of at most 8 bytes), so the product cannot wrap.
    auto bytes = cursor.take(count * width);
    if (!bytes) return unexpected(KveReadError::truncated(std::string(name)));
    return *bytes;
}

// Reads a text with a one-byte length, so at most 255 bytes. A missing length and a missing body
// give the same truncation error.
base::Expected<std::string, KveReadError> read_kve_text8(base::ByteCursor& cursor, std::string_view name) {
    const auto length = cursor.u8();
    if (!length) return unexpected(KveReadError::truncated(std::string(name)));
    const auto bytes = cursor.take(*length);
    if (!bytes) return unexpected(KveReadError::truncated(std::string(name)));
    return base::latin1_to_utf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// The same reading with a two-byte little-endian length: the bytes 3, 0, 'a', 'b', 'c' give "abc".
base::Expected<std::string, KveReadError> read_kve_text16(base::ByteCursor& cursor, std::string_view name) {
    const auto length = cursor.le<std::uint16_t>();
    if (!length) return unexpected(KveReadError::truncated(std::string(name)));
    const auto bytes = cursor.take(*length);
    if (!bytes) return unexpected(KveReadError::truncated(std::string(name)));
    return base::latin1_to_utf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// Reads the columns in file order, with the format deciding which are present and what stands in
// for the absent ones. The first column or text that falls short ends the read with its error. On
// success each array in the result has track_count entries, and the cursor stands just after the
// last text, where an uncompressed file's body begins.
base::Expected<KveMetadata, KveReadError> read_kve_metadata(base::ByteCursor& cursor, std::uint8_t format,
                                                            std::size_t track_count,
                                                            std::uint16_t header_space_count) {
    const std::uint8_t n = format;
    const std::size_t t = track_count;
    KveMetadata m;

    if (n >= 112) {
        ORTLE_TAKE(bytes, read_kve_array(cursor, t, 4, "track space counts"));
        base::ByteCursor counts(bytes);
        // The block holds exactly four bytes for each track, so these reads cannot fall short and
        // are not tested.
        for (std::size_t i = 0; i < t; ++i) m.space_counts.push_back(*counts.le<std::uint32_t>());
    } else {
        m.space_counts.assign(t, header_space_count);
    }

// The do block gives each use its own scope, so the name `column` can be declared again for every
// field.
#define KVE_BYTES(member, present, fallback, name)                       \
    do {                                                                 \
        ORTLE_TAKE(column, byte_array(cursor, (present), t, (fallback), (name))); \
        m.member = std::move(column);                                    \
    } while (0)

    KVE_BYTES(strings, true, 0, "string counts");
    KVE_BYTES(programs, true, 0, "instruments");
    KVE_BYTES(muted_programs, true, 0, "muted instruments");
    KVE_BYTES(volumes, true, 0, "volumes");
    KVE_BYTES(modulations, n >= 113, 0, "modulation");
    if (n >= 113) {
        ORTLE_TAKE(bytes, read_kve_array(cursor, t, 2, "pitch bends"));
        base::ByteCursor bends(bytes);
        for (std::size_t i = 0; i < t; ++i) m.pitch_bends.push_back(*bends.le<std::int16_t>());
    } else {
        m.pitch_bends.assign(t, 0);
    }
    KVE_BYTES(transposes, n >= 109, 0, "transposes");
    KVE_BYTES(banks, n >= 109, 0, "MIDI banks");
    KVE_BYTES(reverbs, n >= 108, 0, "reverbs");
    KVE_BYTES(choruses, n >= 108, 0, "choruses");
    // The fallbacks 64 and 24 here, and 255 for the MIDI channel below, end up in the tracks of
    // formats that lack these columns.
    KVE_BYTES(pans, n >= 107, 64, "pans");
    KVE_BYTES(highest_frets, n >= 107, 24, "highest notes");
    KVE_BYTES(display_flags, n >= 106, 0, "MIDI number display flags");
    KVE_BYTES(midi_channels, n >= 106, 255, "MIDI channels");
    KVE_BYTES(top_texts, true, 0, "top text flags");
    KVE_BYTES(bottom_texts, true, 0, "bottom text flags");
    {
        // Before 107 a track stores six offsets, and the last two entries of its tuning stay 0.
        // With width 6, track 1 starts at byte 6, so its offset k = 2 is byte 8.
        const std::size_t width = n >= 107 ? 8 : 6;
        ORTLE_TAKE(bytes, read_kve_array(cursor, t, width, "tunings"));
        for (std::size_t i = 0; i < t; ++i) {
            std::array<std::int8_t, 8> tuning{};
            for (std::size_t k = 0; k < width; ++k) tuning[k] = static_cast<std::int8_t>(bytes[i * width + k]);
            m.tunings.push_back(tuning);
        }
    }
    KVE_BYTES(drums, true, 0, "drum flags");
#undef KVE_BYTES

    // Formats below 109 hold three texts with 8-bit lengths, later ones five with 16-bit lengths.
    struct Text {
        std::string* into;
        std::string_view name;
        bool present;
    };
    // The array order is the file order. A format 108 file holds title, artist and comment, and
    // its album and transcriber stay empty.
    const std::array<Text, 5> texts = {{{&m.title, "title", true},
                                         {&m.artist, "artist", true},
                                         {&m.album, "album", n >= 109},
                                         {&m.transcribed_by, "transcribed by", n >= 109},
                                         {&m.comment, "comment", true}}};
    for (const Text& text : texts) {
        if (!text.present) continue;
        ORTLE_TAKE(value, n >= 109 ? read_kve_text16(cursor, text.name) : read_kve_text8(cursor, text.name));
        *text.into = std::move(value);
    }
    return m;
}

// Expects every array in `m` to be as long as `strings`, which read_kve_metadata ensures. Notes,
// time regions, effect changes and velocities are left empty; read_kve_song passes the tracks on
// to read_kve_body afterwards.
std::vector<SongTrack> assemble_kve_tracks(const KveMetadata& m, std::uint8_t format) {
    std::vector<SongTrack> tracks(m.strings.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SongTrack& t = tracks[i];
        t.space_count = m.space_counts[i];
        t.strings = m.strings[i];
        t.program = m.programs[i];
        t.muted_program = m.muted_programs[i];
        t.volume = m.volumes[i];
        t.modulation = m.modulations[i];
        t.pitch_bend = m.pitch_bends[i];
        t.transpose = static_cast<std::int8_t>(m.transposes[i]);
        t.bank = m.banks[i];
        t.reverb = m.reverbs[i];
        t.chorus = m.choruses[i];
        t.pan = m.pans[i];
        t.highest_fret = m.highest_frets[i];
        // Files before 107 keep no highest fret: drum tracks of six lines allow 99.
        if (format < 107 && m.strings[i] == 6 && m.drums[i] != 0) t.highest_fret = 99;
        t.display_midi_numbers = m.display_flags[i] != 0;
        t.midi_channel = m.midi_channels[i];
        t.top_text = m.top_texts[i] != 0;
        t.bottom_text = m.bottom_texts[i] != 0;
        t.tuning = m.tunings[i];
        t.drums = m.drums[i] != 0;
        t.notes.clear();
        t.time_regions.reset();
        t.effect_changes.clear();
        t.velocities.clear();
    }
    return tracks;
}

}  // namespace ortle::core
