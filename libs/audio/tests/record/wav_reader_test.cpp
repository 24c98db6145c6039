/*
 * Builds small WAV files in memory, byte by byte, and checks what read_wav makes of them: float
 * samples with rate and channel count, or the exact words of a refusal. The helpers build on each
 * other, from little-endian numbers through tagged chunks to a whole file whose chunk sizes can be
 * made to lie. One table drives the test, and an empty error string marks a case that has to be
 * read.
 */
#include "ortle/audio/record/wav_reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest byte first, as WAV stores numbers: 0x400000 with width 3 becomes 00 00 40. The
// width may be at most 4, since a shift by 32 or more is undefined for a 32-bit value.
void put(Bytes& b, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies four characters without looking for the end of the string, so a tag must have at least
// four; that is why "fmt " carries its space.
void tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }
// The size field is passed apart from the body so that a chunk can claim a length it doesn't have.
void chunk(Bytes& b, const char* id, const Bytes& body, std::uint32_t size_field) {
    tag(b, id);
    put(b, size_field, 4);
    b.insert(b.end(), body.begin(), body.end());
}
Bytes fmt(std::uint16_t code, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes f;
    put(f, code, 2);
    put(f, channels, 2);
    put(f, rate, 4);
    // Bytes per second, then bytes per frame: 8000 Hz, stereo, 16 bits gives 32000 and 4. With
    // zero channels both fields become 0.
    put(f, rate * channels * bits / 8, 4);
    put(f, channels * bits / 8, 2);
    put(f, bits, 2);
    return f;
}
// RIFF, WAVE, then the chunks as given.
Bytes riff(const std::vector<std::pair<std::string, Bytes>>& chunks, std::vector<std::uint32_t> sizes = {}) {
    Bytes b;
    tag(b, "RIFF");
    // The overall RIFF size stays 0 in every file built here, so the cases that are read show that
    // the reader doesn't rely on it.
    put(b, 0, 4);
    tag(b, "WAVE");
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto& [id, body] = chunks[i];
        chunk(b, id.c_str(), body, i < sizes.size() ? sizes[i] : static_cast<std::uint32_t>(body.size()));
        // An odd chunk gets its pad byte only when its size isn't overridden: the three bytes of
        // LIST are followed by one zero, and the next chunk starts on an even offset.
        if (body.size() % 2 == 1 && (i >= sizes.size())) b.push_back(0);
    }
    return b;
}
Bytes samples16(std::vector<std::int16_t> v) {
    Bytes b;
    // Going through uint16_t keeps the two's-complement bits: −32768 is written as 00 80.
    for (auto s : v) put(b, static_cast<std::uint16_t>(s), 2);
    return b;
}

TEST(WavReader, DecodesEachFormatAndRefusesWithTheReadersWords) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<float> samples;  // when read
        std::uint32_t rate;
        std::uint16_t channels;
        std::string error;  // when refused
    };
    Bytes f32;
    for (float x : {0.25f, -1.5f}) put(f32, std::bit_cast<std::uint32_t>(x), 4);
    Bytes i24;
    put(i24, 0x400000, 3);  // 0.5
    // The top bit of the 24 is the sign, so 0xC00000 means −4194304, and divided by 8388608 that
    // is −0.5.
    put(i24, 0xC00000, 3);  // -0.5
    put(i24, 0x7FFFFF, 3);
    Bytes i32;
    put(i32, 0x80000000u, 4);  // -1
    put(i32, 0x40000000u, 4);  // 0.5
    // In the case that runs past the end, the size field claims 1000 bytes but three 16-bit
    // samples follow. In stereo that is one frame and a half, and the half is dropped. Where two
    // formats are given, the first is 8-bit, which is refused elsewhere in the table, so the
    // reader may judge a format only once it reaches the data.
    std::vector<Case> cases = {
        {"an empty data chunk", riff({{"fmt ", fmt(1, 2, 22050, 16)}, {"data", {}}}), {}, 22050, 2, ""},
        {"16-bit stereo", riff({{"fmt ", fmt(1, 2, 8000, 16)}, {"data", samples16({16384, -32768, 1, 0})}}),
         {0.5f, -1.0f, 1.0f / 32768, 0.0f}, 8000, 2, ""},
        {"float", riff({{"fmt ", fmt(3, 1, 48000, 32)}, {"data", f32}}), {0.25f, -1.5f}, 48000, 1, ""},
        {"24-bit", riff({{"fmt ", fmt(1, 1, 44100, 24)}, {"data", i24}}), {0.5f, -0.5f, 8388607.0f / 8388608}, 44100, 1, ""},
        {"32-bit integer", riff({{"fmt ", fmt(1, 1, 44100, 32)}, {"data", i32}}), {-1.0f, 0.5f}, 44100, 1, ""},
        {"the extensible code read as integers", riff({{"fmt ", fmt(0xFFFE, 1, 44100, 16)}, {"data", samples16({-16384})}}),
         {-0.5f}, 44100, 1, ""},
        {"an odd chunk and its pad byte first",
         riff({{"LIST", Bytes{1, 2, 3}}, {"fmt ", fmt(1, 1, 8000, 16)}, {"data", samples16({8192})}}), {0.25f}, 8000, 1, ""},
        {"data running past the end: whole frames",
         riff({{"fmt ", fmt(1, 2, 8000, 16)}, {"data", samples16({16384, 16384, 8192})}}, {16, 1000}), {0.5f, 0.5f},
         8000, 2, ""},
        {"the later format counts",
         riff({{"fmt ", fmt(1, 1, 8000, 8)}, {"fmt ", fmt(1, 1, 9000, 16)}, {"data", samples16({0})}}), {0.0f}, 9000, 1, ""},
        {"no channels count as one", riff({{"fmt ", fmt(1, 0, 8000, 16)}, {"data", samples16({16384})}}), {0.5f}, 8000, 1, ""},
        {"8-bit", riff({{"fmt ", fmt(1, 1, 8000, 8)}, {"data", Bytes{1}}}), {}, 0, 0,
         "unsupported WAV sample format (8-bit, format 1)"},
        {"64-bit float", riff({{"fmt ", fmt(3, 1, 8000, 64)}, {"data", {}}}), {}, 0, 0,
         "unsupported WAV sample format (64-bit, format 3)"},
        {"16-bit float", riff({{"fmt ", fmt(3, 1, 8000, 16)}, {"data", {}}}), {}, 0, 0,
         "unsupported WAV sample format (16-bit, format 3)"},
        {"no data", riff({{"fmt ", fmt(1, 1, 8000, 16)}}), {}, 0, 0, "WAV has no data"},
        {"no format", riff({{"data", samples16({1, 2, 3, 4})}}), {}, 0, 0, "WAV has no format chunk"},
        {"a format cut short", riff({{"fmt ", Bytes(12, 0)}, {"data", {}}}), {}, 0, 0, "WAV has no format chunk"},
        {"a format chunk cut by the end", [] {
             Bytes b = riff({{"fmt ", fmt(1, 1, 8000, 16)}});
             // Takes 4 of the 16 format bytes away while the size field still says 16, so the
             // chunk reaches beyond the file.
             b.resize(b.size() - 4);
             return b;
         }(), {}, 0, 0, "WAV has no format chunk"},
        {"too short for a format", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm'}, {}, 0, 0,
         "WAV has no format chunk"},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, {}, 0, 0, "not a WAV file"},
        {"eleven bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, {}, 0, 0, "not a WAV file"},
        {"a huge size field ends the walk", riff({{"fmt ", fmt(1, 1, 8000, 16)}, {"JUNK", Bytes{}}, {"data", samples16({1})}},
                                                 {16, 0xFFFFFFF0u}), {}, 0, 0, "WAV has no data"},
    };
    for (const Case& c : cases) {
        auto wav = read_wav(c.bytes);
        if (!c.error.empty()) {
            ASSERT_FALSE(wav) << c.name;
            EXPECT_EQ(wav.error(), c.error) << c.name;
            // Refused cases carry zero channels, so going on would divide by zero in the frame
            // count below.
            continue;
        }
        ASSERT_TRUE(wav) << c.name << ": " << wav.error();
        // Exact comparison works because the integer samples are divided by powers of two and the
        // expected values fit a float without rounding.
        EXPECT_EQ(wav->samples, c.samples) << c.name;
        EXPECT_EQ(wav->sample_rate, c.rate) << c.name;
        EXPECT_EQ(wav->channels, c.channels) << c.name;
        EXPECT_EQ(wav_frame_count(*wav), c.samples.size() / c.channels) << c.name;
    }
}

}  // namespace
}  // namespace ortle::audio
