/*
 * Lays out a Guitar Pro 5 byte stream by appending fields in file order, each helper returning
 * bytes for the next level to join: notes go into beats, beats into voices, voices into one
 * track's bar. gp5_file writes the header, bar headers and tracks itself and appends spec.bar_data
 * untouched, so the caller must order that data to match the bars and tracks announced.
 */
#include "gp5_builder.hpp"

#include <algorithm>

namespace ortle::core::testing {

Gp5Bytes gp5_int(std::int32_t v) { return le32(static_cast<std::uint32_t>(v)); }

Gp5Bytes gp5_short(std::int16_t v) {
    // Low byte first: -2 becomes 0xFFFE and is written FE FF.
    const auto u = static_cast<std::uint16_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
}

Gp5Bytes gp5_fixed_text(std::string_view text, std::size_t size, int length_byte) {
    Gp5Bytes out;
    // A negative length_byte means the true length, capped at size; any other value is written as
    // given, so it may disagree with the text. "abc" in size 5 gives 3, a, b, c, 0, 0.
    out.push_back(static_cast<std::uint8_t>(length_byte < 0 ? static_cast<int>(std::min(text.size(), size))
                                                            : length_byte));
    for (std::size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    return out;
}

Gp5Bytes gp5_int_byte_text(std::string_view text) {
    // The int counts the length byte too: "abc" gives int 4, byte 3 and three letters. Text must
    // stay within 255 bytes for the two lengths to agree.
    Gp5Bytes out = gp5_int(static_cast<std::int32_t>(text.size() + 1));
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Gp5Bytes gp5_int_text(std::string_view text) {
    Gp5Bytes out = gp5_int(static_cast<std::int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Gp5Bytes gp5_note(const Gp5NoteSpec& note) {
    Gp5Bytes out{note.flags};
    // 0x20 announces both type and fret, with the dynamic between them when 0x10 is set: flags
    // 0x30 with the other defaults gives 30 01 06 00 00.
    if (note.flags & 0x20) out.push_back(note.type);
    if (note.flags & 0x10) out.push_back(note.dynamic);
    if (note.flags & 0x20) out.push_back(static_cast<std::uint8_t>(note.fret));
    if (note.flags & 0x80) out = out + Gp5Bytes{0, 0};
    if (note.flags & 0x01) out = out + Gp5Bytes(8, 0);
    out.push_back(0);
    if (note.flags & 0x08) out = out + note.effects;
    return out;
}

Gp5Bytes gp5_beat(std::int8_t duration, std::uint8_t string_mask, const Gp5Bytes& notes, std::uint8_t flags,
                  const Gp5Bytes& extra) {
    Gp5Bytes out{flags};
    // This byte precedes the duration, so a caller setting 0x40 must not put it in extra.
    if (flags & 0x40) out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(duration));
    out = out + extra;
    out.push_back(string_mask);
    out = out + notes + gp5_short(0);
    return out;
}

Gp5Bytes gp5_voice(const std::vector<Gp5Bytes>& beats) {
    Gp5Bytes out = gp5_int(static_cast<std::int32_t>(beats.size()));
    for (const auto& beat : beats) out = out + beat;
    return out;
}

// The empty second voice is just its zero count, so a bar without beats takes 4 + 4 + 1 = 9 bytes.
Gp5Bytes gp5_track_bar(const std::vector<Gp5Bytes>& beats) { return gp5_voice(beats) + gp5_voice({}) + Gp5Bytes{0}; }

Gp5Bytes gp5_plain_bar_header() { return {0x00, 0x00, 0x00}; }

Gp5Bytes gp5_file(const Gp5FileSpec& spec) {
    const bool v510 = spec.is_510();
    Gp5Bytes out = gp5_fixed_text(spec.version, 30);
    const std::string info[9] = {spec.title, "sub", spec.artist, "album", "words", "music", "copy", "tab", "instr"};
    for (const auto& text : info) out = out + gp5_int_byte_text(text);
    out = out + gp5_int(1) + gp5_int_byte_text("notice");
    out = out + gp5_int(spec.lyrics_track);
    // Five lyric entries are written whatever the spec holds: missing ones get bar 1 and empty
    // text, and entries past the fifth are dropped.
    for (std::size_t i = 0; i < 5; ++i) {
        if (i < spec.lyrics.size()) {
            out = out + gp5_int(spec.lyrics[i].first) + gp5_int_text(spec.lyrics[i].second);
        } else {
            out = out + gp5_int(1) + gp5_int_text("");
        }
    }
    if (v510) out = out + Gp5Bytes(19, 0);
    out = out + Gp5Bytes(30, 0);
    for (int i = 0; i < 10; ++i) out = out + gp5_int_byte_text("page");
    out = out + gp5_int_byte_text("Moderate") + gp5_int(spec.tempo);
    if (v510) out.push_back(0);
    out = out + Gp5Bytes{0} + gp5_int(0);
    for (const auto program : spec.programs) out = out + gp5_int(program) + Gp5Bytes(8, 0);
    out = out + Gp5Bytes(38, 0xFF) + gp5_int(0);
    // An override changes just the announced count; the loops below still follow the vectors'
    // sizes.
    out = out + gp5_int(spec.bar_count.value_or(static_cast<std::int32_t>(spec.bar_headers.size())));
    out = out + gp5_int(spec.track_count.value_or(static_cast<std::int32_t>(spec.tracks.size())));
    for (std::size_t i = 0; i < spec.bar_headers.size(); ++i) {
        if (i > 0) out.push_back(0);
        out = out + spec.bar_headers[i];
    }
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const auto& track = spec.tracks[i];
        // In 5.10 the first track alone gets this leading byte; otherwise each track does.
        if (i == 0 || !v510) out.push_back(0);
        out.push_back(track.flags);
        out = out + gp5_fixed_text(track.name, 40) + gp5_int(track.strings);
        // Seven pitches go out whatever track.strings says.
        for (const auto pitch : track.tuning) out = out + gp5_int(pitch);
        out = out + gp5_int(1) + gp5_int(track.channel) + gp5_int(track.channel) + gp5_int(24) + gp5_int(track.capo);
        out = out + Gp5Bytes(4, 0);
        if (v510) {
            out = out + Gp5Bytes(49, 0) + gp5_int_byte_text("rse") + gp5_int_byte_text("rse");
        } else {
            out = out + Gp5Bytes(44, 0);
        }
    }
    out = out + Gp5Bytes(v510 ? 1 : 2, 0);
    return out + spec.bar_data;
}

}  // namespace ortle::core::testing
