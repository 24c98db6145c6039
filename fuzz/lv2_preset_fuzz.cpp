// A preset's Turtle file from the input, read against a fixed description: every port value names
// a settable port or parameter and lies within its range; every state property has a key and a
// type, and texts, URIs and paths end with their zero byte.
#include <lv2/atom/atom.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "lv2host/lv2_presets.hpp"

namespace {

using namespace ortle::plughost;

Lv2PortDescription control(std::string symbol, std::uint32_t index, bool input, double min, double max) {
    Lv2PortDescription p;
    p.symbol = std::move(symbol);
    p.index = index;
    p.kind = Lv2PortKind::control;
    p.input = input;
    p.minimum = min;
    p.maximum = max;
    return p;
}

const Lv2PluginDescription& description() {
    static const Lv2PluginDescription d = [] {
        Lv2PluginDescription made;
        made.uri = "urn:fuzz:plugin";
        made.ports = {control("gain", 0, true, -90, 24), control("rev", 1, true, 5, 1), control("out", 2, false, 0, 1)};
        made.ports[1].hidden = true;
        made.writable_parameters = {control("urn:fuzz#level", 10000, true, 0, 1)};
        return made;
    }();
    return d;
}

const Lv2PortDescription* target_of(std::uint32_t index) {
    for (const auto& p : description().ports)
        if (p.index == index && p.input) return &p;
    for (const auto& p : description().writable_parameters)
        if (p.index == index) return &p;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    TurtleGraph graph;
    (void)read_turtle_bytes(graph, "/fuzz/preset.lv2/preset.ttl", input);  // what was read before an error stays
    const Lv2PresetValues values = read_preset_values(graph, description(), "urn:fuzz:preset");
    for (const auto& [index, value] : values.ports) {
        const Lv2PortDescription* port = target_of(index);
        check(port != nullptr);
        check(value >= std::min(port->minimum, port->maximum) && value <= std::max(port->minimum, port->maximum));
    }
    for (const Lv2StateProperty& property : values.state) {
        check(!property.key.empty() && !property.type.empty());
        const std::string_view type = property.type;
        if (type == LV2_ATOM__String || type == LV2_ATOM__URI || type == LV2_ATOM__Path) {
            check(!property.bytes.empty() && property.bytes.back() == 0);
        }
        if (type == LV2_ATOM__Int || type == LV2_ATOM__Float || type == LV2_ATOM__Bool) check(property.bytes.size() == 4);
        if (type == LV2_ATOM__Long || type == LV2_ATOM__Double) check(property.bytes.size() == 8);
    }
    return 0;
}
