#pragma once
// The panel of the program's own controls for a plug-in running in a slot, as the front end
// receives it: sections of controls (each driving one plug-in parameter), further controls, the
// layout's parameters that matched nothing, and the credit of the shipped set the plug-in
// belongs to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugins/panel_layout.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

// One plug-in of a shipped set as its credit lists it.
struct CreditPlugin {
    std::string name;
    std::string section;
    std::string group;
    std::string blurb;
    std::string description;
    friend bool operator==(const CreditPlugin&, const CreditPlugin&) = default;
};

inline auto describe_json(json::Tag<CreditPlugin>) {
    using C = CreditPlugin;
    return json::record<C>("CreditPlugin", json::field("name", &C::name), json::field("section", &C::section),
                           json::field("group", &C::group), json::field("blurb", &C::blurb),
                           json::field("description", &C::description));
}

// The credit of one shipped plug-in set.
struct BundledCredit {
    std::string id;
    std::string name;
    std::string kind;
    std::string by;
    std::string licence;
    std::string licence_text;
    std::string version;
    std::string website;
    std::string source;
    std::optional<std::string> donate;  // written as null when absent
    std::string stands_for;
    std::string section;
    std::string group;
    std::string blurb;
    std::string description;
    std::vector<CreditPlugin> plugins;
    friend bool operator==(const BundledCredit&, const BundledCredit&) = default;
};

inline auto describe_json(json::Tag<BundledCredit>) {
    using B = BundledCredit;
    return json::record<B>("BundledCredit", json::field("id", &B::id), json::field("name", &B::name),
                           json::field("kind", &B::kind), json::field("by", &B::by),
                           json::field("licence", &B::licence), json::field("licenceText", &B::licence_text),
                           json::field("version", &B::version), json::field("website", &B::website),
                           json::field("source", &B::source), json::field("donate", &B::donate),
                           json::field("standsFor", &B::stands_for), json::field("section", &B::section),
                           json::field("group", &B::group), json::field("blurb", &B::blurb),
                           json::field("description", &B::description), json::field("plugins", &B::plugins));
}

// One control: `id` is the parameter's id as the host gave it (null when it gave none).
struct PanelControl {
    json::Value id;
    std::string label;
    ControlKind kind = ControlKind::Knob;
    std::string size;
    std::string units;
    std::optional<std::uint64_t> steps;  // the parameter's step count; none when it reports no whole count
    double default_value = 0;
    double value = 0;
    std::string display;
    friend bool operator==(const PanelControl&, const PanelControl&) = default;
};

inline auto describe_json(json::Tag<PanelControl>) {
    using C = PanelControl;
    return json::record<C>("PanelControl", json::field("id", &C::id), json::field("label", &C::label),
                           json::field("kind", &C::kind), json::field("size", &C::size),
                           json::field("units", &C::units), json::field("steps", &C::steps),
                           json::field("default", &C::default_value), json::field("value", &C::value),
                           json::field("display", &C::display));
}

struct PanelSection {
    std::string title;
    std::vector<PanelControl> controls;
    friend bool operator==(const PanelSection&, const PanelSection&) = default;
};

inline auto describe_json(json::Tag<PanelSection>) {
    return json::record<PanelSection>("PanelSection", json::field("title", &PanelSection::title),
                                      json::field("controls", &PanelSection::controls));
}

struct PluginPanel {
    std::string plugin;     // the panel's title
    bool designed = false;  // a designed layout was used
    std::vector<PanelSection> sections;
    std::vector<PanelControl> more;
    std::vector<std::string> missing;
    std::optional<BundledCredit> credit;  // written as null when absent
    friend bool operator==(const PluginPanel&, const PluginPanel&) = default;
};

inline auto describe_json(json::Tag<PluginPanel>) {
    using P = PluginPanel;
    return json::record<P>("PluginPanel", json::field("plugin", &P::plugin), json::field("designed", &P::designed),
                           json::field("sections", &P::sections), json::field("more", &P::more),
                           json::field("missing", &P::missing), json::field("credit", &P::credit));
}

// The reply text: compact, keys in the order above, an absent credit as null.
inline std::string serialize_plugin_panel(const PluginPanel& panel) { return json::write_compact(panel); }

}  // namespace ortle::desktop
