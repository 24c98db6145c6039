#pragma once
// The tablature song: a plain value laid out on a grid of spaces (one sixteenth-note column
// each), with its bar structure, header fields, info texts and tracks.

#include "ortle/core/song/values.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ortle::core {

// Bytes of one space's note record: cells 0-7, technique letters 8-15, old effect letter 16,
// top text 17, bottom text 18, old effect value 19.
inline constexpr std::size_t kSpaceBytes = 20;
inline constexpr std::size_t kTechniqueOffset = 8;
inline constexpr std::size_t kOldEffectByte = 16;
inline constexpr std::size_t kTopTextByte = 17;
inline constexpr std::size_t kBottomTextByte = 18;
inline constexpr std::size_t kOldEffectValueByte = 19;

// A track has at most this many strings.
inline constexpr std::uint8_t kMaxStrings = 8;

// The most spaces a track can hold: the song file stores at most 16 MiB of note bytes a track.
inline constexpr std::uint32_t kMaxTrackSpaces = (16u * 1024u * 1024u) / kSpaceBytes;

// Cell codes of the note record.
inline constexpr std::uint8_t kCellEmpty = 0;
inline constexpr std::uint8_t kCellMuted = 17;
inline constexpr std::uint8_t kCellStop = 18;
inline constexpr std::uint8_t kCellFret = 0x80;

// MIDI pitches of string indexes 0-7 that a track's tuning offsets count from.
inline constexpr std::array<std::int16_t, 8> kStandardPitches = {40, 45, 50, 55, 59, 64, 0, 0};

// The current song file format number.
inline constexpr std::uint8_t kCurrentFormat = 114;
// The header flag bits a new song holds (0x10: the file holds time regions).
inline constexpr std::uint8_t kNewSongFileFlags = 0x1b;
inline constexpr std::uint8_t kFileFlagTimeRegions = 0x10;

// One bar of a `BarList`.
struct Bar {
    std::uint32_t length = 0;       // spaces
    std::uint8_t flags = 0;         // bit 0 double bar at start, bit 1 repeat opens, bit 2 repeat closes at end
    std::uint8_t repeat_count = 0;  // passes of the closing repeat

    bool operator==(const Bar&) const = default;
};

inline constexpr std::uint8_t kBarDouble = 0x01;
inline constexpr std::uint8_t kBarOpenRepeat = 0x02;
inline constexpr std::uint8_t kBarCloseRepeat = 0x04;

// The bar structure of the current format: one entry per bar, in song order.
struct BarList {
    std::vector<Bar> bars;
    bool operator==(const BarList&) const = default;
};

// The bar structure of the old formats: one flag byte per space.
struct SpaceBarFlags {
    std::vector<std::uint8_t> flags;
    bool operator==(const SpaceBarFlags&) const = default;
};

using Bars = std::variant<BarList, SpaceBarFlags>;

// One stored effect change of a track: four 16-bit words, as the song file keeps them.
struct EffectChangeEntry {
    std::uint16_t distance = 0;  // spaces from the previous change (the first from space 0)
    std::uint16_t kind = 0;      // EffectKind code
    std::uint16_t reserved = 2;
    std::uint16_t value = 0;

    bool operator==(const EffectChangeEntry&) const = default;
};

// One track of a song.
struct SongTrack {
    std::uint32_t space_count = 0;
    std::uint8_t strings = 0;
    std::uint8_t program = 0;  // bits 0-6 GM program, bit 7 set: notes do not ring
    std::uint8_t muted_program = 28;
    std::uint8_t volume = 96;
    std::uint8_t modulation = 0;
    std::int16_t pitch_bend = 0;
    std::int8_t transpose = 0;
    std::uint8_t bank = 0;
    std::uint8_t reverb = 0;
    std::uint8_t chorus = 0;
    std::uint8_t pan = 64;
    std::uint8_t highest_fret = 24;
    bool display_midi_numbers = false;
    std::uint8_t midi_channel = 255;  // 0-15, 255 automatic
    bool top_text = false;
    bool bottom_text = false;
    bool drums = false;
    std::array<std::int8_t, 8> tuning{};
    std::vector<std::uint8_t> notes;                        // 20 bytes a space
    std::optional<std::vector<std::uint8_t>> time_regions;  // (in_time_of, spaces) a space
    std::vector<EffectChangeEntry> effect_changes;
    std::map<NotePlace, std::uint8_t> velocities;

    bool operator==(const SongTrack&) const = default;
};

// The header bytes of a new, upgraded or saved song for the given file flags.
std::array<std::uint8_t, 32> reset_header_bytes(std::uint8_t file_flags);

// One song. A default-built song holds the header fields of a new song, an empty bar list
// and no tracks.
struct Song {
    std::string version_text = "2.0";
    std::string title;
    std::string artist;
    std::string album;
    std::string transcribed_by;
    std::string comment;
    Bars bars = BarList{};
    std::vector<SongTrack> tracks;
    std::uint16_t tempo = 120;
    std::uint16_t bar_count = 0;
    std::uint16_t flag_space_count = 0;
    std::uint16_t spare_word = 0;
    std::array<std::uint8_t, 32> header_bytes = reset_header_bytes(kNewSongFileFlags);
    std::uint16_t header_word = 0;
    std::uint8_t format = kCurrentFormat;
    std::uint8_t file_flags = kNewSongFileFlags;
    std::uint8_t tempo_byte = 120;

    // Field by field, tracks in order.
    bool operator==(const Song&) const = default;
};

// A new track of the kind with `space_count` empty spaces and the kind's default properties
// and tuning.
SongTrack new_track(const InstrumentKind& kind, std::uint32_t space_count);

// The highest fret the track allows: 24 for a stored 0, otherwise the stored value capped at 99.
std::uint8_t effective_highest_fret(const SongTrack& track);

// The cell value of a cell byte; bytes that are no cell code read as `Empty`.
NoteValue note_value_from_cell(std::uint8_t cell);

// The cell byte of a cell value (the fret is not checked against any limit).
std::uint8_t cell_from_note_value(const NoteValue& value);

}  // namespace ortle::core
