#pragma once
// A take's spool: the four files in the recording folder that hold a take while it records and
// after a crash. For stem S they are S.f32 (the captured samples, 32-bit floats, frame after
// frame, one sample per recorded channel in the order of the channel list), S.blocks (16-byte
// block marks), S.clock (24-byte clock marks) and S.json (the `SpoolMeta`, written once).
// The three binary files have no header; every number is little-endian. They are written
// through 1 MiB buffers that reach the operating system every 20 ms, so after a crash each may
// end inside a frame or a record: every reader here ignores such a tail.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/record/buffered_file.hpp"
#include "ortle/audio/record/capture_files.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// The stem's prefix; the rest is the creation time in nanoseconds since 1970.
inline constexpr const char* kSpoolStemPrefix = "take-";

// The path of one of a spool's files: "f32", "blocks", "clock" or "json".
std::filesystem::path spool_file(const SpoolEntry& entry, const char* extension);

// The spool thread's writers. Dropping it flushes each buffer and ignores the errors.
struct SpoolWriter {
    SpoolEntry entry;
    BufferedFile samples;
    BufferedFile blocks;
    BufferedFile clock;
};

// Creates the folder (with its parents), then the spool named by the current time: the "json"
// file first, then the sample, block-mark and clock-mark files, each created or truncated.
// Sentences: "Could not create {folder}: {error}"; the system's error text alone when the
// description cannot be written; "Could not record to disk: {error}" when a data file cannot be
// created (the files made before it stay).
base::Result<SpoolWriter> create_spool_files(const std::filesystem::path& folder,
                                             std::span<const std::uint16_t> channels, std::uint32_t sample_rate);

// Hands the three buffers to the operating system, samples first; each error is ignored.
void flush_spool_writers(SpoolWriter& writer);

// Every whole record of the mark files; empty when a file is missing or unreadable.
std::vector<BlockMark> read_blocks_sidecar(const SpoolEntry& entry);
std::vector<ClockMark> read_clock_sidecar(const SpoolEntry& entry);

// Whole frames in the sample file, from its size (a spool without channels counts as one
// channel); 0 when the size cannot be read.
std::uint64_t spool_frame_count(const SpoolEntry& entry);

// Deletes the sample, block-mark, clock-mark and description files, in that order; each
// failure (a file already gone) is ignored.
void remove_spool_files(const SpoolEntry& entry);

// The spools of a folder, oldest `started` first (equal times in the folder's own order); only
// "json" files that hold a `SpoolMeta` count. Empty when the folder cannot be read.
std::vector<SpoolEntry> list_spools(const std::filesystem::path& folder);

// The byte forms of the mark files, as the readers above decode them (for recovery of bytes
// already in memory).
std::vector<BlockMark> decode_block_marks(std::span<const std::byte> bytes);
std::vector<ClockMark> decode_clock_marks(std::span<const std::byte> bytes);

}  // namespace ortle::audio
