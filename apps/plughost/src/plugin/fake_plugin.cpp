/*
 * Builds the test plug-in and answers its parameter and state requests, which come down to one
 * gain value. The factories check the latency before any delay line is allocated, then choose one
 * instance or a left and right pair. Requests write the same gain that block processing reads, and
 * nothing here locks, so the caller must keep the two apart.
 */
#include "plugin/fake_plugin.hpp"

#include <algorithm>

#include "ortle/json/read/visit.hpp"
#include "plugin/dual_mono.hpp"

namespace ortle::plughost {

// Each line gets at least one sample, even at latency 0. With 4 channels and latency 256 the plain
// kind has four lines of 256 samples, a mono one a single line.
FakePlugin::FakePlugin(std::uint64_t channels, float gain, std::uint64_t latency, std::uint64_t mono_frames)
    : delay_(mono_frames != 0 ? 1 : channels, std::vector<float>(std::max<std::uint64_t>(latency, 1), 0.0f)),
      latency_(latency),
      gain_(gain),
      mono_(mono_frames != 0),
      mono_in_(mono_frames, 0.0f) {
    // Room made here lets the audio thread push a full block's events without allocating.
    order_.reserve(max_block_midi);
}

base::Result<std::unique_ptr<FakePlugin>> new_fake_plugin(std::uint64_t channels, float gain, std::uint64_t latency) {
    if (latency > max_fake_latency) return base::fail("The test plugin's latency can be at most 1048576 samples.");
    return std::make_unique<FakePlugin>(channels, gain, latency);
}

base::Result<std::unique_ptr<HostedPlugin>> new_fake_for_exchange(std::uint64_t channels, std::uint64_t max_frames,
                                                                  float gain, std::uint64_t latency, bool mono) {
    if (latency > max_fake_latency) return base::fail("The test plugin's latency can be at most 1048576 samples.");
    if (!mono) return std::unique_ptr<HostedPlugin>(std::make_unique<FakePlugin>(channels, gain, latency));
    // At least 1, because a mono_frames of 0 would make a plain multichannel instance instead.
    const std::uint64_t frames = std::max<std::uint64_t>(max_frames, 1);
    auto left = std::make_unique<FakePlugin>(channels, gain, latency, frames);
    if (channels < 2) return std::unique_ptr<HostedPlugin>(std::move(left));
    return std::unique_ptr<HostedPlugin>(std::make_unique<DualMonoPlugin>(
        std::move(left), std::make_unique<FakePlugin>(channels, gain, latency, frames), channels, max_frames));
}

base::Result<void> FakePlugin::set_param(std::string_view id, double value) {
    if (id != "0" && id != "gain") return base::fail("No parameter " + std::string(id) + ".");
    gain_ = json::detail::narrow_to_float(value);
    return {};
}

base::Result<void> FakePlugin::open_editor(std::int64_t, std::string_view, bool) {
    return base::fail("This plugin has no window.");
}

base::Result<void> FakePlugin::load_preset(std::string_view) { return base::fail("This plugin has no presets."); }

json::Value FakePlugin::get_state() const { return json::Object{{"gain", gain_}}; }

base::Result<void> FakePlugin::set_state(const json::Value& state) {
    const json::Value* gain = state.get("gain");
    double value = 0;
    // The gain is written only after the value has been read as a number, so a refused state
    // leaves the old one in force.
    if (gain == nullptr || !gain->number_as_f64(value)) return base::fail("Bad state.");
    gain_ = json::detail::narrow_to_float(value);
    return {};
}

}  // namespace ortle::plughost
