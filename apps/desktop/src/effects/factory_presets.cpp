/*
 * Holds a constant table of presets grouped by effect kind and copies parts of it out on request.
 * The listing function finds the group that names the kind and turns its views into strings the
 * caller owns. The lookup by name runs on such a fresh list, so both functions see the same
 * presets in the same order, and it may take strings out of the list without touching the table.
 * The table is never changed, and no call depends on an earlier one.
 */
#include "effects/factory_presets.hpp"

#include <initializer_list>

#include "ortle/base/text.hpp"

namespace ortle::desktop {

namespace {

// One parameter value of a preset. The name is a view of a string literal, which lives as long as
// the program. The table's whole numbers and decimals become float inside braces, which the
// language allows only for constants that fit, so a value computed at run time would not compile
// there.
struct Setting {
    std::string_view name;
    float value;
};

// A named group of settings. Names need to differ by more than ASCII case within one list, because
// the lookup stops at the first match; the same name in two kinds' lists, such as "Subtle" for
// chorus and flanger, does not clash.
struct Preset {
    std::string_view name;
    std::initializer_list<Setting> settings;
};

// One list of presets together with the kinds it serves. A kind belongs in one entry only: the
// search ends at the first entry that names it, so presets in a second entry would not be reached.
struct KindPresets {
    std::initializer_list<std::string_view> kinds;  // the kinds that share the list
    std::initializer_list<Preset> presets;
};

// The order of presets here is the order callers get. The same parameter name can have another
// scale in another kind: "rate" is 6.5 in a tremolo preset but 1 for the arpeggiator's sixteenths
// and 3 for its eighths. In the delay and tremolo lists "sync" counts quarter notes: 0.5 is an
// eighth, 0.75 a dotted eighth, 1 a quarter. The chord shifts are semitones, so 4 and 7 make a
// major triad, and the scale roots count semitones up from C, so 9 is A. Settings under the delay
// entry apply to three kinds, so a change there changes all three.
const KindPresets kPresets[] = {
    {{"dyn.gate"},
     {{"High-gain guitar", {{"threshold", -45}, {"range", -80}, {"attack", 0.5}, {"hold", 20}, {"release", 60}}},
      {"Tight drums", {{"threshold", -35}, {"range", -60}, {"attack", 0.1}, {"hold", 10}, {"release", 40}}},
      {"Gentle hiss cut", {{"threshold", -60}, {"range", -20}, {"attack", 1}, {"hold", 50}, {"release", 200}}}}},
    {{"dyn.compressor"},
     {{"Gentle bus",
       {{"threshold", -12}, {"ratio", 2}, {"attack", 30}, {"release", 200}, {"knee", 12}, {"makeup", 2}}},
      {"Vocal", {{"threshold", -20}, {"ratio", 4}, {"attack", 5}, {"release", 120}, {"knee", 6}, {"makeup", 6}}},
      {"Guitar sustain",
       {{"threshold", -28}, {"ratio", 6}, {"attack", 15}, {"release", 300}, {"knee", 6}, {"makeup", 8}}},
      {"Bass, even", {{"threshold", -18}, {"ratio", 4}, {"attack", 20}, {"release", 150}, {"knee", 6}, {"makeup", 4}}},
      {"Drum smash",
       {{"threshold", -30}, {"ratio", 10}, {"attack", 1}, {"release", 60}, {"knee", 0}, {"makeup", 10}}}}},
    {{"master.limiter"},
     {{"Gentle", {{"input", 3}, {"ceiling", -1}, {"release", 200}}},
      {"Streaming", {{"input", 6}, {"ceiling", -1}, {"release", 100}}},
      {"Loud", {{"input", 10}, {"ceiling", -1}, {"release", 60}}}}},
    {{"drive.boost"},
     {{"Clean boost", {{"gain", 9}, {"push", 0.2}, {"bright", 0}}},
      {"Mid push", {{"gain", 12}, {"push", 0.9}, {"bright", 0}}},
      {"Treble boost", {{"gain", 15}, {"push", 0.5}, {"bright", 1}}}}},
    {{"drive.overdrive"},
     {{"Light grit", {{"mode", 0}, {"gain", 8}, {"tone", 2500}, {"level", -3}}},
      {"Screamer lead", {{"mode", 0}, {"gain", 22}, {"tone", 3000}, {"level", -6}}},
      {"Open breakup", {{"mode", 1}, {"gain", 15}, {"tone", 4000}, {"level", -6}}}}},
    {{"drive.distortion"},
     {{"Warm tube", {{"mode", 0}, {"gain", 20}, {"tone", 3000}, {"level", -10}}},
      {"Hard clip", {{"mode", 1}, {"gain", 30}, {"tone", 3500}, {"level", -14}}},
      {"Octave rectify", {{"mode", 3}, {"gain", 24}, {"tone", 2800}, {"level", -12}}},
      {"Bit crush", {{"mode", 4}, {"gain", 25}, {"tone", 2500}, {"level", -12}}}}},
    {{"drive.fuzz"},
     {{"Vintage", {{"gain", 30}, {"tone", 2000}, {"level", -10}}},
      {"Bright", {{"gain", 25}, {"tone", 6000}, {"level", -10}}},
      {"Wall of fuzz", {{"gain", 45}, {"tone", 1500}, {"level", -14}}}}},
    {{"mod.tremolo"},
     {{"Surf", {{"rate", 6.5}, {"depth", 0.6}, {"shape", 0.2}}},
      {"Choppy eighths", {{"sync", 0.5}, {"depth", 1}, {"shape", 1}}},
      {"Slow pan", {{"rate", 1.5}, {"depth", 0.8}, {"shape", 0}, {"pan", 1}}}}},
    {{"mod.chorus"},
     {{"Subtle", {{"rate", 0.5}, {"depth", 0.3}, {"mix", 0.3}}},
      {"Lush", {{"rate", 0.8}, {"depth", 0.7}, {"mix", 0.5}}},
      {"Fast warble", {{"rate", 3.5}, {"depth", 0.5}, {"mix", 0.5}}}}},
    {{"mod.flanger"},
     {{"Jet", {{"rate", 0.15}, {"depth", 0.9}, {"feedback", 0.7}, {"mix", 0.5}}},
      {"Subtle", {{"rate", 0.3}, {"depth", 0.4}, {"feedback", 0.2}, {"mix", 0.4}}},
      {"Metallic", {{"rate", 1}, {"depth", 0.6}, {"feedback", -0.8}, {"mix", 0.5}}}}},
    {{"mod.phaser"},
     {{"Slow swirl", {{"rate", 0.3}, {"depth", 0.7}, {"feedback", 0.3}, {"mix", 0.5}}},
      {"Funk", {{"rate", 1.5}, {"depth", 0.6}, {"feedback", 0.5}, {"mix", 0.5}}},
      {"Deep", {{"rate", 0.15}, {"depth", 1}, {"feedback", 0.7}, {"mix", 0.5}}}}},
    {{"mod.vibe"},
     {{"Throb", {{"rate", 1.5}, {"depth", 0.7}, {"mix", 0.5}}},
      {"Slow", {{"rate", 0.6}, {"depth", 0.8}, {"mix", 0.5}}},
      {"Fast", {{"rate", 5}, {"depth", 0.5}, {"mix", 0.5}}}}},
    {{"amp.amp"},
     {{"Clean",
       {{"gain", 6}, {"bass", 2}, {"mid", 0}, {"treble", 2}, {"presence", 3}, {"master", -8}, {"cab", 2}}},
      {"Jazz", {{"gain", 4}, {"bass", 4}, {"mid", -1}, {"treble", -4}, {"presence", 1}, {"master", -8}, {"cab", 1}}},
      {"Edge of breakup",
       {{"gain", 22}, {"bass", 0}, {"mid", 1}, {"treble", 1}, {"presence", 4}, {"master", -12}, {"cab", 2}}},
      {"Crunch",
       {{"gain", 32}, {"bass", 1}, {"mid", 3}, {"treble", 2}, {"presence", 5}, {"master", -16}, {"cab", 3}}},
      {"High gain",
       {{"gain", 46}, {"bass", 3}, {"mid", -3}, {"treble", 3}, {"presence", 6}, {"master", -22}, {"cab", 3}}}}},
    {{"eq.parametric"},
     {{"Guitar cleanup",
       {{"b1on", 1}, {"b1freq", 90}, {"b3gain", -2}, {"b6gain", 1.5}, {"b8on", 1}, {"b8freq", 10000}}},
      {"Bass, tight", {{"b1on", 1}, {"b1freq", 35}, {"b2gain", 2}, {"b3gain", -3}, {"b5gain", 2}}},
      {"Vocal presence", {{"b1on", 1}, {"b1freq", 100}, {"b3gain", -2}, {"b6gain", 3}, {"b7gain", 2}}},
      {"Mix sparkle", {{"b2gain", 1}, {"b7gain", 2.5}}}}},
    {{"delay.digital", "delay.tape", "delay.analog"},
     {{"Slapback", {{"time", 110}, {"sync", 0}, {"feedback", 0.1}, {"mix", 0.3}}},
      {"Dotted eighth", {{"sync", 0.75}, {"feedback", 0.35}, {"mix", 0.3}}},
      {"Quarter note", {{"sync", 1}, {"feedback", 0.3}, {"mix", 0.25}}},
      {"Ambient", {{"time", 650}, {"sync", 0}, {"feedback", 0.6}, {"pingPong", 1}, {"mix", 0.35}}}}},
    {{"reverb.plate"},
     {{"Vocal plate", {{"size", 0.7}, {"damping", 0.3}, {"predelay", 20}, {"mix", 0.2}}},
      {"Bright drum plate", {{"size", 0.5}, {"damping", 0.15}, {"predelay", 0}, {"mix", 0.18}}},
      {"Long plate", {{"size", 0.9}, {"damping", 0.25}, {"predelay", 30}, {"mix", 0.3}}}}},
    {{"reverb.hall"},
     {{"Room", {{"size", 0.35}, {"damping", 0.5}, {"predelay", 5}, {"mix", 0.2}}},
      {"Concert hall", {{"size", 0.85}, {"damping", 0.4}, {"predelay", 25}, {"mix", 0.25}}},
      {"Huge", {{"size", 0.98}, {"damping", 0.3}, {"predelay", 40}, {"mix", 0.35}}}}},
    {{"reverb.spring"},
     {{"Amp spring", {{"dwell", 0.4}, {"size", 0.6}, {"damping", 0.55}, {"mix", 0.2}}},
      {"Surf drip", {{"dwell", 0.9}, {"size", 0.7}, {"damping", 0.4}, {"mix", 0.4}}}}},
    {{"midi.arpeggiator"},
     {{"Sixteenths up", {{"rate", 1}, {"mode", 0}, {"octaves", 1}, {"gate", 0.8}}},
      {"Eighths up and down", {{"rate", 3}, {"mode", 2}, {"octaves", 1}, {"gate", 0.8}}},
      {"Two-octave rise", {{"rate", 1}, {"mode", 0}, {"octaves", 2}, {"gate", 0.6}}},
      {"Plucked sixteenths", {{"rate", 1}, {"mode", 3}, {"octaves", 1}, {"gate", 0.3}}},
      {"Triplet cascade", {{"rate", 4}, {"mode", 1}, {"octaves", 2}, {"gate", 0.7}}}}},
    {{"midi.chord"},
     {{"Power fifth", {{"shift1", 7}, {"shift2", 12}, {"shift3", 0}}},
      {"Major triad", {{"shift1", 4}, {"shift2", 7}, {"shift3", 0}}},
      {"Minor triad", {{"shift1", 3}, {"shift2", 7}, {"shift3", 0}}},
      {"Octaves", {{"shift1", 12}, {"shift2", -12}, {"shift3", 0}}},
      {"Minor seventh", {{"shift1", 3}, {"shift2", 7}, {"shift3", 10}}}}},
    {{"midi.scale"},
     {{"C major", {{"root", 0}, {"scale", 0}}},
      {"A minor", {{"root", 9}, {"scale", 1}}},
      {"E minor pentatonic", {{"root", 4}, {"scale", 6}}},
      {"A blues", {{"root", 9}, {"scale", 7}}},
      {"D dorian", {{"root", 2}, {"scale", 2}}}}},
    {{"midi.velocity"},
     {{"Even", {{"low", 90}, {"high", 100}, {"curve", 0}, {"random", 0}}},
      {"Softer", {{"low", 1}, {"high", 110}, {"curve", -0.5}, {"random", 0}}},
      {"Humanize", {{"low", 1}, {"high", 127}, {"curve", 0}, {"random", 12}}}}},
    {{"midi.length"},
     {{"Staccato", {{"scale", 0.4}, {"legato", 0}}},
      {"Held", {{"scale", 2}, {"legato", 0}}},
      {"Legato", {{"scale", 1}, {"legato", 1}}}}},
};

}  // namespace

// Scans the table from the top and returns from inside the loop once a group names the kind. Each
// call copies all of that group's texts, so the result shares nothing with the table.
std::vector<FactoryPreset> factory_presets(std::string_view kind) {
    for (const KindPresets& list : kPresets) {
        bool ours = false;
        // True once one of the group's kinds equals the wanted one: "delay.tape" matches the
        // second of the three delay kinds and gets the list they share.
        for (std::string_view k : list.kinds) ours = ours || k == kind;
        if (!ours) continue;
        std::vector<FactoryPreset> presets;
        presets.reserve(list.presets.size());
        for (const Preset& preset : list.presets) {
            FactoryPreset& out = presets.emplace_back();
            out.name = preset.name;
            out.params.reserve(preset.settings.size());
            // Pairs in a vector keep the order in which the table writes the settings, which a map
            // sorted by name would lose.
            for (const Setting& s : preset.settings) out.params.emplace_back(std::string(s.name), s.value);
        }
        return presets;
    }
    // Reached when no group names the kind, as for "util.tuner". A caller sees the same empty list
    // for a kind without presets and for a misspelt one.
    return {};
}

// Works on the list that factory_presets returns, so an unknown kind gives an empty loop and ends
// in none. For example, kind "amp.amp" with name " jazz " finds "Jazz" and returns its seven
// values, among them gain 4 and cab 1.
std::optional<std::map<std::string, float>> factory_preset(std::string_view kind, std::string_view name) {
    // A view into the caller's text, not a copy; it is used only during this call.
    const std::string_view wanted = base::trim_white_space(name);
    // The loop keeps the returned temporary list alive until it ends, so the references into it
    // stay valid. They are not const because the names are moved out below.
    for (FactoryPreset& preset : factory_presets(kind)) {
        // Comparing sizes first settles names of different length without looking at their
        // letters. Only the whole name matches: "Surf" does not find "Surf drip".
        if (preset.name.size() != wanted.size() || !base::equal_ignoring_ascii_case(preset.name, wanted)) continue;
        std::map<std::string, float> params;
        // Moves the name out of the temporary list, which is dropped afterwards. The map sorts by
        // name, so the table's order is lost here, and if a preset named a parameter twice, the
        // later value would win.
        for (auto& [param, value] : preset.params) params.insert_or_assign(std::move(param), value);
        return params;
    }
    // None means that the kind or the name was not found; a preset that sets nothing would give an
    // empty map instead.
    return std::nullopt;
}

}  // namespace ortle::desktop
