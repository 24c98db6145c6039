#include "plugin/fake_plugin.hpp"

#include <algorithm>

#include "ortle/json/read/visit.hpp"

namespace ortle::plughost {

FakePlugin::FakePlugin(std::uint64_t channels, float gain, std::uint64_t latency)
    : delay_(channels, std::vector<float>(std::max<std::uint64_t>(latency, 1), 0.0f)), latency_(latency), gain_(gain) {
    order_.reserve(max_block_midi);
}

base::Result<std::unique_ptr<FakePlugin>> new_fake_plugin(std::uint64_t channels, float gain, std::uint64_t latency) {
    if (latency > max_fake_latency) return base::fail("The test plugin's latency can be at most 1048576 samples.");
    return std::make_unique<FakePlugin>(channels, gain, latency);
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
    if (gain == nullptr || !gain->number_as_f64(value)) return base::fail("Bad state.");
    gain_ = json::detail::narrow_to_float(value);
    return {};
}

}  // namespace ortle::plughost
