#pragma once
// A tape set: the recorded notes of one tape instrument's folder, one file per MIDI note
// ("60.wav", "+60.flac", "060.WAV"), each played once from its start. Sets are loaded at the first
// build from a folder and then shared read-only from a process-wide cache for the life of the
// process; a failed load leaves nothing behind.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::sampler {

// The most bytes one tape note's file may hold: a recorded note lasts seconds, and 64 MiB is over
// six minutes of 16-bit stereo at 44.1 kHz.
inline constexpr std::uint64_t kTapeNoteMaxBytes = std::uint64_t{64} << 20;

struct TapeSample {
    std::vector<float> samples;  // one channel
    double sample_rate = 0;      // the file's rate
    std::uint8_t note = 0;
};

struct TapeSet {
    std::vector<TapeSample> samples;       // by note, ascending
    std::array<std::uint16_t, 128> key_map{};  // per key: the sample of the nearest note, the lower on a tie
};

// The note a file name stands for: a stem of digits (one leading "+" allowed) worth at most 127,
// with the extension "wav" or "flac" in any case; none for any other name.
std::optional<std::uint8_t> tape_note_of(const std::filesystem::path& file);

// The key map of samples sorted by note (at least one).
std::array<std::uint16_t, 128> tape_key_map(const std::vector<TapeSample>& samples);

// The folder's set, from the cache or read now: "the tapes in {folder} are missing ({system
// error})", the system's error text for an entry that cannot be listed, "{file}: {reason}" for a
// file that cannot be read or decoded (the whole load fails; "{file}: the file is larger than 64
// MiB" past kTapeNoteMaxBytes, refused unread), "no tapes in {folder}".
base::Result<std::shared_ptr<const TapeSet>> load_tape_set(const std::filesystem::path& folder);

// The folder read now, past the cache, with the same sentences.
base::Result<std::shared_ptr<TapeSet>> read_tape_set(const std::filesystem::path& folder);

}  // namespace ortle::sampler
