#pragma once
// How the engine finds its devices: the host of a driver code, the names it shows, the
// configuration it picks, and the lists the device chooser and the input list show.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ortle/audio/device/audio_device.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// The host of a driver code, or the sentence why there is none.
using HostLookup = std::function<base::Result<HostPtr>(std::uint8_t driver)>;

// The sentence that refuses the "asio" driver.
inline constexpr const char* kAsioRefused = "ASIO: This system has no ASIO drivers.";

// The system's hosts: 0 → ALSA (always there); 1 → kAsioRefused; 2 → JACK, or "JACK: {}" with
// the reason when no server answers (none is ever started); any other code → ALSA.
base::Result<HostPtr> host_for_driver(std::uint8_t driver);
HostLookup system_hosts();

// The driver codes this machine offers now: 0, then 2 when a JACK server answers.
std::vector<std::uint8_t> available_drivers();

// The device's name, or "Unknown device" / "Unknown input" when the layer cannot give one.
std::string device_display_name(const AudioDevice& device);
std::string input_display_name(const AudioDevice& device);

// Among the ranges whose rates contain `rate`, the best by (f32, at least two channels), the
// later one winning a tie, fixed at `rate`; none when no range contains the rate.
std::optional<StreamConfig> choose_output_config(std::span<const ConfigRange> ranges, std::uint32_t rate);
// Among the ranges whose rates contain `rate`, the one with the most channels, the later one
// winning a tie, fixed at `rate`; none when no range contains the rate.
std::optional<StreamConfig> choose_input_config(std::span<const ConfigRange> ranges, std::uint32_t rate);

// One output device of a driver, as the device chooser shows it.
struct DeviceEntry {
    std::string name;
    bool is_default = false;
    std::uint16_t output_channels = 0;
    std::uint16_t input_channels = 0;
    std::vector<std::uint32_t> sample_rates;  // of 44100, 48000, 88200, 96000, ascending
    std::optional<std::pair<std::uint32_t, std::uint32_t>> buffer_range;  // JACK only
    friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

// The driver's output devices in the host's order (devices whose name cannot be read are left
// out), or the host lookup's sentence.
base::Result<std::vector<DeviceEntry>> list_devices(std::uint8_t driver, const HostLookup& hosts = system_hosts());

// One input of the system's audio, with its default input configuration.
struct InputEntry {
    std::string name;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    bool is_default = false;
    friend bool operator==(const InputEntry&, const InputEntry&) = default;
};

// The inputs of the system's audio (driver 0) whose default configuration can be read, or the
// layer's sentence when they cannot be listed.
base::Result<std::vector<InputEntry>> list_input_devices(const HostLookup& hosts = system_hosts());

// The names of the device's inputs for the meters: on JACK the capture ports' aliases, trimmed,
// padded to `count` entries; empty when the driver names none or every name is blank.
std::vector<std::string> input_channel_names(const AudioDevice& device, bool is_jack, std::uint16_t count);

// Milliseconds since 1970-01-01 00:00 UTC by the system clock; 0 before that.
std::uint64_t now_millis();

}  // namespace ortle::audio
