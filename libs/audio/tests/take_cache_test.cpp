// Take audio at the engine's rate through the cache: files made by sox at test time in the
// formats takes come in, hits that read nothing and share one buffer, reloads on a new
// modification time or rate, the sentences that leave the cache as it was, and a 44.1 kHz stereo
// sine brought to 48 kHz keeping its frequencies (numpy's FFT).

#include "ortle/audio/wav/take_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "ortle/audio/wav/wav.hpp"
#include "programs.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"
#include "test_wav.hpp"

namespace ortle::audio {
namespace {

namespace bt = base::testing;
using testing::write_float_wav;
namespace fs = std::filesystem;

// Writes a file of sox's: `seconds` of a sine at `hz` in every channel.
fs::path sox_sine(const fs::path& sox, const fs::path& path, int rate, int channels, const std::vector<std::string>& format,
                  double seconds, int hz) {
    // sox -n [output options] output synth …: the output's options go before its name.
    std::vector<fs::path> ordered{"-V1", "-D", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels)};
    for (const std::string& f : format) ordered.emplace_back(f);
    ordered.emplace_back(path);
    ordered.emplace_back("synth");
    ordered.emplace_back(std::to_string(seconds));
    ordered.emplace_back("sine");
    ordered.emplace_back(std::to_string(hz));
    EXPECT_EQ(bt::run_program(sox, ordered), 0) << path;
    return path;
}

TEST(TakeCache, FormatsTakesComeIn) {
    const auto sox = bt::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    bt::TempFolder temp("take_cache");
    const struct {
        const char* what;
        int channels;
        std::vector<std::string> format;
        std::uint32_t channels_out;
    } cases[] = {
        {"16-bit mono", 1, {"-b", "16"}, 1},
        {"24-bit stereo", 2, {"-b", "24"}, 2},
        {"32-bit integer stereo", 2, {"-b", "32", "-e", "signed-integer"}, 2},
        {"32-bit float mono", 1, {"-b", "32", "-e", "floating-point"}, 1},
        {"six channels keep the first two", 6, {"-b", "16"}, 2},
    };
    TakeAudioCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = sox_sine(*sox, temp.path / (std::string(c.what) + ".wav"), 48000, c.channels, c.format, 0.5, 440);
        auto loaded = load_take_audio(cache, file, 48000);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->channels, c.channels_out);
        ASSERT_EQ(loaded->samples->size(), 24000u * c.channels_out);
        // At the file's own rate nothing is converted: a sine's peak of sox's default level (1).
        float peak = 0.0f;
        for (float s : *loaded->samples) peak = std::max(peak, std::abs(s));
        EXPECT_NEAR(peak, 1.0f, 0.01f);
    }
    EXPECT_EQ(cache.size(), std::size(cases));

    // 8-bit files are refused with the reader's sentence, and nothing is kept for them.
    const fs::path eight = sox_sine(*sox, temp.path / "eight.wav", 48000, 1, {"-b", "8"}, 0.1, 440);
    auto refused = load_take_audio(cache, eight, 48000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), eight.string() + ": unsupported WAV sample format (8-bit, format 1)");
    EXPECT_EQ(cache.size(), std::size(cases));
}

TEST(TakeCache, HitsReadNothingAndShareOneBuffer) {
    bt::TempFolder temp("take_cache");
    const fs::path file = temp.path / "take.wav";
    write_float_wav(file, 48000, 1, std::vector<float>(480, 0.25f));
    const fs::file_time_type written = fs::last_write_time(file);
    TakeAudioCache cache;
    auto first = load_take_audio(cache, file, 48000);
    ASSERT_TRUE(first) << first.error();

    // New samples under the old modification time: a hit, so the old samples come back, the
    // very same buffer, and the path is one entry however it is spelt.
    write_float_wav(file, 48000, 1, std::vector<float>(480, -0.5f));
    fs::last_write_time(file, written);
    auto hit = load_take_audio(cache, fs::path(temp.path.string() + "//take.wav"), 48000);
    ASSERT_TRUE(hit) << hit.error();
    EXPECT_EQ(hit->samples.get(), first->samples.get());
    EXPECT_EQ(hit->samples->front(), 0.25f);
    EXPECT_EQ(cache.size(), 1u);

    // A new modification time reads the file again.
    fs::last_write_time(file, written + std::chrono::seconds(2));
    auto reloaded = load_take_audio(cache, file, 48000);
    ASSERT_TRUE(reloaded) << reloaded.error();
    EXPECT_NE(reloaded->samples.get(), first->samples.get());
    EXPECT_EQ(reloaded->samples->front(), -0.5f);
    EXPECT_EQ(first->samples->front(), 0.25f) << "a buffer handed out never changes";

    // Another rate reads it again and takes the entry's place.
    auto other_rate = load_take_audio(cache, file, 24000);
    ASSERT_TRUE(other_rate) << other_rate.error();
    EXPECT_EQ(other_rate->samples->size(), 240u);
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.begin()->second.rate, 24000u);
    auto back = load_take_audio(cache, file, 48000);
    ASSERT_TRUE(back);
    EXPECT_NE(back->samples.get(), reloaded->samples.get());
}

TEST(TakeCache, FailuresLeaveTheCacheAsItWas) {
    bt::TempFolder temp("take_cache");
    const fs::path file = temp.path / "take.wav";
    write_float_wav(file, 48000, 2, std::vector<float>(96, 0.5f));
    TakeAudioCache cache;
    auto kept = load_take_audio(cache, file, 48000);
    ASSERT_TRUE(kept);

    const fs::path missing = temp.path / "gone.wav";
    auto gone = load_take_audio(cache, missing, 48000);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), missing.string() + ": No such file or directory (os error 2)");

    // The file cut short inside its header: the reader's sentence, and the old entry stays.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write("RIFF", 4);
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
    auto cut = load_take_audio(cache, file, 48000);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().rfind(file.string() + ": ", 0), 0u) << cut.error();
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.begin()->second.samples.get(), kept->samples.get());

    prune_take_audio_cache(cache, {temp.path / "other.wav"});
    EXPECT_TRUE(cache.empty());
}

TEST(TakeCache, StereoAtAnotherRateKeepsItsFrequencies) {
    const auto sox = bt::find_program("sox");
    const auto python = bt::python_with_modules("numpy");
    if (!sox || !python) GTEST_SKIP() << "sox or python3 with numpy is not installed";
    bt::TempFolder temp("take_cache");
    const fs::path file = temp.path / "sines.wav";
    // Left 440 Hz, right 1000 Hz, one second at 44.1 kHz.
    ASSERT_EQ(bt::run_program(*sox, {"-V1", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", "1", "sine",
                                     "440", "sine", "1000"}),
              0);
    TakeAudioCache cache;
    auto loaded = load_take_audio(cache, file, 48000);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->channels, 2u);
    EXPECT_EQ(loaded->samples->size(), 2u * 48000u);
    std::ofstream(temp.path / "out.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(loaded->samples->data()),
               static_cast<std::streamsize>(loaded->samples->size() * sizeof(float)));
    EXPECT_EQ(testing::run_python_script(*python, temp.path, R"(
import numpy as np
x = np.fromfile("out.f32", dtype=np.float32).reshape(-1, 2)
for channel, hz in ((0, 440.0), (1, 1000.0)):
    spectrum = np.abs(np.fft.rfft(x[:, channel] * np.hanning(len(x))))
    peak = np.argmax(spectrum) * 48000.0 / len(x)
    if abs(peak - hz) > 2.0:
        print("channel", channel, "peaks at", peak, "not", hz)
        sys.exit(1)
)"),
              0);
}

}  // namespace
}  // namespace ortle::audio
