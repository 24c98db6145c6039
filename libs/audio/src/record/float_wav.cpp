/*
 * Produces mono WAV data with 32-bit float samples, either whole in memory or streamed to a file.
 * A streamed file starts with a header whose sizes are zero, append adds samples and counts them,
 * and finish writes the real sizes into the header. Both ways keep to kMaxFloatWavSamples, which
 * bounds the sizes stored in the header's 32-bit fields.
 */
#include "ortle/audio/record/float_wav.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

namespace {

void put_u32(std::byte* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::byte>(v >> (8 * i));
}

std::string could_not_write(const std::filesystem::path& path, const std::string& why) {
    return "Could not write " + path.string() + ": " + why;
}

}  // namespace

// The RIFF size leaves out the file's first 8 bytes, hence the subtraction. 1000 samples give a
// data size of 4000 and a RIFF size of 3992 plus the header's length.
FloatWavSizes float_wav_sizes(std::uint64_t samples) {
    const std::uint64_t count = std::min(samples, kMaxFloatWavSamples);
    const std::uint64_t data = count * 4;
    return {static_cast<std::uint32_t>(data + (kFloatWavHeaderBytes - 8)), static_cast<std::uint32_t>(count),
            static_cast<std::uint32_t>(data)};
}

// Samples beyond the limit are left out without an error, whereas append reports them.
std::vector<std::uint8_t> mono_wav_bytes(std::uint32_t sample_rate, std::span<const float> samples) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), kMaxFloatWavSamples));
    std::vector<std::uint8_t> out(kFloatWavHeaderBytes + 4 * count);
    auto* bytes = reinterpret_cast<std::byte*>(out.data());
    const auto head = float_wav_header(sample_rate, 1, float_wav_sizes(count).data_size);
    std::copy(head.begin(), head.end(), out.begin());
    for (std::size_t i = 0; i < count; ++i)
        put_u32(bytes + kFloatWavHeaderBytes + 4 * i, std::bit_cast<std::uint32_t>(samples[i]));
    return out;
}

base::Result<FloatWavWriter> create_float_wav(const std::filesystem::path& path, std::uint32_t sample_rate) {
    auto file = BufferedFile::create(path);
    if (!file) return base::fail(could_not_write(path, file.error()));
    FloatWavWriter writer(std::move(*file));
    // The buffer is empty and holds a mebibyte: the header always fits without a write.
    // Every size 0 until the take is finished, the RIFF size too: an unfinished file says so.
    auto head = float_wav_header(sample_rate, 1, 0);
    std::fill(head.begin() + 4, head.begin() + 8, std::uint8_t{0});
    (void)writer.file_.write(std::as_bytes(std::span(head)));
    return writer;
}

base::Result<void> FloatWavWriter::append(std::span<const float> samples) {
    // Can't underflow: samples_ grows by at most `room`, so it never passes the limit.
    const std::uint64_t room = kMaxFloatWavSamples - samples_;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), room));
    // WAV stores the low byte first, so on a little-endian machine the floats in memory already
    // have the file's layout.
    if constexpr (std::endian::native == std::endian::little) {
        ORTLE_TRY(file_.write(std::as_bytes(samples.first(take))));
        samples_ += take;
    } else {
        std::array<std::byte, 4096> chunk{};
        for (std::size_t done = 0; done < take;) {
            // The chunk holds 1024 samples, so 2500 are written as 1024, 1024 and 452.
            const std::size_t n = std::min(take - done, chunk.size() / 4);
            for (std::size_t i = 0; i < n; ++i) put_u32(&chunk[4 * i], std::bit_cast<std::uint32_t>(samples[done + i]));
            ORTLE_TRY(file_.write(std::span(chunk.data(), n * 4)));
            done += n;
            samples_ += n;
        }
    }
    // What fits has been written and counted before this error, so finish can still complete the
    // file. Reaching the limit exactly is no error.
    if (take < samples.size()) {
        return base::fail(could_not_write(path(), "a WAV file holds at most " + std::to_string(kMaxFloatWavSamples) +
                                                      " samples."));
    }
    return {};
}

base::Result<std::uint64_t> FloatWavWriter::finish() {
    // Has to come first: the header with its zero sizes may still be in the buffer, and flushing
    // it later would overwrite the sizes written below.
    ORTLE_TRY(file_.flush());
    const FloatWavSizes sizes = float_wav_sizes(samples_);
    std::array<std::byte, 4> field{};
    put_u32(field.data(), sizes.riff_size);
    ORTLE_TRY(file_.write_at(4, field));
    put_u32(field.data(), sizes.frames);
    ORTLE_TRY(file_.write_at(kFloatWavFactFrames, field));
    put_u32(field.data(), sizes.data_size);
    ORTLE_TRY(file_.write_at(kFloatWavDataSize, field));
    // The count comes from samples_, so it covers the samples of all successful appends, not just
    // the last. The file stays open until the writer is destroyed.
    return samples_;
}

}  // namespace ortle::audio
