#pragma once
// Standard MIDI File parsing: the tracks of a file as lists of timed events, keeping notes,
// program and controller changes, tempo, time signatures and track names.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/result.hpp"

namespace ortle::core {

// One kept event of a track, at its absolute tick.
struct SmfEvent {
    // Status 0x9n with a velocity other than 0.
    struct NoteOn {
        std::uint8_t channel = 0;
        std::uint8_t key = 0;
        std::uint8_t velocity = 0;
        bool operator==(const NoteOn&) const = default;
    };
    // Status 0x8n (release velocity dropped), or 0x9n with velocity 0.
    struct NoteOff {
        std::uint8_t channel = 0;
        std::uint8_t key = 0;
        bool operator==(const NoteOff&) const = default;
    };
    // Status 0xCn.
    struct ProgramChange {
        std::uint8_t channel = 0;
        std::uint8_t program = 0;
        bool operator==(const ProgramChange&) const = default;
    };
    // Status 0xBn.
    struct ControlChange {
        std::uint8_t channel = 0;
        std::uint8_t controller = 0;
        std::uint8_t value = 0;
        bool operator==(const ControlChange&) const = default;
    };
    // Meta event 0x51 with exactly three data bytes.
    struct Tempo {
        std::uint32_t microseconds_per_quarter = 0;
        bool operator==(const Tempo&) const = default;
    };
    // Meta event 0x58; `denominator` is the note value (4 for quarters), not the exponent.
    struct TimeSignature {
        std::uint8_t numerator = 0;
        std::uint8_t denominator = 0;
        bool operator==(const TimeSignature&) const = default;
    };
    // Meta event 0x03, decoded as UTF-8 (bad sequences as U+FFFD) and trimmed of white space.
    struct TrackName {
        std::string text;
        bool operator==(const TrackName&) const = default;
    };
    using Kind = std::variant<NoteOn, NoteOff, ProgramChange, ControlChange, Tempo, TimeSignature, TrackName>;

    // Sum of every delta time read so far in the track, kept events or not.
    std::uint64_t tick = 0;
    Kind kind;

    bool operator==(const SmfEvent&) const = default;
};

// The kept events of one "MTrk" chunk, in file order.
using SmfTrack = std::vector<SmfEvent>;

// The most events a file's tracks may keep together: a note-on and a note-off for each of a
// song's half a million notes, and as many controller, program, tempo and meter changes again
// (a controller change every 10 ms on all 16 channels for ten minutes is under one million).
// At some 48 bytes an event, the file's events then hold under 100 MB.
inline constexpr std::uint64_t kSmfMaxEvents = 2'000'000;

struct SmfFile {
    std::vector<SmfTrack> tracks;     // one per "MTrk" chunk read, in file order
    std::uint16_t division = 0;       // ticks per quarter note, 1 to 32767 in a parsed file
    bool operator==(const SmfFile&) const = default;
};

// Parses a Standard MIDI File of any format; refuses input that is not one, SMPTE timing and
// damaged tracks with one sentence, and a file whose tracks hold more than kMaxSongNotes note-ons
// or kSmfMaxEvents kept events with `over_song_limit`'s, before it takes their memory. Short or
// missing chunks end the file without an error.
base::Result<SmfFile> parse_smf(std::span<const std::uint8_t> bytes);

// Reads a variable-length quantity (1 to 4 bytes) at `position` and moves past it; refuses one
// cut off by the end of `bytes` or longer than four bytes (then `position` is left as it was).
base::Result<std::uint32_t> read_vlq(std::span<const std::uint8_t> bytes, std::size_t& position);
// The same at a cursor, which moves past the quantity only when it is read whole.
base::Result<std::uint32_t> read_vlq(base::ByteCursor& cursor);

}  // namespace ortle::core
