#pragma once
// The tempo of a WAV file on disk: its channels averaged into one and the tempo detection run
// on that at the file's rate. Reads the file only.

#include <string>

#include "ortle/audio/dsp/tempo.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::audio {

inline constexpr std::string_view kNoSteadyBeat =
    "No steady beat was found (it needs 4 seconds or more with clear hits).";

// The estimate, with the first beat in seconds from the file's start; the reader's sentences
// ("Could not read {path}: {error}", "{path}: {reader's error}"), or kNoSteadyBeat for a file
// shorter than 4 seconds or without a steady beat.
base::Result<TempoEstimate> file_tempo_op(const std::string& path);

// Written with the keys bpm, firstBeat, confidence, alternatives.
inline auto describe_json(json::Tag<TempoEstimate>) {
    return json::record<TempoEstimate>("TempoEstimate", json::field("bpm", &TempoEstimate::bpm),
                                       json::field("firstBeat", &TempoEstimate::first_beat),
                                       json::field("confidence", &TempoEstimate::confidence),
                                       json::field("alternatives", &TempoEstimate::alternatives));
}

}  // namespace ortle::audio
