// Synthesizers playing one font built and deleted on several threads at once, as the live engine
// and an export's rack (or two exports, or the tracks of one rack) do: FluidSynth shares the
// font's samples between them through a counted cache, and no count may be lost, or the samples
// are freed while a synthesizer still plays them (ASan reports the read; elsewhere the sound
// changes). The loads run side by side once each has taken the samples.
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <barrier>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kTimGM;

constexpr std::uint32_t kSynthRate = 48000;
constexpr std::size_t kFrames = 2048;

// A note struck afresh and `kFrames` frames of it, both channels one after the other.
std::vector<float> strike(SoundFontSynth& synth, std::uint8_t key) {
    synth.end_all_notes(true);
    synth.channel_message(0, 0xC0, 24, 0);
    synth.channel_message(0, 0x90, key, 110);
    std::vector<float> out(2 * kFrames);
    synth.render(kFrames, out.data(), out.data() + kFrames);
    return out;
}

TEST(SoundFontConcurrency, SynthesizersOfOneFontBuiltAndDeletedOnManyThreadsKeepItsSamples) {
    std::error_code error;
    if (!std::filesystem::exists(kTimGM, error))
        GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font) << font.error();
    constexpr std::size_t kThreads = 6;
    constexpr int kRounds = 40;
    constexpr std::uint8_t kFirstKey = 40;
    // What a fresh synthesizer plays for the strikes below, made before the threads and let go
    // of, so that the font's samples are held only by the font and the survivors.
    std::vector<std::vector<float>> want;
    {
        auto reference = new_soundfont_synth(*font, kSynthRate);
        ASSERT_TRUE(reference) << reference.error();
        for (std::size_t k = 0; k < kThreads; ++k) {
            want.push_back(strike(**reference, static_cast<std::uint8_t>(kFirstKey + k)));
            ASSERT_GT(*std::max_element(want.back().begin(), want.back().end()), 0.01f) << "strike " << k;
        }
    }

    // Each thread builds a synthesizer and deletes its previous one, every round starting
    // together with the others; it keeps the last one it built.
    std::vector<std::unique_ptr<SoundFontSynth>> survivors(kThreads);
    std::vector<std::string> failures(kThreads);
    {
        std::barrier together(static_cast<std::ptrdiff_t>(kThreads));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                for (int round = 0; round < kRounds; ++round) {
                    together.arrive_and_wait();
                    auto built = new_soundfont_synth(*font, kSynthRate);
                    if (!built) {
                        failures[i] = built.error();
                        together.arrive_and_drop();
                        return;
                    }
                    survivors[i] = std::move(*built);
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
    }
    for (const std::string& failure : failures)
        ASSERT_EQ(failure, "");

    // The survivors go one by one; before each goes, every one left still plays the font's
    // samples as the reference did. Counts lost above free them while some are left.
    for (std::size_t k = 0; !survivors.empty(); ++k) {
        for (std::size_t i = 0; i < survivors.size(); ++i) {
            ASSERT_EQ(strike(*survivors[i], static_cast<std::uint8_t>(kFirstKey + k)), want[k])
                << "synthesizer " << i << " of " << survivors.size();
        }
        survivors.pop_back();
    }
}

} // namespace
} // namespace ortle::audio
