#pragma once
// What the pushes to the engine need of parts of the program that live elsewhere: the plug-in
// link (hosted instruments and effects), the sampled-instrument loaders (sampled_instruments.hpp),
// the audio lanes of the arrangement with their take audio (arrange/take_lanes.hpp), and the
// section-rig planner.
// Each is an interface; the audio state holds one of each. Where that part of the program is not
// there yet, a stand-in answers the way a failing builder does (its sentence, after which the
// push falls back to the built-in sound or a pass-through), so every push still completes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/instrument.hpp"
#include "ortle/audio/wav/take_cache.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::desktop {

// ---- the plug-in link

// A hosted plug-in instance that one offline render drives; it lives as long as the render's list
// of processors holds it.
class OfflineProcessor {
public:
    virtual ~OfflineProcessor() = default;
};
using OfflineProcessors = std::vector<std::unique_ptr<OfflineProcessor>>;

class PluginProcessors {
public:
    virtual ~PluginProcessors() = default;
    // Has a running hosted instance of the plug-in at the rate, starting its host when needed.
    // Slow (a process start and a plug-in load), so never called with the Audio lock held; what
    // comes of it is the link's own business (a failure shows again when the processor is built).
    virtual void sync_slot_plugins(const project::PluginRef& plugin, std::uint32_t sample_rate) = 0;
    // The plug-ins a push of the document names, before their instances are asked for: each is a
    // slot the document holds, which the plug-in status lists whether or not it has started.
    // `waiting` says why none starts (no audio engine runs); none when their starts follow.
    virtual void hold_slot_plugins(std::span<const project::PluginRef> plugins, const std::optional<std::string>& waiting) {
        (void)plugins;
        (void)waiting;
    }
    // The running instance as an engine instrument, or the sentence why there is none.
    virtual base::Result<audio::Owned<audio::Instrument>> realtime_instrument_processor(
        const project::PluginRef& plugin, std::uint32_t sample_rate) = 0;
    // The running instance as an engine effect, or the sentence why there is none.
    virtual base::Result<std::unique_ptr<audio::Effect>> realtime_effect_processor(const project::PluginRef& plugin,
                                                                                   std::uint32_t sample_rate) = 0;
    // An instance of its own for an offline render at the rate, as an engine instrument; its
    // processor goes into `processors`, which the render keeps until it ends. Or the sentence why
    // the plug-in cannot be opened.
    virtual base::Result<audio::Owned<audio::Instrument>> offline_instrument_processor(
        const project::PluginRef& plugin, std::uint32_t sample_rate, OfflineProcessors& processors) = 0;
};

// ---- sampled instruments

struct KitBuild {
    audio::Owned<audio::Instrument> kit;  // plays the pads that loaded (possibly none)
    std::vector<std::string> pad_messages;  // "pad {}: {}" for each pad left out, in pad order
};

class InstrumentLoaders {
public:
    virtual ~InstrumentLoaders() = default;
    // The sampled instrument of a profile file, or the loader's sentence.
    virtual base::Result<audio::Owned<audio::Instrument>> load_sampler(const std::filesystem::path& profile,
                                                                      std::uint32_t sample_rate) = 0;
    // One sample file played over the keyboard with its settings, or the loader's sentence.
    virtual base::Result<audio::Owned<audio::Instrument>> load_zone_sample(const std::string& file,
                                                                          const project::SettingsMap& settings,
                                                                          std::uint32_t sample_rate) = 0;
    // A drum kit of the pads; never fails as a whole.
    virtual KitBuild load_instrument(const std::vector<project::KitPad>& pads, std::uint32_t sample_rate) = 0;
    // One of the built-in sampled instruments, or "no built-in instrument \"{}\"".
    virtual base::Result<audio::Owned<audio::Instrument>> make_builtin_instrument(const std::string& kind,
                                                                                 const project::SettingsMap& settings,
                                                                                 std::uint32_t sample_rate) = 0;
};

// ---- AI DI renders

// The rate of every finished AI DI render (mono samples).
inline constexpr std::uint32_t kAiDiRenderRate = 48000;

// ---- the audio lanes of the arrangement

// One clip that can sound, its take's samples already at the engine's rate.
struct EngineLaneClip {
    std::shared_ptr<const std::vector<float>> audio;  // interleaved at `channels`
    double start = 0.0;                               // seconds
    double length = 0.0;                              // seconds
    std::uint32_t channels = 1;                       // 1 or 2
    std::uint64_t offset_frames = 0;
    double fade_in = 0.0;
    double fade_out = 0.0;
    float gain = 1.0f;  // linear
    bool reversed = false;
};

// The automation of one effect parameter of the track's chain.
struct EffectAutomationLane {
    std::string param;
    std::vector<audio::RampPoint> points;  // ascending time
    std::optional<float> value;            // the set value, for built-in effects only
    std::size_t effect_index = 0;
    audio::ParamIndex param_index = audio::kNoParam;  // the name's index in the effect's table (the push resolves it)
};

struct EngineAudioLane {
    std::vector<EngineLaneClip> clips;
    std::vector<audio::RampPoint> gain_points;  // dB
    std::vector<audio::RampPoint> pan_points;
    std::vector<EffectAutomationLane> effect_lanes;
    std::optional<std::uint16_t> input;  // the monitored input channel
    float gain = 1.0f;                   // linear
    float pan = 0.0f;
    bool mute = false;
    bool solo = false;
};

// Where a tablature track falls silent under its audio track, in seconds.
struct GuideMute {
    std::vector<std::pair<double, double>> ranges;
    std::uint16_t tab_track = 0;
};

struct AudioLanePlan {
    std::vector<EngineAudioLane> lanes;  // one per audio track, in arrangement order
    std::vector<GuideMute> guide_mutes;
    std::vector<std::string> problems;
};

class AudioLaneBuilder {
public:
    virtual ~AudioLaneBuilder() = default;
    // The lanes of every audio track of the arrangement at the engine's rate (monitoring on in
    // mode on, or auto while the track is armed, for a track that has an input), loading take
    // audio through the caller's cache (the Audio state's, under its lock; a render's own).
    virtual AudioLanePlan audio_lanes_for_engine(const project::Arrangement& arrangement,
                                                 std::span<const std::string> tab_track_ids,
                                                 const std::filesystem::path& media_folder, std::uint32_t sample_rate,
                                                 audio::TakeAudioCache& cache, std::span<const std::string> armed) = 0;
};

// ---- section rigs

// One parameter value of a rig state: the effect's position in the chain, the parameter's name.
struct RigParam {
    std::string name;
    std::uint64_t slot = 0;
    float value = 0.0f;
};

// What the track's chain does from a point on: its own chain (no index) or one of the plan's
// chains, with a bypass byte per effect and parameter values.
struct RigState {
    std::optional<std::uint64_t> chain;
    std::vector<std::uint8_t> bypass;
    std::vector<RigParam> params;
};

struct RigSwitch {
    RigState state;
    double at = 0.0;  // playback seconds
};

struct RigPlan {
    RigState start;
    std::vector<RigSwitch> switches;
    std::vector<project::EffectChain> chains;  // the distinct chains besides the track's own
    std::vector<std::string> messages;
};

// A playback point of the section schedule: a time and the section in force from it.
struct SectionMark {
    double at = 0.0;
    std::optional<std::size_t> section;
};

class RigPlanner {
public:
    virtual ~RigPlanner() = default;
    // The rig plan of one audio track over the sections and the playback points.
    virtual RigPlan plan_section_rigs(const project::AudioTrack& track, std::span<const project::Section> sections,
                                      std::span<const SectionMark> marks) = 0;
};

// Pairwise equal states: same chain index, bypass bytes and parameters (floats by value, a NaN
// never equal).
bool rig_state_equal(const RigState& a, const RigState& b);
// Same length and, pairwise, equal times and states.
bool rig_switch_list_equal(std::span<const RigSwitch> a, std::span<const RigSwitch> b);
// Every field: start, switches, chains (every field of every effect) and messages.
bool rig_plans_equal(const RigPlan& a, const RigPlan& b);

// ---- the stand-ins, for the parts of the program that are not there yet

// No plug-in can be hosted: every processor, live or offline, is refused with "{name}: plug-ins
// can't be hosted yet.".
std::shared_ptr<PluginProcessors> unhosted_plugins();

// No lane builder: no audio track gets a lane, and an arrangement with audio tracks is told
// "Audio tracks can't be played yet.".
std::shared_ptr<AudioLaneBuilder> unplayed_audio_lanes();

}  // namespace ortle::desktop
