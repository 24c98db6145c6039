/*
 * Stands in for the neighbours that engine pushes build with, noting each request before deciding
 * how to answer it. A name in a refused set yields a failure, or a message for a kit pad; other
 * requests get small test processors. The lane fake still runs the real builder on a reduced
 * arrangement, and the rig fake looks plans up by track. A test sets the answers first, lets the
 * push run, then reads the recorded lists.
 */
#include "fake_neighbours.hpp"

#include "arrange/take_lanes.hpp"
#include "ortle/base/format.hpp"
#include "test_effects.hpp"
#include "test_instrument.hpp"

namespace ortle::desktop::testing {

namespace {

// Latency stays 0 unless given; the plug-in fakes pass instrument_latency, while samplers,
// samples, kits and built-in kinds leave it at 0.
audio::Owned<audio::Instrument> quiet_instrument(std::uint32_t latency = 0) {
    return audio::testing::test_instrument({.latency = latency});
}

}  // namespace

void FakePlugins::sync_slot_plugins(const project::PluginRef& plugin, std::uint32_t sample_rate) {
    synced.push_back(base::fill("{}@{}", plugin.name, sample_rate));
}

base::Result<audio::Owned<audio::Instrument>> FakePlugins::realtime_instrument_processor(
    const project::PluginRef& plugin, std::uint32_t) {
    // Recorded ahead of the refusal check, so built lists attempts and not successes: a refused
    // plug-in still leaves its line.
    built.push_back("instrument " + plugin.name);
    if (refused.count(plugin.name) != 0) return base::fail(plugin.name + ": the host did not start");
    return quiet_instrument(instrument_latency);
}

base::Result<std::unique_ptr<audio::Effect>> FakePlugins::realtime_effect_processor(const project::PluginRef& plugin,
                                                                                    std::uint32_t) {
    built.push_back("effect " + plugin.name);
    if (refused.count(plugin.name) != 0) return base::fail(plugin.name + ": the host did not start");
    return std::unique_ptr<audio::Effect>(std::make_unique<audio::testing::GainEffect>(effect_gain));
}

base::Result<audio::Owned<audio::Instrument>> FakePlugins::offline_instrument_processor(
    const project::PluginRef& plugin, std::uint32_t sample_rate, OfflineProcessors& processors) {
    built.push_back(base::fill("offline instrument {}@{}", plugin.name, sample_rate));
    if (refused.count(plugin.name) != 0) return base::fail(plugin.name + ": the host did not start");
    // Reached only on success, so a refused plug-in leaves the caller's processors as they were.
    // The list owns the added processor.
    processors.push_back(std::make_unique<OfflineProcessor>());
    return quiet_instrument(instrument_latency);
}

base::Result<audio::Owned<audio::Instrument>> FakeInstruments::load_sampler(const std::filesystem::path& profile,
                                                                           std::uint32_t) {
    loaded.push_back("sampler " + profile.string());
    // Refusal goes by the file name without folder or extension, while loaded keeps the whole
    // path: "piano" in refused stops "/kits/piano.sfz", recorded as "sampler /kits/piano.sfz".
    if (refused.count(profile.stem().string()) != 0) return base::fail("cannot load " + profile.stem().string());
    return quiet_instrument();
}

base::Result<audio::Owned<audio::Instrument>> FakeInstruments::load_zone_sample(const std::string& file,
                                                                               const project::SettingsMap&,
                                                                               std::uint32_t) {
    loaded.push_back("sample " + file);
    // Unlike a sampler profile, a sample is matched by its whole file text, folder and extension
    // included.
    if (refused.count(file) != 0) return base::fail("cannot load " + file);
    return quiet_instrument();
}

// A kit never fails as a whole. With three pads and one file refused, loaded says "kit 3 pads",
// one message is added and kit_pads_played gets 2; with all refused it gets 0 and an instrument
// still comes back.
KitBuild FakeInstruments::load_instrument(const std::vector<project::KitPad>& pads, std::uint32_t) {
    loaded.push_back(base::fill("kit {} pads", pads.size()));
    KitBuild kit;
    std::size_t played = 0;
    for (const project::KitPad& pad : pads) {
        if (refused.count(pad.file) != 0) kit.pad_messages.push_back(base::fill("pad {}: cannot load {}", pad.key, pad.file));
        else ++played;
    }
    kit_pads_played.push_back(played);
    kit.kit = quiet_instrument();
    return kit;
}

base::Result<audio::Owned<audio::Instrument>> FakeInstruments::make_builtin_instrument(const std::string& kind,
                                                                                      const project::SettingsMap&,
                                                                                      std::uint32_t) {
    loaded.push_back("instrument " + kind);
    // This refusal has its own wording, which a test comparing the sentence has to expect.
    if (refused.count(kind) != 0) return base::fail(base::fill("no built-in instrument \"{}\"", kind));
    return quiet_instrument();
}

AudioLanePlan FakeLanes::audio_lanes_for_engine(const project::Arrangement& arrangement,
                                                std::span<const std::string> tab_track_ids,
                                                const std::filesystem::path& media_folder, std::uint32_t sample_rate,
                                                audio::TakeAudioCache& cache, std::span<const std::string> armed_ids) {
    armed.emplace_back(armed_ids.begin(), armed_ids.end());
    media_folders.push_back(media_folder);
    rates.push_back(sample_rate);
    // Only the address is kept, enough to tell whether two calls were given the same cache.
    caches.push_back(&cache);
    // The real builder over the tracks without their clips and effect automation.
    project::Arrangement clipless = arrangement;
    // Clears the copy, so the caller's arrangement keeps its clips and automation.
    for (project::AudioTrack& track : clipless.audio_tracks) {
        track.clips.clear();
        track.fx_automation.clear();
    }
    // The qualification is needed: inside this method the bare name would find the member itself
    // and not the free function.
    AudioLanePlan plan =
        desktop::audio_lanes_for_engine(clipless, tab_track_ids, media_folder, sample_rate, cache, armed_ids, {});
    // Runs last, so what the test changes in the plan is what the caller receives.
    if (adjust) adjust(plan);
    return plan;
}

RigPlan FakeRigs::plan_section_rigs(const project::AudioTrack& track, std::span<const project::Section> sections,
                                    std::span<const SectionMark> marks) {
    ++calls;
    last_sections.assign(sections.begin(), sections.end());
    last_marks.assign(marks.begin(), marks.end());
    // An entry for the track wins over otherwise, even when its plan is empty. Calls passed on to
    // otherwise are counted and recorded here too.
    const auto it = plans.find(track.id);
    if (it != plans.end()) return it->second;
    return otherwise ? otherwise->plan_section_rigs(track, sections, marks) : RigPlan{};
}

// Hands over the pointers held here, not new fakes, so a test can still change answers and read
// records after the services have been passed on.
AudioServices FakeNeighbours::put_into(AudioServices services) const {
    services.plugins = plugins;
    services.instruments = instruments;
    services.aidi = aidi;
    services.lanes = lanes;
    services.rigs = rigs;
    return services;
}

}  // namespace ortle::desktop::testing
