#pragma once
// Effect chains: one EffectSpec per effect, applied in list order, and the reference to a
// hosted plug-in (PluginRef) that a plug-in effect and an instrument plug-in carry.
//
// JSON: every key may be absent and takes its default; the array form lists the fields in
// the order below. A float written as null (a value that was not finite) reads back as NaN.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::project {

// A hosted plug-in, by file and class.
struct PluginRef {
    std::string format;                // "vst3", "vst2", "clap" or "lv2" (any text is carried)
    std::string path;                  // the plug-in's file or bundle, carried as data only
    std::string cid;                   // the class inside that file that the host loads
    std::string name;                  // display name
    std::string vendor;                // display maker
    std::optional<std::string> state;  // name of its saved state in the project; none: no state

    friend bool operator==(const PluginRef&, const PluginRef&) = default;
};

// One effect of a chain: a built-in effect kind with its parameters, or a plug-in.
struct EffectSpec {
    std::string id;                        // "fx-" and a number; automation names the effect by it
    std::string kind;                      // "plugin" or a built-in kind such as "amp.amp"
    std::map<std::string, float> params;   // parameter values by name, as the kind defines them
    bool bypass = false;                   // the chain passes over the effect
    std::optional<PluginRef> plugin;       // the hosted plug-in (used only with kind "plugin")
    std::optional<std::string> sidechain;  // id of the bus that keys the effect
    std::optional<std::string> file;       // impulse-response file, carried as data only
    std::optional<std::string> name;       // display name; takes no part in effect_spec_eq

    friend bool operator==(const EffectSpec&, const EffectSpec&) = default;
};

using EffectChain = std::vector<EffectSpec>;

// True when the two effects are the same effect for the engine: every field but `name`
// equal, parameters compared as floats (0 equals −0, NaN equals nothing).
bool effect_spec_eq(const EffectSpec& a, const EffectSpec& b);
// True when both chains have the same length and effect_spec_eq holds position by position.
bool effect_chain_eq(const EffectChain& a, const EffectChain& b);

inline auto describe_json(json::Tag<PluginRef>) {
    return json::record<PluginRef>("PluginRef", json::field("format", &PluginRef::format),
                                   json::field("path", &PluginRef::path), json::field("cid", &PluginRef::cid),
                                   json::field("name", &PluginRef::name), json::field("vendor", &PluginRef::vendor),
                                   json::field("state", &PluginRef::state))
        .all_defaulted();
}

inline auto describe_json(json::Tag<EffectSpec>) {
    return json::record<EffectSpec>(
               "EffectSpec", json::field("id", &EffectSpec::id), json::field("kind", &EffectSpec::kind),
               json::field("params", &EffectSpec::params), json::field("bypass", &EffectSpec::bypass),
               json::field("plugin", &EffectSpec::plugin).omit_when_absent(),
               json::field("sidechain", &EffectSpec::sidechain).omit_when_absent(),
               json::field("file", &EffectSpec::file).omit_when_absent(),
               json::field("name", &EffectSpec::name).omit_when_absent())
        .all_defaulted()
        .null_floats();
}

}  // namespace ortle::project

// Read and written by most of the program: compiled once, in project_codecs.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::project::EffectSpec)
