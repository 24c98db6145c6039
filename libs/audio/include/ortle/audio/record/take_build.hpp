#pragma once
// Turning a spool into take files. Block marks tie input frames to device time, clock marks tie
// output frames to device time and to the song position; each is reduced to a straight line by
// least squares. An input frame f then maps to the output frame that was playing `latency`
// seconds before f was captured, and through the clock marks to a song position. Runs of input
// that move with the song (within 1 ms) become segments; every segment of at least 0.1 s
// becomes one mono 32-bit float WAV file per recorded channel, named
// "{stem} pass {segment number} input {channel + 1}.wav".
//
// The input callbacks drop a whole block when the capture rings are full, and the input frame
// counter runs on: such a block leaves a gap in the block marks but nothing in the sample file.
// Input frames are therefore located in the sample file through the blocks the marks say it
// holds (one block length per capture stream), and a take writes silence where the spool lacks
// frames, so that audio after a dropped block keeps its song position. When the marks do not
// fit one block length the file is read as one unbroken run from the first mark.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/record/capture_files.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// One stretch of input that runs linearly against the song.
struct TakeSegment {
    std::uint64_t start = 0;   // absolute input frame of its first frame
    std::uint64_t frames = 0;
    double position = 0.0;     // song seconds at its first frame
    friend bool operator==(const TakeSegment&, const TakeSegment&) = default;
};

// One finished take.
struct RecordedTake {
    std::vector<std::uint16_t> channels;
    std::vector<std::filesystem::path> files;  // one per channel, in the order of `channels`
    std::uint64_t frames = 0;
    double position = 0.0;  // song seconds where the take starts
    double latency = 0.0;   // the compensated latency, seconds
    std::uint32_t sample_rate = 0;
    std::uint32_t dropouts = 0;  // input dropouts while recording
};

// A run of input frames that lies unbroken in the sample file.
struct SpoolPiece {
    std::uint64_t input_start = 0;  // absolute input frame
    std::uint64_t file_start = 0;   // frame index in the sample file
    std::uint64_t frames = 0;
    friend bool operator==(const SpoolPiece&, const SpoolPiece&) = default;
};

// Where the spool's input frames lie in its sample file, in ascending input order.
struct SpoolLayout {
    std::vector<SpoolPiece> pieces;
    // False when the marks do not fit one block length (or do not rise): the file is then read
    // as one run from the first mark, as if no block had been dropped.
    bool from_marks = true;
    // The input frame after the last one the file holds (0 without pieces).
    std::uint64_t end() const { return pieces.empty() ? 0 : pieces.back().input_start + pieces.back().frames; }
};

// The layout of `file_frames` frames under the block marks.
SpoolLayout spool_layout(std::span<const BlockMark> blocks, std::uint64_t file_frames);

// The first input frame (within the frames the file holds) whose song position is known, and
// that position; none without both fits or without a playing stretch.
std::optional<std::pair<std::uint64_t, double>> find_take_start(std::span<const ClockMark> clocks,
                                                                std::span<const BlockMark> blocks,
                                                                std::uint32_t sample_rate, double latency,
                                                                std::uint64_t total_frames);

// The segments of at least 0.1 s, in input order.
std::vector<TakeSegment> split_take_segments(std::span<const ClockMark> clocks, std::span<const BlockMark> blocks,
                                             std::uint32_t sample_rate, double latency, std::uint64_t total_frames);

// Builds the takes of a spool into `folder` (created with its parents). Sentences: "Could not
// create {folder}: {error}" and those of write_take_from_spool; files of earlier segments stay.
// The spool itself is not changed.
base::Result<std::vector<RecordedTake>> finish_take(const SpoolEntry& entry, std::span<const BlockMark> blocks,
                                                    std::span<const ClockMark> clocks, double latency,
                                                    const std::filesystem::path& folder);

// Writes `frames` frames of the sample file from frame `offset` into one file per channel,
// stopping early where the file ends. Sentences: "One file per channel.", "Could not read the
// recording: {error}", "Could not write {path}: {error}", "Writing the take failed (disk full?):
// {error}", or the system's text (seek, read, finishing a file).
base::Result<void> write_take_from_spool(const SpoolEntry& entry, std::uint64_t offset, std::uint64_t frames,
                                         std::span<const std::filesystem::path> files);

// The same for the input frames [start, start + frames) under a layout: silence where the file
// holds none of them.
base::Result<void> write_take_segment(const SpoolEntry& entry, const SpoolLayout& layout, std::uint64_t start,
                                      std::uint64_t frames, std::span<const std::filesystem::path> files);

// "{stem} pass {number} input {channel + 1}.wav" in the folder.
std::filesystem::path take_file_path(const std::filesystem::path& folder, const std::string& stem,
                                     std::uint64_t number, std::uint16_t channel);

}  // namespace ortle::audio
