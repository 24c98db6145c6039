#pragma once
// Writes small Guitar Pro 5 files for tests, field by field, without the reader's code: a
// header with song information, lyrics, tempo, bar headers and tracks, then raw bar data.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_bytes.hpp"

namespace ortle::core::testing {

using Gp5Bytes = Bytes;

Gp5Bytes gp5_int(std::int32_t v);
Gp5Bytes gp5_short(std::int16_t v);
// A length byte and exactly `size` bytes holding `text` (cut or padded with zeros).
Gp5Bytes gp5_fixed_text(std::string_view text, std::size_t size, int length_byte = -1);
// An int S = length + 1, a length byte and the text.
Gp5Bytes gp5_int_byte_text(std::string_view text);
// An int N and N bytes.
Gp5Bytes gp5_int_text(std::string_view text);

// One note: flags, then the fields the flags announce, then the effects bytes given (used only
// when flags has 0x08; they must start with the two effect flag bytes).
struct Gp5NoteSpec {
    std::uint8_t flags = 0x20;
    std::uint8_t type = 1;
    std::uint8_t dynamic = 6;
    std::int8_t fret = 0;
    Gp5Bytes effects;
};
Gp5Bytes gp5_note(const Gp5NoteSpec& note);

// One beat: flags, the duration byte and `extra` (the fields between the duration and the string
// mask, which the caller lays out to match the flags), the string mask and the notes, the short.
Gp5Bytes gp5_beat(std::int8_t duration, std::uint8_t string_mask, const Gp5Bytes& notes, std::uint8_t flags = 0,
                  const Gp5Bytes& extra = {});
// One voice: the beat count and the beats laid end to end.
Gp5Bytes gp5_voice(const std::vector<Gp5Bytes>& beats);
// The data of one track in one bar: the first voice, an empty second voice and the closing byte.
Gp5Bytes gp5_track_bar(const std::vector<Gp5Bytes>& beats);

struct Gp5TrackSpec {
    std::uint8_t flags = 0;
    std::string name = "Guitar";
    std::int32_t strings = 6;
    std::array<std::int32_t, 7> tuning = {64, 59, 55, 50, 45, 40, 0};  // highest string first
    std::int32_t channel = 1;
    std::int32_t capo = 0;
};

struct Gp5FileSpec {
    std::string version = "FICHIER GUITAR PRO v5.10";
    std::string title;
    std::string artist;
    std::int32_t lyrics_track = 0;
    std::vector<std::pair<std::int32_t, std::string>> lyrics;  // up to five (start bar, text)
    std::int32_t tempo = 120;
    std::array<std::int32_t, 64> programs{};  // one per channel entry
    std::vector<Gp5Bytes> bar_headers;        // each: flags byte and its fields
    std::vector<Gp5TrackSpec> tracks;
    std::optional<std::int32_t> bar_count;    // none: the number of bar headers
    std::optional<std::int32_t> track_count;  // none: the number of tracks
    Gp5Bytes bar_data;

    bool is_510() const { return version == "FICHIER GUITAR PRO v5.10"; }
};

// The bar header of a 4/4 bar with no other fields: flags 0.
Gp5Bytes gp5_plain_bar_header();
// The whole file.
Gp5Bytes gp5_file(const Gp5FileSpec& spec);

}  // namespace ortle::core::testing
