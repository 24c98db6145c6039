// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The sample formats of device buffers, their names, and the conversions between device samples
// and 32-bit floats at full scale ±1. The conversions run on the audio threads: no allocation.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ortle::audio {

// The six formats the engine's streams carry, then formats a device may offer that the engine
// does not take (named only, for the texts that refuse them).
enum class SampleFormat : std::uint8_t {
    i16,  // 16-bit signed integer
    i24,  // 24-bit signed integer in the low bits of a 32-bit word
    i32,  // 32-bit signed integer
    u16,  // 16-bit unsigned integer (offset binary)
    f32,  // 32-bit float
    f64,  // 64-bit float
    u8,
    i8,
    u32,
    i24_packed,  // 24-bit signed integer in three bytes
    other,
};

// The format's short name ("i16", "f32", "u8", …).
std::string_view sample_format_name(SampleFormat format);

// Whether the engine's streams take the format.
constexpr bool is_stream_format(SampleFormat format) { return format <= SampleFormat::f64; }

// Bytes of one sample of a stream format (0 for the others).
constexpr std::size_t sample_bytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::i16:
        case SampleFormat::u16: return 2;
        case SampleFormat::i24:
        case SampleFormat::i32:
        case SampleFormat::f32: return 4;
        case SampleFormat::f64: return 8;
        default: return 0;
    }
}

// A device sample read as a float: x · 2^-15, x · 2^-23, x · 2^-31, (x − 32768) · 2^-15, x.
inline float sample_to_float(std::int16_t x) noexcept { return static_cast<float>(x) * 0x1p-15f; }
// The top byte of a 24-bit word is ignored: the low 24 bits are read as a signed number.
inline float i24_to_float(std::int32_t x) noexcept {
    const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) << 8) >> 8;
    return static_cast<float>(value) * 0x1p-23f;
}
inline float sample_to_float(std::int32_t x) noexcept { return static_cast<float>(x) * 0x1p-31f; }
inline float sample_to_float(std::uint16_t x) noexcept {
    return static_cast<float>(static_cast<std::int32_t>(x) - 32768) * 0x1p-15f;
}
inline float sample_to_float(float x) noexcept { return x; }
inline float sample_to_float(double x) noexcept { return static_cast<float>(x); }

// A float written as a device sample: 16-bit x · 32768 clamped and truncated toward zero;
// unsigned 16-bit the same with its top bit inverted; 24-bit x · 8388608 truncated and clamped;
// 32-bit x · 2147483648 truncated and saturated; floats as they are. NaN writes 0.
inline std::int16_t float_to_i16(float x) noexcept {
    if (std::isnan(x)) return 0;
    return static_cast<std::int16_t>(std::clamp(x * 32768.0f, -32768.0f, 32767.0f));
}
inline std::uint16_t float_to_u16(float x) noexcept {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(float_to_i16(x)) ^ 0x8000u);
}
inline std::int32_t float_to_i24(float x) noexcept {
    if (std::isnan(x)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(static_cast<double>(x) * 8388608.0), -8388608.0, 8388607.0));
}
inline std::int32_t float_to_i32(float x) noexcept {
    if (std::isnan(x)) return 0;
    return static_cast<std::int32_t>(
        std::clamp(std::trunc(static_cast<double>(x) * 2147483648.0), -2147483648.0, 2147483647.0));
}

// Writes `value` as sample `index` of an interleaved buffer of `format`; a format outside the
// six writes nothing.
void write_float_sample(void* buffer, SampleFormat format, std::size_t index, float value) noexcept;
// Reads sample `index` of an interleaved buffer of `format` as a float (0 outside the six).
float read_float_sample(const void* buffer, SampleFormat format, std::size_t index) noexcept;

}  // namespace ortle::audio
