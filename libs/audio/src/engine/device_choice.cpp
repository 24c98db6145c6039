// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/engine/device_choice.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "ortle/audio/device/alsa_host.hpp"
#include "ortle/audio/device/jack_host.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/base/text.hpp"

namespace ortle::audio {

// ASIO is refused outright and JACK errors get a prefix naming their source. Every other driver
// number, known or not, leads to ALSA.
base::Result<HostPtr> host_for_driver(std::uint8_t driver) {
    if (driver == kDriverAsio) return base::fail(kAsioRefused);
    if (driver == kDriverJack) {
        auto host = jack_host();
        if (!host) return base::fail("JACK: " + std::move(host).error());
        return std::move(*host);
    }
    return alsa_host();
}

HostLookup system_hosts() { return [](std::uint8_t driver) { return host_for_driver(driver); }; }

// The default driver is listed first and unconditionally. JACK depends on its server answering at
// this moment, so two calls can give different lists.
std::vector<std::uint8_t> available_drivers() {
    std::vector<std::uint8_t> drivers{kDriverDefault};
    if (jack_server_answers()) drivers.push_back(kDriverJack);
    return drivers;
}

std::string device_display_name(const AudioDevice& device) {
    auto name = device.name();
    return name ? std::move(*name) : std::string("Unknown device");
}

std::string input_display_name(const AudioDevice& device) {
    auto name = device.name();
    return name ? std::move(*name) : std::string("Unknown input");
}

namespace {

bool contains(const ConfigRange& range, std::uint32_t rate) { return range.min_rate <= rate && rate <= range.max_rate; }

// Scans once for the best range that contains rate and returns it fixed to that rate, or nothing
// if none contains it. better(a, b) must be strict, meaning false for equals, or the tie rule
// below fails.
template <class Better>
std::optional<StreamConfig> choose(std::span<const ConfigRange> ranges, std::uint32_t rate, Better better) {
    const ConfigRange* best = nullptr;
    for (const ConfigRange& range : ranges) {
        // `>=`: of equals the later one wins.
        if (contains(range, rate) && (best == nullptr || !better(*best, range))) best = &range;
    }
    if (best == nullptr) return std::nullopt;
    return StreamConfig{best->channels, rate, best->format, std::nullopt};
}

}  // namespace

std::optional<StreamConfig> choose_output_config(std::span<const ConfigRange> ranges, std::uint32_t rate) {
    // Pairs compare the format first, so mono f32 beats stereo i16. Channels only count as "at
    // least two": f32 ranges with 2 and 8 channels tie, and the later one is taken.
    auto key = [](const ConfigRange& r) { return std::pair{r.format == SampleFormat::f32, r.channels >= 2}; };
    return choose(ranges, rate, [&](const ConfigRange& a, const ConfigRange& b) { return key(a) > key(b); });
}

// Only the channel count matters here, not the format: 8 channels of i16 beat 2 channels of f32.
std::optional<StreamConfig> choose_input_config(std::span<const ConfigRange> ranges, std::uint32_t rate) {
    return choose(ranges, rate, [](const ConfigRange& a, const ConfigRange& b) { return a.channels > b.channels; });
}

// Fails only if the host or its device list cannot be had. Trouble with a single device costs
// less: one without a readable name is skipped, and one whose configurations cannot be read is
// still listed with those fields at their defaults.
base::Result<std::vector<DeviceEntry>> list_devices(std::uint8_t driver, const HostLookup& hosts) {
    auto host = hosts(driver);
    if (!host) return base::fail(std::move(host).error());
    std::optional<std::string> default_name;
    // A missing or unnamed default device is no error; then no entry is marked as default.
    if (DevicePtr device = (*host)->default_output_device(); device) {
        if (auto name = device->name(); name) default_name = std::move(*name);
    }
    auto devices = (*host)->output_devices();
    if (!devices) return base::fail(std::move(devices).error());
    constexpr std::array<std::uint32_t, 4> kStandardRates = {44100, 48000, 88200, 96000};
    std::vector<DeviceEntry> entries;
    for (const DevicePtr& device : *devices) {
        auto name = device->name();
        if (!name) continue;
        DeviceEntry entry;
        entry.name = std::move(*name);
        if (auto ranges = device->output_configs(); ranges) {
            for (const ConfigRange& range : *ranges) {
                entry.output_channels = std::max(entry.output_channels, range.channels);
                for (std::uint32_t rate : kStandardRates) {
                    // Ranges may overlap or repeat for different formats, so a rate is added only
                    // once: 44100–48000 and 48000–96000 together list 48000 a single time.
                    if (contains(range, rate) &&
                        std::find(entry.sample_rates.begin(), entry.sample_rates.end(), rate) == entry.sample_rates.end()) {
                        entry.sample_rates.push_back(rate);
                    }
                }
                // With several JACK ranges, the last one that has a buffer range decides.
                if (driver == kDriverJack && range.buffer_range) entry.buffer_range = range.buffer_range;
            }
        }
        // Rates were collected range by range, so a later range may have added a lower one.
        std::sort(entry.sample_rates.begin(), entry.sample_rates.end());
        if (auto ranges = device->input_configs(); ranges) {
            for (const ConfigRange& range : *ranges) entry.input_channels = std::max(entry.input_channels, range.channels);
        }
        entry.is_default = default_name && *default_name == entry.name;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Describes each input by its default configuration, not by the widest one it offers, and skips a
// device that has none. Unlike list_devices, it keeps a device whose name cannot be read, under
// the substitute name. Only the default driver is asked.
base::Result<std::vector<InputEntry>> list_input_devices(const HostLookup& hosts) {
    auto host = hosts(kDriverDefault);
    if (!host) return base::fail(std::move(host).error());
    std::optional<std::string> default_name;
    if (DevicePtr device = (*host)->default_input_device(); device) {
        if (auto name = device->name(); name) default_name = std::move(*name);
    }
    auto devices = (*host)->input_devices();
    if (!devices) return base::fail(std::move(devices).error());
    std::vector<InputEntry> entries;
    for (const DevicePtr& device : *devices) {
        auto config = device->default_input_config();
        if (!config) continue;
        InputEntry entry{input_display_name(*device), config->sample_rate, config->channels, false};
        entry.is_default = default_name && *default_name == entry.name;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> input_channel_names(const AudioDevice& device, bool is_jack, std::uint16_t count) {
    if (!is_jack) return {};
    std::vector<std::string> names = device.input_channel_names(count);
    // Makes the index equal the channel number over exactly count channels: missing names become
    // empty, surplus ones are cut.
    names.resize(count);
    bool any = false;
    for (std::string& name : names) {
        name = std::string(base::trim_white_space(name));
        any = any || !name.empty();
    }
    // Names that are all blank count as no names. If even one is filled, the blanks stay in place
    // so that the others keep their channel.
    if (!any) return {};
    return names;
}

std::uint64_t now_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before 1970 gives a negative count, which would turn into a huge number when
    // made unsigned.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace ortle::audio
