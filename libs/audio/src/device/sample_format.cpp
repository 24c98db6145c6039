/*
 * Names the sample formats and moves single samples between a raw device buffer and float. The
 * reader and the writer switch over the same six formats, so what one stores the other can read
 * back; the format passed in must match what the buffer really holds, as nothing here can check
 * it.
 */
#include "ortle/audio/device/sample_format.hpp"

namespace ortle::audio {

std::string_view sample_format_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::i16: return "i16";
        case SampleFormat::i24: return "i24";
        case SampleFormat::i32: return "i32";
        case SampleFormat::u16: return "u16";
        case SampleFormat::f32: return "f32";
        case SampleFormat::f64: return "f64";
        case SampleFormat::u8: return "u8";
        case SampleFormat::i8: return "i8";
        case SampleFormat::u32: return "u32";
        case SampleFormat::i24_packed: return "i24 in 3 bytes";
        case SampleFormat::other: break;
    }
    // Reached for `other` and for a value outside the enumeration.
    return "unknown";
}

// `index` counts samples, not bytes, and the caller keeps it within the buffer. The float formats
// store the value as it is, without clamping.
void write_float_sample(void* buffer, SampleFormat format, std::size_t index, float value) noexcept {
    switch (format) {
        case SampleFormat::i16: static_cast<std::int16_t*>(buffer)[index] = float_to_i16(value); break;
        case SampleFormat::u16: static_cast<std::uint16_t*>(buffer)[index] = float_to_u16(value); break;
        // Here i24 takes a whole 32-bit slot, so sample 3 starts at byte 12; i24_packed has
        // another layout and falls to the default.
        case SampleFormat::i24: static_cast<std::int32_t*>(buffer)[index] = float_to_i24(value); break;
        case SampleFormat::i32: static_cast<std::int32_t*>(buffer)[index] = float_to_i32(value); break;
        case SampleFormat::f32: static_cast<float*>(buffer)[index] = value; break;
        case SampleFormat::f64: static_cast<double*>(buffer)[index] = value; break;
        // For the remaining formats the buffer is left untouched.
        default: break;
    }
}

float read_float_sample(const void* buffer, SampleFormat format, std::size_t index) noexcept {
    switch (format) {
        case SampleFormat::i16: return sample_to_float(static_cast<const std::int16_t*>(buffer)[index]);
        case SampleFormat::u16: return sample_to_float(static_cast<const std::uint16_t*>(buffer)[index]);
        case SampleFormat::i24: return i24_to_float(static_cast<const std::int32_t*>(buffer)[index]);
        case SampleFormat::i32: return sample_to_float(static_cast<const std::int32_t*>(buffer)[index]);
        case SampleFormat::f32: return static_cast<const float*>(buffer)[index];
        case SampleFormat::f64: return sample_to_float(static_cast<const double*>(buffer)[index]);
        // Formats without a case read as silence, with no sign of an error.
        default: return 0.0f;
    }
}

}  // namespace ortle::audio
