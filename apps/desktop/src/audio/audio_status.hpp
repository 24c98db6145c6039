#pragma once
// The audio status the front end shows (device, driver, buffer, latencies, dropouts, warnings,
// MIDI clock), and the watchdog that notices a lost device, reports it and reopens the device
// when it comes back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_state.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// The driver a status names: the system's audio ("wasapi", ALSA here), ASIO or JACK.
enum class Driver : std::uint8_t { Wasapi, Asio, Jack };

inline auto describe_json(json::Tag<Driver>) {
    return json::names<Driver>("Driver",
                               {{Driver::Wasapi, "wasapi"}, {Driver::Asio, "asio"}, {Driver::Jack, "jack"}});
}

// The driver of a driver code; a code of no other driver is the system's audio.
Driver driver_of(std::uint8_t code);

struct AudioStatus {
    bool ready = false;
    bool reconnecting = false;
    double take_memory_mb = 0.0;
    std::vector<std::string> playback_warnings;
    std::optional<std::string> device_name;
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::string> soundfont;
    std::optional<std::string> error;
    Driver driver = Driver::Wasapi;
    std::optional<std::uint32_t> buffer_frames;
    std::optional<double> buffer_ms;
    std::optional<std::string> buffer_note;
    std::optional<double> output_latency_ms;
    std::uint16_t input_channels = 0;
    std::vector<std::string> input_names;
    std::optional<std::string> input_device;
    std::optional<double> round_trip_ms;
    std::optional<std::uint16_t> loopback_input;
    bool asio_available = false;
    bool jack_available = false;
    std::uint32_t input_dropouts = 0;
    std::uint32_t output_dropouts = 0;
    double pdc_ms = 0.0;
    std::optional<std::string> midi_clock;
    bool midi_clock_beats = true;
    std::optional<std::uint8_t> mtc_fps;
    std::uint32_t output_channels = 0;
    friend bool operator==(const AudioStatus&, const AudioStatus&) = default;
};

inline auto describe_json(json::Tag<AudioStatus>) {
    using S = AudioStatus;
    return json::record<S>(
        "AudioStatus", json::field("ready", &S::ready), json::field("reconnecting", &S::reconnecting),
        json::field("takeMemoryMb", &S::take_memory_mb), json::field("playbackWarnings", &S::playback_warnings),
        json::field("deviceName", &S::device_name), json::field("sampleRate", &S::sample_rate),
        json::field("soundfont", &S::soundfont), json::field("error", &S::error), json::field("driver", &S::driver),
        json::field("bufferFrames", &S::buffer_frames), json::field("bufferMs", &S::buffer_ms),
        json::field("bufferNote", &S::buffer_note), json::field("outputLatencyMs", &S::output_latency_ms),
        json::field("inputChannels", &S::input_channels), json::field("inputNames", &S::input_names),
        json::field("inputDevice", &S::input_device), json::field("roundTripMs", &S::round_trip_ms),
        json::field("loopbackInput", &S::loopback_input), json::field("asioAvailable", &S::asio_available),
        json::field("jackAvailable", &S::jack_available), json::field("inputDropouts", &S::input_dropouts),
        json::field("outputDropouts", &S::output_dropouts), json::field("pdcMs", &S::pdc_ms),
        json::field("midiClock", &S::midi_clock), json::field("midiClockBeats", &S::midi_clock_beats),
        json::field("mtcFps", &S::mtc_fps), json::field("outputChannels", &S::output_channels));
}

// The status from the state; called with the Audio lock held. `drivers` are the usable driver
// codes of this machine.
AudioStatus build_audio_status(const AudioCore& core, const std::vector<std::uint8_t>& drivers);
// Locks Audio and builds the status.
AudioStatus current_audio_status(Audio& audio);


// The watchdog's state between ticks.
struct Watchdog {
    std::uint64_t next_retry = 0;  // Unix ms; 0 at start
};

inline constexpr std::uint64_t kWatchdogPeriodMs = 500;
inline constexpr std::uint64_t kReconnectPeriodMs = 2000;

// One watchdog tick at `now_ms`: a lost device is stopped, dropped and reported; while lost,
// a reopen with the saved set-up is tried at most every 2 s.
void watchdog_tick(App& app, Audio& audio, Watchdog& watchdog, std::uint64_t now_ms);

// The lost-device sentence.
std::string lost_device_text(const std::string& device, const std::string& reason);

}  // namespace ortle::desktop
