#include "export/offline_setup.hpp"

#include <algorithm>
#include <utility>

#include "audio/effect_chains.hpp"
#include "audio/input_plan.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/graph/routing_builder.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::desktop {

std::vector<std::optional<project::AiAudioTrackSource>> ai_take_marks(const project::Arrangement& arrangement) {
    std::vector<std::optional<project::AiAudioTrackSource>> marks;
    marks.reserve(arrangement.audio_tracks.size());
    for (std::size_t k = 0; k < arrangement.audio_tracks.size(); ++k) {
        const project::AudioTrack& track = arrangement.audio_tracks[k];
        project::AiAudioTrackSource mark{static_cast<std::uint32_t>(k + 1), {}};
        for (const project::AudioClip& clip : track.clips) {
            if (clip.muted) continue;
            const auto take = std::find_if(track.takes.begin(), track.takes.end(),
                                           [&](const project::Take& t) { return t.id == clip.take; });
            if (take == track.takes.end() || !take->ai) continue;
            if (std::find(mark.takes.begin(), mark.takes.end(), take->id) == mark.takes.end())
                mark.takes.push_back(take->id);
        }
        if (mark.takes.empty()) marks.emplace_back();
        else marks.emplace_back(std::move(mark));
    }
    return marks;
}

base::Result<OfflineRenderSetup> render_offline(Audio& audio) {
    // A render asked for while the program starts waits for the fonts rather than play silence.
    wait_for_audio_startup(audio);
    const AudioServices& services = audio.services();
    auto core = audio.core.lock();
    // 1–2.
    if (!core->timeline) return base::fail(std::string(kNoSongOpen));
    OfflineRenderSetup setup;
    setup.timeline = core->timeline;
    if (core->engine) setup.sample_rate = core->engine->sample_rate;

    // 3. What the arrangement gives. The mirror's copy is only read, under the lock, so it serves
    // as the capture's own copy; nothing built from it refers back to it.
    std::shared_ptr<const audio::BusGraph> graph;
    if (core->project_copy) {
        const ProjectCopy& project = *core->project_copy;
        const project::Arrangement& arrangement = project.arrangement;
        const std::vector<SectionMark> marks = section_schedule(setup.timeline->main, arrangement.sections);
        setup.rig_schedule = audio_rig_plans(arrangement, marks, *services.rigs);

        // Offline renders treat no track as armed: no input is monitored. The take audio comes
        // through the Audio state's cache, under the lock held here: takes that playback has
        // decoded are shared, and the ones decoded now stay there for playback.
        AudioLanePlan plan = services.lanes->audio_lanes_for_engine(arrangement, project.track_ids, project.media_folder,
                                                                    setup.sample_rate, core->take_cache, {});
        resolve_effect_lanes(plan, arrangement);
        setup.notes = std::move(plan.problems);
        setup.audio_lanes = lane_track_set(plan, project.track_ids.size());

        audio::BusGraph routing;
        if (auto prepared = audio::prepare_bus_graph(arrangement, project.routings)) routing = std::move(*prepared);
        else setup.notes.push_back(prepared.error());
        audio::BuiltBusGraph built = audio::build_bus_graph(std::move(routing), arrangement, project.track_ids,
                                                            instrument_inputs(core->sources));
        for (std::string& w : built.warnings) setup.notes.push_back(std::move(w));
        graph = std::make_shared<const audio::BusGraph>(std::move(built.graph));

        setup.audio_chains.reserve(arrangement.audio_tracks.size());
        for (const project::AudioTrack& track : arrangement.audio_tracks) setup.audio_chains.push_back(track.effects);
        setup.bus_chains.reserve(arrangement.buses.size());
        for (const project::Bus& bus : arrangement.buses) setup.bus_chains.push_back(bus.effects);
        // 4 (the audio tracks' marks), 6.
        setup.ai_take_marks = ai_take_marks(arrangement);
        for (const project::Bus& bus : arrangement.buses) setup.bus_ids.push_back(bus.id);
        setup.master_chain = arrangement.master.effects;
    } else {
        setup.audio_lanes = std::make_shared<const audio::AudioTrackSet>();
        graph = std::make_shared<const audio::BusGraph>();
    }
    setup.bus_graph = std::move(graph);

    // 4. The engine tracks; the table's own lock is taken inside each lookup.
    setup.practice_mix = core->track_mixes;
    setup.sources = core->sources;
    setup.track_chains = core->track_chains;
    setup.aidi_audio.reserve(setup.sources.size());
    setup.aidi_marks.reserve(setup.sources.size());
    for (std::size_t n = 0; n < setup.sources.size(); ++n) {
        const project::SoundSource& source = setup.sources[n];
        std::shared_ptr<const std::vector<float>> rendered = services.aidi->aidi_cached_render(n, source);
        std::optional<project::AiTabTrackSource> mark;
        if (rendered) {
            mark.emplace();
            mark->track = static_cast<std::uint32_t>(n + 1);
            mark->profile = std::get<project::AiDi>(source).tone;
            // A render stored in between is not this audio's: its ids are not taken.
            std::optional<AidiRenderEntry> entry = services.aidi->aidi_render_entry(n);
            if (entry && entry->audio == rendered) mark->render_ids = std::move(entry->render_ids);
        }
        setup.aidi_audio.push_back(std::move(rendered));
        setup.aidi_marks.push_back(std::move(mark));
    }

    // 5, 7.
    setup.instruments_folder = core->instruments_dir;
    setup.soundfont = core->soundfont;
    setup.track_levels = core->track_levels;
    return setup;
}

}  // namespace ortle::desktop
