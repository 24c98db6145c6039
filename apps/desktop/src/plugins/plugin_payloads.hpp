#pragma once
// The JSON shapes of the plug-in side that the front end receives beside the panel
// (plugins/plugin_panel.hpp) and the pack list (packs/packs_view.hpp): a parameter's reading,
// a plug-in's presets, the entries of the preset cache, and the replies that list the built-in
// plug-ins and credit the shipped ones. All are written compact, keys in the declared order.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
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

// One preset of a plug-in: what loading it takes, its name and its bank's name.
struct PresetEntry {
    std::string id;
    std::string name;
    std::string bank;
    friend bool operator==(const PresetEntry&, const PresetEntry&) = default;
};

inline auto describe_json(json::Tag<PresetEntry>) {
    return json::record<PresetEntry>("PresetEntry", json::field("id", &PresetEntry::id),
                                     json::field("name", &PresetEntry::name), json::field("bank", &PresetEntry::bank));
}

// A plug-in's presets, and whether its listing is still being made.
struct PresetList {
    std::vector<PresetEntry> presets;
    bool indexing = false;
    friend bool operator==(const PresetList&, const PresetList&) = default;
};

inline auto describe_json(json::Tag<PresetList>) {
    return json::record<PresetList>("PresetList", json::field("presets", &PresetList::presets),
                                    json::field("indexing", &PresetList::indexing));
}

// One plug-in's entry of the preset cache: the plug-in file's size and modification time when its
// presets were listed, each folder looked at with its modification time then, and the listing.
struct PresetCacheEntry {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    std::vector<std::pair<std::string, std::uint64_t>> dirs;
    json::Value presets;
    friend bool operator==(const PresetCacheEntry&, const PresetCacheEntry&) = default;
};

inline auto describe_json(json::Tag<PresetCacheEntry>) {
    using E = PresetCacheEntry;
    return json::record<E>("PresetCacheEntry", json::field("size", &E::size), json::field("modified", &E::modified),
                           json::field("dirs", &E::dirs), json::field("presets", &E::presets));
}

// The preset cache file: plug-in keys to their entries.
using PresetCache = std::map<std::string, PresetCacheEntry>;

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
