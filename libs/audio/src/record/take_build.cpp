/*
 * Turns a spooled recording into takes: stretches over which the song ran on steadily, each
 * written as one float WAV file per channel. Straight lines fitted through the block marks and
 * clock marks tie input frames to output frames, and the clock marks tie those to song positions.
 * A SpoolLayout, built from the block marks, says which input frames are in the sample file and
 * where. Splitting walks these pieces frame by frame, and writing copies them back with silence
 * where input was dropped. Input frame numbers and file frame numbers are separate scales, and
 * only the layout converts between them.
 */
#include "ortle/audio/record/take_build.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "ortle/audio/engine/latency.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/audio/record/spool.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/saturating.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

namespace {

// At 48000 Hz this is 48 frames either way.
constexpr double kSegmentTolerance = 0.001;       // seconds a frame may stray from its segment
constexpr double kShortestSegmentSeconds = 0.1;
constexpr std::uint64_t kCopyChunkFrames = 8192;
// The longest run of dropped input a segment bridges with silence; a longer gap ends it.
constexpr std::uint64_t kLongestBridgedGapSeconds = 60;

// Converting a double outside the target's range is undefined, so the ends are clamped first. The
// negated test also sends NaN to 0, and the upper constant rounds to 2^64 as a double.
std::uint64_t clamp_to_u64(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

using base::saturating_add;

// Both clock fits and the song positions of the clock marks.
class TakeClock {
public:
    static std::optional<TakeClock> make(std::span<const ClockMark> clocks, std::span<const BlockMark> blocks,
                                         std::uint32_t rate, double latency) {
        if (blocks.empty() || clocks.empty() || rate == 0) return std::nullopt;
        const auto in = fit_line(blocks);
        const auto out = fit_line(clocks);
        // Each slope is a divisor in one of the two conversions below, so a flat line can't be
        // used.
        if (!in || !out || out->slope == 0.0 || in->slope == 0.0) return std::nullopt;
        return TakeClock(clocks, *in, *out, rate, latency);
    }

    // The output frame that played `latency` seconds before input frame f was captured.
    double output_frame(double f) const {
        // Both lines give a time in nanoseconds for a frame. The input frame's time, less the
        // latency, is looked up on the output line. With equal lines at 48000 Hz and a latency of
        // 0.01 s, input frame 1000 maps to output frame 520.
        return (in_.slope * f + in_.intercept - latency_ns_ - out_.intercept) / out_.slope;
    }

    // The input frame whose output frame is o (the inverse of output_frame).
    double input_frame(double o) const {
        return (o * out_.slope + out_.intercept + latency_ns_ - in_.intercept) / in_.slope;
    }

    // Number of clock marks whose frame is at most o (marks in ascending order).
    std::size_t marks_up_to(double o) const {
        std::size_t lo = 0, hi = clocks_.size();
        // Callers mostly step through neighbouring frames, which tend to fall between the same two
        // marks, so the last answer is tried before searching. The hint is only a guess: it is
        // used when mark hint_ is at or before o and the next one, if there is one, lies after it.
        if (hint_ < clocks_.size() && static_cast<double>(clocks_[hint_].output_frame) <= o &&
            (hint_ + 1 == clocks_.size() || static_cast<double>(clocks_[hint_ + 1].output_frame) > o)) {
            return hint_ + 1;
        }
        // Throughout the search, marks below lo are at or before o and marks from hi on are after
        // it, so lo ends as the count.
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (static_cast<double>(clocks_[mid].output_frame) <= o) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        if (lo > 0) hint_ = lo - 1;
        return lo;
    }

    // The song position at output frame o; none where it is undefined.
    std::optional<double> position_at(double o) const {
        // An infinite o would otherwise pass the search and come out as an infinite position.
        if (!std::isfinite(o)) return std::nullopt;
        const std::size_t m = marks_up_to(o);
        if (m == 0) return std::nullopt;
        const ClockMark& mark = clocks_[m - 1];
        // A NaN song position marks the song as not playing, and that holds until the next clock
        // mark.
        if (std::isnan(mark.song_seconds)) return std::nullopt;
        // From the latest mark the song is taken to advance at the nominal rate. A mark at output
        // frame 96000 with song position 4.0 puts output frame 100800 at 4.1 when the rate is
        // 48000.
        return mark.song_seconds + (o - static_cast<double>(mark.output_frame)) / rate_;
    }

    std::optional<double> position_of_input(std::uint64_t f) const {
        return position_at(output_frame(static_cast<double>(f)));
    }

    std::span<const ClockMark> clocks() const { return clocks_; }
    double rate() const { return rate_; }

private:
    TakeClock(std::span<const ClockMark> clocks, Line in, Line out, std::uint32_t rate, double latency)
        : clocks_(clocks), in_(in), out_(out), rate_(static_cast<double>(rate)), latency_ns_(latency * 1e9) {}

    // A view only: the marks must outlive this object and stay unchanged.
    std::span<const ClockMark> clocks_;
    Line in_;
    Line out_;
    double rate_;
    double latency_ns_;
    // Changed by const lookups, so threads can't share one TakeClock without a lock.
    mutable std::size_t hint_ = 0;
};

// Tries the captured frames in order and settles on the first that has a song position. Gaps
// between pieces are not tried. The result pairs an input frame with its position in seconds.
std::optional<std::pair<std::uint64_t, double>> find_start(const TakeClock& clock, const SpoolLayout& layout) {
    const auto clocks = clock.clocks();
    for (const SpoolPiece& piece : layout.pieces) {
        for (std::uint64_t f = piece.input_start; f < piece.input_start + piece.frames; ++f) {
            const double o = clock.output_frame(static_cast<double>(f));
            const auto p = clock.position_at(o);
            if (!p) continue;
            // The unbroken run of playing marks that holds this frame: a frame matched to a point
            // before the run began (the fit's scatter) moves forward to the run's start.
            std::size_t r = clock.marks_up_to(o) - 1;
            while (r > 0 && !std::isnan(clocks[r - 1].song_seconds)) --r;
            const double first = clocks[r].song_seconds;
            if (*p < first - 1e-9) {
                const std::uint64_t start =
                    saturating_add(f, clamp_to_u64(std::ceil((first - *p) * clock.rate())));
                const auto moved = clock.position_of_input(start);
                if (!moved) return std::nullopt;
                return std::pair{start, *moved};
            }
            return std::pair{f, *p};
        }
    }
    return std::nullopt;
}

// Whether the song runs on undisturbed over the dropped input frames [from, to) of an open
// segment: every clock mark in between plays, and where the segment expects it.
bool song_runs_through_gap(const TakeClock& clock, const TakeSegment& open, std::uint64_t from, std::uint64_t to) {
    // A long gap is refused before its marks are walked. At 48000 Hz the limit is 2880000 frames.
    if (to - from > kLongestBridgedGapSeconds * static_cast<std::uint64_t>(clock.rate())) return false;
    const auto clocks = clock.clocks();
    const double o_from = clock.output_frame(static_cast<double>(from));
    const double o_to = clock.output_frame(static_cast<double>(to));
    // The mark in force when the gap begins must be playing too. The loop then covers the marks
    // after it, up to the output frame that matches the gap's end.
    std::size_t k = clock.marks_up_to(o_from);
    if (k == 0 || std::isnan(clocks[k - 1].song_seconds)) return false;
    for (; k < clocks.size() && static_cast<double>(clocks[k].output_frame) <= o_to; ++k) {
        const ClockMark& mark = clocks[k];
        if (std::isnan(mark.song_seconds)) return false;
        // The mark is carried back to the input scale because the segment's start and expected
        // position are counted in input frames.
        const double f = clock.input_frame(static_cast<double>(mark.output_frame));
        const double expected = open.position + (f - static_cast<double>(open.start)) / clock.rate();
        if (std::fabs(mark.song_seconds - expected) > kSegmentTolerance) return false;
    }
    return true;
}

// Opens a segment where the song position becomes known and closes it when the position is lost,
// strays from a steady advance, or a gap can't be bridged. Frames of a bridged gap count towards
// the segment's length; they become silence when it is written.
std::vector<TakeSegment> split(const TakeClock& clock, const SpoolLayout& layout) {
    std::vector<TakeSegment> segments;
    const auto start = find_start(clock, layout);
    if (!start) return segments;
    const std::uint64_t end = layout.end();
    if (start->first >= end) return segments;

    std::optional<TakeSegment> open = TakeSegment{start->first, 0, start->second};
    // The end i is exclusive, and a segment must be open, since open is dereferenced without a
    // check.
    auto close_at = [&](std::uint64_t i) {
        open->frames = i - open->start;
        segments.push_back(*open);
        open.reset();
    };
    std::uint64_t next = start->first + 1;  // the frame after the last one looked at
    for (const SpoolPiece& piece : layout.pieces) {
        const std::uint64_t piece_end = piece.input_start + piece.frames;
        // Pieces that end before the start frame hold nothing to look at.
        if (piece_end <= next) continue;
        std::uint64_t i = std::max(piece.input_start, next);
        // Input is missing between next and i. If the song did not run on through it, the segment
        // ends at next, so that no part of the gap belongs to it.
        if (i > next && open && !song_runs_through_gap(clock, *open, next, i)) close_at(next);
        for (; i < piece_end; ++i) {
            const auto q = clock.position_of_input(i);
            if (!q) {
                if (open) close_at(i);
                continue;
            }
            if (!open) {
                open = TakeSegment{i, 0, *q};
                continue;
            }
            // Measured from the segment's start, not from the previous frame, so slow drift adds
            // up and is caught. For a segment opened at frame 1000 and position 5.0, frame 49000
            // is expected at 6.0 at 48000 Hz; if the song has jumped to 2.0, the segment closes
            // with 48000 frames and a new one opens there.
            const double expected = open->position + static_cast<double>(i - open->start) / clock.rate();
            if (std::fabs(*q - expected) > kSegmentTolerance) {
                close_at(i);
                open = TakeSegment{i, 0, *q};
            }
        }
        next = piece_end;
    }
    if (open) close_at(std::max(end, open->start));

    // Short scraps, such as those left by position jumps close together, are dropped here, before
    // takes are numbered, so they use up no number. At 48000 Hz a segment of 4000 frames goes.
    const double shortest = clock.rate() * kShortestSegmentSeconds;
    std::erase_if(segments, [&](const TakeSegment& s) { return static_cast<double>(s.frames) < shortest; });
    return segments;
}

// A stretch of a take: frames from the sample file, or silence.
struct Run {
    bool silence = false;
    std::uint64_t file_start = 0;
    std::uint64_t frames = 0;
};

// Translates a range of input frames into file stretches and silence, relying on pieces in
// ascending order. With pieces {0, 0, 512} and {1024, 512, 512}, start 256 and 1024 frames give
// 256 frames from file frame 256, 512 of silence, then 256 from file frame 512. Frames past the
// last piece get no run.
std::vector<Run> runs_of(const SpoolLayout& layout, std::uint64_t start, std::uint64_t frames) {
    std::vector<Run> runs;
    const std::uint64_t end = saturating_add(start, frames);
    std::uint64_t at = start;
    for (const SpoolPiece& piece : layout.pieces) {
        if (at >= end) break;
        const std::uint64_t piece_end = piece.input_start + piece.frames;
        if (piece_end <= at) continue;
        if (piece.input_start > at) {
            const std::uint64_t gap = std::min(piece.input_start, end) - at;
            runs.push_back({true, 0, gap});
            at += gap;
            if (at >= end) break;
        }
        const std::uint64_t n = std::min(piece_end, end) - at;
        runs.push_back({false, piece.file_start + (at - piece.input_start), n});
        at += n;
    }
    return runs;
}

// Owns the descriptor and closes it on every way out of write_runs. It can't be copied, as two
// owners would close it twice. A negative value from a failed open is accepted and left alone.
class SpoolFile {
public:
    explicit SpoolFile(int fd) : fd_(fd) {}
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;
    ~SpoolFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Copies the runs in order into one WAV file per channel, files[c] taking channel c. A sample file
// that ends early ends the copy without an error, and later runs are then left out, silence
// included.
base::Result<void> write_runs(const SpoolEntry& entry, std::span<const Run> runs,
                              std::span<const std::filesystem::path> files) {
    const std::size_t channels = entry.channels.size();
    if (files.size() != channels) return base::fail("One file per channel.");
    SpoolFile file(::open(spool_file(entry, "f32").c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd() < 0) return base::fail("Could not read the recording: " + base::os_error_text(errno));

    std::vector<FloatWavWriter> writers;
    writers.reserve(channels);
    for (const auto& path : files) {
        ORTLE_TAKE(writer, create_float_wav(path, entry.sample_rate));
        writers.push_back(std::move(writer));
    }
    // A take longer than a WAV file can declare ends there: the files are finished with what
    // fits, and the writer's sentence says what was left out.
    std::optional<std::string> too_long;
    bool copying_done = false;
    auto append = [&](std::size_t c, std::span<const float> samples) -> base::Result<void> {
        // Worked out before the append, which may change the writer's count. It tells the size
        // limit, which ends the take in an orderly way, from a real write failure, which returns
        // at once.
        const bool past_largest = writers[c].samples_written() + samples.size() > kMaxFloatWavSamples;
        auto appended = writers[c].append(samples);
        if (appended) return appended;
        if (!past_largest) return base::fail("Writing the take failed (disk full?): " + appended.error());
        too_long = std::move(appended).error();
        copying_done = true;
        return {};
    };

    std::vector<std::byte> bytes(std::max<std::size_t>(channels, 1) * kCopyChunkFrames * 4);
    std::vector<float> column(kCopyChunkFrames);
    for (const Run& run : runs) {
        if (copying_done) break;
        if (run.silence) {
            std::fill(column.begin(), column.end(), 0.0f);
            for (std::uint64_t left = run.frames; left > 0 && !copying_done;) {
                const std::size_t n = static_cast<std::size_t>(std::min(left, kCopyChunkFrames));
                // All channels get the same chunk even once one has hit the size limit, so their
                // lengths stay in step; copying_done is looked at only between chunks.
                for (std::size_t c = 0; c < channels; ++c) {
                    ORTLE_TRY(append(c, std::span(column.data(), n)));
                }
                left -= n;
            }
            continue;
        }
        const std::uint64_t frame_bytes = channels * 4;
        // One seek per run is enough, since the reads that follow carry on from where the last one
        // stopped.
        if (::lseek(file.fd(), static_cast<off_t>(run.file_start * frame_bytes), SEEK_SET) < 0) {
            return base::fail(base::os_error_text(errno));
        }
        for (std::uint64_t left = run.frames; left > 0 && !copying_done;) {
            const std::size_t chunk = static_cast<std::size_t>(std::min(left, kCopyChunkFrames));
            const std::size_t want = chunk * frame_bytes;
            std::size_t got_bytes = 0;
            // A read may return less than asked, so the chunk is gathered until it is full or the
            // file ends. Only whole frames are used afterwards; a partial one at the end is
            // dropped.
            while (got_bytes < want) {
                const ssize_t n = ::read(file.fd(), bytes.data() + got_bytes, want - got_bytes);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return base::fail(base::os_error_text(errno));
                if (n == 0) break;
                got_bytes += static_cast<std::size_t>(n);
            }
            const std::size_t got = frame_bytes == 0 ? 0 : got_bytes / frame_bytes;
            if (got == 0) {
                copying_done = true;
                break;
            }
            for (std::size_t c = 0; c < channels; ++c) {
                for (std::size_t f = 0; f < got; ++f) {
                    std::uint32_t bits = 0;
                    // Samples are stored frame by frame with the channels side by side. With two
                    // channels, channel 1 of frame 3 starts at byte (3 × 2 + 1) × 4 = 28.
                    const std::byte* at = &bytes[(f * channels + c) * 4];
                    // Built from the lowest byte up, so the result does not depend on the
                    // machine's byte order.
                    for (int b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(at[b]) << (8 * b);
                    float sample = 0.0f;
                    std::memcpy(&sample, &bits, 4);
                    column[f] = sample;
                }
                ORTLE_TRY(append(c, std::span(column.data(), got)));
            }
            if (got < chunk) {
                copying_done = true;
                break;
            }
            left -= got;
        }
    }
    // Finishing comes before the size limit is reported, so the caller gets an error in that case
    // although the files are complete up to the limit.
    for (FloatWavWriter& writer : writers) {
        ORTLE_TRY(writer.finish());
    }
    if (too_long) return base::fail(std::move(*too_long));
    return {};
}

}  // namespace

// Works out which input frame each stored frame came from. Marks at 0, 512 and 1536 with 1300
// stored frames give a block of 512 and the pieces {0, 0, 1024} and {1536, 1024, 276}; input
// frames 1024 to 1535 were dropped.
SpoolLayout spool_layout(std::span<const BlockMark> blocks, std::uint64_t file_frames) {
    SpoolLayout layout;
    if (blocks.empty() || file_frames == 0) return layout;
    const std::uint64_t first = blocks.front().first_frame;
    // The fallback when marks don't fit a pattern of equal blocks: the whole file as one piece
    // from the first mark. from_marks is true here only for a single mark, where one piece is all
    // the marks can say.
    auto unbroken = [&] {
        SpoolLayout whole;
        whole.from_marks = blocks.size() == 1;
        const std::uint64_t frames = std::min(file_frames, std::numeric_limits<std::uint64_t>::max() - first);
        if (frames > 0) whole.pieces.push_back({first, 0, frames});
        return whole;
    };
    if (blocks.size() == 1) return unbroken();
    // The block length is taken as the smallest distance between neighbouring marks; larger
    // distances then mean dropped blocks.
    std::uint64_t block = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        if (blocks[i].first_frame <= blocks[i - 1].first_frame) return unbroken();
        block = std::min(block, blocks[i].first_frame - blocks[i - 1].first_frame);
    }
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        // A distance that is not a whole number of blocks, such as 688 with a block of 512, means
        // the blocks were not of equal size, so no gap can be placed reliably.
        if ((blocks[i].first_frame - blocks[i - 1].first_frame) % block != 0) return unbroken();
    }
    std::uint64_t in_file = 0;
    for (std::size_t i = 0; i < blocks.size() && in_file < file_frames; ++i) {
        const std::uint64_t start = blocks[i].first_frame;
        // The last block runs on to the end of the file: blocks whose marks were lost in a crash.
        std::uint64_t n = i + 1 < blocks.size() ? block : file_frames - in_file;
        // Keeps the piece within the stored frames and its end within 64 bits, so that adding
        // input_start and frames can't wrap.
        n = std::min({n, file_frames - in_file, std::numeric_limits<std::uint64_t>::max() - start});
        if (n == 0) break;
        // A block that starts where the last piece ends extends it, so a new piece begins only
        // after a gap.
        if (!layout.pieces.empty() && layout.pieces.back().input_start + layout.pieces.back().frames == start) {
            layout.pieces.back().frames += n;
        } else {
            layout.pieces.push_back({start, in_file, n});
        }
        in_file += n;
    }
    return layout;
}

std::optional<std::pair<std::uint64_t, double>> find_take_start(std::span<const ClockMark> clocks,
                                                                std::span<const BlockMark> blocks,
                                                                std::uint32_t sample_rate, double latency,
                                                                std::uint64_t total_frames) {
    const auto clock = TakeClock::make(clocks, blocks, sample_rate, latency);
    if (!clock) return std::nullopt;
    return find_start(*clock, spool_layout(blocks, total_frames));
}

// No usable clock gives an empty list, the same answer as a song that never played.
std::vector<TakeSegment> split_take_segments(std::span<const ClockMark> clocks, std::span<const BlockMark> blocks,
                                             std::uint32_t sample_rate, double latency, std::uint64_t total_frames) {
    const auto clock = TakeClock::make(clocks, blocks, sample_rate, latency);
    if (!clock) return {};
    return split(*clock, spool_layout(blocks, total_frames));
}

// Channels count from 0 and names from 1: pass 2 of channel 0 ends in " pass 2 input 1.wav". The
// sum is made as an int, so channel 65535 does not wrap.
std::filesystem::path take_file_path(const std::filesystem::path& folder, const std::string& stem,
                                     std::uint64_t number, std::uint16_t channel) {
    return folder / (stem + " pass " + std::to_string(number) + " input " + std::to_string(channel + 1) + ".wav");
}

// The offset counts frames in the sample file, not input frames, so dropped input is not filled
// with silence here.
base::Result<void> write_take_from_spool(const SpoolEntry& entry, std::uint64_t offset, std::uint64_t frames,
                                         std::span<const std::filesystem::path> files) {
    const Run run{false, offset, frames};
    return write_runs(entry, std::span(&run, 1), files);
}

// The start is an input frame, turned into file positions and silence through the layout.
base::Result<void> write_take_segment(const SpoolEntry& entry, const SpoolLayout& layout, std::uint64_t start,
                                      std::uint64_t frames, std::span<const std::filesystem::path> files) {
    const auto runs = runs_of(layout, start, frames);
    return write_runs(entry, runs, files);
}

// Having no marks or no usable clock is a success with no takes. A failed write ends the whole
// call with its error, and files of segments already written stay in the folder.
base::Result<std::vector<RecordedTake>> finish_take(const SpoolEntry& entry, std::span<const BlockMark> blocks,
                                                    std::span<const ClockMark> clocks, double latency,
                                                    const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return base::fail("Could not create " + folder.string() + ": " + base::os_error_text(error.value()));
    std::vector<RecordedTake> takes;
    const std::uint64_t total = spool_frame_count(entry);
    if (blocks.empty()) return takes;
    const auto clock = TakeClock::make(clocks, blocks, entry.sample_rate, latency);
    if (!clock) return takes;
    const SpoolLayout layout = spool_layout(blocks, total);
    const auto segments = split(*clock, layout);
    for (std::size_t n = 0; n < segments.size(); ++n) {
        const TakeSegment& segment = segments[n];
        if (segment.start < blocks.front().first_frame) continue;  // its number stays used
        std::vector<std::filesystem::path> files;
        // File order follows entry.channels, which is the order write_runs expects. Pass numbers
        // start at 1.
        for (std::uint16_t channel : entry.channels) files.push_back(take_file_path(folder, entry.stem, n + 1, channel));
        ORTLE_TRY(write_take_segment(entry, layout, segment.start, segment.frames, files));
        takes.push_back(RecordedTake{entry.channels, std::move(files), segment.frames, segment.position, latency,
                                     entry.sample_rate, 0});
    }
    return takes;
}

}  // namespace ortle::audio
