#pragma once
// audio-settings.json: the chosen device, the measured round-trip latencies and the MIDI clock
// options, read once at start-up and written back whole after every change.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "args/argument_records.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::audio {
class Engine;
}

namespace ortle::desktop {

// One measured round trip, keyed "driver|device|rate|buffer frames" of the device it ran on.
struct LatencyRecord {
    std::string key;
    double seconds = 0.0;
    std::uint16_t input = 0;  // the input channel the test signal came back on
    friend bool operator==(const LatencyRecord&, const LatencyRecord&) = default;
};

inline auto describe_json(json::Tag<LatencyRecord>) {
    return json::record<LatencyRecord>("LatencyRecord", json::field("key", &LatencyRecord::key),
                                       json::field("seconds", &LatencyRecord::seconds),
                                       json::field("input", &LatencyRecord::input))
        .all_defaulted();
}

// The whole file.
struct AudioConfig {
    AudioSetupJson setup;
    std::vector<LatencyRecord> latencies;
    std::optional<std::string> midi_clock;  // the port that receives clock; none: no clock output
    bool no_clock_beats = false;            // timecode only
    std::optional<std::uint8_t> mtc_fps;    // none: no timecode
    friend bool operator==(const AudioConfig&, const AudioConfig&) = default;
};

inline auto describe_json(json::Tag<AudioConfig>) {
    return json::record<AudioConfig>("AudioConfig", json::field("setup", &AudioConfig::setup),
                                     json::field("latencies", &AudioConfig::latencies),
                                     json::field("midiClock", &AudioConfig::midi_clock),
                                     json::field("noClockBeats", &AudioConfig::no_clock_beats),
                                     json::field("mtcFps", &AudioConfig::mtc_fps))
        .all_defaulted();
}

inline constexpr std::string_view kAudioSettingsFile = "audio-settings.json";

// Reads the file's bytes strictly: one JSON object and only white space after it; a repeated
// key, a value of the wrong type or trailing text is refused with the reader's sentence.
// Unknown keys are passed over; absent keys take their defaults.
base::Result<AudioConfig> read_audio_settings(std::span<const std::uint8_t> bytes);
base::Result<AudioConfig> read_audio_settings(std::string_view text);

// The most bytes of audio-settings.json that are read: the set-up and its latency records are a
// few kilobytes, so a larger file is no settings file.
inline constexpr std::uint64_t kAudioSettingsMaxBytes = std::uint64_t{16} << 20;

// The settings from `path`, or the defaults when the file is missing, unreadable, larger than
// kAudioSettingsMaxBytes (no more than that and one piece is ever read) or invalid.
AudioConfig load_audio_settings(const std::filesystem::path& path);

// The file's text: pretty-printed, every key in its order, nulls and [] written, no final
// line break.
std::string audio_settings_text(const AudioConfig& config);

// Writes the file through a temporary file renamed over it, so a failed write leaves the old
// file as it was; the sentence of the failure (which callers ignore).
base::Result<void> save_audio_settings(const std::filesystem::path& path, const AudioConfig& config);

// The driver code of a driver word: "asio" and "jack" exactly; every other word is the system's
// audio (ALSA).
std::uint8_t driver_code(std::string_view word);
// The word of a driver code: "wasapi", "asio" or "jack".
std::string_view driver_word(std::uint8_t code);

// The key of the running engine's set-up: driver word, device name, rate and the buffer size the
// device runs with, joined by "|".
std::string latency_key(const audio::Engine& engine);

// The first record of `config` whose key is the engine's; none without an engine.
std::optional<LatencyRecord> find_latency_record(const AudioConfig& config, const audio::Engine* engine);

}  // namespace ortle::desktop
