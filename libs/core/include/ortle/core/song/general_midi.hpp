#pragma once
// General MIDI name tables, note names and the instrument categories of tracks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ortle::core {

// The 128 General MIDI instrument names, index = 0-based program number.
extern const std::array<std::string_view, 128> gm_program_names;

// The General MIDI percussion names of keys 35 to 81, index = key - 35.
extern const std::array<std::string_view, 47> gm_percussion_names;

// Pitch-class names 0-11 spelt with sharps ("C#") and with flats ("Db").
extern const std::array<std::string_view, 12> sharp_note_names;
extern const std::array<std::string_view, 12> flat_note_names;

// The instrument categories of a track summary.
inline constexpr std::string_view category_drums = "drums";
inline constexpr std::string_view category_guitar = "guitar";
inline constexpr std::string_view category_bass = "bass";
inline constexpr std::string_view category_other = "other";

// The General MIDI instrument name of a program byte; only bits 0-6 count.
std::string_view gm_program_name(std::uint8_t program);

// The percussion name of keys 35-81; nothing for every other key.
std::optional<std::string_view> gm_drum_name(std::int64_t key);

// The name of the pitch class of a pitch (floor remainder of 12, so negative pitches wrap
// upwards), with sharps or flats as asked, without octave.
std::string_view pitch_class_name(std::int64_t pitch, bool use_flats);

// The note name with its octave: 60 gives "C4", 61 "C#4" or "Db4", -1 "B-2".
std::string note_name(std::int16_t pitch, bool use_flats);

}  // namespace ortle::core
