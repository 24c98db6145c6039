#pragma once
// Values many of the audio tests share: the rate they run at, the non-finite numbers fed to code
// that must refuse or survive them, the bar length and the playing speed of the session and
// player tests, a sine and white noise, reading a file back, the master output of a routing, and
// the General MIDI sound font Debian installs.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ortle::audio::testing {

// The sample rate most tests open a device or render at, as the engine takes it and as the
// signal-processing functions take it.
inline constexpr std::uint32_t kRate = 48000;
inline constexpr double kRateHz = 48000.0;

// Non-finite samples and parameters (float) and times (double, as the converted float gives it).
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// One bar of 4/4 in ticks (960 a quarter) and the ticks a frame advances at 120 BPM and 48 kHz.
inline constexpr double kBar = 3840;
inline constexpr double kTicksPerFrame = 0.04;

// A track or bus routed to the master output rather than to a bus.
inline constexpr std::optional<std::uint32_t> kMaster = std::nullopt;

// The linear gain of a level in decibels.
inline float gain_of(float decibels) {
    return std::pow(10.0f, decibels / 20.0f);
}

// A block of frames across two channels.
struct Stereo {
    std::vector<float> left, right;
};

// n samples of a sine at hz, at kRateHz, with that peak level.
inline std::vector<float> sine(std::size_t n, double hz, float level = 0.5f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = level *
               static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRateHz));
    }
    return v;
}

// n samples of white noise, uniform in [-level, level], the same for the same seed.
inline std::vector<float> noise(std::size_t n, unsigned seed, float level = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-level, level);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// The ticks of one tab space (240) at 120 BPM and 48 kHz, in frames: 0.125 s.
inline constexpr std::uint64_t kFramesPerSpace = 6000;

// A file's whole contents.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The little-endian 32-bit word at that offset of a file's bytes.
inline std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

// The sound font of the timgm6mb-soundfont package; tests that need it skip when it is missing.
inline const std::filesystem::path kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

} // namespace ortle::audio::testing
