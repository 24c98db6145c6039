#include "ortle/audio/record/float_wav.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace ortle::audio {

namespace {

void put_u16(std::byte* out, std::uint16_t v) {
    out[0] = static_cast<std::byte>(v);
    out[1] = static_cast<std::byte>(v >> 8);
}

void put_u32(std::byte* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::byte>(v >> (8 * i));
}

void put_tag(std::byte* out, const char (&tag)[5]) { std::memcpy(out, tag, 4); }

std::array<std::byte, 44> header(std::uint32_t rate) {
    std::array<std::byte, 44> h{};
    put_tag(&h[0], "RIFF");
    put_tag(&h[8], "WAVE");
    put_tag(&h[12], "fmt ");
    put_u32(&h[16], 16);
    put_u16(&h[20], 3);  // IEEE float
    put_u16(&h[22], 1);  // one channel
    put_u32(&h[24], rate);
    put_u32(&h[28], static_cast<std::uint32_t>(std::uint64_t{rate} * 4));
    put_u16(&h[32], 4);
    put_u16(&h[34], 32);
    put_tag(&h[36], "data");
    return h;
}

std::string could_not_write(const std::filesystem::path& path, const std::string& why) {
    return "Could not write " + path.string() + ": " + why;
}

}  // namespace

FloatWavSizes float_wav_sizes(std::uint64_t samples) {
    const std::uint64_t data = std::min(samples, kMaxFloatWavSamples) * 4;
    return {static_cast<std::uint32_t>(data + 36), static_cast<std::uint32_t>(data)};
}

std::vector<std::uint8_t> mono_wav_bytes(std::uint32_t sample_rate, std::span<const float> samples) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), kMaxFloatWavSamples));
    std::vector<std::uint8_t> out(44 + 4 * count);
    auto* bytes = reinterpret_cast<std::byte*>(out.data());
    const auto head = header(sample_rate);
    std::copy(head.begin(), head.end(), bytes);
    const FloatWavSizes sizes = float_wav_sizes(count);
    put_u32(bytes + 4, sizes.riff_size);
    put_u32(bytes + 40, sizes.data_size);
    for (std::size_t i = 0; i < count; ++i) put_u32(bytes + 44 + 4 * i, std::bit_cast<std::uint32_t>(samples[i]));
    return out;
}

base::Result<FloatWavWriter> create_float_wav(const std::filesystem::path& path, std::uint32_t sample_rate) {
    auto file = BufferedFile::create(path);
    if (!file) return base::fail(could_not_write(path, file.error()));
    FloatWavWriter writer(std::move(*file));
    // The buffer is empty and holds a mebibyte: the header always fits without a write.
    (void)writer.file_.write(header(sample_rate));
    return writer;
}

base::Result<void> FloatWavWriter::append(std::span<const float> samples) {
    const std::uint64_t room = kMaxFloatWavSamples - samples_;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), room));
    if constexpr (std::endian::native == std::endian::little) {
        if (auto w = file_.write(std::as_bytes(samples.first(take))); !w) return w;
        samples_ += take;
    } else {
        std::array<std::byte, 4096> chunk{};
        for (std::size_t done = 0; done < take;) {
            const std::size_t n = std::min(take - done, chunk.size() / 4);
            for (std::size_t i = 0; i < n; ++i) put_u32(&chunk[4 * i], std::bit_cast<std::uint32_t>(samples[done + i]));
            if (auto w = file_.write(std::span(chunk.data(), n * 4)); !w) return w;
            done += n;
            samples_ += n;
        }
    }
    if (take < samples.size()) {
        return base::fail(could_not_write(path(), "a WAV file holds at most " + std::to_string(kMaxFloatWavSamples) +
                                                      " samples."));
    }
    return {};
}

base::Result<std::uint64_t> FloatWavWriter::finish() {
    if (auto f = file_.flush(); !f) return base::fail(f.error());
    const FloatWavSizes sizes = float_wav_sizes(samples_);
    std::array<std::byte, 4> field{};
    put_u32(field.data(), sizes.riff_size);
    if (auto w = file_.write_at(4, field); !w) return base::fail(w.error());
    put_u32(field.data(), sizes.data_size);
    if (auto w = file_.write_at(40, field); !w) return base::fail(w.error());
    return samples_;
}

}  // namespace ortle::audio
