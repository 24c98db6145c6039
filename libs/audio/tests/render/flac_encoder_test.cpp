/*
 * Encodes generated signals to FLAC in memory and lets the flac and metaflac programs judge the
 * bytes by testing the stream, reading its header and decoding it. The integers to expect are
 * computed here, apart from the encoder, so decoded audio can be compared sample for sample,
 * dither included. Checks that depend on those programs are skipped where they aren't installed,
 * while the refusals and the first bytes of an empty stream are checked everywhere.
 */
#include "ortle/audio/render/flac_encoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;
using base::testing::find_program;
using base::testing::program_output;
using base::testing::read_file_bytes;
using base::testing::run_program;
using base::testing::TempFolder;
using base::testing::write_file_bytes;

// The integers the encoder is to store, worked out here from their definition: M = 2^(bits−1) − 1
// in single precision, and at 16 bits a dither of u1 × 2^−32 − u2 × 2^−32 from xorshift32 (13, 17,
// 5) seeded with 0x9E3779B9; rounded halves away from zero and clamped to −1 − M..M.
std::vector<std::int32_t> expected_integers(const std::vector<float>& samples, std::uint32_t bits) {
    // 32767 at 16 bits and 8388607 at 24; a float holds both exactly.
    const float most = static_cast<float>((1 << (bits - 1)) - 1);
    // One generator runs through all samples in interleaved order and starts afresh with each
    // call. Drawing once too often, or per channel, would shift the dither of everything after it.
    std::uint32_t s = 0x9E3779B9u;
    auto draw = [&] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s);
    };
    std::vector<std::int32_t> out;
    for (const float x : samples) {
        float dither = 0.0f;
        if (bits <= 16) {
            // The two draws are separate statements because their order matters: inside one
            // expression the compiler could evaluate either first, which would flip the sign of
            // the dither.
            const float u1 = draw();
            const float u2 = draw();
            dither = u1 / 4294967296.0f - u2 / 4294967296.0f;
        }
        const float v = std::round(x * most + dither);
        // Clamping comes after rounding, and the lower limit lies one step further out. At 16 bits
        // 1.2 scales to about 39320 and becomes 32767, while −1.2 becomes −32768.
        out.push_back(static_cast<std::int32_t>(std::clamp(v, -1.0f - most, most)));
    }
    return out;
}

std::vector<float> music(std::size_t frames, std::uint32_t channels) {
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            const double t = static_cast<double>(i) / 44100.0;
            // Each channel has its own tone, 220 Hz for the first and 110 Hz more for each one
            // after it, so swapped channels can't pass. The second term rises in pitch with time,
            // and together they stay within ±0.9, below the clamp.
            out[i * channels + c] = static_cast<float>(0.6 * std::sin(2.0 * std::numbers::pi * (220.0 + 110.0 * c) * t) +
                                                       0.3 * std::sin(2.0 * std::numbers::pi * 3520.0 * t * t));
        }
    }
    // Full scale, past it and silence, where the clamp and the dither show.
    for (const float x : {1.0f, -1.0f, 1.2f, -1.2f, 0.0f, 0.0f}) out.push_back(x);
    while (out.size() % channels != 0) out.push_back(0.0f);
    return out;
}

// What `flac -d` makes of the stream: its samples as integers of the bit depth.
std::vector<std::int32_t> decode_with_flac(const fs::path& flac, const fs::path& folder,
                                           const std::vector<std::uint8_t>& stream, std::uint32_t bits) {
    const fs::path file = folder / "export.flac";
    const fs::path raw = folder / "decoded.raw";
    EXPECT_TRUE(write_file_bytes(file, stream));
    // The -f lets flac overwrite the decoded.raw of an earlier case, since a test uses one folder
    // for all its streams. The raw output has no header, so the byte order and sign it is read
    // with below must be the ones requested here.
    EXPECT_EQ(run_program(flac, {"-d", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "-o", raw,
                                 file}),
              0);
    const std::vector<std::uint8_t> bytes = read_file_bytes(raw);
    const std::size_t width = bits / 8;
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i + width <= bytes.size(); i += width) {
        std::uint32_t u = 0;
        for (std::size_t b = 0; b < width; ++b) u |= std::uint32_t{bytes[i + b]} << (8 * b);
        // Extends the sign from the sample's top bit to 32 bits: at 24 bits 0xFFFFFF is shifted up
        // to 0xFFFFFF00 and back down to −1. The cast must come before the right shift, or zeros
        // would be shifted in.
        out.push_back(static_cast<std::int32_t>(u << (32 - bits)) >> (32 - bits));
    }
    return out;
}

TEST(FlacEncoder, OutsideToolsDecodeTheDitheredIntegers) {
    const auto flac = find_program("flac");
    const auto metaflac = find_program("metaflac");
    if (!flac || !metaflac) GTEST_SKIP() << "flac and metaflac (flac) are not installed";
    TempFolder dir("flac_encoder");
    struct Case {
        std::uint32_t channels, rate, bits;
        std::size_t frames;
    };
    // Both depths appear, so the comparison runs with dither and without. Stereo goes through
    // encode_flac_stereo, the mono and six-channel cases through encode_flac.
    const Case cases[] = {{2, 44100, 16, 20000}, {2, 48000, 24, 9000}, {1, 96000, 16, 5000}, {6, 48000, 24, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        const std::vector<float> samples = music(c.frames, c.channels);
        // The signal is longer than c.frames because music appends six edge values: 20000 stereo
        // frames become 20003, and 4096 six-channel frames become 4097, one more than a full
        // block.
        const std::size_t frames = samples.size() / c.channels;
        const auto encoded = c.channels == 2 ? encode_flac_stereo(samples, c.rate, c.bits)
                                             : encode_flac(samples, c.channels, c.rate, c.bits);
        ASSERT_TRUE(encoded) << encoded.error();
        const fs::path file = dir.path / "export.flac";
        ASSERT_TRUE(write_file_bytes(file, *encoded));

        EXPECT_EQ(run_program(*flac, {"-t", "-s", file}), 0);
        // The values come back one per line in the order of the options. The total counts frames,
        // not the samples of all channels together.
        EXPECT_EQ(program_output(*metaflac, {"--show-min-blocksize", "--show-max-blocksize", "--show-bps",
                                             "--show-sample-rate", "--show-channels", "--show-total-samples", file}),
                  "4096\n4096\n" + std::to_string(c.bits) + "\n" + std::to_string(c.rate) + "\n" +
                      std::to_string(c.channels) + "\n" + std::to_string(frames) + "\n");

        const std::vector<std::int32_t> decoded = decode_with_flac(*flac, dir.path, *encoded, c.bits);
        EXPECT_EQ(decoded, expected_integers(samples, c.bits));
    }
}

TEST(FlacEncoder, FullScaleSamples) {
    const auto flac = find_program("flac");
    if (!flac) GTEST_SKIP() << "flac is not installed";
    TempFolder dir("flac_encoder");
    // 16 bits: 1.0 is 32767 or, by dither, 32766; −1.0 lands on −32768 … −32766. 24 bits: exact.
    std::vector<float> samples;
    for (int i = 0; i < 500; ++i) {
        samples.push_back(1.0f);
        samples.push_back(-1.0f);
    }
    const auto at16 = encode_flac_stereo(samples, 44100, 16);
    ASSERT_TRUE(at16);
    const std::vector<std::int32_t> v16 = decode_with_flac(*flac, dir.path, *at16, 16);
    ASSERT_EQ(v16.size(), samples.size());
    // Samples are interleaved, so even places hold the 1.0 of the left channel and odd places the
    // −1.0 of the right.
    for (std::size_t i = 0; i < v16.size(); i += 2) {
        EXPECT_TRUE(v16[i] == 32767 || v16[i] == 32766) << v16[i];
        // −1.0 scales to −32767, and the dither can move it by up to one step either way. On the
        // left the upward step is cut off by the clamp at 32767.
        EXPECT_TRUE(v16[i + 1] >= -32768 && v16[i + 1] <= -32766) << v16[i + 1];
    }
    const auto at24 = encode_flac_stereo(samples, 44100, 24);
    ASSERT_TRUE(at24);
    const std::vector<std::int32_t> v24 = decode_with_flac(*flac, dir.path, *at24, 24);
    ASSERT_EQ(v24.size(), samples.size());
    for (std::size_t i = 0; i < v24.size(); i += 2) {
        EXPECT_EQ(v24[i], 8388607);
        // The scale is 8388607 in both directions, so −1.0 stops one step short of the lowest
        // 24-bit value.
        EXPECT_EQ(v24[i + 1], -8388607);
    }
}

TEST(FlacEncoder, RefusesWhatItCannotWrite) {
    const std::vector<float> samples(64, 0.1f);
    // 20 bits is a depth that FLAC itself allows, so this refusal is the encoder's own rule, with
    // its own wording.
    for (const std::uint32_t bits : {0u, 8u, 20u, 32u}) {
        const auto r = encode_flac_stereo(samples, 48000, bits);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "FLAC is 16- or 24-bit, not " + std::to_string(bits) + ".");
    }
    // FLAC carries one to eight channels, and 0 and 9 lie just outside. The text after the prefix
    // is libFLAC's name for the status.
    const auto none = encode_flac(samples, 0, 48000, 16);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "FLAC settings: FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS");
    // 64 samples don't divide into nine channels either, yet the channel count is what gets
    // reported.
    const auto nine = encode_flac(samples, 9, 48000, 16);
    ASSERT_FALSE(nine);
    EXPECT_EQ(nine.error(), "FLAC settings: FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS");
    const auto rate = encode_flac_stereo(samples, 0, 16);
    ASSERT_FALSE(rate);
    EXPECT_EQ(rate.error(), "FLAC settings: FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE");
}

TEST(FlacEncoder, AnEmptyRenderIsAValidStream) {
    const auto flac = find_program("flac");
    const auto r = encode_flac_stereo({}, 48000, 24);
    ASSERT_TRUE(r) << r.error();
    // Has to stop the test when it fails, because the next line reads four bytes.
    ASSERT_GE(r->size(), 4u);
    EXPECT_EQ(std::string(r->begin(), r->begin() + 4), "fLaC");
    // The skip waits until here so that the signature is checked even without the flac program.
    if (!flac) GTEST_SKIP() << "flac is not installed";
    TempFolder dir("flac_encoder");
    ASSERT_TRUE(write_file_bytes(dir.path / "empty.flac", *r));
    EXPECT_EQ(run_program(*flac, {"-t", "-s", dir.path / "empty.flac"}), 0);
}

}  // namespace
}  // namespace ortle::audio
