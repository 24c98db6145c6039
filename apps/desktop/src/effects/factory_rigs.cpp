/*
 * Keeps complete effect chains as a constant table and hands them out in two forms. One function
 * copies the whole table into plain lists for the caller, with effects and settings in table
 * order. The other finds one rig by a loosely written name and builds a project effect chain from
 * it. Both read the table directly and change nothing, so they can be called in any order.
 */
#include "effects/factory_rigs.hpp"

#include <initializer_list>

#include "ortle/base/text.hpp"

namespace ortle::desktop {

namespace {

// One parameter value of an effect in a rig; the name views a string literal.
struct RigSetting {
    std::string_view name;
    float value;
};

// One effect of a rig with the settings that differ from leaving a parameter unset; parameters not
// listed are simply absent from the results.
struct Entry {
    std::string_view kind;
    std::initializer_list<RigSetting> settings;
};

// A rig's effects stand in chain order, and both functions below keep that order.
struct Rig {
    std::string_view name;
    std::initializer_list<Entry> effects;
};


// Each rig starts with a tuner that has "mute" at 0. A rig's name must not end in " guitar", in
// any case: factory_rig cuts that ending from the wanted name before comparing, so such a rig
// would be listed but never found.
const Rig kRigs[] = {
    {"Clean",
     {{"util.tuner", {{"mute", 0}}},
      {"dyn.gate", {{"threshold", -64}, {"range", -30}, {"attack", 1}, {"hold", 50}, {"release", 200}}},
      {"dyn.compressor",
       {{"threshold", -26}, {"ratio", 3}, {"attack", 15}, {"release", 180}, {"knee", 10}, {"makeup", 5}}},
      {"amp.amp",
       {{"gain", 8}, {"bass", 2}, {"mid", 0}, {"treble", 2.5}, {"presence", 3}, {"master", -3}, {"cab", 2}}},
      {"mod.chorus", {{"rate", 0.5}, {"depth", 0.3}, {"mix", 0.25}}},
      {"delay.analog", {{"time", 380}, {"sync", 0}, {"feedback", 0.2}, {"mix", 0.12}}},
      {"reverb.spring", {{"dwell", 0.45}, {"size", 0.6}, {"damping", 0.55}, {"mix", 0.2}}}}},
    {"Crunch",
     {{"util.tuner", {{"mute", 0}}},
      {"dyn.gate", {{"threshold", -56}, {"range", -60}, {"attack", 0.5}, {"hold", 30}, {"release", 90}}},
      {"drive.overdrive", {{"mode", 0}, {"gain", 10}, {"tone", 3000}, {"level", -2}}},
      {"amp.amp",
       {{"gain", 26}, {"bass", 1.5}, {"mid", 2.5}, {"treble", 1.5}, {"presence", 4}, {"master", -12.5}, {"cab", 2}}},
      {"eq.parametric",
       {{"b1on", 1}, {"b1freq", 90}, {"b3gain", -2}, {"b6gain", 1}, {"b8on", 1}, {"b8freq", 9000}}},
      {"reverb.plate", {{"size", 0.45}, {"damping", 0.45}, {"predelay", 10}, {"mix", 0.14}}}}},
    {"Lead",
     {{"util.tuner", {{"mute", 0}}},
      {"dyn.gate", {{"threshold", -48}, {"range", -80}, {"attack", 0.3}, {"hold", 20}, {"release", 70}}},
      {"drive.overdrive", {{"mode", 0}, {"gain", 16}, {"tone", 3600}, {"level", 0}}},
      {"amp.amp",
       {{"gain", 38}, {"bass", 1}, {"mid", 3.5}, {"treble", 2}, {"presence", 5}, {"master", -15}, {"cab", 3}}},
      {"eq.parametric", {{"b1on", 1}, {"b1freq", 100}, {"b4gain", 1.5}, {"b8on", 1}, {"b8freq", 7500}}},
      {"delay.digital", {{"sync", 0.75}, {"feedback", 0.3}, {"tone", 5000}, {"mix", 0.2}}},
      {"reverb.plate", {{"size", 0.7}, {"damping", 0.35}, {"predelay", 20}, {"mix", 0.2}}}}},
    {"Bass DI",
     {{"util.tuner", {{"mute", 0}}},
      {"dyn.compressor",
       {{"threshold", -18}, {"ratio", 4}, {"attack", 20}, {"release", 150}, {"knee", 6}, {"makeup", 4}}},
      {"eq.parametric",
       {{"b1on", 1}, {"b1freq", 35}, {"b2gain", 2}, {"b3gain", -3}, {"b5gain", 2}, {"b8on", 1}, {"b8freq", 9000}}}}},
    {"High gain",
     {{"util.tuner", {{"mute", 0}}},
      {"dyn.gate", {{"threshold", -46}, {"range", -80}, {"attack", 0.3}, {"hold", 15}, {"release", 60}}},
      {"drive.overdrive", {{"mode", 0}, {"gain", 4}, {"tone", 3800}, {"level", 2}}},
      {"amp.amp",
       {{"gain", 46}, {"bass", 2}, {"mid", -1.5}, {"treble", 2}, {"presence", 6}, {"master", -16}, {"cab", 3}}},
      {"eq.parametric", {{"b1on", 1}, {"b1freq", 110}, {"b3gain", -2.5}, {"b8on", 1}, {"b8freq", 7000}}},
      {"reverb.plate", {{"size", 0.35}, {"damping", 0.5}, {"predelay", 8}, {"mix", 0.1}}}}},
    {"Ambient clean",
     {{"util.tuner", {{"mute", 0}}},
      {"dyn.compressor",
       {{"threshold", -26}, {"ratio", 3}, {"attack", 15}, {"release", 200}, {"knee", 10}, {"makeup", 5}}},
      {"amp.amp",
       {{"gain", 8}, {"bass", 1}, {"mid", -1}, {"treble", 3}, {"presence", 3}, {"master", 2}, {"cab", 2}}},
      {"mod.chorus", {{"rate", 0.35}, {"depth", 0.4}, {"mix", 0.3}}},
      {"delay.tape", {{"time", 460}, {"sync", 0}, {"feedback", 0.45}, {"mix", 0.28}}},
      {"reverb.hall", {{"size", 0.85}, {"damping", 0.35}, {"predelay", 30}, {"mix", 0.35}}}}},
    {"Bass drive",
     {{"util.tuner", {{"mute", 0}}},
      {"dyn.compressor",
       {{"threshold", -18}, {"ratio", 4}, {"attack", 20}, {"release", 150}, {"knee", 6}, {"makeup", 4}}},
      {"drive.overdrive", {{"mode", 0}, {"gain", 12}, {"tone", 2200}, {"level", -4}}},
      {"eq.parametric", {{"b1on", 1}, {"b1freq", 35}, {"b2gain", 3}, {"b3gain", -3}, {"b8on", 1}, {"b8freq", 6000}}}}},
};


}  // namespace

// Builds the full list anew on each call, with strings of its own, so the caller may change or
// keep it freely.
std::vector<FactoryRig> factory_rigs() {
    std::vector<FactoryRig> rigs;
    rigs.reserve(std::size(kRigs));
    for (const Rig& rig : kRigs) {
        FactoryRig& out = rigs.emplace_back();
        out.name = rig.name;
        out.effects.reserve(rig.effects.size());
        for (const Entry& entry : rig.effects) {
            RigEffect& effect = out.effects.emplace_back();
            effect.kind = entry.kind;
            effect.params.reserve(entry.settings.size());
            for (const RigSetting& s : entry.settings) effect.params.emplace_back(std::string(s.name), s.value);
        }
    }
    return rigs;
}

// Accepts a name with outer white space, any ASCII case and an optional " guitar" at the end: "
// Clean Guitar " finds "Clean". An unknown name gives none, not an empty chain.
std::optional<project::EffectChain> factory_rig(std::string_view name) {
    // Lower case is needed for the ending test below, which compares exact bytes.
    std::string wanted = base::to_lower_case(base::trim_white_space(name));
    constexpr std::string_view suffix = " guitar";
    // Cuts the seven characters of the ending: "clean guitar" has 12, leaving the 5 of "clean".
    // The word "guitar" alone lacks the leading space, so it stays whole and matches no rig.
    if (wanted.size() > 6 && wanted.ends_with(suffix)) wanted.resize(wanted.size() - suffix.size());
    for (const Rig& rig : kRigs) {
        if (rig.name.size() != wanted.size() || !base::equal_ignoring_ascii_case(rig.name, wanted)) continue;
        project::EffectChain chain;
        chain.reserve(rig.effects.size());
        for (const Entry& entry : rig.effects) {
            project::EffectSpec& spec = chain.emplace_back();
            spec.kind = entry.kind;
            // The parameters go into a map here, so their table order is lost and a repeated name
            // would keep its last value; the order of the effects is kept.
            for (const RigSetting& s : entry.settings) spec.params.insert_or_assign(std::string(s.name), s.value);
        }
        return chain;
    }
    return std::nullopt;
}

}  // namespace ortle::desktop
