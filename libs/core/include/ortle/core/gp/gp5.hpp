#pragma once
// Guitar Pro 5 files (versions 5.00 and 5.10): the byte cursor with the format's field kinds,
// the per-bar voice data, and the whole-file reader that ends in the Guitar Pro score assembly.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/gp/assembly.hpp"
#include "ortle/core/import/score.hpp"

namespace ortle::core {

// Limits on what a file may claim before anything is sized from it.
inline constexpr std::int32_t kGp5MaxBars = 4096;
inline constexpr std::int32_t kGp5MaxTracks = 128;
inline constexpr std::int32_t kGp5MaxStrings = 7;
inline constexpr std::int32_t kGp5MaxBeats = 512;
inline constexpr std::int32_t kGp5MaxBendPoints = 64;
inline constexpr std::int32_t kGp5MaxNotices = 1000;
inline constexpr std::int32_t kGp5MaxIntByteText = 65536;
inline constexpr std::int32_t kGp5MaxIntText = 1048576;
// A chord diagram block as Guitar Pro 5 writes it: 17 bytes, the name as a length byte and
// 21 bytes, then 68 bytes of diagram (first fret, string frets, barres, fingering).
inline constexpr std::size_t kGp5ChordHeadSize = 17;
inline constexpr std::size_t kGp5ChordNameSize = 21;
inline constexpr std::size_t kGp5ChordTailSize = 68;

// A bend's type and value; its points are read past.
struct Gp5Bend {
    std::uint8_t type = 0;
    std::int32_t value = 0;
};

// Reads the little-endian fields of a Guitar Pro 5 file front to back. Every read checks that
// the field fits before the end first and fails with a sentence naming the byte where the piece
// that does not fit begins; sizes and counts are checked before anything is taken.
class Gp5Cursor {
public:
    explicit Gp5Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const { return bytes_.position(); }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return bytes_.remaining(); }

    // One unsigned byte.
    base::Result<std::uint8_t> read_byte();
    // A 16-bit value.
    base::Result<std::int16_t> read_short();
    // A signed 32-bit value.
    base::Result<std::int32_t> read_int();
    // Moves past n bytes; refuses when fewer are left.
    base::Result<void> skip(std::size_t n);
    // A length byte L and exactly n bytes; the first min(L, n) of them as text.
    base::Result<std::string> read_fixed_text(std::size_t n);
    // An int S (1..65536), a length byte L and S − 1 bytes; the first min(L, S − 1) as text.
    base::Result<std::string> read_int_byte_text();
    // An int N (0..1048576) and N bytes of text.
    base::Result<std::string> read_int_text();
    // A bend: type byte, value int, point count (0..64) and the points, read past.
    base::Result<Gp5Bend> read_bend();

private:
    base::Unexpected<std::string> ends_early() const;
    base::Result<std::string> take_text(std::size_t count, std::size_t field);

    base::ByteCursor bytes_;
};

// Grace notes, chord diagrams and notes off the sixteenth grid met in the bar data.
struct Gp5Counters {
    std::uint64_t grace_notes = 0;
    std::uint64_t off_grid = 0;  // kept notes the song moves to the nearest sixteenth (tuplets)
    std::uint64_t chord_diagrams = 0;
    std::uint64_t notes = 0;  // kept, all tracks together
};

// Reads past one mix table change.
base::Result<void> skip_mix_table_change(Gp5Cursor& cursor, bool is_510);

// Reads the two voices of every track in every bar: appends each kept note to its track's
// `notes`, chord names to `chords` and raises the counters. Refuses a field past the end, an
// impossible text size or bend, a voice of more than 512 beats and, before it is kept, a note
// past the song's limit (kMaxSongNotes, all tracks together) or a chord symbol past
// kGuitarProMaxChords, with the song limits' sentence.
base::Result<void> read_gp5_bar_data(Gp5Cursor& cursor, bool is_510, const std::vector<GpBar>& bars,
                                     std::vector<GpTrack>& tracks, std::vector<ScoreChord>& chords,
                                     Gp5Counters& counters);

// Reads a whole Guitar Pro 5 file into an assembled score. Refuses older and unknown versions,
// files that are not Guitar Pro, damaged files and files with more than 64 bytes left unread,
// each with its sentence.
base::Result<GuitarProScore> read_gp5(std::span<const std::uint8_t> bytes);

}  // namespace ortle::core
