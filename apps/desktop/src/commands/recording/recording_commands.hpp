#pragma once
// The recording commands: the training recorder (one input into a labelled WAV file in the
// "takes" folder), the unfinished take spools left in the record folder, arming audio tracks,
// and the latency measurements of the device, a hardware insert and an external instrument.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dispatch/commands.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

// start_recording, recording_level, stop_recording.
void register_training_commands(CommandSet& commands);
// unfinished_takes, discard_take, recover_take.
void register_unfinished_take_commands(CommandSet& commands);
// armed_tracks, arm_track.
void register_arming_commands(CommandSet& commands);
// measure_latency, measure_insert_latency, measure_external_latency.
void register_latency_commands(CommandSet& commands);

// take_peaks, sample_peaks.
void register_peak_commands(CommandSet& commands);
// record_start, record_stop.
void register_take_commands(CommandSet& commands);

// Every family above.
void register_recording_commands(CommandSet& commands);

// A label made safe for a file name: ASCII letters, digits and "-" stay, every other character
// (each one of a multi-byte one) becomes one "_".
std::string take_label_slug(std::string_view label);

// A written training take.
struct TrainingTakeFile {
    std::string path;  // as text, invalid bytes replaced
    double seconds = 0.0;
    float peak_db = 0.0f;
};

inline auto describe_json(json::Tag<TrainingTakeFile>) {
    using T = TrainingTakeFile;
    return json::record<T>("RecordedTake", json::field("path", &T::path), json::field("seconds", &T::seconds),
                           json::field("peakDb", &T::peak_db));
}

// Writes `samples` as "{slug}-{n}.wav" (the smallest n from 1 whose name is free) into `folder`
// (created with its parents) through the safe writer. Fails with the system's text, unchanged.
base::Result<TrainingTakeFile> write_training_take(const std::filesystem::path& folder, std::string_view label,
                                                   std::uint32_t sample_rate, std::span<const float> samples);

class Audio;

// The body of measure_external_latency on `clock`: sends the ping (engine command 23 with a new
// ping id) and waits for its own answer.
base::Result<std::uint32_t> measure_external_latency(Audio& audio, std::uint16_t track, std::uint16_t in_pair,
                                                     base::Clock& clock);

}  // namespace ortle::desktop
