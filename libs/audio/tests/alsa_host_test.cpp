#include "ortle/audio/device/alsa_host.hpp"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dsp_oracles.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "test_output.hpp"

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;

// An ALSA set-up without a card: "tunvale_out" writes what it is given to a raw file through
// the null PCM, and "default" plays through it and has no capture side.
struct AlsaWithoutACard {
    AlsaWithoutACard() : folder("alsa_file") {
        output = folder.path / "out.raw";
        std::ofstream config(folder.path / "asound.conf");
        config << "pcm.null { type null }\n"
                  "pcm.tunvale_out {\n"
                  "  type file\n"
                  "  slave.pcm \"null\"\n"
                  "  file \"" << output.string() << "\"\n"
                  "  format \"raw\"\n"
                  "  hint { show on description \"Test file output\" }\n"
                  "}\n"
                  "pcm.!default { type asym playback.pcm \"tunvale_out\" }\n";
        config.close();
        ::setenv("ALSA_CONFIG_PATH", (folder.path / "asound.conf").c_str(), 1);
        snd_config_update_free_global();
    }
    ~AlsaWithoutACard() {
        ::unsetenv("ALSA_CONFIG_PATH");
        snd_config_update_free_global();
    }
    base::testing::TempFolder folder;
    fs::path output;
};

// Writes a 1 kHz sine at half scale on every channel and counts the frames it wrote.
class SineWriter final : public StreamCallback {
public:
    SineWriter(SampleFormat format, std::uint16_t channels, std::shared_ptr<std::atomic<std::uint64_t>> frames)
        : format_(format), channels_(channels), frames_(std::move(frames)) {}
    void process(void* data, std::size_t samples, const BlockInstants&) noexcept override {
        const std::uint64_t count = samples / channels_;
        const std::uint64_t start = frames_->load();
        for (std::uint64_t f = 0; f < count; ++f) {
            const float v = testing::test_tone(kTone, 48000, start + f);
            for (std::uint16_t c = 0; c < channels_; ++c) write_float_sample(data, format_, f * channels_ + c, v);
        }
        frames_->store(start + count);
    }
    void error(const StreamError&) override {}
    static constexpr testing::TestOutputOptions kTone{.tone_hz = 1000.0, .amplitude = 0.5};

private:
    SampleFormat format_;
    std::uint16_t channels_;
    std::shared_ptr<std::atomic<std::uint64_t>> frames_;
};

bool wait_for(const std::atomic<std::uint64_t>& frames, std::uint64_t at_least) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (frames.load() < at_least) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// numpy reads the raw file in the format and compares it with the sine, frame by frame, within
// the format's step and 1e-7: both sines are double values made float, and numpy's double sin
// (its SIMD code where the CPU has AVX-512) can turn that rounding by one unit, at most 2^-24.
constexpr const char* kCheck = R"(
import numpy, sys
path, fmt, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
kind = {"i16": "<i2", "u16": "<u2", "i24": "<i4", "i32": "<i4", "f32": "<f4", "f64": "<f8"}[fmt]
raw = numpy.fromfile(path, dtype=kind)[: 2 * frames].astype(numpy.int64 if fmt[0] in "iu" else numpy.float64)
if fmt == "i16": x, lsb = raw / 32768.0, 1 / 32768
elif fmt == "u16": x, lsb = (raw - 32768) / 32768.0, 1 / 32768
elif fmt == "i24": x, lsb = (((raw & 0xFFFFFF) ^ 0x800000) - 0x800000) / 8388608.0, 2.0 ** -23
elif fmt == "i32": x, lsb = raw / 2147483648.0, 2.0 ** -31
else: x, lsb = raw, 0.0
x = x.reshape(-1, 2)
n = numpy.arange(frames)
want = numpy.float32(0.5 * numpy.sin(2 * numpy.pi * 1000.0 * n / 48000)).astype(numpy.float64)
ok = len(x) == frames and numpy.array_equal(x[:, 0], x[:, 1]) and numpy.max(numpy.abs(x[:, 0] - want)) <= lsb + 1e-7
spectrum = numpy.abs(numpy.fft.rfft(x[:, 0]))
ok = ok and abs(numpy.argmax(spectrum) * 48000 / frames - 1000.0) < 1.0
sys.exit(0 if ok else 1)
)";

TEST(AlsaHost, EachStreamFormatWritesTheSineItIsGiven) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    AlsaWithoutACard alsa;
    std::ofstream(alsa.folder.path / "check.py") << kCheck;
    HostPtr host = alsa_host();
    auto devices = host->output_devices();
    ASSERT_TRUE(devices) << devices.error();
    DevicePtr file_out;
    for (const DevicePtr& device : *devices) {
        if (device_display_name(*device) == "tunvale_out") file_out = device;
    }
    ASSERT_TRUE(file_out) << "the hints do not list the test PCM";

    for (SampleFormat format : {SampleFormat::i16, SampleFormat::i24, SampleFormat::i32, SampleFormat::u16,
                                SampleFormat::f32, SampleFormat::f64}) {
        const std::string name(sample_format_name(format));
        auto frames = std::make_shared<std::atomic<std::uint64_t>>(0);
        {
            auto stream = file_out->build_output_stream(StreamConfig{2, 48000, format, std::nullopt},
                                                        std::make_unique<SineWriter>(format, 2, frames));
            ASSERT_TRUE(stream) << name << ": " << stream.error();
            EXPECT_GT((*stream)->block_frames(), 0u) << name;
            ASSERT_TRUE((*stream)->start()) << name;
            ASSERT_TRUE(wait_for(*frames, 48000 + 4 * (*stream)->block_frames())) << name;
        }
        EXPECT_EQ(base::testing::run_program(
                      *python, {alsa.folder.path / "check.py", alsa.output, fs::path(name), fs::path("48000")}),
                  0)
            << name;
        fs::remove(alsa.output);
    }
}

TEST(AlsaHost, TheEngineOpensTheDefaultDeviceAndListsVirtualPcmsAtTheStandardRates) {
    AlsaWithoutACard alsa;
    auto listed = list_devices(kDriverDefault);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_GE(listed->size(), 2u);
    EXPECT_EQ(listed->front().name, "default");
    EXPECT_TRUE(listed->front().is_default);
    const auto file_entry = std::find_if(listed->begin(), listed->end(), [](const DeviceEntry& e) { return e.name == "tunvale_out"; });
    ASSERT_NE(file_entry, listed->end());
    EXPECT_EQ(file_entry->output_channels, 2);
    EXPECT_EQ(file_entry->sample_rates, (std::vector<std::uint32_t>{44100, 48000, 88200, 96000}));
    EXPECT_EQ(file_entry->buffer_range, std::nullopt);

    auto log = std::make_shared<testing::TestOutputLog>();
    DeviceEnvironment environment;
    environment.output = testing::test_output_factory({.tone_hz = 440.0}, log);
    {
        auto engine = engine_start(nullptr, {.sample_rate = 48000}, device_thread_body(std::move(environment)));
        ASSERT_TRUE(engine) << engine.error();
        EXPECT_EQ((*engine)->output_device_name, "default");
        EXPECT_EQ((*engine)->sample_rate, 48000u);
        EXPECT_EQ((*engine)->input_channel_count, 0);
        EXPECT_TRUE((*engine)->input_note);  // "default" plays only
        ASSERT_TRUE(log->format);
        EXPECT_EQ(log->format->format, SampleFormat::f32);
        EXPECT_EQ(log->format->channels, 2);
        ASSERT_TRUE(wait_for(log->frames_rendered, 4800));
        EXPECT_GT((*engine)->device_status->last_callback_ms.load(), 0u);
    }
    EXPECT_GT(fs::file_size(alsa.output), 4800u * 8);

    auto refused = engine_start(nullptr, {.device_name = std::string("no_such_pcm")},
                                device_thread_body(DeviceEnvironment{.output = testing::test_output_factory()}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Audio device \"no_such_pcm\" was not found.");
}

}  // namespace
}  // namespace ortle::audio
