#pragma once
// Recording fakes of the parts of the program the engine pushes build with: the plug-in link, the
// sampled-instrument loaders, the audio lanes and the rig planner. Each keeps what it was asked and
// answers as the test sets it; FakeAudio holds one of each, and a real AI DI render table.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_state.hpp"
#include "audio/engine_neighbours.hpp"

namespace ortle::desktop::testing {

// Plug-ins by name: those in `refused` fail with "{name}: the host did not start"; the others give
// a silent instrument (latency `instrument_latency`) or an effect that multiplies by `effect_gain`.
class FakePlugins final : public PluginProcessors {
public:
    void sync_slot_plugins(const project::PluginRef& plugin, std::uint32_t sample_rate) override;
    base::Result<audio::Owned<audio::Instrument>> realtime_instrument_processor(const project::PluginRef& plugin,
                                                                                std::uint32_t sample_rate) override;
    base::Result<std::unique_ptr<audio::Effect>> realtime_effect_processor(const project::PluginRef& plugin,
                                                                           std::uint32_t sample_rate) override;
    // As the live instrument, recorded as "offline instrument {name}@{rate}", one processor added.
    base::Result<audio::Owned<audio::Instrument>> offline_instrument_processor(const project::PluginRef& plugin,
                                                                               std::uint32_t sample_rate,
                                                                               OfflineProcessors& processors) override;

    std::set<std::string> refused;
    float effect_gain = 1.0f;
    std::uint32_t instrument_latency = 0;
    std::vector<std::string> synced;  // "{name}@{rate}", in order
    std::vector<std::string> built;   // "instrument {name}" / "effect {name}", in order
};

// Loaders that succeed unless told otherwise: profiles, files and kinds in the refused sets fail
// with "cannot load {name}"; a kit's pads whose file is refused are left out as "pad {key}:
// cannot load {file}".
class FakeInstruments final : public InstrumentLoaders {
public:
    base::Result<audio::Owned<audio::Instrument>> load_sampler(const std::filesystem::path& profile,
                                                              std::uint32_t sample_rate) override;
    base::Result<audio::Owned<audio::Instrument>> load_zone_sample(const std::string& file,
                                                                  const project::SettingsMap& settings,
                                                                  std::uint32_t sample_rate) override;
    KitBuild load_instrument(const std::vector<project::KitPad>& pads, std::uint32_t sample_rate) override;
    base::Result<audio::Owned<audio::Instrument>> make_builtin_instrument(const std::string& kind,
                                                                         const project::SettingsMap& settings,
                                                                         std::uint32_t sample_rate) override;

    std::set<std::string> refused;
    std::vector<std::string> loaded;  // "sampler {path}", "sample {file}", "kit {n} pads", "instrument {kind}"
    std::vector<std::size_t> kit_pads_played;  // per kit built: how many pads it plays
};

// The lane builder's lanes of the tracks without their clips (mix and inputs), then `adjust`
// when set; keeps each call's armed list, media folder and rate.
class FakeLanes final : public AudioLaneBuilder {
public:
    AudioLanePlan audio_lanes_for_engine(const project::Arrangement& arrangement,
                                         std::span<const std::string> tab_track_ids,
                                         const std::filesystem::path& media_folder, std::uint32_t sample_rate,
                                         audio::TakeAudioCache& cache, std::span<const std::string> armed) override;

    std::function<void(AudioLanePlan&)> adjust;
    std::vector<std::vector<std::string>> armed;
    std::vector<std::filesystem::path> media_folders;
    std::vector<std::uint32_t> rates;
    std::vector<const audio::TakeAudioCache*> caches;
};

// The plan of each audio track by its id (for others the plan of `otherwise` when set, else the
// empty plan); keeps the sections and marks of its last call.
class FakeRigs final : public RigPlanner {
public:
    RigPlan plan_section_rigs(const project::AudioTrack& track, std::span<const project::Section> sections,
                              std::span<const SectionMark> marks) override;

    std::map<std::string, RigPlan> plans;
    std::shared_ptr<RigPlanner> otherwise;
    std::vector<project::Section> last_sections;
    std::vector<SectionMark> last_marks;
    int calls = 0;
};

struct FakeNeighbours {
    std::shared_ptr<FakePlugins> plugins = std::make_shared<FakePlugins>();
    std::shared_ptr<FakeInstruments> instruments = std::make_shared<FakeInstruments>();
    std::shared_ptr<AidiRenderTable> aidi = std::make_shared<AidiRenderTable>();  // the real table
    std::shared_ptr<FakeLanes> lanes = std::make_shared<FakeLanes>();
    std::shared_ptr<FakeRigs> rigs = std::make_shared<FakeRigs>();

    // The services with these fakes in place.
    AudioServices put_into(AudioServices services) const;
};

}  // namespace ortle::desktop::testing
