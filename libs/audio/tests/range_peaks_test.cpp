// The loudest sample of stretches of a take file: floored frame ranges capped at the file's end,
// NaN samples passed over, stretches across the reader's pieces, only the first two channels.
#include "ortle/audio/wav/range_peaks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

std::string wav_file(const base::testing::TempFolder& temp, const char* name, std::uint32_t rate, std::uint16_t channels,
                     const std::vector<float>& samples) {
    const auto path = temp.path / name;
    EXPECT_TRUE(base::testing::write_file_bytes(path, wav_bytes(rate, channels, samples)));
    return path.string();
}

TEST(RangePeaks, StretchesOfAFile) {
    base::testing::TempFolder temp("range_peaks");
    // 2 s of stereo at 1000 Hz: 0.1 left, 0.05 right, with a few marks.
    std::vector<float> stereo(2 * 2000);
    for (std::size_t f = 0; f < 2000; ++f) {
        stereo[2 * f] = 0.1f;
        stereo[2 * f + 1] = 0.05f;
    }
    stereo[2 * 500] = -0.5f;
    stereo[2 * 1000 + 1] = 0.9f;  // the first frame of the second stretch
    stereo[2 * 1500] = std::numeric_limits<float>::quiet_NaN();
    const std::string path = wav_file(temp, "stereo.wav", 1000, 2, stereo);
    const double nan = std::nan("");
    const struct {
        project::TakeStretch stretch;
        float peak;
    } cases[] = {
        {{0, 1}, 0.5f},        {{1, 0.5}, 0.9f},       {{1.5, 0.4}, 0.1f} /* the NaN passed over */,
        {{1.9, 5}, 0.1f},      {{-3, 1}, 0.0f},        {{nan, 1}, 0.0f},
        {{0.0005, 0.0004}, 0.0f} /* floors to no frame */, {{0.9995, 0.001}, 0.1f} /* frame 999 only */,
    };
    std::vector<project::TakeStretch> stretches;
    for (const auto& c : cases) stretches.push_back(c.stretch);
    auto peaks = take_range_peaks(path, stretches);
    ASSERT_TRUE(peaks) << peaks.error();
    ASSERT_EQ(peaks->size(), stretches.size());
    for (std::size_t k = 0; k < stretches.size(); ++k) EXPECT_EQ((*peaks)[k], cases[k].peak) << k;
}

TEST(RangePeaks, AcrossPiecesAndOnlyTwoChannels) {
    base::testing::TempFolder temp("range_peaks_long");
    const std::size_t frames = 40000;
    std::vector<float> three(3 * frames, 0.01f);
    // The reader decodes 32768 samples at a time: 10922 frames of three channels.
    three[3 * 10922] = 0.7f;           // the first frame of the second piece
    three[3 * 10921 + 1] = -0.6f;      // the last frame of the first piece, right channel
    three[3 * 30000 + 2] = 1.0f;       // a third channel: not heard
    // At 1024 Hz every frame's time is exact.
    const std::string path = wav_file(temp, "three.wav", 1024, 3, three);
    auto peaks = take_range_peaks(path, {{10922.0 / 1024, 1.0 / 1024}, {10921.0 / 1024, 1.0 / 1024}, {20, 20}, {0, 40}});
    ASSERT_TRUE(peaks) << peaks.error();
    EXPECT_EQ(*peaks, (std::vector<float>{0.7f, 0.6f, 0.01f, 0.7f}));

    auto missing = take_range_peaks((temp.path / "none.wav").string(), {{0, 1}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Could not read " + (temp.path / "none.wav").string() + ": ", 0), 0u) << missing.error();
}

}  // namespace
}  // namespace ortle::audio
