#pragma once
// What the encoder benchmarks feed their encoder and the outside command beside it: half a minute
// of stereo at 44.1 kHz (chords with a little noise, as a mix might hold), and the same samples
// as a WAV file for the command, removed again with its output when the benchmark ends.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "ortle/audio/render/wav_writer.hpp"

namespace bench {

inline constexpr std::uint32_t kEncoderRate = 44100;
inline constexpr double kEncoderSeconds = 30.0;

inline const std::vector<float>& encoder_material() {
    static const std::vector<float> samples = [] {
        const auto frames = static_cast<std::size_t>(kEncoderSeconds * kEncoderRate);
        std::vector<float> out(2 * frames);
        std::uint32_t noise = 7;
        for (std::size_t i = 0; i < frames; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / kEncoderRate;
            const double hiss = 0.01 * (static_cast<double>(noise) / 4294967296.0 - 0.5);
            out[2 * i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                            0.2 * std::sin(2 * std::numbers::pi * 2217 * t) + hiss);
            out[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 329.6 * t + 0.1) + hiss);
        }
        return out;
    }();
    return samples;
}

// Seconds of audio per second of wall time.
inline void count_realtime(benchmark::State& state, double audio_seconds) {
    state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The material as a WAV file in the temporary folder, and a name for the command's output.
struct MaterialFiles {
    MaterialFiles(const char* name, ortle::audio::WavFormat format, const char* extension) {
        const std::string stem = std::string("tunvale-bench-") + name + "-" + std::to_string(::getpid());
        input = std::filesystem::temp_directory_path() / (stem + ".wav");
        output = std::filesystem::temp_directory_path() / (stem + extension);
        written = ortle::audio::write_wav_file(input, kEncoderRate, 2, encoder_material(), format).has_value();
    }
    ~MaterialFiles() {
        std::error_code ignored;
        std::filesystem::remove(input, ignored);
        std::filesystem::remove(output, ignored);
    }
    MaterialFiles(const MaterialFiles&) = delete;
    MaterialFiles& operator=(const MaterialFiles&) = delete;

    std::filesystem::path input;
    std::filesystem::path output;
    bool written = false;
};

}  // namespace bench
