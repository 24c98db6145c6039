/*
 * Writes a spool by hand and reads finished takes back. The writer makes the metadata first, then
 * samples and block marks side by side, then the clock marks, all timed by the same
 * frame-to-nanosecond function. The reader checks a take's header field by field before it copies
 * out any sample.
 */
#include "spool_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "file_bytes.hpp"
#include "ortle/json/record/io.hpp"

namespace ortle::audio::testing {

std::function<double(std::uint64_t)> SpoolFixture::looping(std::uint64_t start, std::uint64_t length,
                                                           std::uint32_t rate) {
    return [=](std::uint64_t frame) {
        if (frame < start) return std::numeric_limits<double>::quiet_NaN();
        // Wraps the distance from the start, then turns it into seconds. With start 1000 and
        // length and rate 48000, frame 73000 gives 72000 % 48000 = 24000 frames, or 0.5 s. The
        // length must not be 0.
        return static_cast<double>((frame - start) % length) / rate;
    };
}

SpoolEntry write_spool_fixture(const SpoolFixture& f, const std::filesystem::path& folder, const std::string& stem) {
    std::filesystem::create_directories(folder);
    SpoolEntry entry{folder, stem, f.channels, 1, f.rate};
    std::ofstream(spool_file(entry, "json"), std::ios::binary) << json::write_compact(SpoolMeta{f.channels, f.rate, 1});
    auto time_of = [&](std::uint64_t frame) {
        if (f.ns_per_frame) return f.time_offset_ns + frame * *f.ns_per_frame;
        // At 48000 Hz, frame 256 falls at 5333333.33 ns, so it gets the offset plus 5333333.
        // Rounding from the frame number each time keeps errors from adding up over blocks.
        return f.time_offset_ns + static_cast<std::uint64_t>(std::llround(static_cast<double>(frame) * 1e9 / f.rate));
    };
    {
        // Both files live only in this scope, so they are destroyed before the clock is written
        // and the entry returned.
        auto samples = BufferedFile::create(spool_file(entry, "f32"));
        auto blocks = BufferedFile::create(spool_file(entry, "blocks"));
        if (!samples || !blocks) throw std::runtime_error("cannot write the spool fixture");
        std::vector<float> frame(f.channels.size());
        for (std::uint64_t b = 0; b < f.blocks; ++b) {
            // A dropped block leaves neither samples nor a mark, yet later blocks keep their frame
            // numbers. With block 256 and block 1 dropped, the marks read 0, 512 and so on, while
            // the samples follow on without a gap.
            if (f.dropped.count(b) != 0) continue;
            const std::uint64_t first = f.first_frame + b * f.block;
            (void)write_block_mark(*blocks, BlockMark{first, time_of(first)});
            for (std::uint64_t i = 0; i < f.block; ++i) {
                // Samples are interleaved: one value per recorded channel, in the order of the
                // channel list, for each frame.
                for (std::size_t c = 0; c < f.channels.size(); ++c) frame[c] = f.sample(first + i, f.channels[c]);
                (void)samples->write(std::as_bytes(std::span<const float>(frame)));
            }
        }
    }
    auto clock = BufferedFile::create(spool_file(entry, "clock"));
    if (!clock) throw std::runtime_error("cannot write the spool fixture");
    std::vector<std::uint64_t> frames;
    // Dropped blocks are included here, since they are lost only on the input side.
    for (std::uint64_t b = 0; b < f.blocks; ++b) frames.push_back(f.first_frame + b * f.block);
    frames.insert(frames.end(), f.jumps.begin(), f.jumps.end());
    std::sort(frames.begin(), frames.end());
    // A jump that falls on a block start would otherwise give two marks for one frame; unique
    // needs the sort before it.
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    for (std::uint64_t o : frames) {
        const double song = f.song ? f.song(o) : std::numeric_limits<double>::quiet_NaN();
        (void)write_clock_mark(*clock, ClockMark{o, time_of(o), song});
    }
    return entry;
}

std::optional<std::vector<float>> take_samples(const std::filesystem::path& path, std::uint32_t rate) {
    const std::vector<std::uint8_t> bytes = base::testing::read_file_bytes(path);
    // The header takes 58 bytes: 12 for RIFF and WAVE, 26 for the fmt chunk, 12 for fact and 8 for
    // the data chunk's tag and size. Shorter files stop here, before any field is read.
    if (bytes.size() < 58) return std::nullopt;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
               std::uint32_t{bytes[at + 3]} << 24;
    };
    auto tag = [&](std::size_t at, const char* t) { return std::memcmp(&bytes[at], t, 4) == 0; };
    const std::uint32_t data = u32(54);
    // Pairs of 16-bit fields are compared as one little-endian word: 3 | 1 << 16 is float format
    // with one channel, 4 | 32 << 16 is 4 bytes per frame at 32 bits. Only the low half at 36 is
    // cbSize; the upper half already belongs to the fact tag. The RIFF size leaves out its own
    // first 8 bytes, hence data + 50.
    if (!tag(0, "RIFF") || !tag(8, "WAVE") || !tag(12, "fmt ") || u32(16) != 18 || u32(20) != (3u | 1u << 16) ||
        u32(24) != rate || u32(28) != rate * 4 || u32(32) != (4u | 32u << 16) || (u32(36) & 0xffffu) != 0 ||
        !tag(38, "fact") || u32(42) != 4 || u32(46) != data / 4 || !tag(50, "data") || u32(4) != data + 50 ||
        data != bytes.size() - 58) {
        return std::nullopt;
    }
    std::vector<float> samples(data / 4);
    std::memcpy(samples.data(), &bytes[58], data);
    return samples;
}

}  // namespace ortle::audio::testing
