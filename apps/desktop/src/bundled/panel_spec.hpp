#pragma once
// The panel of the program's own controls for a plug-in in a slot: the host's parameters
// (its answer to {"op":"params"}) filtered and turned into controls, either all in one section
// titled with the plug-in's name (the first 16, the rest in `more`) or placed by the designed
// layout that bundled.json names for the plug-in; with the credit of its shipped set.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/panel_layout.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"
#include "plugins/plugin_panel.hpp"

namespace ortle::desktop {

class PluginSlotTable;

// The controls an automatic section holds; the rest go to `more`.
inline constexpr std::size_t kAutoSectionControls = 16;

// Whether a host parameter gets a control at all: a non-empty text title that, ASCII letters
// lowered, is none of "bypass", "latency", "current program", "buffer size", "sample rate" and
// begins with neither "midi cc " nor "midi ch".
bool panel_param_visible(const json::Value& param);

// The kind of a control no layout places: "meter" for an output; by a non-negative whole `steps`
// 1 "toggle", 2 to 11 "selector"; else "knob".
ControlKind auto_control_kind(const json::Value& param);

// One control of a host parameter: its id as given (null when none), the caption (else its text
// title, else empty), the kind, the size (else "medium"), its texts `units` and `display`, its
// non-negative whole `steps` (else none) and its numbers `default` and `value` (else 0).
PanelControl param_specs(const json::Value& param, ControlKind kind, const std::optional<std::string>& label,
                         const std::optional<std::string>& size);

// A designed control: the first of `params` whose text title has the length of the layout
// entry's `param` trimmed of white space and equals it ignoring ASCII case; it is marked in
// `used` and its control made with the entry's kind, label and size. No match appends the
// entry's `param` as written to `missing` and makes none.
std::optional<PanelControl> layout_control(const ControlSpec& spec, std::span<const json::Value* const> params,
                                           std::vector<bool>& used, std::vector<std::string>& missing);

// The first `count` controls of the run (all of them when it is shorter).
std::vector<PanelControl> copy_controls(std::span<const PanelControl> run, std::size_t count);

// The panel of the host's `params` value (not a list: no parameters) for the plug-in `name`,
// designed when a layout is given.
PluginPanel build_plugin_panel(std::string name, const json::Value* params, const Layout* layout,
                               std::optional<BundledCredit> credit);

// plugin_panel: asks the slot's host for its parameters (its failure is the command's), then
// finds the plug-in's shipped set in the bundled.json of `manifest_folder` for its credit and
// designed layout. Problems with the manifest or the layout give the automatic panel.
base::Result<PluginPanel> plugin_panel_spec(PluginSlotTable& table, std::string_view key,
                                            const std::optional<std::filesystem::path>& manifest_folder);

}  // namespace ortle::desktop
