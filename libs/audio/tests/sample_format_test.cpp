/*
 * Checks the conversions between float samples and the device's integer and float formats, first
 * as single values and then through a raw byte buffer. Writing clamps to the format's range,
 * scales by a power of two and truncates; reading undoes the scaling. The last test separates the
 * formats that streams take from those that only have a name.
 */
#include "ortle/audio/device/sample_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ortle::audio {
namespace {

TEST(SampleFormat, WritingClampsTruncatesAndOffsets) {
    struct Case {
        float x;
        std::int16_t i16;
        std::uint16_t u16;
        std::int32_t i24;
        std::int32_t i32;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The scale is 32768 for i16, so 1.0 would overflow and is clamped to 32767. Truncation goes
    // toward zero: -0.00002 is -0.66 in i16 and gives 0, and -167.8 in i24 gives -167. For u16 the
    // 32768 is added after truncating, so that sample stays at 32768. NaN becomes silence.
    const Case cases[] = {
        {1.0f, 32767, 65535, 8388607, 2147483647},
        {-1.0f, -32768, 0, -8388608, std::numeric_limits<std::int32_t>::min()},
        {0.0f, 0, 32768, 0, 0},
        {2.5f, 32767, 65535, 8388607, 2147483647},
        {-7.0f, -32768, 0, -8388608, std::numeric_limits<std::int32_t>::min()},
        {0.99999f, 32767, 65535, 8388524, 2147462144},
        {-0.00002f, 0, 32768, -167, -42949},
        {nan, 0, 32768, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(float_to_i16(c.x), c.i16) << c.x;
        EXPECT_EQ(float_to_u16(c.x), c.u16) << c.x;
        EXPECT_EQ(float_to_i24(c.x), c.i24) << c.x;
        EXPECT_EQ(float_to_i32(c.x), c.i32) << c.x;
    }
}

TEST(SampleFormat, EveryStreamFormatRoundTripsThroughABuffer) {
    for (SampleFormat format : {SampleFormat::i16, SampleFormat::i24, SampleFormat::i32, SampleFormat::u16,
                                SampleFormat::f32, SampleFormat::f64}) {
        std::vector<std::uint8_t> buffer(4 * sample_bytes(format));
        // These values are exact in every format here, so they can be compared without a
        // tolerance. 1.0 is left out because the integer formats clamp it.
        const float values[] = {0.5f, -0.25f, 0.0f, -1.0f};
        // All four are written before any is read, so a sample that spilled into its neighbour's
        // bytes would be noticed.
        for (std::size_t i = 0; i < 4; ++i) write_float_sample(buffer.data(), format, i, values[i]);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(read_float_sample(buffer.data(), format, i), values[i]) << sample_format_name(format);
        }
    }
}

TEST(SampleFormat, NamesAndWhichFormatsStreamsTake) {
    EXPECT_EQ(sample_format_name(SampleFormat::u8), "u8");
    EXPECT_EQ(sample_format_name(SampleFormat::i24), "i24");
    EXPECT_TRUE(is_stream_format(SampleFormat::f64));
    EXPECT_FALSE(is_stream_format(SampleFormat::u8));
    EXPECT_FALSE(is_stream_format(SampleFormat::i24_packed));
    // A size of 0 marks a format that has no stream support, even though it has a name.
    EXPECT_EQ(sample_bytes(SampleFormat::u8), 0u);
}

}  // namespace
}  // namespace ortle::audio
