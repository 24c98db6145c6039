/*
 * WAV output is checked down to its bytes: headers, sample encoding in 16, 24 and 32 bits, refusal
 * of data too large for 32-bit sizes, loudness figures, and the later lengthening of a finished
 * file. Many tests render to memory through the helper bytes and pick values out at fixed offsets,
 * with the samples starting at 44 for the integer formats and at 58 for float. write_wav_file must
 * put those same bytes on disk, and the loudness tests compare figures taken from samples in
 * memory with those of the file or of one whole pass. The finish_wav_length tests then edit such
 * files in place.
 */
#include "file_bytes.hpp"
#include "ortle/audio/render/wav_writer.hpp"
#include "ortle/audio/render/written_loudness.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/safe_file.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace ortle::audio {
namespace {

using testing::u32_at;

namespace fs = std::filesystem;
using base::testing::find_program;
using base::testing::program_output;
using base::testing::read_file_bytes;
using base::testing::TempFolder;
using base::testing::write_file_bytes;

// The three bytes are little-endian, and the caller must leave room for all of them. Shifting up
// by 8 puts bit 23 in the sign position, and the signed shift back copies it down: 01 00 80 is
// 0x800001, becomes 0x80000100 and ends as -8388607.
std::int32_t pcm24_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    const std::uint32_t u = std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16);
    return static_cast<std::int32_t>(u << 8) >> 8;
}

// The bytes are joined as an int, so FF FF is 65535 until the cast to 16 bits makes it -1.
std::int16_t pcm16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

// Fails the running test with the renderer's message but still returns, so callers get an empty
// vector after an error. The message is read only when the check fails, as gtest evaluates the
// streamed part just then.
std::vector<std::uint8_t> bytes(std::uint32_t rate, std::uint16_t channels, const std::vector<float>& samples,
                                WavFormat format) {
    auto r = render_wav_bytes(rate, channels, samples, format);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : std::vector<std::uint8_t>{};
}

// The same ten samples are rendered for each case, which is five frames in stereo and ten in mono.
// The byte rate expected is rate × align, for example 48000 × 6 = 288000 for 24-bit stereo.
TEST(WavWriter, CanonicalHeaders) {
    struct Case {
        WavFormat format;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t tag, bits, align;
        std::uint32_t byte_rate;
    };
    const Case cases[] = {
        {WavFormat::pcm16, 2, 44100, 1, 16, 4, 176400},
        {WavFormat::pcm24, 2, 48000, 1, 24, 6, 288000},
        {WavFormat::float32, 2, 96000, 3, 32, 8, 768000},
        {WavFormat::pcm24, 1, 32000, 1, 24, 3, 96000},
        {WavFormat::float32, 0, 48000, 3, 32, 4, 192000},  // no channels: written as one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        const std::vector<float> samples(10, 0.25f);
        const std::vector<std::uint8_t> b = bytes(c.rate, c.channels, samples, c.format);
        const std::uint32_t data = 10 * wav_bytes_per_sample(c.format);
        // Float data carries the format chunk's cbSize and a fact chunk with the frames.
        const bool is_float = c.format == WavFormat::float32;
        // The extra 14 bytes of a float header are the 2 of cbSize and the 12 of the fact chunk
        // (id, size, frame count).
        const std::size_t head = is_float ? 58 : 44;
        ASSERT_EQ(b.size(), head + data);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // The RIFF size leaves out the 8 bytes of its own id and size: 16-bit data of 20 bytes
        // gives 20 + 44 - 8 = 56.
        EXPECT_EQ(u32_at(b, 4), data + head - 8);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(u32_at(b, 16), is_float ? 18u : 16u);
        EXPECT_EQ(b[20] | (b[21] << 8), c.tag);
        // Zero channels must show up as 1 in the header too, or the align and byte rate would
        // contradict it.
        EXPECT_EQ(b[22] | (b[23] << 8), std::max<int>(c.channels, 1));
        EXPECT_EQ(u32_at(b, 24), c.rate);
        EXPECT_EQ(u32_at(b, 28), c.byte_rate);
        EXPECT_EQ(b[32] | (b[33] << 8), c.align);
        EXPECT_EQ(b[34] | (b[35] << 8), c.bits);
        if (is_float) {
            EXPECT_EQ(b[36] | (b[37] << 8), 0);
            EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "fact");
            EXPECT_EQ(u32_at(b, 42), 4u);
            // The fact chunk counts frames, not samples: 40 bytes of stereo float at 8 a frame are
            // 5.
            EXPECT_EQ(u32_at(b, 46), data / c.align);
        }
        // The data chunk's id and size are the last 8 bytes of either header, so head - 8 is 36 or
        // 50.
        EXPECT_EQ(std::string(b.begin() + static_cast<long>(head) - 8, b.begin() + static_cast<long>(head) - 4), "data");
        EXPECT_EQ(u32_at(b, head - 4), data);
    }
}

TEST(WavWriter, TwentyFourBitSamplesAreRoundedAndClamped) {
    const std::vector<float> samples = {1.0f, -1.0f, 0.0f, 0.5f, -0.25f, 2.0f, -7.0f,
                                        std::numeric_limits<float>::quiet_NaN(), 1.0f / 8388607.0f};
    const std::vector<std::uint8_t> b = bytes(48000, 1, samples, WavFormat::pcm24);
    ASSERT_EQ(b.size(), 44 + 3 * samples.size());
    // The first two samples are compared as raw bytes so that the byte order is checked without
    // leaning on pcm24_at.
    EXPECT_EQ(b[44], 0xFF);
    EXPECT_EQ(b[45], 0xFF);
    EXPECT_EQ(b[46], 0x7F);  // 0x7FFFFF
    EXPECT_EQ(b[47], 0x01);
    EXPECT_EQ(b[48], 0x00);
    EXPECT_EQ(b[49], 0x80);  // 0x800001
    const std::int32_t want[] = {8388607, -8388607, 0, 4194304, -2097152, 8388607, -8388607, 0, 1};
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(pcm24_at(b, 44 + 3 * i), want[i]) << i;
}

// Float output is neither clamped nor tidied: -1.5, 3.0 and infinity stay out of range and the
// subnormal 1e-40 isn't flushed. Bit patterns are compared because -0.0 == 0.0 would hide a lost
// sign.
TEST(WavWriter, FloatSamplesAreWrittenBitForBit) {
    const std::vector<float> samples = {0.1f, -1.5f, 1e-40f, -0.0f, std::numeric_limits<float>::infinity(), 3.0f};
    const std::vector<std::uint8_t> b = bytes(44100, 2, samples, WavFormat::float32);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(u32_at(b, 58 + 4 * i), std::bit_cast<std::uint32_t>(samples[i])) << i;
    }
}

// The dither of one step, worked out here from its definition: two draws of the xorshift32
// generator (13, 17, 5) seeded with 0x9E3779B9, their signed difference × 2^−32 added.
std::vector<std::int16_t> dithered16(const std::vector<float>& samples) {
    // The state runs on from sample to sample, so one call stands for one whole file; starting
    // over partway would give other values.
    std::uint32_t s = 0x9E3779B9u;
    auto draw = [&] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Widened to 64 bits so that the difference of two draws can go negative instead of
        // wrapping.
        return static_cast<std::int64_t>(s);
    };
    std::vector<std::int16_t> out;
    for (const float x : samples) {
        // Two statements fix the order of the draws. Inside one subtraction the compiler could
        // evaluate either first, which would flip the sign of the dither.
        const std::int64_t v = draw();
        const std::int64_t m = draw();
        const double y = static_cast<double>(v - m) / 4294967296.0 + static_cast<double>(x) * 32767.0;
        // The difference lies strictly between -1 and 1, so -1.0 lands anywhere from -32768 to
        // -32766. The clamp matters for louder input: -1.5 scales to about -49150 and stops at
        // -32768.
        out.push_back(static_cast<std::int16_t>(std::clamp<double>(std::round(y), -32768, 32767)));
    }
    return out;
}

// 96000 zeros show the dither alone. The difference of two even draws is triangular between -1 and
// 1 and passes half a step with a chance of 1/8 on either side, so after rounding only -1, 0 and 1
// can occur.
TEST(WavWriter, SixteenBitSilenceIsDitherOfOneStepWithoutBias) {
    const std::vector<float> silence(2 * 48000, 0.0f);
    const std::vector<std::uint8_t> b = bytes(48000, 2, silence, WavFormat::pcm16);
    std::map<int, int> seen;
    double sum = 0.0;
    for (std::size_t i = 0; i < silence.size(); ++i) {
        const int v = pcm16_at(b, 44 + 2 * i);
        ++seen[v];
        sum += v;
    }
    // Must come before seen[-1] and seen[1] below, since operator[] adds a missing key and would
    // change the size.
    EXPECT_EQ(seen.size(), 3u);
    for (const auto& [value, count] : seen) EXPECT_TRUE(value >= -1 && value <= 1) << value;
    EXPECT_NEAR(sum / static_cast<double>(silence.size()), 0.0, 0.01);
    // Both signs occur about as often: an unsigned difference would make every value 0 or 1.
    EXPECT_GT(seen[-1], static_cast<int>(silence.size() / 8));
    EXPECT_GT(seen[1], static_cast<int>(silence.size() / 8));
}

// The leading samples cover full scale, overload and a value below one step; the sine then checks
// that generator and renderer stay in step over a thousand more draws.
TEST(WavWriter, SixteenBitSamplesFollowTheDitherAndClamp) {
    std::vector<float> samples = {1.0f, -1.0f, 1.5f, -1.5f, 0.5f, -0.5f, 0.25f, 1e-5f};
    for (int i = 0; i < 1000; ++i) samples.push_back(0.7f * static_cast<float>(std::sin(0.01 * i)));
    const std::vector<std::uint8_t> b = bytes(44100, 1, samples, WavFormat::pcm16);
    const std::vector<std::int16_t> want = dithered16(samples);
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(pcm16_at(b, 44 + 2 * i), want[i]) << i;
    // 1.0 scales to 32767 and the dither takes off less than one step, so 32766 is the least it
    // can give.
    EXPECT_GE(pcm16_at(b, 44), 32766);
    // Offsets 48 and 50 are samples 2 and 3, the overloads of 1.5 and -1.5. They lie so far out
    // that the dither can't bring them back from the limits.
    EXPECT_EQ(pcm16_at(b, 48), 32767);
    EXPECT_EQ(pcm16_at(b, 50), -32768);
}

// What soxi and sndfile-info make of a file: rate, channels, bits and length for each format,
// and the streamed file holding the very bytes of the one built in memory.
TEST(WavWriter, OutsideReadersAgreeWithEveryFormat) {
    const auto soxi = find_program("soxi");
    const auto sndfile_info = find_program("sndfile-info");
    // Both tools are required, as every case below questions both.
    if (!soxi || !sndfile_info) GTEST_SKIP() << "soxi (sox) or sndfile-info (sndfile-programs) is not installed";
    TempFolder dir("wav_writer");
    struct Case {
        WavFormat format;
        std::uint32_t rate;
        std::uint16_t channels;
        std::size_t frames;
        const char* bits;
        const char* sndfile_format;  // libsndfile's format code
    };
    // Long enough to be written in several pieces.
    const Case cases[] = {
        {WavFormat::pcm16, 44100, 2, 70001, "16", "0x00010002"},
        {WavFormat::pcm24, 48000, 2, 50000, "24", "0x00010003"},
        {WavFormat::float32, 96000, 1, 140000, "32", "0x00010006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<float> samples(c.frames * c.channels);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.8f * static_cast<float>(std::sin(0.003 * double(i)));
        const fs::path file = dir.path / (std::string("export-") + c.bits + ".wav");
        ASSERT_TRUE(write_wav_file(file, c.rate, c.channels, samples, c.format));
        // The name with .saving appended may exist only while writing; after success it has to be
        // gone.
        EXPECT_FALSE(fs::exists(file.string() + ".saving"));
        // For 16 bits this holds only if the dither continues across the pieces that are written.
        EXPECT_EQ(read_file_bytes(file), bytes(c.rate, c.channels, samples, c.format));

        // soxi prints a single value per option and ends it with a newline: -r rate, -c channels,
        // -b bits and -s samples per channel, that is, frames.
        EXPECT_EQ(program_output(*soxi, {"-r", file}), std::to_string(c.rate) + "\n");
        EXPECT_EQ(program_output(*soxi, {"-c", file}), std::to_string(c.channels) + "\n");
        EXPECT_EQ(program_output(*soxi, {"-b", file}), std::string(c.bits) + "\n");
        EXPECT_EQ(program_output(*soxi, {"-s", file}), std::to_string(c.frames) + "\n");

        // libsndfile's summary: the container and sample format (WAV with PCM 16, PCM 24 or
        // float), channels, rate and frames.
        const auto info = program_output(*sndfile_info, {file});
        // An ASSERT, because the lines after it dereference info.
        ASSERT_TRUE(info);
        EXPECT_NE(info->find(std::string("Format      : ") + c.sndfile_format), std::string::npos) << *info;
        EXPECT_NE(info->find("Channels    : " + std::to_string(c.channels)), std::string::npos) << *info;
        EXPECT_NE(info->find("Sample Rate : " + std::to_string(c.rate)), std::string::npos) << *info;
        EXPECT_NE(info->find(std::string("Bit Width     : ") + c.bits), std::string::npos) << *info;
        EXPECT_NE(info->find("Frames      : " + std::to_string(c.frames)), std::string::npos) << *info;
    }
}

// A range of samples that is never touched: address space only.
struct Untouched {
    // size is kept in bytes, as munmap needs it, and samples() divides it back into a count.
    explicit Untouched(std::size_t count) : size(count * sizeof(float)) {
        // MAP_NORESERVE sets no swap aside for the range, and anonymous pages read as zero, so
        // gigabytes of silence cost next to no memory. A failure is reported as MAP_FAILED rather
        // than null, so callers compare memory with that before they use samples().
        memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    // The mapping belongs to this object, and a span from samples() must not outlive it.
    ~Untouched() {
        if (memory != MAP_FAILED) ::munmap(memory, size);
    }
    std::span<const float> samples() const { return {static_cast<const float*>(memory), size / sizeof(float)}; }
    std::size_t size;
    void* memory;
};

// The figures measured from the encoding in memory are the written file's own, for every format,
// with lengths that end inside a meter piece, inside a write piece and on no whole frame, and
// with a clipped part (the file holds the clamped samples, not the floats).
TEST(WavWriter, TheEncodingMeasuresAsTheWrittenFile) {
    TempFolder dir("wav_measure");
    struct Case {
        WavFormat format;
        std::uint32_t rate;
        std::uint16_t channels;
        std::size_t samples;
    };
    const Case cases[] = {
        {WavFormat::pcm16, 44100, 2, 2 * 100001}, {WavFormat::pcm24, 48000, 2, 2 * 96000 + 4096},
        {WavFormat::float32, 48000, 2, 2 * 70000}, {WavFormat::pcm24, 44100, 1, 90001},
        {WavFormat::pcm16, 48000, 2, 2 * 40000 + 1},
    };
    // Compares bit patterns, which is stricter than ==: 0.0 and -0.0 differ here, while a NaN
    // equals an identical NaN.
    const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.format) << " " << c.channels << " " << c.samples);
        std::vector<float> samples(c.samples);
        // A slow sine shapes the loudness. Its product with 1.3 passes 1 once sin(0.00001 × i)
        // exceeds 0.77, at about sample 87800, so the longer integer cases have a part that gets
        // clamped in the file.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(1.3 * std::sin(0.0021 * double(i)) * std::sin(0.00001 * double(i)));
        const fs::path file = dir.path / "measured.wav";
        ASSERT_TRUE(write_wav_file(file, c.rate, c.channels, samples, c.format));
        const auto from_file = measure_wav_file(file);
        ASSERT_TRUE(from_file) << from_file.error();
        const LoudnessReadings from_encoding = measure_wav_encoding(samples, c.rate, c.channels, c.format);
        // Without this, two equal infinities would pass the comparison below although nothing had
        // been measured.
        EXPECT_TRUE(std::isfinite(from_file->integrated));
        EXPECT_TRUE(same(from_encoding.integrated, from_file->integrated)) << from_encoding.integrated << " " << from_file->integrated;
        EXPECT_TRUE(same(from_encoding.true_peak, from_file->true_peak)) << from_encoding.true_peak << " " << from_file->true_peak;
        EXPECT_TRUE(same(from_encoding.momentary, from_file->momentary));
        EXPECT_TRUE(same(from_encoding.short_term, from_file->short_term));
    }
}

// The meter fed piece by piece (pieces of one frame, odd lengths, longer than a meter piece)
// gives the figures of the whole encoding to the bit: the dither runs on across the pieces.
TEST(WavWriter, TheEncodingMeasuredInPiecesMeasuresAsWhole) {
    struct Case {
        WavFormat format;
        std::uint32_t rate;
        std::uint16_t channels;
        std::size_t frames;
    };
    const Case cases[] = {{WavFormat::pcm16, 44100, 2, 90001}, {WavFormat::pcm24, 48000, 2, 70000},
                          {WavFormat::float32, 48000, 2, 50000}, {WavFormat::pcm24, 48000, 1, 60001}};
    // Lengths in frames, taken in turn. One round is 21775 frames, so 90001 take four rounds, then
    // 1 and 333, and a last piece of 2567.
    const std::size_t pieces[] = {1, 333, 4096, 5000, 12345};
    const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.format) << " " << c.channels << " " << c.frames);
        std::vector<float> samples(c.frames * c.channels);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(1.3 * std::sin(0.0021 * double(i)) * std::sin(0.00003 * double(i)));
        const LoudnessReadings whole = measure_wav_encoding(samples, c.rate, c.channels, c.format);
        ASSERT_TRUE(std::isfinite(whole.integrated));
        WavEncodingMeter meter(c.rate, c.channels, c.format, 0);
        std::size_t at = 0;
        for (std::size_t k = 0; at < c.frames; ++k) {
            // The minimum keeps the last piece inside the samples, and at always grows because
            // every length is at least 1.
            const std::size_t n = std::min(pieces[k % std::size(pieces)], c.frames - at);
            // Frames are multiplied by the channel count, so each push holds whole frames.
            meter.push(std::span(samples).subspan(at * c.channels, n * c.channels));
            at += n;
        }
        EXPECT_EQ(meter.frames(), c.frames);
        const LoudnessReadings got = meter.finish();
        EXPECT_TRUE(same(got.integrated, whole.integrated)) << got.integrated << " " << whole.integrated;
        EXPECT_TRUE(same(got.true_peak, whole.true_peak)) << got.true_peak << " " << whole.true_peak;
        EXPECT_TRUE(same(got.momentary, whole.momentary));
        EXPECT_TRUE(same(got.short_term, whole.short_term));
    }
}

// In each case the data is just past the limit, and both ways of writing have to refuse it with
// the same error. On disk, refusal must also leave the existing file as it was.
TEST(WavWriter, DataPastFourGigabytesIsRefused) {
    TempFolder dir("wav_writer");
    // The first sample count of each format whose data no longer fits the 32-bit sizes (float
    // files have 14 more header bytes inside their RIFF size).
    struct Case {
        WavFormat format;
        std::size_t count;
        std::uint64_t most;
    };
    // The RIFF size is data + 36 for the integer formats and must fit 32 bits, which leaves
    // 4294967295 - 36 = 4294967259 bytes. 2147483630 samples × 2 = 4294967260 are one byte too
    // many, and 1431655754 × 3 = 4294967262 are three.
    const Case cases[] = {
        {WavFormat::pcm16, 2147483630, kWavMaxDataBytes},
        {WavFormat::pcm24, 1431655754, kWavMaxDataBytes},
        {WavFormat::float32, 1073741812, kWavMaxDataBytes - 14},
    };
    for (const auto& [format, count, most] : cases) {
        // These two checks tie the table to the constant: count is the first length that doesn't
        // fit, and one sample fewer still does.
        ASSERT_GT(std::uint64_t{count} * wav_bytes_per_sample(format), most);
        ASSERT_LE(std::uint64_t{count - 1} * wav_bytes_per_sample(format), most);
        // 2147483630 floats span over 8 GB, more than a test should allocate and fill.
        Untouched big(count);
        ASSERT_NE(big.memory, MAP_FAILED);
        const auto in_memory = render_wav_bytes(48000, 2, big.samples(), format);
        ASSERT_FALSE(in_memory);
        EXPECT_EQ(in_memory.error(), kWavTooLarge);
        const fs::path file = dir.path / "long.wav";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the export is tried.
        std::ofstream(file) << "an earlier export";
        const auto written = write_wav_file(file, 48000, 2, big.samples(), format);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), kWavTooLarge);
        // The earlier text has 17 characters; any other size means that the file was replaced or
        // cut.
        EXPECT_EQ(read_file_bytes(file).size(), 17u);
        EXPECT_FALSE(fs::exists(dir.path / "long.wav.saving"));
    }
    // The wording is spelled out once here because the checks above only compare the constant with
    // itself.
    EXPECT_EQ(kWavTooLarge,
              "This export is larger than a WAV file can hold (4 GB). Export a shorter range, 16 or 24 bits, or FLAC.");
}

TEST(WavWriter, AFailedWriteKeepsTheEarlierFile) {
    TempFolder dir("wav_writer");
    // The folder "missing" is never created, so the file can't be opened for writing and the
    // system's own text for ENOENT has to come through.
    const auto r = write_wav_file(dir.path / "missing" / "x.wav", 48000, 2, std::vector<float>(8, 0.0f), WavFormat::pcm24);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), base::os_error_text(ENOENT));
}

// ---- finish_wav_length ----

TEST(FinishWavLength, AddsSilenceAndRewritesBothSizes) {
    TempFolder dir("wav_length");
    const std::vector<float> samples = {0.5f, -0.5f, 0.25f, -0.25f, 0.125f, -0.125f};  // 3 stereo frames
    for (const WavFormat format : {WavFormat::pcm16, WavFormat::pcm24, WavFormat::float32}) {
        SCOPED_TRACE(static_cast<int>(format));
        const fs::path file = dir.path / "stem.wav";
        // The file is written anew in each round, so every format starts from 3 frames.
        ASSERT_TRUE(write_wav_file(file, 48000, 2, samples, format));
        const std::vector<std::uint8_t> before = read_file_bytes(file);
        ASSERT_TRUE(finish_wav_length(file, 1000));
        const std::vector<std::uint8_t> after = read_file_bytes(file);
        const std::uint32_t align = 2 * wav_bytes_per_sample(format);
        // Float files have the longer header whose fact chunk counts the frames.
        const bool is_float = format == WavFormat::float32;
        const std::size_t head = is_float ? 58 : 44;
        ASSERT_EQ(after.size(), head + 1000 * align);
        // For 24-bit stereo the data becomes 1000 × 6 = 6000 bytes and the RIFF size 6036.
        EXPECT_EQ(u32_at(after, 4), 1000 * align + head - 8);
        EXPECT_EQ(u32_at(after, head - 4), 1000 * align);
        if (is_float) {
            EXPECT_EQ(u32_at(after, 46), 1000u);
        }
        // Everything else of the old file is kept; the new data reads as zeros.
        for (std::size_t i = 0; i < before.size(); ++i) {
            // Skips the fields that are meant to change: the RIFF size at 4, the data size just
            // before the samples and, in float files, the frame count at 46.
            if ((i >= 4 && i < 8) || (i >= head - 4 && i < head) || (is_float && i >= 46 && i < 50)) continue;
            ASSERT_EQ(after[i], before[i]) << i;
        }
        for (std::size_t i = before.size(); i < after.size(); ++i) ASSERT_EQ(after[i], 0) << i;
        const auto audio = read_wav(after);
        ASSERT_TRUE(audio);
        EXPECT_EQ(wav_frame_count(*audio), 1000u);

        // Already long enough: nothing changes.
        ASSERT_TRUE(finish_wav_length(file, 1000));
        ASSERT_TRUE(finish_wav_length(file, 10));
        EXPECT_EQ(read_file_bytes(file), after);
    }
    // soxi only adds a second opinion, so its absence doesn't skip the test. The file it sees is
    // the last round's, in float.
    if (const auto soxi = find_program("soxi")) {
        EXPECT_EQ(program_output(*soxi, {"-s", dir.path / "stem.wav"}), "1000\n");
    }
}

// What counts is the number of bytes the file really holds, not what its header claims. New data
// starts where the file ends, and the header then states the new length, even if that is less than
// before.
TEST(FinishWavLength, AFileCutShortOfItsDataIsLengthenedToTheFrames) {
    TempFolder dir("wav_length");
    const fs::path file = dir.path / "cut.wav";
    std::vector<std::uint8_t> b = bytes(44100, 1, std::vector<float>(100, 0.5f), WavFormat::pcm16);
    b.resize(44 + 50);  // the header still says 200 bytes: 100 frames stated, 25 held
    struct Case {
        std::uint64_t frames;
        std::size_t size;  // the file's length afterwards
        std::uint32_t data;  // the data size its header states afterwards
    };
    // At 2 bytes a frame, 80 frames need 160 bytes: more than the 50 held, so the file grows,
    // while the stated size drops from 200 to 160. For 25 frames the 50 bytes suffice, so even the
    // header's 200 stays.
    const Case cases[] = {
        {150, 44 + 300, 300},  // past what the header states
        {80, 44 + 160, 160},   // within what the header states, past what the file holds
        {25, 44 + 50, 200},    // held already: left as it is
        {10, 44 + 50, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Each case starts again from the cut file, since the call before has changed it.
        ASSERT_TRUE(write_file_bytes(file, b));
        ASSERT_TRUE(finish_wav_length(file, c.frames));
        const std::vector<std::uint8_t> after = read_file_bytes(file);
        ASSERT_EQ(after.size(), c.size);
        EXPECT_EQ(u32_at(after, 4), c.data + 36);
        EXPECT_EQ(u32_at(after, 40), c.data);
        // The 25 frames that were there must survive in place, with zeros only after them.
        EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), after.begin() + 44));
        for (std::size_t i = b.size(); i < after.size(); ++i) ASSERT_EQ(after[i], 0) << i;
    }
}

TEST(FinishWavLength, RefusesWhatItCannotLengthenAndLeavesTheFileAlone) {
    TempFolder dir("wav_length");
    const std::vector<std::uint8_t> good = bytes(48000, 2, std::vector<float>(8, 0.1f), WavFormat::pcm24);
    // Returns a patched copy and leaves good as it is, so each case differs from a valid file in
    // one place. The patch must fit inside the file.
    const auto with = [&](std::size_t at, std::vector<std::uint8_t> patch) {
        std::vector<std::uint8_t> b = good;
        std::copy(patch.begin(), patch.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    std::vector<std::uint8_t> trailing = good;
    // The length 12 is given because the chunk's size field contains zero bytes, at which a plain
    // string literal would end.
    for (const char c : std::string("LIST\x04\0\0\0abcd", 12)) trailing.push_back(static_cast<std::uint8_t>(c));
    const std::string not_plain =
        "The file isn't a plain WAV file (a RIFF/WAVE header of this program's own before its data), so its length was "
        "left unchanged.";
    struct Case {
        std::string name;
        std::vector<std::uint8_t> file;
        std::uint64_t frames;
        std::string error;
    };
    // The size cases guard the arithmetic. 2^62 × 6 doesn't fit 64 bits, and 4294967298 cut to 32
    // bits would be 2, which would look like data the file already holds. The format cases each
    // break one thing the fixed layout depends on.
    const std::vector<Case> cases = {
        {"not RIFF", with(0, {'R', 'I', 'F', 'X'}), 100, not_plain},
        {"not WAVE", with(8, {'A', 'V', 'I', ' '}), 100, not_plain},
        {"a longer format chunk", with(16, {18, 0, 0, 0}), 100, not_plain},
        {"no data chunk at 36", with(36, {'f', 'a', 'c', 't'}), 100, not_plain},
        {"a chunk after the data", trailing, 100, not_plain},
        {"only a header's start", std::vector<std::uint8_t>(good.begin(), good.begin() + 30), 100, not_plain},
        {"empty", {}, 100, not_plain},
        {"block align 0", with(32, {0, 0}), 100, "The WAV file's block align is 0, so its length was left unchanged."},
        {"frames × align overflows", good, std::uint64_t{1} << 62, std::string(kWavTooLarge)},
        {"past 4 GB", good, 715827883, std::string(kWavTooLarge)},  // × 6 = 4294967298
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path / "in.wav";
        ASSERT_TRUE(write_file_bytes(file, c.file));
        const auto r = finish_wav_length(file, c.frames);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        // Refusal must come before the first write, so the bytes are compared even for the empty
        // and truncated files.
        EXPECT_EQ(read_file_bytes(file), c.file);
    }
    // The largest data a header can state is still taken.
    const fs::path file = dir.path / "edge.wav";
    // With a block align of 1 a frame is a byte, so the frame count can hit the limit exactly; the
    // RIFF size is then 4294967259 + 36 = 4294967295, the largest 32-bit value.
    ASSERT_TRUE(write_file_bytes(file, with(32, {1, 0})));
    ASSERT_TRUE(finish_wav_length(file, kWavMaxDataBytes));
    EXPECT_EQ(fs::file_size(file), 44 + kWavMaxDataBytes);
    // Removed at once because its length is about 4 GB.
    fs::remove(file);

    const auto missing = finish_wav_length(dir.path / "none.wav", 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), base::os_error_text(ENOENT));
    // For a folder only the failure itself is checked, not its text.
    const auto folder = finish_wav_length(dir.path, 10);
    ASSERT_FALSE(folder);
}

}  // namespace
}  // namespace ortle::audio
