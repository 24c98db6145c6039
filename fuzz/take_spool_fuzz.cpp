// A spool left by a crash holds whatever the disk kept: its mark files are read back and cut into
// takes. Any bytes must give a layout and segments that stay within the frames the sample file
// holds, in order and without overlap, and the work must stay bounded by that file.
//
// Input: 4 bytes sample rate, 2 bytes sample-file frames, 1 byte latency in milliseconds, 2 bytes
// block-mark file length, then the block-mark file's bytes and the clock-mark file's bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.hpp"
#include "ortle/audio/record/spool.hpp"
#include "ortle/audio/record/take_build.hpp"

namespace {

std::uint64_t little(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::audio;
    if (size < 9) return 0;
    const auto rate = static_cast<std::uint32_t>(little(data, 4));
    const std::uint64_t total = little(data + 4, 2);
    const double latency = static_cast<double>(data[6]) / 1000.0;
    const std::size_t split = std::min<std::size_t>(little(data + 7, 2), size - 9);
    const auto bytes = std::as_bytes(std::span(data + 9, size - 9));
    const auto blocks = decode_block_marks(bytes.first(split));
    const auto clocks = decode_clock_marks(bytes.subspan(split));
    ortle::fuzz::check(blocks.size() == split / 16 && clocks.size() == (bytes.size() - split) / 24);

    const SpoolLayout layout = spool_layout(blocks, total);
    std::uint64_t in_file = 0;
    for (std::size_t i = 0; i < layout.pieces.size(); ++i) {
        const SpoolPiece& p = layout.pieces[i];
        ortle::fuzz::check(p.frames > 0 && p.file_start == in_file);
        if (i > 0) {
            const SpoolPiece& q = layout.pieces[i - 1];
            ortle::fuzz::check(p.input_start > q.input_start + q.frames - 1);
        }
        in_file += p.frames;
    }
    ortle::fuzz::check(in_file <= total);

    const auto segments = split_take_segments(clocks, blocks, rate, latency, total);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const TakeSegment& s = segments[i];
        ortle::fuzz::check(s.frames > 0 && static_cast<double>(s.frames) >= rate * 0.1);
        ortle::fuzz::check(s.start + s.frames <= layout.end());
        if (i > 0) ortle::fuzz::check(s.start >= segments[i - 1].start + segments[i - 1].frames);
    }
    if (const auto start = find_take_start(clocks, blocks, rate, latency, total); start && !segments.empty()) {
        ortle::fuzz::check(segments.front().start >= start->first);
    }
    return 0;
}
