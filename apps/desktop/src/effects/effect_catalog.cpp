/*
 * Builds the catalogues of built-in audio and MIDI effects and writes a catalogue as JSON.
 * Constant tables here hold the wording, units and display choices, while ranges and defaults
 * mostly come from the audio and project modules' parameter tables, joined by id. For audio
 * effects the path runs from builtin_effect_catalog through param_specs and from_table; the MIDI
 * catalogue joins its tables in place. Both end in make_param_spec or make_choice_param, which
 * also settle the control a parameter is drawn with. A parameter that is found on only one side of
 * a join is left out without a message, unless it carries a range of its own.
 */
#include "effects/effect_catalog.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/dsp/equaliser.hpp"
#include "ortle/core/chords/chords.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"

namespace ortle::desktop {

namespace {

using Options = std::span<const std::string_view>;

// A range and default of the catalogue's own, for a parameter whose kind's table does not give
// the one the effect offers.
struct OwnRange {
    // The order matters to the brace lists below: {0, 4, 0} is least 0, greatest 4, default 0.
    float min, max, default_value;
};

// How the catalogue shows one parameter of a kind's table: its label, its unit, the labels of a
// choice. Range and default are the table's, unless `own` gives them.
struct Look {
    // Must equal the id in the kind's audio table, because table_entry finds the range and default
    // by it.
    std::string_view id;
    std::string_view label;
    // More than a caption: "toggle", "choice" and "pair" select the control in make_param_spec,
    // and "choice" also makes from_table take the range from the labels.
    std::string_view unit;
    // Needed when the unit is "choice"; a label's index is the parameter value it stands for.
    Options options = {};
    // When this is set, param_specs does not look in the table, so the parameter is shown even if
    // the table has no entry for it.
    std::optional<OwnRange> own = std::nullopt;
};

struct KindLook {
    // Both the key into the audio parameter tables and the id given out in EffectInfo.
    std::string_view kind;
    std::string_view name;
    // Shown as text, but builtin_effect_catalog also compares it with "Amp" to choose the pointer
    // controls, so renaming that group changes how its knobs are drawn.
    std::string_view group;
    std::string_view description;
    std::span<const Look> params;  // in display order; empty for the equaliser (its band loop)
};

// A sync length in beats: the processors take any length, the effect offers up to 4.
constexpr OwnRange kSyncRange{0.0f, 4.0f, 0.0f};

// In these label lists the position is the value: 2 in kCharacters is "Fold". Reordering a list or
// inserting into its middle gives existing values another label, and the length sets the greatest
// value.
constexpr std::string_view kVoices[] = {"Screamer", "Breaker"};
constexpr std::string_view kCharacters[] = {"Tube", "Hard clip", "Fold", "Rectify", "Crush"};
constexpr std::string_view kCabinets[] = {"Off", "1x12 open", "2x12 open", "4x12 closed"};
// Shared by all the equaliser's bands; six labels give each "type" the range 0 to 5.
constexpr std::string_view kBandTypes[] = {"Low cut", "Low shelf", "Bell", "Notch", "High shelf", "High cut"};
constexpr std::string_view kRooms[] = {"Small Room", "Studio Room", "Chamber", "Plate", "Concert Hall", "Cathedral"};

constexpr Look kTuner[] = {{"mute", "Mute while tuning", "toggle"}};
// Rows stand in display order. They are matched by id, so they need not follow the order of the
// audio table.
constexpr Look kGate[] = {{"threshold", "Threshold", "dB"},
                          {"range", "Range", "dB"},
                          {"attack", "Attack", "ms"},
                          {"hold", "Hold", "ms"},
                          {"release", "Release", "ms"}};
constexpr Look kCompressor[] = {{"threshold", "Threshold", "dB"}, {"ratio", "Ratio", ":1"},
                                {"attack", "Attack", "ms"},       {"release", "Release", "ms"},
                                {"knee", "Knee", "dB"},           {"makeup", "Makeup", "dB"}};
constexpr Look kLimiter[] = {{"input", "Input gain", "dB"}, {"ceiling", "Ceiling", "dBTP"}, {"release", "Release", "ms"}};
constexpr Look kBoost[] = {{"gain", "Gain", "dB"}, {"push", "Mid push", "%"}, {"bright", "Bright", "toggle"}};
// The drive pedals' layout; the fuzz's table has no "mode" it offers.
constexpr Look kOverdrive[] = {{"mode", "Voice", "choice", kVoices},
                               {"gain", "Gain", "dB"},
                               {"tone", "Tone", "Hz"},
                               {"level", "Level", "dB"}};
// The same ids as kOverdrive, but "mode" has five labels here instead of two, hence a range of 0
// to 4.
constexpr Look kDistortion[] = {{"mode", "Character", "choice", kCharacters},
                                {"gain", "Gain", "dB"},
                                {"tone", "Tone", "Hz"},
                                {"level", "Level", "dB"}};
constexpr Look kFuzz[] = {{"gain", "Gain", "dB"}, {"tone", "Tone", "Hz"}, {"level", "Level", "dB"}};
// "sync" brings kSyncRange along, so it shows 0 to 4 beats with default 0 whatever the table says.
constexpr Look kTremolo[] = {{"rate", "Rate", "Hz"},
                             {"sync", "Sync", "beats", {}, kSyncRange},
                             {"depth", "Depth", "%"},
                             {"shape", "Shape", "%"},
                             {"pan", "Auto-pan", "toggle"}};
// The modulation layout; only the flanger's and the phaser's tables offer "feedback".
constexpr Look kModulation[] = {
    {"rate", "Rate", "Hz"}, {"depth", "Depth", "%"}, {"feedback", "Feedback", "%"}, {"mix", "Mix", "%"}};
// The six dB rows start as knobs and end as pointers; "cab" is a choice and stays a selector.
constexpr Look kAmp[] = {{"gain", "Gain", "dB"},         {"bass", "Bass", "dB"},
                         {"mid", "Middle", "dB"},        {"treble", "Treble", "dB"},
                         {"presence", "Presence", "dB"}, {"master", "Master", "dB"},
                         {"cab", "Cabinet", "choice", kCabinets}};
// Shared by the three delay kinds. A row such as "wow" disappears for a kind whose table does not
// offer it, while "sync" has its own range and therefore appears for all three.
constexpr Look kDelay[] = {{"time", "Time", "ms"},          {"sync", "Sync", "beats", {}, kSyncRange},
                           {"feedback", "Feedback", "%"},  {"tone", "Tone", "Hz"},
                           {"wow", "Wow", "%"},            {"flutter", "Flutter", "%"},
                           {"pingPong", "Ping-pong", "toggle"}, {"mix", "Mix", "%"}};
// The algorithmic reverbs' layout; only the spring's table offers "dwell".
constexpr Look kReverb[] = {{"dwell", "Dwell", "%"},
                            {"size", "Size", "%"},
                            {"damping", "Damping", "%"},
                            {"predelay", "Pre-delay", "ms"},
                            {"mix", "Mix", "%"}};
constexpr Look kConvolutionLooks[] = {{"room", "Room", "choice", kRooms},
                                 {"mix", "Mix", "%"},
                                 {"predelay", "Pre-delay", "ms"},
                                 {"lowcut", "Low cut", "Hz"},
                                 {"highcut", "High cut", "Hz"}};
// The insert's pairs and round trip are fixed when it is built, so its table holds only "mix".
constexpr Look kInsert[] = {{"out", "Send to outputs", "pair", {}, OwnRange{0.0f, 7.0f, 1.0f}},
                            {"in", "Return from inputs", "pair", {}, OwnRange{0.0f, 7.0f, 0.0f}},
                            {"latency", "Round trip", "frames", {}, OwnRange{0.0f, 48000.0f, 0.0f}},
                            {"mix", "Mix", "%"}};

// The catalogue lists the effects in the order of these rows. Several kinds may point to one
// layout, so a change to kModulation, kDelay or kReverb reaches every kind that names it. An empty
// layout suits only "eq.parametric", which param_specs handles apart; for another kind it would
// give an effect without parameters.
constexpr KindLook kKindLooks[] = {
    {"util.tuner", "Tuner", "Utility", "Shows the note and how far off it is; can mute while you tune.", kTuner},
    {"dyn.gate", "Noise Gate", "Dynamics", "Silences hiss and hum between notes.", kGate},
    {"dyn.compressor", "Compressor", "Dynamics", "Evens out picking dynamics; adds sustain.", kCompressor},
    {"master.limiter", "Limiter", "Mastering",
     "Keeps the mix's true peaks under the ceiling and makes it louder; put it last on the master.", kLimiter},
    {"drive.boost", "Boost", "Drive", "Level boost with a mid push and a rounded ceiling; optional bright switch.",
     kBoost},
    {"drive.overdrive", "Overdrive", "Drive",
     "Classic overdrive circuits: Screamer (mid-hump grind over clean lows) or Breaker (open, full-range).",
     kOverdrive},
    {"drive.distortion", "Distortion", "Drive",
     "Thick, tight distortion in five characters: tube, hard clip, fold, rectify, crush.", kDistortion},
    {"drive.fuzz", "Fuzz", "Drive", "Asymmetric, saturated fuzz.", kFuzz},
    {"mod.tremolo", "Tremolo", "Modulation", "Amp-style volume pulse; sine to choppy, optional auto-pan.", kTremolo},
    {"mod.chorus", "Chorus", "Modulation", "Lush doubled shimmer.", kModulation},
    {"mod.flanger", "Flanger", "Modulation", "Jet-like comb sweep.", kModulation},
    {"mod.phaser", "Phaser", "Modulation", "Four-stage swirl.", kModulation},
    {"mod.vibe", "Vibe", "Modulation", "Throbbing photocell-style phase shifter.", kModulation},
    {"amp.amp", "Amp + Cab", "Amp", "Two-stage preamp, tone stack and speaker cabinet.", kAmp},
    {"eq.parametric", "EQ", "EQ", "Eight-band parametric EQ with cuts, shelves, bells and notch.", {}},
    {"delay.digital", "Digital Delay", "Delay", "Clean, exact repeats.", kDelay},
    {"delay.tape", "Tape Echo", "Delay", "Separate wow and flutter; repeats that darken and saturate.", kDelay},
    {"delay.analog", "Analog Delay", "Delay",
     "Bucket-brigade chip with compander: dark, modulated repeats that degrade as they fade; longer times get "
     "darker.",
     kDelay},
    {"reverb.plate", "Plate Reverb", "Reverb", "Smooth, bright studio plate.", kReverb},
    {"reverb.hall", "Hall Reverb", "Reverb", "Large room with pre-delay.", kReverb},
    {"reverb.spring", "Spring Reverb", "Reverb", "Tube-driven spring tank: pick attacks splash into the drip.",
     kReverb},
    {"reverb.convolution", "Convolution Reverb", "Reverb",
     "Real rooms from impulse responses: six built-in spaces, or load your own IR (.wav).", kConvolutionLooks},
    {"hw.insert", "Hardware Insert", "Utility",
     "Outboard gear in the chain: sends out on an output pair, returns from an input pair, kept in time by its "
     "measured round trip (measureInsertLatency).",
     kInsert},
};

// Copies the labels into strings of their own, as ParamSpec owns its options.
std::vector<std::string> texts(Options options) { return {options.begin(), options.end()}; }

// The parameter of a look with the range and default of the table's entry.
ParamSpec from_table(const Look& look, const audio::EffectParam& entry) {
    // Only the default is taken from the entry here. The range follows from the number of labels,
    // so the four cabinets give 0 to 3 and the label list has to agree with the values the table
    // allows.
    if (look.unit == "choice") return make_choice_param(look.id, look.label, entry.default_value, texts(look.options));
    return make_param_spec(look.id, look.label, entry.min, entry.max, entry.default_value, look.unit);
}

// Null means that the kind has no parameter of this id. Otherwise the pointer leads into the table
// itself, so it is good only as long as the table is.
const audio::EffectParam* table_entry(std::span<const audio::EffectParam> table, std::string_view id) {
    const std::optional<std::size_t> at = audio::find_param(table, id);
    return at ? &table[*at] : nullptr;
}

// The equaliser's 41 parameters: five per band, band after band, then "output".
std::vector<ParamSpec> eq_param_specs() {
    const std::span<const audio::EffectParam> table = audio::builtin_effect_params("eq.parametric");
    std::vector<ParamSpec> params;
    params.reserve(table.size());
    // Bands count from 1, as their ids and labels do.
    for (std::size_t n = 1; n <= audio::kEqBands; ++n) {
        // These are parts, not whole parameters: id and label are completed with the band's number
        // below.
        const Look band[] = {
            {"on", "on", "toggle"}, {"type", "type", "choice", kBandTypes}, {"freq", "frequency", "Hz"},
            {"gain", "gain", "dB"}, {"q", "Q", "Q"},
        };
        for (const Look& part : band) {
            // Band 3 with part "freq" gives the id "b3freq" and the label "Band 3 frequency". The
            // Look built from these two strings only views them, which is enough because
            // from_table copies them before this pass of the loop ends.
            const std::string id = fmt::format("b{}{}", n, part.id);
            const std::string label = fmt::format("Band {} {}", n, part.label);
            if (const audio::EffectParam* entry = table_entry(table, id))
                params.push_back(from_table(Look{id, label, part.unit, part.options}, *entry));
        }
    }
    // Stands outside the band loop because it belongs to no band and its id has no number; pushing
    // it here puts it last.
    if (const audio::EffectParam* entry = table_entry(table, "output"))
        params.push_back(from_table(Look{"output", "Output", "dB"}, *entry));
    return params;
}

// Walks the layout rather than the audio table, so the layout decides the order and a table
// parameter it does not name stays out of the catalogue.
std::vector<ParamSpec> param_specs(const KindLook& kind) {
    // The equaliser's row has an empty layout, so the loop below would give it no parameters.
    if (kind.kind == "eq.parametric") return eq_param_specs();
    const std::span<const audio::EffectParam> table = audio::builtin_effect_params(kind.kind);
    std::vector<ParamSpec> params;
    params.reserve(kind.params.size());
    for (const Look& look : kind.params) {
        // Tested before the table is searched: the insert's "out", "in" and "latency" have no
        // entry there and would otherwise be dropped.
        if (look.own) {
            params.push_back(
                make_param_spec(look.id, look.label, look.own->min, look.own->max, look.own->default_value, look.unit));
            continue;
        }
        // A layout shared by several kinds names parameters that only some of them offer.
        const audio::EffectParam* entry = table_entry(table, look.id);
        // The null test must come first. For "mod.chorus" this line drops "feedback" from the
        // shared modulation layout.
        if (entry && entry->offered) params.push_back(from_table(look, *entry));
    }
    return params;
}

// How the catalogue shows one parameter of the MIDI effects' table.
struct MidiLook {
    // Kind and id together form the key: the id "scale" occurs both for the scale effect and for
    // the note length effect.
    std::string_view kind;
    std::string_view id;
    std::string_view label;
    std::string_view unit;
    // Null for a parameter with a numeric range. It is a function because the labels are put
    // together at run time by the project and core modules, so they are fetched when the catalogue
    // is built.
    std::vector<std::string> (*options)() = nullptr;
};

// The label functions return views; the catalogue needs strings that it owns.
std::vector<std::string> from_labels(const std::vector<std::string_view>& labels) {
    return {labels.begin(), labels.end()};
}
std::vector<std::string> rate_options() { return from_labels(project::arpeggiator_rate_labels()); }
std::vector<std::string> mode_options() { return from_labels(project::arpeggiator_mode_labels()); }
std::vector<std::string> scale_options() { return from_labels(project::scale_labels()); }
// The index of a name is its pitch class, so the key parameter runs from 0 to 11.
std::vector<std::string> root_options() {
    std::vector<std::string> names;
    for (int pitch_class = 0; pitch_class < 12; ++pitch_class) names.emplace_back(core::chord_note_name(pitch_class));
    return names;
}

// The order of these rows does not reach the catalogue, which follows project::midi_param_table().
// A parameter added to that table needs a row here before it is shown.
const MidiLook kMidiLooks[] = {
    {project::midi_arpeggiator, "rate", "Rate", "choice", rate_options},
    {project::midi_arpeggiator, "mode", "Pattern", "choice", mode_options},
    {project::midi_arpeggiator, "octaves", "Octaves", ""},
    {project::midi_arpeggiator, "gate", "Gate", "%"},
    {project::midi_chord, "shift1", "Note 2", "st"},
    {project::midi_chord, "shift2", "Note 3", "st"},
    {project::midi_chord, "shift3", "Note 4", "st"},
    {project::midi_chord, "velocity", "Added velocity", "%"},
    {project::midi_scale, "root", "Key", "choice", root_options},
    {project::midi_scale, "scale", "Scale", "choice", scale_options},
    {project::midi_velocity, "low", "Lowest", ""},
    {project::midi_velocity, "high", "Highest", ""},
    {project::midi_velocity, "curve", "Curve", ""},
    {project::midi_velocity, "random", "Random", ""},
    {project::midi_length, "scale", "Length", "x"},
    {project::midi_length, "legato", "Legato", "toggle"},
};

// Has no group field, because builtin_midi_effect_catalog puts all of these under "MIDI".
struct MidiKind {
    std::string_view kind;
    std::string_view name;
    std::string_view description;
};

// These rows set the order of the MIDI catalogue.
constexpr MidiKind kMidiKinds[] = {
    {project::midi_arpeggiator, "Arpeggiator", "Plays held notes one at a time in a pattern, in time with the song."},
    {project::midi_chord, "Chord", "Adds up to three notes at set intervals to every note played."},
    {project::midi_scale, "Scale", "Moves every note to the nearest note of a key and scale."},
    {project::midi_velocity, "Velocity", "Reshapes how hard notes play: a range, a curve and a little randomness."},
    {project::midi_length, "Note Length", "Makes notes shorter or longer, or joins them up (legato)."},
};

}  // namespace

ParamSpec make_param_spec(std::string_view id, std::string_view label, float min, float max, float default_value,
                          std::string_view unit) {
    // "Hz", "dB", an empty unit and whatever else is not named here come out as a knob.
    std::string control = unit == "toggle" ? "toggle" : unit == "choice" || unit == "pair" ? "selector" : "knob";
    // The options stay empty, also for a "pair": its selector has no labels and is described by
    // the range alone, such as 0 to 7 for the insert's outputs.
    return ParamSpec{std::string(id), std::string(label), min, max, default_value, std::string(unit), {},
                     std::move(control)};
}

// Takes no range, because the values are the indices of the options; the caller has to give a
// default that lies among them.
ParamSpec make_choice_param(std::string_view id, std::string_view label, float default_value,
                            std::vector<std::string> options) {
    // Without the empty test, size() - 1 would wrap to a huge unsigned number. It is worked out
    // before the options are moved from below.
    const float max = options.empty() ? 0.0f : static_cast<float>(options.size() - 1);
    return ParamSpec{std::string(id), std::string(label), 0.0f, max, default_value, "choice", std::move(options),
                     "selector"};
}

std::vector<EffectInfo> builtin_effect_catalog() {
    std::vector<EffectInfo> catalogue;
    catalogue.reserve(std::size(kKindLooks));
    for (const KindLook& kind : kKindLooks) {
        // The table's views are copied into strings, so the result does not depend on the tables
        // here.
        catalogue.push_back(EffectInfo{std::string(kind.kind), std::string(kind.name), std::string(kind.group),
                                       std::string(kind.description), param_specs(kind)});
    }
    // The amp's continuous controls are drawn as pointers on its panel.
    for (EffectInfo& entry : catalogue) {
        // A second pass, since make_param_spec does not know the group. Only knobs change, which
        // leaves the cabinet's selector as it is.
        if (entry.group != "Amp") continue;
        for (ParamSpec& param : entry.params)
            if (param.control == "knob") param.control = "pointer";
    }
    return catalogue;
}

std::vector<EffectInfo> builtin_midi_effect_catalog() {
    std::vector<EffectInfo> catalogue;
    catalogue.reserve(std::size(kMidiKinds));
    for (const MidiKind& kind : kMidiKinds) {
        // An effect is listed even if no parameter matches; its parameter list is then empty.
        EffectInfo entry{std::string(kind.kind), std::string(kind.name), "MIDI", std::string(kind.description), {}};
        // The project's table drives the loop, so parameters appear in its order and take their
        // range and default from its rows.
        for (const project::MidiParamSpec& row : project::midi_param_table()) {
            if (row.kind != kind.kind) continue;
            for (const MidiLook& look : kMidiLooks) {
                // Both halves of the key must match, or the note length effect's "scale" could
                // take the look of the scale effect's choice.
                if (look.kind != row.kind || look.id != row.name) continue;
                // With a label function the row gives only its default, and its min and max are
                // passed over in favour of the label count.
                entry.params.push_back(look.options
                                           ? make_choice_param(look.id, look.label, row.fallback, look.options())
                                           : make_param_spec(look.id, look.label, row.min, row.max, row.fallback,
                                                             look.unit));
                // The first match ends the search, so a look entered twice would not show the
                // parameter twice.
                break;
            }
        }
        catalogue.push_back(std::move(entry));
    }
    return catalogue;
}

// Serves both catalogues, since they share the EffectInfo type; an empty one gives an empty array.
std::string effect_catalog_json(std::span<const EffectInfo> catalogue) {
    std::string out;
    json::CompactWriter w(out);
    w.begin_array();
    for (const EffectInfo& entry : catalogue) json::Codec<EffectInfo>::write(w, entry);
    w.end_array();
    // The text is complete only once end_array has closed the list.
    return out;
}

}  // namespace ortle::desktop
