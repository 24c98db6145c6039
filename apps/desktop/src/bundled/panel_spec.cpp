/*
 * Makes the panel of controls for the plug-in in a slot. plugin_panel_spec asks the slot for its
 * parameters, looks for a shipped set that the plug-in belongs to, and takes the set's credit and,
 * where one is listed, its layout. build_plugin_panel then either follows the layout or lays the
 * visible parameters out by itself. Only a failed parameter request fails the call; without a
 * manifest, a match or a readable layout the automatic panel is made.
 */
#include "bundled/panel_spec.hpp"

#include <algorithm>
#include <utility>

#include "app/text_bytes.hpp"
#include "bundled/credits.hpp"
#include "ortle/base/text.hpp"
#include "packs/pack_records.hpp"
#include "plugins/plugin_bodies.hpp"
#include "plugins/plugin_list.hpp"
#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop {

namespace {

// Null for a missing member and for one that is not a string; an empty string is not null. The
// pointer leads into `param` and is good only as long as that value.
const std::string* param_text(const json::Value& param, std::string_view key) {
    const json::Value* member = param.get(key);
    return member != nullptr ? member->as_string() : nullptr;
}

// The member as a non-negative whole number; none for anything else (a fraction, a negative
// number, another type or no member).
std::optional<std::uint64_t> whole_steps(const json::Value& param) {
    const json::Value* steps = param.get("steps");
    if (steps == nullptr) return std::nullopt;
    // The number may be held as unsigned or as signed, so both are tried.
    if (const auto* u = steps->as_u64()) return *u;
    if (const auto* i = steps->as_i64(); i != nullptr && *i >= 0) return static_cast<std::uint64_t>(*i);
    return std::nullopt;
}

double number_member(const json::Value& param, std::string_view key) {
    double number = 0;
    const json::Value* member = param.get(key);
    if (member == nullptr || !member->is_number() || !member->number_as_f64(number)) return 0;
    return number;
}

PanelControl auto_control(const json::Value& param) {
    return param_specs(param, auto_control_kind(param), std::nullopt, std::nullopt);
}

}  // namespace

bool panel_param_visible(const json::Value& param) {
    const std::string* title = param_text(param, "title");
    if (title == nullptr || title->empty()) return false;
    const std::string lowered = ascii_lower(*title);
    // These names have to match as a whole, so "Bypass" is hidden but "Bypass Filter" stays. The
    // MIDI names below match by their beginning: "MIDI CC 74" and "MIDI Channel" are both hidden.
    for (const std::string_view hidden : {"bypass", "latency", "current program", "buffer size", "sample rate"})
        if (lowered == hidden) return false;
    return !lowered.starts_with("midi cc ") && !lowered.starts_with("midi ch");
}

ControlKind auto_control_kind(const json::Value& param) {
    // Comes first, so an output is a meter whatever its steps say.
    if (const json::Value* output = param.get("output"); output != nullptr && output->as_bool() != nullptr &&
                                                          *output->as_bool())
        return ControlKind::Meter;
    const auto steps = whole_steps(param);
    if (!steps) return ControlKind::Knob;
    if (*steps == 1) return ControlKind::Toggle;
    // So 1 step gives a toggle, 2 to 11 a selector, and 0, 12 or more a knob.
    if (*steps >= 2 && *steps <= 11) return ControlKind::Selector;
    return ControlKind::Knob;
}

PanelControl param_specs(const json::Value& param, ControlKind kind, const std::optional<std::string>& label,
                         const std::optional<std::string>& size) {
    PanelControl control;
    if (const json::Value* id = param.get("id")) control.id = *id;
    // A label that is given wins even when it is empty; the title is used only without one.
    if (label) {
        control.label = *label;
    } else if (const std::string* title = param_text(param, "title")) {
        control.label = *title;
    }
    control.kind = kind;
    control.size = size.value_or("medium");
    if (const std::string* units = param_text(param, "units")) control.units = *units;
    control.steps = whole_steps(param);
    control.default_value = number_member(param, "default");
    control.value = number_member(param, "value");
    if (const std::string* display = param_text(param, "display")) control.display = *display;
    return control;
}

// Finds the first parameter with the wanted title, ignoring case and white space around the
// layout's name. Parameters already used are not skipped, so two entries may show the same one; of
// two parameters with equal titles the second is never picked here. `used` has to be as long as
// `params`.
std::optional<PanelControl> layout_control(const ControlSpec& spec, std::span<const json::Value* const> params,
                                           std::vector<bool>& used, std::vector<std::string>& missing) {
    const std::string_view wanted = base::trim_white_space(spec.param);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string* title = param_text(*params[i], "title");
        if (title == nullptr || title->size() != wanted.size() || !base::equal_ignoring_ascii_case(*title, wanted))
            continue;
        used[i] = true;
        return param_specs(*params[i], spec.kind, spec.label, spec.size);
    }
    missing.push_back(spec.param);
    return std::nullopt;
}

// Takes at most `count` controls; a larger count takes the whole run.
std::vector<PanelControl> copy_controls(std::span<const PanelControl> run, std::size_t count) {
    const auto first = run.first(std::min(count, run.size()));
    return {first.begin(), first.end()};
}

PluginPanel build_plugin_panel(std::string name, const json::Value* params, const Layout* layout,
                               std::optional<BundledCredit> credit) {
    // Pointers into `params`, not copies, so that value has to outlive the call. A null or
    // non-array `params` leaves this empty.
    std::vector<const json::Value*> visible;
    if (params != nullptr && params->is_array())
        for (const json::Value& param : *params->as_array())
            if (panel_param_visible(param)) visible.push_back(&param);

    PluginPanel panel;
    panel.credit = std::move(credit);
    if (layout == nullptr) {
        std::vector<PanelControl> controls;
        controls.reserve(visible.size());
        for (const json::Value* param : visible) controls.push_back(auto_control(*param));
        const std::span<const PanelControl> all(controls);
        // The name is copied as the section's title here and moved only afterwards; the order
        // matters.
        panel.sections.push_back({name, copy_controls(all, kAutoSectionControls)});
        if (all.size() > kAutoSectionControls) panel.more = copy_controls(all.subspan(kAutoSectionControls), all.size());
        panel.plugin = std::move(name);
        return panel;
    }
    panel.designed = true;
    // Shared by all sections, so that what no section took can be found at the end.
    std::vector<bool> used(visible.size(), false);
    for (const Section& section : layout->sections) {
        PanelSection made{section.title, {}};
        // Only visible parameters are searched, so a layout entry that names a hidden one ends up
        // in `missing`.
        for (const ControlSpec& spec : section.controls)
            if (auto control = layout_control(spec, visible, used, panel.missing)) made.controls.push_back(std::move(*control));
        // A section none of whose controls were found is dropped.
        if (!made.controls.empty()) panel.sections.push_back(std::move(made));
    }
    // Leftovers keep the plug-in's own order.
    for (std::size_t i = 0; i < visible.size(); ++i)
        if (!used[i]) panel.more.push_back(auto_control(*visible[i]));
    panel.plugin = std::move(name);
    return panel;
}

base::Result<PluginPanel> plugin_panel_spec(PluginSlotTable& table, std::string_view key,
                                            const std::optional<std::filesystem::path>& manifest_folder) {
    auto reply = table.slot_request(key, json::Object{{"op", std::string("params")}});
    if (!reply) return base::fail(std::move(reply).error());
    std::string name = table.slot_plugin_name(key).value_or("Plugin");

    std::optional<Layout> layout;
    std::optional<BundledCredit> credit;
    const auto path = table.slot_plugin_path(key);
    if (path && manifest_folder) {
        if (const auto manifest = read_bundled_json(*manifest_folder)) {
            const BundledMarks marks = bundled_marks(*manifest_folder, *manifest);
            if (const BundledMark* mark = bundled_entry_for(marks, *path, name)) {
                // The mark's distance from the first one is used as the set's index, so the marks
                // have to stand one per set in the manifest's order: the third mark has distance 2
                // and means plugins[2].
                const BundledPlugin& set = manifest->plugins[static_cast<std::size_t>(mark - marks.sets.data())];
                if (const auto listed = set.layouts.find(name); listed != set.layouts.end()) {
                    const std::string text = read_pack_text(*manifest_folder, listed->second);
                    // A layout that does not parse is passed over, and the credit is still filled
                    // in.
                    if (auto read = read_layout_text(text)) layout = std::move(*read);
                }
                credit = make_plugin_credit(set, *manifest_folder);
            }
        }
    }
    return build_plugin_panel(std::move(name), reply->find("params"), layout ? &*layout : nullptr, std::move(credit));
}

}  // namespace ortle::desktop
