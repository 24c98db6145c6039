// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Small rules the processors share beside their parameter tables (effect_params.hpp).

#include <algorithm>
#include <cmath>

namespace ortle::audio {

// Decibels as a linear gain.
inline float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }

// A song tempo as the tempo-following processors keep it: held to 20..600 BPM; a NaN leaves the
// stored tempo as it was.
inline void store_tempo(float& stored, float bpm) {
    if (!std::isnan(bpm)) stored = std::clamp(bpm, 20.0f, 600.0f);
}

}  // namespace ortle::audio
