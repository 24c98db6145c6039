#include "export/offline_instruments.hpp"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "audio/effect_chains.hpp"
#include "audio/sound_sources.hpp"
#include "audio/effect_build.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/live_midi.hpp"
#include "ortle/audio/player/rigs.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/base/format.hpp"

namespace ortle::desktop {

namespace {

using BuiltOrNone = std::optional<audio::Owned<audio::Instrument>>;  // none: the slot keeps the built-in sound

// The source of engine track j at the render's rate, its notes appended in the order met.
struct SourceBuilder {
    const OfflineRenderSetup& setup;
    const AudioServices& services;
    OfflineProcessors& plugins;
    std::vector<std::string>& notes;
    std::size_t j;

    std::size_t number() const { return j + 1; }
    std::uint32_t rate() const { return setup.sample_rate; }

    BuiltOrNone fallback(const std::string& why) const {
        notes.push_back(base::fill("Track {}: {}; exported with the built-in sound.", number(), why));
        return std::nullopt;
    }
    BuiltOrNone sampler(const std::string& profile) const {
        auto loaded = setup.instruments_folder
                          ? load_profile_sampler(*services.instruments, *setup.instruments_folder, profile, rate())
                          : base::Result<audio::Owned<audio::Instrument>>(base::fail(std::string(kNoInstrumentsFolder)));
        if (loaded) return std::move(*loaded);
        return fallback(base::fill("instrument \"{}\": {}", profile, loaded.error()));
    }

    BuiltOrNone operator()(const project::BuiltIn&) const { return std::nullopt; }
    BuiltOrNone operator()(const project::MidiOut& s) const {
        notes.push_back(base::fill("Track {}: plays through MIDI out ({}); exported with the built-in sound.", number(),
                                   s.port));
        return std::nullopt;
    }
    BuiltOrNone operator()(const project::External& s) const {
        notes.push_back(base::fill(
            "Track {}: an external instrument (MIDI {}) can't play in an export; exported with the built-in sound.",
            number(), s.port));
        return std::nullopt;
    }
    BuiltOrNone operator()(const project::Sampler& s) const { return sampler(s.profile); }
    BuiltOrNone operator()(const project::Plugin& s) const {
        auto processor = services.plugins->offline_instrument_processor(s.plugin, rate(), plugins);
        if (processor) return std::move(*processor);
        return fallback(processor.error());
    }
    BuiltOrNone operator()(const project::AiDi& s) const {
        const auto& render = j < setup.aidi_audio.size() ? setup.aidi_audio[j] : nullptr;
        if (render) {
            audio::SampleBuffer buffer = audio::shared_resampled(*render, render->size(), kAiDiRenderRate, rate());
            return audio::Owned<audio::Instrument>(std::make_unique<audio::SamplePlayer>(std::move(buffer)));
        }
        BuiltOrNone di = sampler(s.profile);
        notes.push_back(
            base::fill("Track {}: AI DI isn't rendered, so the DI sampler plays it in the export.", number()));
        return di;
    }
    BuiltOrNone operator()(const project::Sample& s) const {
        auto sample = services.instruments->load_zone_sample(s.file, s.settings, rate());
        if (sample) return std::move(*sample);
        return fallback("sample instrument: " + sample.error());
    }
    BuiltOrNone operator()(const project::Kit& s) const {
        KitBuild kit = services.instruments->load_instrument(s.pads, rate());
        for (const std::string& pad : kit.pad_messages) notes.push_back(base::fill("Track {}: drum kit {}", number(), pad));
        return std::move(kit.kit);
    }
    BuiltOrNone operator()(const project::Instrument& s) const {
        auto made = services.instruments->make_builtin_instrument(s.kind, s.settings, rate());
        if (made) return std::move(*made);
        return fallback(made.error());
    }
};

}  // namespace

OfflineInstruments build_offline_instruments(const OfflineRenderSetup& setup, Audio& audio,
                                             const std::optional<std::vector<std::uint16_t>>& playing) {
    const AudioServices& services = audio.services();
    const std::uint32_t rate = setup.sample_rate;
    OfflineInstruments out;
    // 1–2.
    if (!setup.soundfont) out.notes.emplace_back(kNoSoundFontNote);
    out.rack = std::make_unique<audio::SourceRack>(
        [font = setup.soundfont, rate] { return audio::soundfont_or_silence(font, rate); },
        std::make_shared<audio::RackMeters>());

    // 3. The rack has 64 slots: a track past them keeps no source of its own, so none is built.
    // Only a track that keeps the built-in sound has a synthesizer built for it (one built
    // first and replaced would cost a font load for nothing); those are built side by side once
    // every other source is.
    const std::size_t slots = std::min(setup.sources.size(), audio::kRackSlots);
    std::vector<BuiltOrNone> sources;
    sources.reserve(slots);
    for (std::size_t j = 0; j < slots; ++j)
        sources.push_back(std::visit(SourceBuilder{setup, services, out.plugins, out.notes, j}, setup.sources[j]));
    const auto plays = [&playing](std::size_t j) {
        return !playing || std::find(playing->begin(), playing->end(), j) != playing->end();
    };
    std::size_t built_in_count = 0;
    for (std::size_t j = 0; j < slots; ++j)
        if (!sources[j] && plays(j)) ++built_in_count;
    std::vector<audio::Owned<audio::Instrument>> built_in =
        audio::soundfonts_or_silence(setup.soundfont, rate, built_in_count);
    std::size_t next_built_in = 0;
    for (std::size_t j = 0; j < slots; ++j) {
        if (sources[j]) out.rack->rack_set_source(j, *sources[j]);
        else if (plays(j)) out.rack->rack_set_source(j, built_in[next_built_in++]);
        else out.rack->rack_set_source(j, audio::soundfonts_or_silence(nullptr, rate, 1).front());
    }
    out.rack->rack_resize(slots);

    // 4–5. The chains, their notes after the tracks'. Their plug-ins run on instances of their own,
    // kept with the render's other hosted instances.
    const ChainBuildContext context = offline_chain_context(*services.plugins, out.plugins);
    const auto chain = [&](const project::EffectChain& specs) {
        BuiltChain built = build_effect_chain(specs, rate, context, setup.bus_ids);
        for (std::string& w : built.warnings) out.notes.push_back(std::move(w));
        return audio::Owned<audio::EffectChain>(std::move(built.chain));
    };
    for (std::size_t n = 0; n < setup.track_chains.size(); ++n) {
        audio::Owned<audio::EffectChain> built = chain(setup.track_chains[n]);
        out.rack->rack_set_chain(n, built);
    }
    out.audio_chains.resize(setup.audio_chains.size());
    for (std::size_t k = 0; k < setup.audio_chains.size(); ++k) out.audio_chains[k].chain = chain(setup.audio_chains[k]);
    static const project::EffectChain kNoChain;
    for (std::size_t k = 0; k < setup.rig_schedule.size() && k < out.audio_chains.size(); ++k) {
        const RigPlan& plan = setup.rig_schedule[k];
        if (plan.switches.empty()) continue;  // the track plays its own chain throughout
        out.audio_chains[k].rigs =
            build_rig_set(plan, setup.audio_chains[k], "", rate, context, setup.bus_ids, out.notes);
    }
    out.bus_chains.reserve(setup.bus_chains.size());
    for (const project::EffectChain& specs : setup.bus_chains) out.bus_chains.push_back(chain(specs));
    out.master_chain = chain(setup.master_chain);

    // 6.
    out.audio_lanes = setup.audio_lanes;
    out.bus_graph = setup.bus_graph;
    return out;
}

std::vector<MixEntry> scaled_track_volumes(const std::vector<MixEntry>& practice_mix,
                                           const std::vector<float>& track_levels,
                                           const std::vector<std::uint8_t>& timeline_volumes) {
    std::vector<MixEntry> entries = practice_mix;
    for (std::size_t n = 0; n < track_levels.size(); ++n) {
        const float level = track_levels[n];
        if (level == 0.0f) continue;
        const auto track = static_cast<std::uint16_t>(n);
        auto entry = std::find_if(entries.begin(), entries.end(), [&](const MixEntry& e) { return e.track == track; });
        if (entry == entries.end()) {
            const std::uint8_t volume = n < timeline_volumes.size() ? timeline_volumes[n] : 100;
            entries.push_back(MixEntry{track, false, false, volume, std::nullopt});
            entry = entries.end() - 1;
        }
        entry->volume = audio::velocity_scale(entry->volume, level);
    }
    return entries;
}

std::vector<std::string> instrument_input_notes(const OfflineRenderSetup& setup, std::optional<std::size_t> track) {
    std::vector<std::string> notes;
    if (!setup.bus_graph) return notes;
    const audio::InputSources& inputs = setup.bus_graph->input_sources;
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        if (track && *track != n) continue;
        const std::optional<audio::InputSource>& input = inputs[n];
        if (!input || input->kind != audio::InputKind::AudioTrack) continue;
        const std::size_t m = input->index;
        const bool clipless = !setup.audio_lanes || m >= setup.audio_lanes->lanes.size() ||
                              setup.audio_lanes->lanes[m].empty();
        if (!clipless) continue;
        notes.push_back(base::fill("Track {}'s instrument takes its input from audio track {}, which has no clips: "
                                   "sound that is only played in live can't be rendered, so the instrument gets "
                                   "silence there. Record it first.",
                                   n + 1, m + 1));
    }
    return notes;
}

}  // namespace ortle::desktop
