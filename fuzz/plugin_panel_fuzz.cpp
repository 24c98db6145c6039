// A plug-in host's answer to {"op":"params"} comes from another process running outside code,
// and the panel layout from a shipped or downloaded pack: the panel built from any pair of them
// never crashes and keeps its shape. The input is the host's params value, a line feed, and the
// layout text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bundled/panel_spec.hpp"
#include "fuzz_check.hpp"
#include "ortle/json/read/text_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\n'), input.size());
    const auto params = ortle::json::parse_text(input.substr(0, split));
    if (!params) return 0;
    std::optional<Layout> layout;
    if (split < input.size())
        if (auto read = read_layout_text(input.substr(split + 1))) layout = std::move(*read);

    std::size_t visible = 0;
    if (const auto* list = params->as_array())
        visible = static_cast<std::size_t>(std::count_if(list->begin(), list->end(), panel_param_visible));

    const PluginPanel automatic = build_plugin_panel("P", &*params, nullptr, std::nullopt);
    ortle::fuzz::check(!automatic.designed && automatic.sections.size() == 1 && automatic.missing.empty());
    ortle::fuzz::check(automatic.sections[0].controls.size() == std::min<std::size_t>(visible, kAutoSectionControls));
    ortle::fuzz::check(automatic.sections[0].controls.size() + automatic.more.size() == visible);

    if (layout) {
        const PluginPanel designed = build_plugin_panel("P", &*params, &*layout, std::nullopt);
        ortle::fuzz::check(designed.designed && designed.sections.size() <= layout->sections.size());
        std::size_t specs = 0;
        std::size_t placed = 0;
        for (const Section& section : layout->sections) specs += section.controls.size();
        for (const PanelSection& section : designed.sections) {
            ortle::fuzz::check(!section.controls.empty());
            placed += section.controls.size();
        }
        // Every spec gives a control or a missing name; every visible parameter not placed is in `more`.
        ortle::fuzz::check(placed + designed.missing.size() == specs);
        ortle::fuzz::check(designed.more.size() <= visible);
    }
    (void)serialize_plugin_panel(automatic);
    return 0;
}
