#pragma once
// The JSON shapes of the plug-in side that the front end receives beside the panel
// (plugins/plugin_panel.hpp), the pack list (packs/packs_view.hpp) and the presets
// (plugins/listings/preset_cache.hpp): a parameter's reading, and the replies that list the built-in
// plug-ins and credit the shipped ones. All are written compact, keys in the declared order.

#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "plugins/plugin_panel.hpp"

namespace ortle::desktop {

// What a plug-in made of a parameter value it was sent: the value it took and how it shows it.
struct ParamReading {
    double value = 0;
    std::string display;
    friend bool operator==(const ParamReading&, const ParamReading&) = default;
};

inline auto describe_json(json::Tag<ParamReading>) {
    return json::record<ParamReading>("ParamReading", json::field("value", &ParamReading::value),
                                      json::field("display", &ParamReading::display));
}

// A credited component of a built-in plug-in, as the built-in list shows it.
struct ComponentCredit {
    std::string name;
    std::string version;
    std::string licence;
    std::string url;
    std::string note;
    std::string licence_text;
    friend bool operator==(const ComponentCredit&, const ComponentCredit&) = default;
};

inline auto describe_json(json::Tag<ComponentCredit>) {
    using C = ComponentCredit;
    return json::record<C>("ComponentCredit", json::field("name", &C::name), json::field("version", &C::version),
                           json::field("licence", &C::licence), json::field("url", &C::url),
                           json::field("note", &C::note), json::field("licenceText", &C::licence_text));
}

// One built-in plug-in as the built-in list shows it.
struct BuiltinPluginEntry {
    std::string id;
    std::string name;
    std::string kind;
    std::string vendor;
    std::string by;
    std::string copyright;
    std::string licence;
    std::string licence_text;
    std::string version;
    std::string source;
    bool source_published = false;  // the source is published at `source`
    std::string blurb;
    std::string description;
    bool has_guide = false;  // a guide can be opened
    std::vector<ComponentCredit> components;
    friend bool operator==(const BuiltinPluginEntry&, const BuiltinPluginEntry&) = default;
};

inline auto describe_json(json::Tag<BuiltinPluginEntry>) {
    using B = BuiltinPluginEntry;
    return json::record<B>("BuiltinPluginEntry", json::field("id", &B::id), json::field("name", &B::name),
                           json::field("kind", &B::kind), json::field("vendor", &B::vendor), json::field("by", &B::by),
                           json::field("copyright", &B::copyright), json::field("licence", &B::licence),
                           json::field("licenceText", &B::licence_text), json::field("version", &B::version),
                           json::field("source", &B::source), json::field("sourcePublished", &B::source_published),
                           json::field("blurb", &B::blurb), json::field("description", &B::description),
                           json::field("hasGuide", &B::has_guide), json::field("components", &B::components));
}

// The built-in list: its plug-ins and a sentence for each problem met while reading it.
struct BuiltinPluginsReply {
    std::vector<BuiltinPluginEntry> plugins;
    std::vector<std::string> problems;
    friend bool operator==(const BuiltinPluginsReply&, const BuiltinPluginsReply&) = default;
};

inline auto describe_json(json::Tag<BuiltinPluginsReply>) {
    return json::record<BuiltinPluginsReply>("BuiltinPluginsReply",
                                             json::field("plugins", &BuiltinPluginsReply::plugins),
                                             json::field("problems", &BuiltinPluginsReply::problems));
}

// The credits of the shipped plug-in sets and the problems met checking their files.
struct BundledCreditsReply {
    std::vector<BundledCredit> plugins;
    std::vector<std::string> problems;
    friend bool operator==(const BundledCreditsReply&, const BundledCreditsReply&) = default;
};

inline auto describe_json(json::Tag<BundledCreditsReply>) {
    return json::record<BundledCreditsReply>("BundledCreditsReply",
                                             json::field("plugins", &BundledCreditsReply::plugins),
                                             json::field("problems", &BundledCreditsReply::problems));
}

}  // namespace ortle::desktop
