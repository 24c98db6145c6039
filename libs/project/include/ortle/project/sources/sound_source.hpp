#pragma once
// What a track's notes play through: a tagged union of nine alternatives (tag key "type"),
// with the pads of a drum kit and the mode of an AI DI source. The default is BuiltIn.
//
// The audio side builds a playing source from a copy of each track's source: BuiltIn through
// the General MIDI SoundFont synthesizer; MidiOut and External through a MIDI output port
// (External also returns its audio on input pair `input`, times 10^(gainDb/20), reporting
// `latency` frames); Sampler and AiDi (while no render is held) through a sampled instrument
// of the user's instruments folder; Plugin through its plug-in; Sample through one sample
// file with its settings; Kit through the pads (level clamped to −60..12 dB, pan to −1..1,
// a note-on silencing the other keys of its non-zero choke group); Instrument through a
// built-in instrument kind. A source that cannot be built is a warning there, never an error
// of the model: reading checks no port, folder, file or kind (paths are carried as data).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/mixing/levels.hpp"

namespace ortle::project {

// Parameter values by name; names the instrument does not know are kept.
using SettingsMap = std::map<std::string, float>;

// One pad of a kit: a sample played by one MIDI key. Every key may be absent.
struct KitPad {
    std::uint8_t key = 0;   // MIDI key that plays it (a key above 127 never plays)
    std::string file;       // the pad's sample file
    SettingsMap settings;   // the sample's playing parameters, named as for Sample
    float level_db = 0;     // level in dB
    float pan = 0;          // −1 (left) to 1 (right), equal-power
    std::uint8_t choke = 0; // choke group; 0: none

    friend bool operator==(const KitPad&, const KitPad&) = default;
};

// How an AI DI source is rendered. There is no default mode.
enum class AiDiMode : std::uint8_t {
    Render,  // by the AI DI server from the DI signal and the notes
    Live,    // a live model (none is installed yet)
};

struct BuiltIn {
    friend bool operator==(const BuiltIn&, const BuiltIn&) = default;
};
struct MidiOut {
    std::string port;                    // output port, opened by this name
    std::optional<std::uint8_t> channel; // channel from 0; none: as the engine sends them
    friend bool operator==(const MidiOut&, const MidiOut&) = default;
};
struct Sampler {
    std::string profile;  // folder of a sampled instrument in the user's instruments folder
    friend bool operator==(const Sampler&, const Sampler&) = default;
};
struct Plugin {
    PluginRef plugin;                       // the instrument plug-in
    std::optional<std::string> input_from;  // id of the track or bus fed into its audio input
    friend bool operator==(const Plugin&, const Plugin&) = default;
};
struct External {
    std::string port;
    std::optional<std::uint8_t> channel;
    std::uint16_t input = 0;    // stereo input pair n: device channels 2n and 2n+1
    std::uint32_t latency = 0;  // frames between a note sent and its sound returning
    float gain_db = 0;          // level of the returned audio in dB
    friend bool operator==(const External&, const External&) = default;
};
struct AiDi {
    std::string profile;              // the DI-sampler instrument
    AiDiMode mode = AiDiMode::Render;
    std::string bundle;               // model bundle on the render server
    std::optional<std::string> tone;  // tone profile sent with render requests
    std::uint64_t seed = 0;
    friend bool operator==(const AiDi&, const AiDi&) = default;
};
struct Sample {
    std::string file;  // the sample's WAV file
    SettingsMap settings;
    friend bool operator==(const Sample&, const Sample&) = default;
};
struct Kit {
    std::vector<KitPad> pads;
    friend bool operator==(const Kit&, const Kit&) = default;
};
struct Instrument {
    std::string kind;  // "epiano", "tape-strings", "tape-cello", "tape-flute" or "tape-brass"
    SettingsMap settings;
    friend bool operator==(const Instrument&, const Instrument&) = default;
};

using SoundSource = std::variant<BuiltIn, MidiOut, Sampler, Plugin, External, AiDi, Sample, Kit, Instrument>;

// A deep copy of any source (the audio side keeps one per installed source).
SoundSource clone_sound_source(const SoundSource& source);

// The one-line debug text of a source, e.g. MidiOut { port: "Synth", channel: Some(3) }
// (BuiltIn alone for the built-in source); the AI DI render digests it.
std::string debug_text(const SoundSource& source);
std::string debug_text(const PluginRef& plugin);
std::string debug_text(const KitPad& pad);
std::string debug_text(AiDiMode mode);

inline auto describe_json(json::Tag<KitPad>) {
    return json::record<KitPad>("KitPad", json::field("key", &KitPad::key), json::field("file", &KitPad::file),
                                json::field("settings", &KitPad::settings),
                                json::field("levelDb", &KitPad::level_db).null_as(silent_db),
                                json::field("pan", &KitPad::pan), json::field("choke", &KitPad::choke))
        .all_defaulted()
        .null_floats();
}

inline auto describe_json(json::Tag<AiDiMode>) {
    return json::names<AiDiMode>("AiDiMode", {{AiDiMode::Render, "render"}, {AiDiMode::Live, "live"}});
}

inline auto describe_json(json::Tag<MidiOut>) {
    return json::record<MidiOut>("MidiOut", json::field("port", &MidiOut::port),
                                 json::field("channel", &MidiOut::channel));
}
inline auto describe_json(json::Tag<Sampler>) {
    return json::record<Sampler>("Sampler", json::field("profile", &Sampler::profile));
}
inline auto describe_json(json::Tag<Plugin>) {
    return json::record<Plugin>("Plugin", json::field("plugin", &Plugin::plugin),
                                json::field("inputFrom", &Plugin::input_from).omit_when_absent());
}
inline auto describe_json(json::Tag<External>) {
    return json::record<External>("External", json::field("port", &External::port),
                                  json::field("channel", &External::channel), json::field("input", &External::input),
                                  json::field("latency", &External::latency),
                                  json::field("gainDb", &External::gain_db).null_as(silent_db));
}
inline auto describe_json(json::Tag<AiDi>) {
    return json::record<AiDi>("AiDi", json::field("profile", &AiDi::profile), json::field("mode", &AiDi::mode),
                              json::field("bundle", &AiDi::bundle), json::field("tone", &AiDi::tone),
                              json::field("seed", &AiDi::seed));
}
inline auto describe_json(json::Tag<Sample>) {
    return json::record<Sample>("Sample", json::field("file", &Sample::file),
                                json::field("settings", &Sample::settings))
        .null_floats();
}
inline auto describe_json(json::Tag<Kit>) { return json::record<Kit>("Kit", json::field("pads", &Kit::pads)); }
inline auto describe_json(json::Tag<Instrument>) {
    return json::record<Instrument>("Instrument", json::field("kind", &Instrument::kind),
                                    json::field("settings", &Instrument::settings))
        .null_floats();
}

inline auto describe_json(json::Tag<SoundSource>) {
    return json::internally_tagged<SoundSource>(
        "SoundSource", "type", json::unit<BuiltIn>("builtIn"), json::fields<MidiOut>("midiOut"),
        json::fields<Sampler>("sampler"), json::fields<Plugin>("plugin"), json::fields<External>("external"),
        json::fields<AiDi>("aiDi"), json::fields<Sample>("sample"), json::fields<Kit>("kit"),
        json::fields<Instrument>("instrument"));
}

}  // namespace ortle::project
