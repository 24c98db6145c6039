/*
 * Runs take_peak_buckets and file_peak_buckets over WAV files of known content and compares each
 * bucket's min and max with values worked out by hand or over the whole file. The first is asked
 * for buckets per second and gives its resolution in value; the second is asked for a bucket count
 * and gives the length in seconds there. Their extremes start from different values, infinities
 * for a take and zero for a file, and the expected numbers follow from that. Three tests make
 * their inputs with sox and skip without it; the other two write theirs directly.
 */
#include "ortle/audio/record/take_peaks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

#include "ortle/audio/record/float_wav.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;

// A folder of WAV files that sox makes: "sine.wav" (1 s, 48 kHz, mono float, a 1 kHz sine at
// 0.5), "ten.wav" (10 s of silence, mono float), and from raw float frames "stereo.wav" (0.5 s,
// left 0.25, right −0.75, 16-bit) and "quad.wav" (0.1 s, four 16-bit channels 0.1, 0.2, 0.3, 0.9).
struct SoxFiles {
    // Stops at the first step that fails: without sox, ok stays false, and the && chain below
    // skips the remaining files once one cannot be made. A test therefore looks at sox first, to
    // skip, and then at ok, to fail.
    SoxFiles() {
        sox = base::testing::find_program("sox");
        if (!sox) return;
        auto make = [&](std::vector<fs::path> args) { return base::testing::run_program(*sox, args) == 0; };
        // levels holds one sample for each channel, so writing it once makes one interleaved
        // frame, and its size is the channel count given to sox: {0.25, -0.75} written 24000 times
        // is 0.5 s of stereo at 48 kHz. The raw bytes have no header to say so.
        auto from_levels = [&](const char* name, std::vector<float> levels, std::size_t frames) {
            const fs::path raw = folder.path / (std::string(name) + ".raw");
            {
                std::ofstream out(raw, std::ios::binary);
                for (std::size_t f = 0; f < frames; ++f)
                    out.write(reinterpret_cast<const char*>(levels.data()),
                              static_cast<std::streamsize>(levels.size() * sizeof(float)));
            }
            return make({"-t", "f32", "-r", "48000", "-c", std::to_string(levels.size()), raw, "-b", "16",
                         folder.path / name});
        };
        ok = make({"-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", folder.path / "sine.wav",
                   "synth", "1", "sine", "1000", "vol", "0.5"}) &&
             make({"-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", folder.path / "ten.wav", "trim",
                   "0", "10"}) &&
             from_levels("stereo.wav", {0.25f, -0.75f}, 24000) &&
             from_levels("quad.wav", {0.1f, 0.2f, 0.3f, 0.9f}, 4800);
    }
    base::testing::TempFolder folder{"take-peaks"};
    std::optional<fs::path> sox;
    bool ok = false;
};

TEST(TakePeaks, BucketsOfATakeAtAResolution) {
    SoxFiles files;
    if (!files.sox) GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(files.ok);
    struct Case {
        double per_second;
        std::size_t buckets;
        double resolution;
    };
    // Buckets are whole frames: 48000 / 100 is 480 frames, or 0.01 s, in each of 100 buckets. 5000
    // gives the same outline as 2000, and zero, negative and NaN rates act as one bucket a second.
    // For 7, 48000 / 7 rounds to 6857 frames; seven such buckets cover 47999 frames, so the last
    // frame needs an eighth.
    const Case cases[] = {{100, 100, 0.01},   {5000, 2000, 0.0005}, {2000, 2000, 0.0005}, {0, 1, 1.0},
                          {-3, 1, 1.0},       {std::nan(""), 1, 1.0}, {7, 8, 6857.0 / 48000}};
    for (const Case& c : cases) {
        auto peaks = take_peak_buckets(files.folder.path, "take-1", "sine.wav", c.per_second);
        ASSERT_TRUE(peaks) << peaks.error();
        EXPECT_EQ(peaks->name, "take-1");
        EXPECT_EQ(peaks->min.size(), c.buckets) << c.per_second;
        EXPECT_EQ(peaks->max.size(), c.buckets) << c.per_second;
        // The resolution follows from the rounded frame count, not from the rate asked for: for 7
        // it is 6857 / 48000 s, slightly less than 1/7 s.
        EXPECT_DOUBLE_EQ(peaks->value, c.resolution) << c.per_second;
    }
    auto coarse = take_peak_buckets(files.folder.path, "take-1", "sine.wav", 100);
    // Each 480-frame bucket holds ten periods of the sine: its true extremes.
    for (std::size_t j = 0; j < coarse->min.size(); ++j) {
        EXPECT_NEAR(coarse->max[j], 0.5f, 1e-3f) << j;
        EXPECT_NEAR(coarse->min[j], -0.5f, 1e-3f) << j;
    }
}

TEST(TakePeaks, TakeBucketsCoverEveryChannelAndKeepTrueExtremes) {
    SoxFiles files;
    if (!files.sox) GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(files.ok);
    auto stereo = take_peak_buckets(files.folder.path, "t", "stereo.wav", 100);
    ASSERT_TRUE(stereo) << stereo.error();
    EXPECT_EQ(stereo->channels, 2);
    ASSERT_EQ(stereo->min.size(), 50u);
    EXPECT_NEAR(stereo->min[3], -0.75f, 1e-3f);  // one pair over both channels
    EXPECT_NEAR(stereo->max[3], 0.25f, 1e-3f);

    // 1000 frames at 480 frames a bucket: three buckets, the last over 40 frames; a bucket of
    // only positive samples has a positive min; one of only NaN keeps the starting values, plus
    // infinity as its min and minus infinity as its max.
    std::vector<float> samples(1000, 0.5f);
    for (std::size_t i = 960; i < 1000; ++i) samples[i] = std::numeric_limits<float>::quiet_NaN();
    // Frame 10 lies in the first bucket and frame 500 in the second, [480, 960). The lone NaN
    // there must leave both of that bucket's extremes at 0.5.
    samples[10] = -0.25f;
    samples[500] = std::numeric_limits<float>::quiet_NaN();
    const auto bytes = mono_wav_bytes(48000, samples);
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the next call reads it.
    std::ofstream(files.folder.path / "made.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto made = take_peak_buckets(files.folder.path, "t", "made.wav", 100);
    ASSERT_TRUE(made) << made.error();
    ASSERT_EQ(made->min.size(), 3u);
    EXPECT_EQ(made->min[0], -0.25f);
    EXPECT_EQ(made->min[1], 0.5f);
    EXPECT_EQ(made->max[1], 0.5f);
    EXPECT_EQ(made->min[2], std::numeric_limits<float>::infinity());
    EXPECT_EQ(made->max[2], -std::numeric_limits<float>::infinity());
}

TEST(TakePeaks, FileBucketsAreBoundedAndStartFromZero) {
    SoxFiles files;
    if (!files.sox) GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(files.ok);
    struct Case {
        const char* file;
        std::uint64_t asked;
        std::size_t buckets;
        double seconds;
        std::uint16_t channels;
    };
    // The count asked for is held between 16 and 8192: 4 and 0 become 16 and 100000 becomes 8192,
    // while 20 and 512 pass unchanged. quad.wav reports 2 channels although it has four, since the
    // outline looks at the first two.
    const Case cases[] = {{"ten.wav", 512, 512, 10.0, 1},    {"ten.wav", 4, 16, 10.0, 1},
                          {"ten.wav", 100000, 8192, 10.0, 1}, {"sine.wav", 0, 16, 1.0, 1},
                          {"quad.wav", 20, 20, 0.1, 2}};
    for (const Case& c : cases) {
        auto peaks = file_peak_buckets(files.folder.path, c.file, c.asked);
        ASSERT_TRUE(peaks) << c.file << ": " << peaks.error();
        EXPECT_EQ(peaks->min.size(), c.buckets) << c.file << " " << c.asked;
        EXPECT_DOUBLE_EQ(peaks->value, c.seconds) << c.file;
        EXPECT_EQ(peaks->channels, c.channels) << c.file;
    }
    // The first two of four channels (0.1 and 0.2); min starts from 0.
    auto quad = file_peak_buckets(files.folder.path, "quad.wav", 16);
    EXPECT_NEAR(quad->max[5], 0.2f, 1e-3f);
    EXPECT_EQ(quad->min[5], 0.0f);

    // Five frames cannot fill 512 buckets, so each frame gets one of its own, and the lower bound
    // of 16 does not apply either. With 0 as the start, 0.5 gives the pair (0, 0.5), -0.5 gives
    // (-0.5, 0) and the NaN leaves (0, 0).
    std::vector<float> five = {0.5f, -0.5f, 0.25f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
    const auto bytes = mono_wav_bytes(8000, five);
    std::ofstream(files.folder.path / "five.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto tiny = file_peak_buckets(files.folder.path, "five.wav", 512);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->min, (std::vector<float>{0.0f, -0.5f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(tiny->max, (std::vector<float>{0.5f, 0.0f, 0.25f, 0.0f, 1.0f}));
}

// Files far longer than one of the reader's pieces, of random samples (a few NaN), so that
// buckets run across the pieces' ends: each bucket's extremes are those of all its frames, worked
// out here over the whole file at once.
TEST(TakePeaks, BucketsRunOnAcrossTheReadersPieces) {
    base::testing::TempFolder folder("take-peaks-pieces");
    struct Case {
        std::uint16_t channels;
        std::size_t frames;
        double per_second;     // the take's outline
        std::uint64_t buckets;  // the file's outline
    };
    // None of the lengths divides evenly into its buckets. For 200003 frames, 480 to a bucket
    // leaves 323 frames in the take's last one, and 512 file buckets come out at 390 or 391
    // frames.
    const Case cases[] = {{1, 200003, 100, 512}, {2, 150001, 7, 1000}, {3, 70001, 100, 333}};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> level(-1.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<float> samples(c.frames * c.channels);
        for (float& x : samples) x = level(random);
        // The step 9973 leaves a remainder of 1 for two and for three channels, so the NaN moves
        // on one channel each time and reaches all of them.
        for (std::size_t i = 0; i < samples.size(); i += 9973) samples[i] = std::numeric_limits<float>::quiet_NaN();
        const auto bytes = wav_bytes(48000, c.channels, samples);
        std::ofstream(folder.path / "long.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const std::size_t used = std::min<std::size_t>(c.channels, 2);
        // The extremes of frames [from, to) over the first two channels, from the given start.
        const auto extremes = [&](std::size_t from, std::size_t to, float lo, float hi) {
            for (std::size_t f = from; f < to; ++f) {
                for (std::size_t ch = 0; ch < used; ++ch) {
                    const float x = samples[f * c.channels + ch];
                    if (std::isnan(x)) continue;
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            }
            return std::pair(lo, hi);
        };

        auto take = take_peak_buckets(folder.path, "t", "long.wav", c.per_second);
        ASSERT_TRUE(take) << take.error();
        // The bucket length has to be rounded here just as in the outline: 7 a second gives 6857
        // frames. The min() below cuts the last bucket at the end of the file.
        const auto per_bucket = static_cast<std::size_t>(std::round(48000.0 / c.per_second));
        std::vector<float> take_min, take_max;
        for (std::size_t from = 0; from < c.frames; from += per_bucket) {
            const auto [lo, hi] = extremes(from, std::min(c.frames, from + per_bucket),
                                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
            take_min.push_back(lo);
            take_max.push_back(hi);
        }
        EXPECT_EQ(take->min, take_min);
        EXPECT_EQ(take->max, take_max);

        auto file = file_peak_buckets(folder.path, "long.wav", c.buckets);
        ASSERT_TRUE(file) << file.error();
        std::vector<float> file_min, file_max;
        for (std::uint64_t j = 0; j < c.buckets; ++j) {
            // Integer division puts bucket j at [frames * j / buckets, frames * (j + 1) /
            // buckets), so neighbours share a bound and no frame is missed or counted twice. For
            // 200003 frames and 512 buckets the first two are [0, 390) and [390, 781).
            const auto [lo, hi] = extremes(c.frames * j / c.buckets, c.frames * (j + 1) / c.buckets, 0.0f, 0.0f);
            file_min.push_back(lo);
            file_max.push_back(hi);
        }
        EXPECT_EQ(file->min, file_min);
        EXPECT_EQ(file->max, file_max);
    }
}

TEST(TakePeaks, NamesThatAreNotBareAndFilesThatCannotBeRead) {
    base::testing::TempFolder folder("take-peaks-names");
    fs::create_directories(folder.path / "sub");
    std::ofstream(folder.path / "junk.wav") << "not audio at all";
    struct Case {
        std::string name;
        std::string error;
    };
    // The first six are refused for the name alone: a backslash, a slash, a drive colon, a leading
    // dot or nothing at all. The message escapes backslashes and quotation marks, hence the
    // doubled backslash in the raw strings. The last three are bare names that fail on reading,
    // with the system's error number (2, 21) or the format error.
    const Case cases[] = {
        {"..\\other.wav", R"(Not a sample name: "..\\other.wav".)"},
        {"sub/a.wav", R"(Not a sample name: "sub/a.wav".)"},
        {"C:a.wav", R"(Not a sample name: "C:a.wav".)"},
        {".hidden.wav", R"(Not a sample name: ".hidden.wav".)"},
        {"", R"(Not a sample name: "".)"},
        {"say \"hi\"\\x.wav", R"(Not a sample name: "say \"hi\"\\x.wav".)"},
        {"gone.wav", "Could not read " + (folder.path / "gone.wav").string() + ": No such file or directory (os error 2)"},
        {"sub", "Could not read " + (folder.path / "sub").string() + ": Is a directory (os error 21)"},
        {"junk.wav", (folder.path / "junk.wav").string() + ": not a WAV file"},
    };
    for (const Case& c : cases) {
        {
            auto file = file_peak_buckets(folder.path, c.name, 16);
            ASSERT_FALSE(file) << c.name;
            EXPECT_EQ(file.error(), c.error) << c.name;
            auto take = take_peak_buckets(folder.path, "t", c.name, 100);
            ASSERT_FALSE(take) << c.name;
            EXPECT_EQ(take.error(), c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace ortle::audio
