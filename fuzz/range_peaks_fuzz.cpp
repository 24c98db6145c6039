// The peaks of stretches of a take file, read a piece at a time, must be those of the whole audio
// read at once (its first two channels, NaN samples passed over), for any bytes and stretches,
// and a file the whole reader refuses must be refused too.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "memory_file.hpp"
#include "ortle/audio/wav/range_peaks.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/numbers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    using namespace ortle;
    // The first 32 bytes choose four stretches (offset and length as floats), the rest is the file.
    if (size < 32) return 0;
    std::vector<project::TakeStretch> stretches;
    for (std::size_t k = 0; k < 4; ++k) {
        float offset = 0, length = 0;
        std::memcpy(&offset, data + 8 * k, 4);
        std::memcpy(&length, data + 8 * k + 4, 4);
        stretches.push_back({offset, length});
    }
    ortle::fuzz::MemoryFile file("wav", data + 32, size - 32);
    if (!file.ok()) return 0;
    auto whole = audio::read_take_audio(file.path());
    auto peaks = audio::take_range_peaks(file.path(), stretches);
    check(whole.has_value() == peaks.has_value());
    if (!whole) return 0;
    check(peaks->size() == stretches.size());
    const std::size_t channels = whole->channels;
    const std::uint64_t frames = whole->samples.size() / channels;
    const double rate = whole->sample_rate;
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        const auto at = [&](double seconds) {
            return std::min(base::saturate_cast<std::uint64_t>(std::floor(seconds * rate)), frames);
        };
        const std::uint64_t first = at(stretches[k].offset), end = at(stretches[k].offset + stretches[k].length);
        float expected = 0;
        for (std::uint64_t i = first * channels; i < end * channels; ++i) {
            const float v = std::abs(whole->samples[i]);
            if (v > expected) expected = v;
        }
        check((*peaks)[k] == expected);
    }
    return 0;
}
