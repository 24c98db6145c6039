#pragma once
// The input of the plug-in benchmarks: one block of white noise in -0.5..0.5 from a seed (a
// linear congruential generator, so every run gets the same samples).

#include <cstdint>
#include <vector>

inline std::vector<float> plugin_noise(std::uint32_t seed, std::uint32_t frames) {
    std::vector<float> out(frames);
    for (auto& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return out;
}
