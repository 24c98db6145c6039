/*
 * Prepares a bounce of one track from a captured set-up, then renders the prepared job.
 * Preparation takes one of two shapes. An engine track whose instrument has an input source keeps
 * a rewired bus graph and the whole mix, while any other track gets an empty graph and plain
 * volumes. Rendering tells the two apart by looking the input up again in the graph the
 * instruments carry, so the graph left in the job decides what plays. The target is also an
 * output: its AI mark is only ever raised, and is settled once preparation returns.
 */
#include "export/bounce_job.hpp"

#include <algorithm>
#include <utility>

#include "export/offline_instruments.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::desktop {

namespace {

// Muted lanes count too, and lanes without clips leave the result at 0. Clips at 1 s for 2 s and
// at 4 s for 3 s give 7.
double latest_clip_end(const audio::AudioTrackSet& lanes) {
    double end = 0.0;
    for (const auto& lane : lanes.lanes)
        for (const audio::AudioLaneClip& clip : lane) end = std::max(end, clip.start + clip.length);
    return end;
}

// A track past the end of the table has no input, so an empty graph answers none for every track.
std::optional<audio::InputSource> instrument_input(const audio::BusGraph& graph, std::size_t track) {
    return track < graph.input_sources.size() ? graph.input_sources[track] : std::nullopt;
}

// The routing that feeds track k's input: every other channel still plays, into a muted sink,
// so that only track k reaches the master. The graph as it is when no bus is left for the sink.
audio::BusGraph bounce_bus_setup(const audio::BusGraph& graph, std::size_t k, std::size_t slots,
                                 std::size_t audio_tracks) {
    auto isolated = audio::graph_isolating_track(graph, k, slots, audio_tracks);
    return isolated ? std::move(*isolated) : graph;
}

bool any_ai(const OfflineRenderSetup& setup) {
    const auto marked = [](const auto& mark) { return mark.has_value(); };
    return std::any_of(setup.aidi_marks.begin(), setup.aidi_marks.end(), marked) ||
           std::any_of(setup.ai_take_marks.begin(), setup.ai_take_marks.end(), marked);
}

// Whether the input of the bounced track carries AI material.
bool input_carries_ai(const OfflineRenderSetup& setup, const audio::BusGraph& graph, audio::InputSource input) {
    // Only one step back is examined. When the source is a bus, or a slot that itself takes an
    // input, what reaches it isn't traced and a mark anywhere in the set-up counts.
    const std::size_t m = input.index;
    switch (input.kind) {
        case audio::InputKind::AudioTrack:
            return m < setup.ai_take_marks.size() && setup.ai_take_marks[m].has_value();
        case audio::InputKind::Slot:
            if (m < setup.aidi_marks.size() && setup.aidi_marks[m]) return true;
            return instrument_input(graph, m).has_value() && any_ai(setup);
        case audio::InputKind::Bus:
            break;
    }
    return any_ai(setup);
}

}  // namespace

base::Result<BounceJob> prepare_bounce_render(OfflineRenderSetup setup, BounceTarget& target) {
    // Stands in for a missing graph, so the lookups below need no null check. The reference may
    // point into the graph that the set-up holds, which both branches below replace, so it must
    // not be read after that.
    const audio::BusGraph no_graph;
    const audio::BusGraph& graph = setup.bus_graph ? *setup.bus_graph : no_graph;
    // 1–2.
    RenderSelection selection;
    std::optional<audio::InputSource> input;
    // The engine track wins if the target names both, which keeps exactly one selection set.
    if (target.engine_track) {
        const std::size_t k = *target.engine_track;
        if (k < setup.aidi_audio.size() && setup.aidi_audio[k]) target.contains_ai = true;
        input = instrument_input(graph, k);
        selection.engine_track = k;
    } else if (target.audio_track) {
        selection.audio_track = *target.audio_track;
    } else {
        return base::fail(std::string(kNothingToBounce));
    }

    // 3.
    auto lanes = setup.audio_lanes ? std::make_shared<audio::AudioTrackSet>(*setup.audio_lanes)
                                   : std::make_shared<audio::AudioTrackSet>();
    const std::vector<std::uint8_t> volumes =
        setup.timeline ? setup.timeline->track_base_levels : std::vector<std::uint8_t>{};

    BounceJob job;
    if (selection.engine_track && input) {
        // 4.
        const std::size_t k = *selection.engine_track;
        auto fed = std::make_shared<const audio::BusGraph>(
            bounce_bus_setup(graph, k, setup.sources.size(), lanes->tracks.size()));
        // Has to come before the graph is moved into the set-up. The mark is only raised, so one
        // set for the track's own audio above stays.
        if (input_carries_ai(setup, *fed, *input)) target.contains_ai = true;
        setup.bus_graph = std::move(fed);
        job.notes = instrument_input_notes(setup, k);
        if (job.notes.empty()) job.notes.emplace_back(kInputInBounceNote);
        job.params.track_volumes = scaled_track_volumes(setup.practice_mix, setup.track_levels, volumes);
        // Mutes and volumes of the live mix stay, since they shape what reaches the input. A solo
        // would silence the channels that feed it.
        for (MixEntry& entry : job.params.track_volumes) {
            entry.solo = false;
            entry.pan.reset();
        }
    } else {
        // 5.
        setup.bus_graph = std::make_shared<const audio::BusGraph>();
        // The chains belong to buses that the empty graph no longer has.
        setup.bus_chains.clear();
        for (const MixEntry& entry : setup.practice_mix)
            job.params.track_volumes.push_back(MixEntry{entry.track, false, false, entry.volume, std::nullopt});
    }
    if (selection.engine_track) {
        // 6.
        const auto k = static_cast<std::uint16_t>(*selection.engine_track);
        // Removing the old entry first leaves exactly one for the track. If track 3 is muted at
        // volume 40 in the mixer and its timeline level is 90, it ends with a single unmuted entry
        // at 90. A track without a timeline level gets 100.
        std::erase_if(job.params.track_volumes, [&](const MixEntry& e) { return e.track == k; });
        const std::uint8_t volume = k < volumes.size() ? volumes[k] : 100;
        job.params.track_volumes.push_back(MixEntry{k, false, false, volume, std::nullopt});
    } else if (*selection.audio_track < lanes->tracks.size()) {
        // 7.
        audio::AudioTrackEntry& lane = lanes->tracks[*selection.audio_track];
        // Changes the job's own copy of the lanes. An index past the last lane skips this and
        // leaves the lanes as they are.
        lane.gain = 1.0f;
        lane.pan = 0.0f;
        lane.muted = false;
    }

    // 8.
    job.params.content_end_seconds = latest_clip_end(*lanes);
    job.params.timeline = setup.timeline;
    job.params.start_ticks = 0.0;
    job.params.tail_seconds = kBounceTailSeconds;
    // The lanes are given away only here, after their last clip end has been read, and the set-up
    // only after its timeline has been copied.
    setup.audio_lanes = std::move(lanes);
    job.setup = std::move(setup);
    job.selection = selection;
    return job;
}

BounceRender render_bounce(BounceJob job, Audio& audio, const std::atomic<bool>& cancel,
                           const audio::RenderProgress& progress) {
    // 1–2.
    OfflineInstruments instruments = build_offline_instruments(job.setup, audio);
    BounceRender out;
    out.notes = std::move(instruments.notes);
    for (std::string& note : job.notes) out.notes.push_back(std::move(note));

    // 3. The selection: an engine track whose instrument takes an input plays with the whole
    // song, which its bus set-up leads into a muted sink; any other track plays alone.
    audio::OfflineRenderRequest request;
    request.timeline = job.params.timeline;
    for (const MixEntry& e : job.params.track_volumes)
        request.mix.push_back(audio::cmd::SetTrackMix{e.track, e.mute, e.solo, e.volume, e.pan});
    std::shared_ptr<const audio::AudioTrackSet> lanes = instruments.audio_lanes;
    // Preparation leaves an empty graph for a track without an input, which makes this false.
    const bool fed = job.selection.engine_track && instruments.bus_graph &&
                     instrument_input(*instruments.bus_graph, *job.selection.engine_track).has_value();
    if (!fed && lanes) {
        // The shared lanes are const, so the mutes go into a copy. Bouncing audio track 1 of three
        // mutes lanes 0 and 2; bouncing an engine track mutes them all.
        auto alone = std::make_shared<audio::AudioTrackSet>(*lanes);
        for (std::size_t a = 0; a < alone->tracks.size(); ++a)
            if (!job.selection.audio_track || *job.selection.audio_track != a) alone->tracks[a].muted = true;
        lanes = std::move(alone);
        // An empty list means that no engine track plays, whereas an unset one means that all do.
        // An audio bounce therefore needs the list set and left empty.
        request.tracks = std::vector<std::uint16_t>{};
        if (job.selection.engine_track) request.tracks->push_back(static_cast<std::uint16_t>(*job.selection.engine_track));
    }
    request.audio_tracks = std::move(lanes);
    request.audio_chains = std::move(instruments.audio_chains);
    request.buses = instruments.bus_graph;
    request.bus_chains = std::move(instruments.bus_chains);
    request.master_chain = std::move(instruments.master_chain);
    request.start = job.params.start_ticks;
    request.bounce = true;
    if (job.params.end_given) request.end_seconds = job.params.end_seconds;
    request.tail_seconds = job.params.tail_seconds;
    // A failed or cancelled render is handed back inside the samples, so the notes gathered above
    // still reach the caller.
    out.samples = audio::render_offline_engine(std::move(request), job.setup.sample_rate, *instruments.rack, cancel,
                                               progress);
    // 4. The plug-in processors and the rack go with the instruments, after the render.
    return out;
}

}  // namespace ortle::desktop
