#pragma once
// The tempo of a WAV file on disk or of an audio clip: its channels averaged into one and the
// tempo detection run on that at the file's rate. Reads the file only.

#include <filesystem>
#include <span>
#include <string>

#include "ortle/audio/dsp/tempo.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/audio/audio_track.hpp"

namespace ortle::audio {

inline constexpr std::string_view kNoSteadyBeat =
    "No steady beat was found (it needs 4 seconds or more with clear hits).";

// The estimate, with the first beat in seconds from the file's start; the reader's sentences
// ("Could not read {path}: {error}", "{path}: {reader's error}"), or kNoSteadyBeat for a file
// shorter than 4 seconds or without a steady beat.
base::Result<TempoEstimate> file_tempo_op(const std::string& path);

// The estimate of one audio clip's audio (clip_mono_audio), with the first beat on the timeline
// (the clip's start plus the beat's time into the clip). "No audio track {}." when no track has
// the id (the clip itself may lie on any track), then clip_mono_audio's sentences, then
// kNoSteadyBeat.
base::Result<TempoEstimate> clip_tempo_op(std::span<const project::AudioTrack> tracks, const std::string& track,
                                          const std::string& clip, const std::filesystem::path& media_folder);

// Written with the keys bpm, firstBeat, confidence, alternatives.
inline auto describe_json(json::Tag<TempoEstimate>) {
    return json::record<TempoEstimate>("TempoEstimate", json::field("bpm", &TempoEstimate::bpm),
                                       json::field("firstBeat", &TempoEstimate::first_beat),
                                       json::field("confidence", &TempoEstimate::confidence),
                                       json::field("alternatives", &TempoEstimate::alternatives));
}

}  // namespace ortle::audio
